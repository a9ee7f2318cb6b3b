#include "tovigui/startup.h"

#include <exception>
#include <memory>
#include <string>

#include <QApplication>

#include "common/exepath.h"
#include "desktop/boxes.h"
#include "settingsfile/appdata.h"
#include "tovigui/greetdialog.h"
#include "tovigui/transwindow.h"
#include "usertexts/usertexts.h"

namespace tovigui {
namespace {

constexpr char kSettingsFile[] = "settings.ini";

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void InitDataDir(Program* p) {
  std::string dir;
  fs::FileSystem* const fs = p->engine.fileSystem();
  if (errs::Error err = settingsfile::appDataDir(fs, settingsfile::orgName, settingsfile::productName, &dir)) {
    desktop::ShowFatal(nullptr, Q(usertexts::DataFolderFailed(dir, err)));
  }
  p->engine.setDataDir(dir);
  fs::FileInfo dict;
  if (fs->Stat(p->engine.dictionaryPath(), &dict) || dict.type == fs::FileType::kFolder) {
    desktop::ShowWarning(nullptr, "Warning",
                         "Can not find EDI Standards Database. Software is not installed correctly. Contact support");
  }
}

errs::Error RunMainWindow(Program* program, bool first_run) {
  if (errs::Error err = program->images.load(program->resourceDir)) desktop::ShowFatal(nullptr, Q(err.Message()));
  InitDataDir(program);
  std::unique_ptr<TransWindow> w;
  try {
    w = std::make_unique<TransWindow>(program);
  } catch (const std::exception& e) {
    return errs::Errorf("%s", e.what());
  }
  w->show();
  w->reloadMaps("");
  if (first_run) RunGreetDialog(w.get());
  // The window may have been closed from the introduction's event loop.
  if (w->isVisible()) QApplication::exec();
  return errs::Error();
}

int RunProgram() {
  Program p(fs::PosixFileSystem());
  p.resourceDir = ResourceDir(paths::ExeDir());
  settingsfile::SettingsFile settings(p.engine.fileSystem(), settingsfile::orgName, settingsfile::productName,
                                      kSettingsFile);
  if (errs::Error err = settings.Load()) desktop::ShowFatal(nullptr, Q(err.Message()));
  const bool firstRun = settings.Records().empty();
  if (errs::Error err = ConfigFrom(settings, &p.config)) desktop::ShowFatal(nullptr, Q(err.Message()));

  if (errs::Error err = RunMainWindow(&p, firstRun)) desktop::ShowFatal(nullptr, Q(err.Message()));

  PutConfig(p.config, &settings);
  if (errs::Error err = settings.Save()) desktop::ShowFatal(nullptr, Q(err.Message()));
  return 0;
}

}  // namespace tovigui
