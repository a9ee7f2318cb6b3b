// What the whole desktop program shares, set during start-up: its images,
// its run configuration and its door to the engine and the data folder.
#ifndef TOVI_TOVIGUI_PROGRAM_H_
#define TOVI_TOVIGUI_PROGRAM_H_

#include <string>

#include "tovigui/config.h"
#include "tovigui/engineadapter.h"
#include "tovigui/images.h"

namespace tovigui {

struct Program {
  // Every file of the program is reached through fs.
  explicit Program(fs::FileSystem* fs) : engine(fs) {}

  std::string resourceDir;  // the images
  EngineAdapter engine;     // the data folder and its map database
  Config config;
  Images images;
};

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_PROGRAM_H_
