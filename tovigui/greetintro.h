// The introduction: the main points of working with the program, shown by
// "Help" and on the first run.
#ifndef TOVI_TOVIGUI_GREETINTRO_H_
#define TOVI_TOVIGUI_GREETINTRO_H_

#include <QString>

class QWidget;

namespace tovigui {

// The help text: five paragraphs, lines ending in CR LF, an empty line
// between paragraphs.
QString GreetText();

// Shows the introduction owned by owner until it is closed; returns 2.
int RunGreetDialog(QWidget* owner);

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_GREETINTRO_H_
