// The desktop program as a user starts it, for the start-up tests only:
// every box and dialog is printed on standard output as "<title>|<text>" and
// answered (OK, or the dialog closed), and once the main window is up with
// nothing open over it, the window is closed as the user would close it.
#include <cstdio>

#include <QApplication>
#include <QTimer>

#include "testing/boxdriver.h"
#include "tovigui/startup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  testgui::BoxDriver boxes;
  boxes.onSeen([](const testgui::BoxDriver::Seen& s) {
    std::printf("%s|%s\n", qPrintable(s.title), qPrintable(s.text));
    std::fflush(stdout);
  });
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (QApplication::activeModalWidget() != nullptr) return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == "mainWindow" && w->isVisible()) w->close();
    }
  });
  closer.start(5);
  return tovigui::RunProgram();
}
