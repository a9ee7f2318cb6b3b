// The main window: the stored translations, the fields of the selected one
// with their flags, the commands that run and stop translations, and the
// processing log.
#ifndef TOVI_TOVIGUI_MAINWINDOW_H_
#define TOVI_TOVIGUI_MAINWINDOW_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QMainWindow>

#include "common/errs.h"
#include "tovigui/conditions.h"
#include "tovigui/engineadapter.h"
#include "tovigui/runner.h"
#include "tovigui/startup.h"
#include "tovigui/tovimodels.h"

class QAction;
class QListView;
class QPlainTextEdit;
class QTableView;

namespace tovigui {

class TransWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The window over the program's data folder and configuration, stopped
  // and with an empty list; ReloadMaps fills it.
  explicit TransWindow(Program* program);
  // Stops a run in progress and waits for its thread.
  ~TransWindow() override;

  // Reloads the list from the map database and selects the map with
  // select_id, or the first one.
  void ReloadMaps(const QString& select_id);
  // Refills the table from the selected map; its first row becomes current.
  void ReloadFields();
  // The map of the list's current row, or null.
  Map* FindSelMap();
  struct FieldRef {
    Map* map;
    TransField* field;
  };
  std::optional<FieldRef> FindFieldInMap(int32_t given_index);
  Field* FindFieldInModel(int32_t given_index);

  // Copies the rows' check states into the selected map and saves it once.
  void UpdateMapped(const std::vector<int32_t>& given_indexes);
  // Toggle one flag of one field and save the map.
  void UpdateUsePrev(int32_t given_index);
  void UpdateCombineValues(int32_t given_index);
  // Sets the check state of up to count rows from the current one on.
  void checkUncheck(bool state, int count);

  // Starts a run of one map (or all, for an empty ID) on a worker thread.
  void RunMaps(const QString& map_id);
  // Appends run records to the log.
  void Update(const QString& text);
  // The run has ended.
  void UpdateDone();
  void setRunning(bool running);
  void setStatus(const QString& text);

  // The commands.
  void newAction_Triggered();
  void editAction_Triggered();
  void delAction_Triggered();
  void runAction_Triggered();
  void run1Action_Triggered();
  void stopAction_Triggered();
  void exampAction_Triggered();
  void usePrevAction_Triggered();
  void combineAction_Triggered();
  void settAction_Triggered();
  void helpAction_Triggered();
  void exitAction_Triggered();
  void check10Action_Triggered();
  void check20Action_Triggered();
  void uncheck10Action_Triggered();
  void uncheck20Action_Triggered();
  // A row of the list became current.
  void mapSelChanged_Triggered(int row);

  const Conditions& conditions() const { return conditions_; }
  const std::vector<Map>& maps() const { return maps_; }

 protected:
  // A run in progress is stopped and its thread joined before the window
  // closes.
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildActions();
  void buildLayout();
  void saveMap(Map* m);
  void toggleFlag(int32_t given_index, bool TransField::*flag, QString Field::*text);
  void walkDown(void (TransWindow::*toggle)(int32_t));
  int currentFieldRow() const;
  // Makes row current, or no row when there is none such.
  void setCurrentFieldRow(int row);
  // Announces that all rows changed; no row is current afterwards.
  void resetFields();
  void takeRunRecords(uint64_t generation);
  void endRun();

  Program* program_;
  MapDb db_;
  std::vector<Map> maps_;
  MapsModel* mapsModel_;
  FieldsModel* fieldsModel_;
  QListView* mapsLS_ = nullptr;
  QTableView* fieldsTA_ = nullptr;
  QPlainTextEdit* logTE_ = nullptr;
  Conditions conditions_;
  std::map<QString, QAction*> actions_;
  std::unique_ptr<Runner> run_;  // the current or last run
  uint64_t runGeneration_ = 0;
  bool reloading_ = false;  // ReloadMaps is choosing the current row
};

// Loads the images and the data folder (either failing ends the program),
// builds and shows the main window, shows the introduction on a first run
// and runs the window until it closes. Fails when the window cannot be made.
errs::Error RunMainWindow(Program* program, bool first_run);

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_MAINWINDOW_H_
