// The program's icon and the images of its commands, and the folder they
// are found in.
#ifndef TOVI_TOVIGUI_IMAGES_H_
#define TOVI_TOVIGUI_IMAGES_H_

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include <QIcon>

#include "common/errs.h"

namespace tovigui {

class Images {
 public:
  // Loads "app.ico" and then the command images from dir, in order. The
  // error names the first file that cannot be loaded: "Can not find
  // new16.png"; the files after it are not tried.
  errs::Error load(const std::string& dir);

  const QIcon& app() const { return app_; }
  // The image of a file name; a null icon for a name not loaded.
  QIcon command(std::string_view file) const;

 private:
  QIcon app_;
  std::map<std::string, QIcon, std::less<>> byFile_;
};

// The folder that holds the images: the executable's folder, or
// <that folder>/../share/tovi when only an installed copy has them there.
std::string ResourceDir(const std::string& exe_dir);

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_IMAGES_H_
