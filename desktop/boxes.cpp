/*
 * Every public box goes through ShowBox, which builds a QMessageBox on the stack with the given
 * icon, buttons and owner, runs it modally with exec() and returns the standard button that was
 * clicked. ShowFatal is the only path that ends the program. Once its box closes, it stamps the
 * message with the local time through FatalLine, flushes stdout so buffered output comes before
 * that line, writes the line to standard error without buffering, and exits.
 */
#include "desktop/boxes.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <QMessageBox>

namespace desktop {
namespace {

int ShowBox(QWidget* owner, QMessageBox::Icon icon, const QString& title, const QString& message,
            QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, title, message, buttons, owner);
  return box.exec();
}

// Writes all of text, going on after a short write.
void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    // A failed or zero-length write ends the loop, so the rest of the text is dropped rather than
    // retried.
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

void ShowError(QWidget* owner, const QString& message) { ShowError(owner, QStringLiteral("Error"), message); }

void ShowError(QWidget* owner, const QString& title, const QString& message) {
  ShowBox(owner, QMessageBox::Critical, title, message, QMessageBox::Ok);
}

void ShowFatal(QWidget* owner, const QString& message) {
  ShowError(owner, message);
  const std::time_t now = std::time(nullptr);
  struct tm local {};
  localtime_r(&now, &local);
  std::fflush(stdout);
  WriteAll(STDERR_FILENO, FatalLine(message.toStdString(), local));
  std::exit(1);
}

void ShowWarning(QWidget* owner, const QString& title, const QString& message) {
  ShowBox(owner, QMessageBox::Warning, title, message, QMessageBox::Ok);
}

void ShowInfo(QWidget* owner, const QString& title, const QString& message) {
  ShowBox(owner, QMessageBox::Information, title, message, QMessageBox::Ok);
}

bool Confirm(QWidget* owner, const QString& title, const QString& message) {
  return ShowBox(owner, QMessageBox::Question, title, message, QMessageBox::Ok | QMessageBox::Cancel) ==
         QMessageBox::Ok;
}

std::string FatalLine(std::string_view message, const struct tm& local) {
  char stamp[32];
  // A stamp such as "2024/03/05 14:07:09 " is 20 characters plus the terminator, so it fits in 32.
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &local);
  std::string line(stamp);
  line.append(message);
  line.push_back('\n');
  return line;
}

}  // namespace desktop
