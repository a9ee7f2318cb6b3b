// What the desktop program does from its start until the main window takes
// over, and after the window has closed: the resource and data folders, the
// settings, the images, and writing the settings back.
#ifndef TOVI_TOVIGUI_STARTUP_H_
#define TOVI_TOVIGUI_STARTUP_H_

#include "common/errs.h"
#include "tovigui/program.h"

namespace tovigui {

// Gives the program its data folder. Ends the program when the data folder
// cannot be had or made; warns, and goes on, when neither the data folder
// nor the installation holds the standards dictionary.
void InitDataDir(Program* p);

// Loads the images and the data folder (either failing ends the program),
// builds and shows the main window, shows the introduction on a first run
// and runs the window until it closes. Fails when the window cannot be made.
errs::Error RunMainWindow(Program* program, bool first_run);

// The whole program: start-up, the main window until it closes, the exit
// sequence. Returns the exit status; a fatal error ends the process before.
// A QApplication must exist.
int RunProgram();

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_STARTUP_H_
