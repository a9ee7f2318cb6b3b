// The processing log of the main window: a text box that run records are
// appended to while the user may be reading or selecting in it.
#ifndef TOVI_TOVIGUI_LOGVIEW_H_
#define TOVI_TOVIGUI_LOGVIEW_H_

#include <QString>

class QPlainTextEdit;

namespace tovigui {

// The log keeps this many of its most recent lines, so a repeated run that
// lasts for weeks does not grow it without bound.
inline constexpr int kMaxLogLines = 10000;

// Prepares a text box to be the log: the line limit.
void SetUpLog(QPlainTextEdit* log);

// Appends text (lines ending in CR LF) at the end of the log, dropping the
// oldest lines beyond the limit. The user's selection or caret stays where
// it was in the text; the view follows the end only when it showed the end.
void AppendToLog(QPlainTextEdit* log, const QString& text);

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_LOGVIEW_H_
