// The message boxes of the desktop program. Every box is modal; an owner of
// nullptr makes a box that belongs to no window.
#ifndef TOVI_DESKTOP_BOXES_H_
#define TOVI_DESKTOP_BOXES_H_

#include <ctime>
#include <string>
#include <string_view>

#include <QString>

class QWidget;

namespace desktop {

// A box titled "Error" with the message, the error icon and one OK button;
// returns when it is closed.
void ShowError(QWidget* owner, const QString& message);
// The same box under another title.
void ShowError(QWidget* owner, const QString& title, const QString& message);

// ShowError's box; once it is closed, the message goes to standard error as
// one line prefixed with the local date and time, and the program ends with
// exit status 1.
[[noreturn]] void ShowFatal(QWidget* owner, const QString& message);

// A box with the warning (or information) icon and one OK button.
void ShowWarning(QWidget* owner, const QString& title, const QString& message);
void ShowInfo(QWidget* owner, const QString& title, const QString& message);

// A box with the question icon, OK and Cancel; true when OK was chosen.
bool Confirm(QWidget* owner, const QString& title, const QString& message);

// "YYYY/MM/DD HH:MM:SS message" and a line feed: the line ShowFatal writes.
std::string FatalLine(std::string_view message, const struct tm& local);

}  // namespace desktop

#endif  // TOVI_DESKTOP_BOXES_H_
