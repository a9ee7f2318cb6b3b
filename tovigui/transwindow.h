// The main window: the stored translations, the fields of the selected one
// with their flags, the commands that run and stop translations, and the
// processing log.
#ifndef TOVI_TOVIGUI_TRANSWINDOW_H_
#define TOVI_TOVIGUI_TRANSWINDOW_H_

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QTimer>

#include "tovigui/conditions.h"
#include "tovigui/engineadapter.h"
#include "tovigui/program.h"
#include "translate/engine/logrecord.h"

class QAction;
class QListView;
class QPlainTextEdit;
class QTableView;

namespace tovigui {

class FieldsModel;
class MapsModel;
class RunWorker;

class TransWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The window over the program's data folder and configuration, stopped
  // and with an empty list; reloadMaps fills it.
  explicit TransWindow(Program* program);
  // Stops a run in progress and waits for its thread.
  ~TransWindow() override;

  // Reloads the list from the map database and selects the map with
  // select_id, or the first one.
  void reloadMaps(const QString& select_id);
  // Reloads the list, keeping the selected map, when the map database
  // holds other maps or other revisions of them than the list (changed
  // elsewhere); says nothing when the database can not be read. Done when
  // the window becomes active.
  void refreshMaps();
  // The map of the list's current row, or null.
  const Map* selectedMap() const;
  // The maps of the list, in its order.
  const std::vector<Map>& maps() const;
  const Conditions& conditions() const { return conditions_; }

 protected:
  // A run in progress is stopped and its thread joined before the window
  // closes.
  void closeEvent(QCloseEvent* event) override;
  // Becoming active refreshes the list (refreshMaps): the user may come
  // from a terminal where the maps were changed.
  bool event(QEvent* event) override;

 private slots:
  // The commands.
  void newTranslation();
  void editSelected();
  void deleteSelected();
  void runAll();
  void runSelected();
  void stopRun();
  void showExampleCsv();
  void toggleUsePrevious();
  void toggleCombineValues();
  void showSettings();
  void showHelp();
  void exitProgram();
  void check10();
  void check20();
  void uncheck10();
  void uncheck20();

  // A row of the list became current.
  void mapSelected(int row);
  // The user changed the check box of a row of the table.
  void fieldChecked(int row, bool checked);
  // The run's records, gathered and appended to the log in batches, and its
  // end.
  void takeRecord(const translate::LogRecord& record);
  void flushLog();
  void runFinished();

 private:
  void buildActions();
  void buildLayout();
  // Refills the table from the selected map; its first row becomes current.
  void reloadFields();
  // Shows maps in the list and selects the map with select_id, or the
  // first one.
  void showMaps(std::vector<Map> maps, const QString& select_id);
  // Applies change to the stored map the table shows (EngineAdapter::
  // updateMap), then shows the map as saved; the current row stays. A
  // change that fails says why and shows the stored maps again: a map
  // deleted elsewhere leaves the list; a change that the map's checks
  // refuse (kInvalidArgument) is shown with their message. True when the
  // change was saved.
  bool changeShownMap(const std::function<errs::Error(Map* m)>& change);
  // Calls set on the fields of up to count rows from row on, in the stored
  // map (changeShownMap), as long as the map passes CheckRowsSetting; false
  // when there is no such row or the change was not saved.
  bool changeRows(int row, int count, const std::function<void(TransField* f)>& set);
  // Toggles one flag of the current row's field as shown, in the stored
  // map, and makes the next row current.
  void toggleFlag(bool TransField::*flag);
  // Sets the check state of up to count rows from the current one on, in
  // one change of the stored map.
  void checkRows(bool state, int count);
  int currentFieldRow() const;
  // Makes row current, or no row when there is none such.
  void setCurrentFieldRow(int row);
  // Announces that all rows changed; no row is current afterwards.
  void resetFields();
  // Starts a run of one map (or all, for an empty ID) on a thread of its own.
  void startRun(const std::string& map_id);
  void setRunning(bool running);
  void setStatus(const QString& text);

  Program* program_;
  MapsModel* mapsModel_;
  FieldsModel* fieldsModel_;
  QListView* mapsView_ = nullptr;
  QTableView* fieldsView_ = nullptr;
  QPlainTextEdit* logView_ = nullptr;
  Conditions conditions_;
  std::map<QString, QAction*> actions_;
  std::unique_ptr<RunWorker> run_;  // the current or last run
  std::string pendingLog_;          // records taken and not yet appended
  QTimer logBatch_;
  bool reloading_ = false;  // reloadMaps is choosing the current row
};

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_TRANSWINDOW_H_
