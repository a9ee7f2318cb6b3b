// The main window: the stored translations, the fields of the selected one
// with their flags, the commands that run and stop translations, and the
// processing log.
#ifndef TOVI_TOVIGUI_TRANSWINDOW_H_
#define TOVI_TOVIGUI_TRANSWINDOW_H_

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
  // The map of the list's current row, or null.
  const Map* selectedMap() const;
  // The maps of the list, in its order.
  const std::vector<Map>& maps() const;
  const Conditions& conditions() const { return conditions_; }

 protected:
  // A run in progress is stopped and its thread joined before the window
  // closes.
  void closeEvent(QCloseEvent* event) override;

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
  void fieldChecked();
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
  // Saves the map the table shows; on failure says so and reloads.
  void saveShownMap();
  // Toggles one flag of the current row's field, saves the map and makes
  // the next row current.
  void toggleFlag(bool TransField::*flag);
  // Sets the check state of up to count rows from the current one on and
  // saves the map once.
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
