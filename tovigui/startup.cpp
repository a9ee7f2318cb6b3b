#include "tovigui/startup.h"

#include <sys/stat.h>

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
  if (errs::Error err = settingsfile::appDataDir(settingsfile::orgName, settingsfile::productName, &dir)) {
    desktop::ShowFatal(nullptr, Q(usertexts::DataFolderFailed(dir, err)));
  }
  p->engine.setDataDir(dir);
  struct stat st;
  const std::string dict = p->engine.dictionaryPath();
  if (stat(dict.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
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
