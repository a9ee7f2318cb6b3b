// tovigui: the desktop program. Lists the stored translations, switches the
// fields of one on and off, runs them with a live processing log and keeps
// the run configuration in settings.ini. Takes no arguments.
#include <QApplication>

#include "tovigui/startup.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  return tovigui::RunProgram();
}
