// tovigui_shots <folder>: renders the main window over the data folder of
// the environment (XDG_DATA_HOME) into PNG files for the documentation:
// tovigui-maps.png with the translations and the first one's fields, and
// tovigui-run.png after a Run All has finished; and its dialogs:
// tovigui-setup.png (a new translation from the demo's sample, with folders
// relative to the working folder, the demo's), tovigui-settings.png,
// tovigui-example.png (the example CSV of the CSV to EDI translation) and
// tovigui-help.png. Meant for the offscreen platform (scripts/screenshots).
#include <cstdio>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>

#include "common/exepath.h"
#include "tovigui/exampdialog.h"
#include "tovigui/greetdialog.h"
#include "tovigui/newtransdialog.h"
#include "tovigui/settingsdialog.h"
#include "tovigui/startup.h"
#include "tovigui/transwindow.h"
#include "translate/edi2csv/example.h"

namespace {

constexpr int kRunLimitMs = 120000;

bool Save(QWidget* w, const QString& path) {
  if (w->grab().save(path)) return true;
  std::fprintf(stderr, "tovigui_shots: can not write %s\n", qPrintable(path));
  return false;
}

// A dialog at its smallest size, as it first opens.
bool SaveDialog(QDialog* d, const QString& path) {
  d->resize(d->minimumSize());
  d->show();
  QApplication::processEvents();
  const bool saved = Save(d, path);
  d->hide();
  return saved;
}

bool SaveDialogs(tovigui::TransWindow* w, const tovigui::Program& p, const QString& out) {
  tovigui::NewTrans rec = tovigui::NewTransForNew();
  rec.name = "Demo 850 to CSV";
  rec.inputDir = "edi-in";
  rec.outputDir = "csv-out";
  rec.outputFile = "$Input.csv";
  rec.sampleFile = "../samples/demo850.edi";
  tovigui::NewTransDialog setup(w, p.engine, &rec, false);
  tovigui::Config config{tovigui::ExecMode::kRepeated, 15};
  tovigui::SettingsDialog settings(w, &config);
  std::string csv;
  for (const tovigui::Map& m : w->maps()) {
    if (m.IsCsvToEdi()) csv = translate::ExampleCsvFor(m);
  }
  tovigui::ExampDialog example(w, csv);
  tovigui::GreetDialog help(w);
  return SaveDialog(&setup, out + "/tovigui-setup.png") && SaveDialog(&settings, out + "/tovigui-settings.png") &&
         SaveDialog(&example, out + "/tovigui-example.png") && SaveDialog(&help, out + "/tovigui-help.png");
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: tovigui_shots <folder>\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  tovigui::Program p(fs::PosixFileSystem());
  p.resourceDir = tovigui::ResourceDir(paths::ExeDir());
  if (errs::Error err = p.images.load(p.resourceDir)) {
    std::fprintf(stderr, "tovigui_shots: %s\n", err.Message().c_str());
    return 1;
  }
  tovigui::InitDataDir(&p);
  tovigui::TransWindow w(&p);
  w.resize(1100, 700);
  w.show();
  w.reloadMaps("");
  QApplication::processEvents();
  if (!Save(&w, out + "/tovigui-maps.png")) return 1;
  if (!SaveDialogs(&w, p, out)) return 1;

  w.findChild<QAction*>("runAction")->trigger();
  QElapsedTimer clock;
  clock.start();
  while (!w.conditions().holds(tovigui::Condition::kRunEnded)) {
    if (clock.elapsed() > kRunLimitMs) {
      std::fprintf(stderr, "tovigui_shots: the run did not end\n");
      return 1;
    }
    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }
  QApplication::processEvents();
  return Save(&w, out + "/tovigui-run.png") ? 0 : 1;
}
