#include "tovigui/images.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>

#include "common/exepath.h"
#include "tovigui/icons/names.h"

namespace tovigui {
namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

errs::Error CanNotFind(const char* file) { return errs::Errorf("Can not find %s", file); }

// Every image of an icon file (one per size), or a null icon.
QIcon ReadIcon(const QString& path) {
  QIcon icon;
  QImageReader reader(path);
  do {
    const QImage img = reader.read();
    if (!img.isNull()) icon.addPixmap(QPixmap::fromImage(img));
  } while (reader.jumpToNextImage());
  return icon;
}

}  // namespace

errs::Error Images::load(const std::string& dir) {
  const QString folder = Q(dir) + "/";
  app_ = ReadIcon(folder + icons::kAppIcon);
  if (app_.isNull()) return CanNotFind(icons::kAppIcon);
  for (const char* file : icons::kCommandImages) {
    QPixmap img;
    if (!img.load(folder + file)) return CanNotFind(file);
    byFile_[file] = QIcon(img);
  }
  return errs::Error();
}

QIcon Images::command(std::string_view file) const {
  auto it = byFile_.find(file);
  return it == byFile_.end() ? QIcon() : it->second;
}

std::string ResourceDir(const std::string& exe_dir) {
  const QString exe = Q(exe_dir);
  if (QFileInfo::exists(exe + "/" + icons::kAppIcon)) return exe_dir;
  const std::string installed = paths::ShareDir(exe_dir);
  if (QFileInfo::exists(Q(installed) + "/" + icons::kAppIcon)) return installed;
  return exe_dir;
}

}  // namespace tovigui
