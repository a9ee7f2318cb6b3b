#include "tovigui/startup.h"

#include <sys/stat.h>

#include <QFileInfo>
#include <QImageReader>
#include <QPixmap>

#include "desktop/boxes.h"
#include "common/exepath.h"
#include "common/path.h"
#include "settingsfile/appdata.h"
#include "tovigui/engineadapter.h"
#include "tovigui/icons/names.h"
#include "tovigui/mainwindow.h"
#include "usertexts/usertexts.h"

namespace tovigui {
namespace {

constexpr int32_t kDefaultInterval = 5;
constexpr char kSettingsFile[] = "settings.ini";
constexpr char kMapDb[] = "maps.kv";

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

Config ConfigFrom(const settingsfile::SettingsFile& settings) {
  Config c;
  c.ExecMode = settingsfile::GetInt(settingsfile::keyExecMode, settings);
  c.Interval = settingsfile::GetInt(settingsfile::keyInterval, settings);
  if (c.Interval == 0) c.Interval = kDefaultInterval;
  return c;
}

void PutConfig(const Config& config, settingsfile::SettingsFile* settings) {
  // Decimal numbers under fixed keys are never refused.
  settings->Put(settingsfile::keyExecMode, std::to_string(config.ExecMode));
  settings->Put(settingsfile::keyInterval, std::to_string(config.Interval));
}

errs::Error Images::Load(const std::string& dir) {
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

QIcon Images::Command(std::string_view file) const {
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

void InitAppDir(Program* p) {
  if (errs::Error err = settingsfile::appDataDir(settingsfile::orgName, settingsfile::productName, &p->appDir)) {
    desktop::ShowFatal(nullptr, Q(usertexts::DataFolderFailed(p->appDir, err)));
  }
  p->mPath = paths::JoinPath(p->appDir, kMapDb);
  struct stat st;
  const std::string dict = DictionaryPath(p->appDir);
  if (stat(dict.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
    desktop::ShowWarning(nullptr, "Warning",
                        "Can not find EDI Standards Database. Software is not installed correctly. Contact support");
  }
}

int RunProgram() {
  Program p;
  p.resourceDir = ResourceDir(paths::ExeDir());
  settingsfile::SettingsFile settings(settingsfile::orgName, settingsfile::productName, kSettingsFile);
  if (errs::Error err = settings.Load()) desktop::ShowFatal(nullptr, Q(err.Message()));
  const bool firstRun = settings.Records().empty();
  p.config = ConfigFrom(settings);

  if (errs::Error err = RunMainWindow(&p, firstRun)) desktop::ShowFatal(nullptr, Q(err.Message()));

  PutConfig(p.config, &settings);
  if (errs::Error err = settings.Save()) desktop::ShowFatal(nullptr, Q(err.Message()));
  return 0;
}

}  // namespace tovigui
