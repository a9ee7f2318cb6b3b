// The file names of the program's images, shared by the program, which loads
// them in this order, and the generator, which draws them.
#ifndef TOVI_TOVIGUI_ICONS_NAMES_H_
#define TOVI_TOVIGUI_ICONS_NAMES_H_

#include <array>

namespace icons {

inline constexpr char kAppIcon[] = "app.ico";

inline constexpr std::array<const char*, 11> kCommandImages = {
    "new16.png",        "run16.png",  "stop16.png", "del16.png",  "edit16.png", "example16.png", "useprev16.png",
    "combvalues16.png", "sett16.png", "help16.png", "exit16.png",
};

}  // namespace icons

#endif  // TOVI_TOVIGUI_ICONS_NAMES_H_
