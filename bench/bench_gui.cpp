// The desktop program against its floors:
//  - "ratio gui.run_vs_tovicmd": Run All from the main window (offscreen)
//    over 10,000 small interchanges, against tovicmd over the same files.
//    Both translate and log every file, so the ratio is what the window's
//    log hand-off and log view add.
//  - "ratio gui.fields_vs_load": selecting a map of 5,000 fields until its
//    table is painted, against loading that map from maps.kv.
//
// Times are CPU times (user and system): of the whole process for the window
// (its run thread and its user-interface thread), of the child for tovicmd;
// on a shared machine that estimates an undisturbed run far better than wall
// time. Each figure is the best of kRounds.
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include <QAction>
#include <QApplication>
#include <QListView>
#include <QPlainTextEdit>
#include <QTableView>

#include "testing/gen850.h"
#include "tovigui/engineadapter.h"
#include "tovigui/program.h"
#include "tovigui/transwindow.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 10000;
constexpr int kRounds = 3;
constexpr int kGroups = 50;
constexpr int kFieldsPerGroup = 100;

void Die(const std::string& what) {
  std::fprintf(stderr, "bench_gui: %s\n", what.c_str());
  std::exit(1);
}

double ProcessSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double ChildrenSeconds() {
  rusage ru;
  getrusage(RUSAGE_CHILDREN, &ru);
  auto secs = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6; };
  return secs(ru.ru_utime) + secs(ru.ru_stime);
}

void Check(const errs::Error& err, const char* what) {
  if (err) Die(std::string(what) + ": " + err.Message());
}

// One EDI to CSV map over in/ and out/ of the data folder's parent, built
// from a small generated sample; the inputs stay for the next round.
tovigui::Map SmallFilesMap(const fs::path& home, const tovigui::EngineAdapter& engine) {
  const std::string sample = (home / "sample.edi").string();
  gen850::WriteInterchange(sample, 2000);
  tovigui::Map m = tovigui::EngineAdapter::newMap();
  Check(engine.buildMapFromSample(sample, &m), "building the map");
  m.MapName = "Small files";
  m.InputDir = (home / "in").string();
  m.OutputDir = (home / "out").string();
  m.OutputFile = "$Input.csv";
  m.AutoDelete = false;
  fs::create_directories(m.InputDir);
  fs::create_directories(m.OutputDir);
  for (int i = 0; i < kFiles; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "po%05d.edi", i);
    fs::copy_file(sample, home / "in" / name);
  }
  return m;
}

// A map of kGroups x kFieldsPerGroup fields over empty folders: runs pass
// it by.
tovigui::Map WideMap(const fs::path& home) {
  tovigui::Map m = tovigui::EngineAdapter::newMap();
  m.MapName = "Wide";
  m.InputDir = (home / "wide-in").string();
  m.OutputDir = (home / "wide-out").string();
  fs::create_directories(m.InputDir);
  fs::create_directories(m.OutputDir);
  int32_t gi = 0;
  for (int g = 0; g < kGroups; g++) {
    tovigui::TransGroup grp;
    grp.GivenIndex = ++gi;
    grp.SegmID = "REF";
    grp.MetaID = "REF_" + std::to_string(g);
    for (int f = 0; f < kFieldsPerGroup; f++) {
      tovigui::TransField field;
      field.GivenIndex = ++gi;
      field.SegmID = "REF";
      field.Index = f + 1;
      field.Name = "Reference Identification " + std::to_string(f);
      field.Val = "value " + std::to_string(gi);
      field.Mapped = f % 2 == 0;
      grp.Fields.push_back(field);
    }
    m.Groups.push_back(grp);
  }
  return m;
}

// Each run writes its outputs into an empty folder: overwriting files costs
// more (the file system flushes a truncated file on close) and must not
// favour one side.
void EmptyOutputs(const fs::path& home) {
  fs::remove_all(home / "out");
  fs::create_directories(home / "out");
}

double TovicmdRun(const fs::path& home) {
  EmptyOutputs(home);
  const std::string cmd = "XDG_DATA_HOME='" + home.string() + "' '" TOVICMD_PATH "' >/dev/null 2>'" +
                          (home / "tovicmd.log").string() + "'";
  const double start = ChildrenSeconds();
  if (std::system(cmd.c_str()) != 0) Die("tovicmd failed");
  return ChildrenSeconds() - start;
}

double WindowRun(tovigui::TransWindow* w, const fs::path& home) {
  EmptyOutputs(home);
  const double start = ProcessSeconds();
  w->findChild<QAction*>("runAction")->trigger();
  // Sleeps until events come, as the program's own event loop does.
  while (!w->conditions().holds(tovigui::Condition::kRunEnded)) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QApplication::processEvents();
  return ProcessSeconds() - start;
}

int Row(QListView* list, const char* name) {
  for (int r = 0; r < list->model()->rowCount(); r++) {
    if (list->model()->index(r, 0).data().toString() == name) return r;
  }
  Die(std::string("no row ") + name);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  char tmpl[] = "/tmp/bench_gui_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) Die("no temporary folder");
  const fs::path home = tmpl;
  const fs::path data = home / "brenmor" / "tovi";
  fs::create_directories(data);
  fs::copy_file(TOVI_DICT_PATH, data / "edix125.kv");

  tovigui::Program p(::fs::PosixFileSystem());
  p.engine.setDataDir(data.string());
  Check(p.images.load(TOVIGUI_IMAGE_DIR), "loading the images");
  const tovigui::EngineAdapter& db = p.engine;
  tovigui::Map small = SmallFilesMap(home, db);
  Check(db.saveMap(&small), "saving the map");
  tovigui::Map wide = WideMap(home);
  Check(db.saveMap(&wide), "saving the wide map");

  tovigui::TransWindow w(&p);
  w.resize(1100, 700);
  w.show();
  w.reloadMaps(QString::fromStdString(small.MapID));

  double best_cmd = 1e100, best_gui = 1e100;
  for (int r = 0; r < kRounds; r++) {
    best_cmd = std::min(best_cmd, TovicmdRun(home));
    best_gui = std::min(best_gui, WindowRun(&w, home));
  }
  const QString last = w.findChild<QPlainTextEdit*>("logView")->toPlainText().section('\n', -2, -2);
  if (last != QString("Done. Files processed: %1.").arg(kFiles)) Die("the run ended with: " + last.toStdString());

  auto* list = w.findChild<QListView*>("mapsView");
  auto* table = w.findChild<QTableView*>("fieldsView");
  const int wide_row = Row(list, "Wide"), small_row = Row(list, "Small files");
  double best_select = 1e100, best_load = 1e100;
  for (int r = 0; r < kRounds; r++) {
    list->setCurrentIndex(list->model()->index(small_row, 0));
    QApplication::processEvents();
    double start = ProcessSeconds();
    list->setCurrentIndex(list->model()->index(wide_row, 0));
    table->viewport()->repaint();
    best_select = std::min(best_select, ProcessSeconds() - start);
    if (table->model()->rowCount() != kGroups * kFieldsPerGroup) Die("the wide map's rows are not shown");

    tovigui::Map loaded;
    start = ProcessSeconds();
    Check(db.loadMap(wide.MapID, &loaded), "loading the wide map");
    best_load = std::min(best_load, ProcessSeconds() - start);
  }

  std::printf("gui run %.3f s, tovicmd %.3f s (%d files)\n", best_gui, best_cmd, kFiles);
  std::printf("ratio gui.run_vs_tovicmd = %.2f\n", best_gui / best_cmd);
  std::printf("select %.1f ms, load %.1f ms (%d fields)\n", best_select * 1e3, best_load * 1e3,
              kGroups * kFieldsPerGroup);
  std::printf("ratio gui.fields_vs_load = %.2f\n", best_select / best_load);
  fs::remove_all(home);
  return 0;
}
