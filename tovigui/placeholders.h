// Stand-ins for the dialogs the desktop program does not have yet: the
// translation setup, the settings and the example CSV.
#ifndef TOVI_TOVIGUI_PLACEHOLDERS_H_
#define TOVI_TOVIGUI_PLACEHOLDERS_H_

#include <QString>

class QWidget;

namespace tovigui {

// A dialog with the title that says the feature is not available yet;
// returns 2, as a dialog closed without accepting.
int RunPlaceholderDialog(QWidget* owner, const QString& title);

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_PLACEHOLDERS_H_
