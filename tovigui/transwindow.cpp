/*
 * Builds the main window from a table of commands and places them in the menu, the toolbar and the
 * context menus; each action's enabled state follows a ConditionSet that is bound in conditions_.
 * The list shows the stored maps and the table the fields of the current one. Every edit made in
 * the table goes through changeShownMap, which updates the stored map through the engine and shows
 * the saved copy, or reloads the list when the store refused or failed. Runs happen in a RunWorker
 * whose records arrive queued, are gathered in pendingLog_ and appended by a single-shot timer,
 * and kRunEnded keeps a new run from starting before runFinished has joined the last one.
 */
#include "tovigui/transwindow.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QHeaderView>
#include <QListView>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "desktop/boxes.h"
#include "tovigui/exampdialog.h"
#include "tovigui/fieldsmodel.h"
#include "tovigui/greetdialog.h"
#include "tovigui/logview.h"
#include "tovigui/mapsmodel.h"
#include "tovigui/newtransdialog.h"
#include "tovigui/runworker.h"
#include "tovigui/settingsdialog.h"
#include "translate/edi2csv/example.h"
#include "usertexts/usertexts.h"

namespace tovigui {
namespace {

// %1 receives "Running" or "Stopped" from setStatus.
const char kTitle[] = "Tovi Translator 4 - %1";
const char kLogHint[] = "Log is empty. Press New to add translations or press Run to execute";
const QColor kAlternateRow(245, 245, 250);
// Records are appended this long after the first of them arrived, so that a
// run of many small files appends them to the log in batches instead of one
// by one; a person does not see the delay.
constexpr int kLogBatchMs = 40;

constexpr ConditionSet kAlways;
constexpr ConditionSet kStopped = Condition::kIsStopped;
constexpr ConditionSet kStoppedSelected = Condition::kIsStopped | Condition::kIsMapSelected;
// The run commands wait for the end of a stopped run too: stopped alone
// would let a new run start while the last one is still ending.
constexpr ConditionSet kRunnable = Condition::kIsStopped | Condition::kRunEnded;

// buildActions makes one QAction from each Command; its name is also the key into actions_ that
// the layout arrays below use.
struct Command {
  const char* name;  // the action's object name
  const char* text;
  const char* shortcut;  // "" for none
  const char* image;     // "" for none
  ConditionSet enabledWhen;
  void (TransWindow::*handler)();
};

// Where the commands appear, in order; "-" is a separator.
const char* const kMenu[] = {"newAction",     "editAction",    "delAction",  "-",         "runAction",
                             "run1Action",    "stopAction",    "-",          "exampAction", "-",
                             "usePrevAction", "combineAction", "-",          "settAction", "helpAction",
                             "-",             "exitAction"};
// Every name here must be a key that buildActions put into actions_, because actions_.at throws
// for an unknown name.
const char* const kToolBar[] = {"newAction",     "runAction",     "stopAction", "-",         "exampAction", "-",
                                "usePrevAction", "combineAction", "-",          "settAction", "helpAction"};
const char* const kMapsMenu[] = {"newAction",  "editAction", "delAction", "-",         "runAction",
                                 "run1Action", "stopAction", "-",         "exampAction"};
const char* const kFieldsMenu[] = {"usePrevAction", "combineAction", "-",          "check10Action",
                                   "check20Action", "-",             "uncheck10Action", "uncheck20Action"};

QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// buildActions must run before buildLayout, which looks up actions_ by name.
TransWindow::TransWindow(Program* program)
    : program_(program), mapsModel_(new MapsModel(this)), fieldsModel_(new FieldsModel(this)) {
  setObjectName("mainWindow");
  setMinimumSize(1000, 600);
  buildActions();
  buildLayout();
  connect(fieldsModel_, &FieldsModel::checkedByUser, this, &TransWindow::fieldChecked);
  // Single-shot: the first record starts the timer, and the records taken within kLogBatchMs join
  // the same batch.
  logBatch_.setSingleShot(true);
  logBatch_.setInterval(kLogBatchMs);
  connect(&logBatch_, &QTimer::timeout, this, &TransWindow::flushLog);
  // Set before any run so that startRun's guard lets the first run through.
  conditions_.set(Condition::kRunEnded, true);
  setRunning(false);
  setWindowIcon(program_->images.app());
}

// Releases the worker first, while logBatch_ and pendingLog_, which are declared after run_ and
// would otherwise be destroyed before it, still exist.
TransWindow::~TransWindow() { run_.reset(); }

void TransWindow::buildActions() {
  const Command commands[] = {
      {"newAction", "New", "Ctrl+N", "new16.png", kStopped, &TransWindow::newTranslation},
      {"editAction", "Edit Selected", "", "edit16.png", kStoppedSelected, &TransWindow::editSelected},
      {"delAction", "Delete Selected", "Ctrl+D", "del16.png", kStoppedSelected, &TransWindow::deleteSelected},
      {"runAction", "Run All", "F5", "run16.png", kRunnable, &TransWindow::runAll},
      {"run1Action", "Run Selected", "F9", "", kRunnable | Condition::kIsMapSelected, &TransWindow::runSelected},
      {"stopAction", "Stop", "Ctrl+Q", "stop16.png", Condition::kIsRunning, &TransWindow::stopRun},
      {"exampAction", "Example CSV", "Ctrl+E", "example16.png", Condition::kIsMapSelected,
       &TransWindow::showExampleCsv},
      {"usePrevAction", "Set/Unset Use Previous", "", "useprev16.png", kStoppedSelected,
       &TransWindow::toggleUsePrevious},
      {"combineAction", "Set/Unset Combine Values", "", "combvalues16.png", kStoppedSelected,
       &TransWindow::toggleCombineValues},
      {"settAction", "Settings", "", "sett16.png", kAlways, &TransWindow::showSettings},
      {"helpAction", "Help", "", "help16.png", kAlways, &TransWindow::showHelp},
      {"exitAction", "Exit", "", "exit16.png", kAlways, &TransWindow::exitProgram},
      {"check10Action", "Check 10", "", "", kStoppedSelected, &TransWindow::check10},
      {"check20Action", "Check 20", "", "", kStoppedSelected, &TransWindow::check20},
      {"uncheck10Action", "Uncheck 10", "", "", kStoppedSelected, &TransWindow::uncheck10},
      {"uncheck20Action", "Uncheck 20", "", "", kStoppedSelected, &TransWindow::uncheck20},
  };
  for (const Command& c : commands) {
    auto* a = new QAction(c.text, this);
    a->setObjectName(c.name);
    // An empty string has '\0' as its first char and means none, so no shortcut or icon is set.
    if (*c.shortcut != '\0') a->setShortcut(QKeySequence(c.shortcut));
    if (*c.image != '\0') a->setIcon(program_->images.command(c.image));
    connect(a, &QAction::triggered, this, c.handler);
    // Each action is enabled exactly while its enabledWhen conditions hold, as conditions_ reports
    // through this callback.
    conditions_.bind(c.enabledWhen, [a](bool on) { a->setEnabled(on); });
    actions_[c.name] = a;
  }
}

void TransWindow::buildLayout() {
  // Adds the actions named in order to w; "-" adds a separator.
  auto addActions = [this](QWidget* w, auto& names) {
    for (const char* name : names) {
      // "-" is a marker, not an action name; the separator is owned by w.
      if (QString(name) == "-") {
        auto* sep = new QAction(w);
        sep->setSeparator(true);
        w->addAction(sep);
      } else {
        w->addAction(actions_.at(name));
      }
    }
  };

  QMenu* menu = menuBar()->addMenu("&Translations");
  addActions(menu, kMenu);
  QToolBar* tools = addToolBar("Translations");
  tools->setIconSize(QSize(16, 16));
  tools->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  addActions(tools, kToolBar);

  mapsView_ = new QListView;
  mapsView_->setObjectName("mapsView");
  mapsView_->setModel(mapsModel_);
  mapsView_->setToolTip("Translations. Right click to get pop up menu");
  mapsView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  mapsView_->setContextMenuPolicy(Qt::ActionsContextMenu);
  addActions(mapsView_, kMapsMenu);
  // reloading_ keeps the index changes made by showMaps and reloadMaps from reaching mapSelected,
  // because those methods refill the table and set kIsMapSelected themselves afterwards.
  connect(mapsView_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid() && !reloading_) mapSelected(current.row());
          });

  fieldsView_ = new QTableView;
  fieldsView_->setObjectName("fieldsView");
  fieldsView_->setModel(fieldsModel_);
  fieldsView_->setToolTip("Fields for current translation. Right click to get pop up menu");
  fieldsView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  fieldsView_->setSelectionMode(QAbstractItemView::SingleSelection);
  fieldsView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fieldsView_->setAlternatingRowColors(true);
  fieldsView_->setWordWrap(false);  // one line per field, long names elided
  QPalette pal = fieldsView_->palette();
  pal.setColor(QPalette::AlternateBase, kAlternateRow);
  fieldsView_->setPalette(pal);
  fieldsView_->verticalHeader()->hide();
  QHeaderView* header = fieldsView_->horizontalHeader();
  header->setSectionsMovable(false);
  header->setStretchLastSection(true);
  // A positive width is fixed. Zero takes the larger of the header's default and the title's size
  // hint.
  for (int c = 0; c < FieldsModel::kColumns; ++c) {
    if (FieldsModel::columnWidth(c) > 0) {
      header->resizeSection(c, FieldsModel::columnWidth(c));
    } else {
      // The toolkit's default width, unless the title needs more ("Combine
      // Values" in a bold header font would be cut).
      header->resizeSection(c, std::max(header->defaultSectionSize(), header->sectionSizeHint(c)));
    }
  }
  fieldsView_->setContextMenuPolicy(Qt::ActionsContextMenu);
  addActions(fieldsView_, kFieldsMenu);
  // The table takes input only while stopped and with a map selected; during a run it is disabled
  // but is still refilled when the selection changes.
  conditions_.bind(kStoppedSelected, [this](bool on) { fieldsView_->setEnabled(on); });

  logView_ = new QPlainTextEdit(kLogHint);
  logView_->setObjectName("logView");
  logView_->setToolTip("Processing log. Right click to get pop up menu");
  logView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  SetUpLog(logView_);

  auto* hSplitter = new QSplitter(Qt::Horizontal);
  hSplitter->setObjectName("hSplitter");
  hSplitter->addWidget(mapsView_);
  hSplitter->addWidget(fieldsView_);
  // The log gets two parts of the extra height for every one part that the list and table get.
  hSplitter->setStretchFactor(1, 2);  // the table's columns need the room
  auto* vSplitter = new QSplitter(Qt::Vertical);
  vSplitter->setObjectName("vSplitter");
  vSplitter->addWidget(hSplitter);
  vSplitter->addWidget(logView_);
  vSplitter->setStretchFactor(0, 1);
  vSplitter->setStretchFactor(1, 2);

  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(vSplitter);
  setCentralWidget(central);
}

void TransWindow::reloadMaps(const QString& select_id) {
  std::vector<Map> loaded;
  // A non-empty error counts as true, so a failed load takes this branch.
  if (const errs::Error err = program_->engine.loadMaps(&loaded)) {
    desktop::ShowError(this, Q(err.Message()));
    // The list keeps its rows; none of them is selected.
    reloading_ = true;
    mapsView_->setCurrentIndex(QModelIndex());
    reloading_ = false;
    conditions_.set(Condition::kIsMapSelected, false);
    reloadFields();
    return;
  }
  showMaps(std::move(loaded), select_id);
}

void TransWindow::showMaps(std::vector<Map> maps, const QString& select_id) {
  reloading_ = true;
  // This must come before fill, because the fields model's map pointer points into the maps that
  // fill replaces.
  fieldsModel_->setMap(nullptr);  // its map is about to go
  mapsModel_->fill(std::move(maps));
  // An empty or unknown select_id falls back to row 0. On an empty list, select stays negative and
  // no row becomes current.
  int select = mapsModel_->rowOf(select_id.toStdString());
  if (select < 0 && mapsModel_->rowCount() > 0) select = 0;
  if (select >= 0) mapsView_->setCurrentIndex(mapsModel_->index(select));
  reloading_ = false;
  // Derived from the actual current row once reloading_ is cleared, and not from the signal, which
  // was suppressed.
  conditions_.set(Condition::kIsMapSelected, selectedMap() != nullptr);
  reloadFields();
}

void TransWindow::refreshMaps() {
  std::vector<Map> stored;
  // An unreadable database or an unchanged one returns at once, so the current map and field row
  // stay as they are.
  if (program_->engine.loadMaps(&stored) || !mapsModel_->differsFrom(stored)) return;
  const Map* selected = selectedMap();
  // The ID is copied into a QString before showMaps replaces the maps that selected points into.
  showMaps(std::move(stored), selected != nullptr ? Q(selected->MapID) : QString());
}

bool TransWindow::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) refreshMaps();
  return QMainWindow::event(event);
}

// The row is unused: reloadFields reads the view's current index instead.
void TransWindow::mapSelected(int) {
  reloadFields();
  conditions_.set(Condition::kIsMapSelected, true);
}

const Map* TransWindow::selectedMap() const {
  return mapsModel_->map(mapsView_->currentIndex().row());
}

const std::vector<Map>& TransWindow::maps() const { return mapsModel_->maps(); }

void TransWindow::reloadFields() {
  fieldsModel_->setMap(mapsModel_->map(mapsView_->currentIndex().row()));
  fieldsView_->setFocus();
  setCurrentFieldRow(0);
}

void TransWindow::fieldChecked(int row, bool checked) {
  // A click changes one row; SetMapped applies the new state to the stored field.
  changeRows(row, 1, [checked](TransField* f) { f->SetMapped(checked); });
}

// A change the store did not take must not stay on screen as if it had:
// say so, and show the stored maps again.
bool TransWindow::changeShownMap(const std::function<errs::Error(Map* m)>& change) {
  const Map* shown = fieldsModel_->map();
  if (shown == nullptr) return false;
  // These are copied because reloadMaps below replaces the map that shown points to.
  const std::string id = shown->MapID, name = shown->MapName;
  Map saved;
  errs::Error change_err;
  // change_err keeps the callback's own result apart from updateMap's, so that a refusal by the
  // checks can be told apart from a store failure.
  const errs::Error err =
      program_->engine.updateMap(id, [&](Map* m) { return change_err = change(m); }, &saved);
  // A change that the map's checks refuse stores nothing, and the table
  // still shows the map as stored.
  if (change_err.Is(errs::Kind::kInvalidArgument)) {
    desktop::ShowError(this, kRowsRefusedTitle, Q(change_err.Message()));
    return false;
  }
  if (!err) {
    // The row is read before setMap refills the table, so that the same row can be made current
    // again.
    const int row = currentFieldRow();
    mapsModel_->replace(std::move(saved));  // the map shown, in place
    fieldsModel_->setMap(shown);
    setCurrentFieldRow(row);
    return true;
  }
  // Reloading first means that rowOf(id) below sees the fresh list; a map deleted elsewhere is
  // then absent, which selects the "deleted" wording.
  reloadMaps(Q(id));
  desktop::ShowError(this, Q(ChangeFailureText(err, name, mapsModel_->rowOf(id) < 0)));
  return false;
}

bool TransWindow::changeRows(int row, int count, const std::function<void(TransField* f)>& set) {
  // Example: with 12 rows, row 7 and count 10 cover rows 7 to 11. With no current row (-1), refs
  // is empty and nothing is stored.
  const std::vector<translate::FieldRef> refs = fieldsModel_->refs(row, count);
  if (refs.empty()) return false;
  return changeShownMap([&](Map* m) {
    // Both steps run inside one update, so a field error or a failed CheckRowsSetting stores
    // nothing.
    if (errs::Error err = translate::ChangeFields(m, refs, set)) return err;
    return CheckRowsSetting(*m);
  });
}

void TransWindow::toggleFlag(bool TransField::*flag) {
  const int row = currentFieldRow();
  const TransField* f = fieldsModel_->field(row);
  if (f == nullptr) return;
  // What the user saw is what is toggled, whatever the stored map holds now.
  const bool value = !(f->*flag);
  if (!changeRows(row, 1, [&](TransField* stored) { stored->*flag = value; })) return;
  fieldsView_->setFocus();
  // Past the last row, setCurrentFieldRow leaves no row current; on 3 rows, toggling row 2 asks
  // for row 3 and gets -1.
  setCurrentFieldRow(row + 1);
}

void TransWindow::toggleUsePrevious() { toggleFlag(&TransField::UsePrevIfNull); }
void TransWindow::toggleCombineValues() { toggleFlag(&TransField::CombineValues); }

void TransWindow::checkRows(bool state, int count) {
  // The result is ignored: resetFields runs either way, leaving no row current, so a repeated
  // Check does nothing until a row is chosen.
  changeRows(currentFieldRow(), count, [state](TransField* f) { f->SetMapped(state); });
  resetFields();
}

void TransWindow::check10() { checkRows(true, 10); }
void TransWindow::check20() { checkRows(true, 20); }
void TransWindow::uncheck10() { checkRows(false, 10); }
void TransWindow::uncheck20() { checkRows(false, 20); }

int TransWindow::currentFieldRow() const {
  const QModelIndex current = fieldsView_->currentIndex();
  // -1 stands for no current row, which changeRows turns into no change.
  return current.isValid() ? current.row() : -1;
}

void TransWindow::setCurrentFieldRow(int row) {
  // An explicit "none" also keeps the table from making its first row
  // current when it gets the focus back.
  const bool exists = row >= 0 && row < fieldsModel_->rowCount();
  fieldsView_->setCurrentIndex(exists ? fieldsModel_->index(row, 0) : QModelIndex());
}

void TransWindow::resetFields() {
  fieldsModel_->resetAll();
  setCurrentFieldRow(-1);
}

void TransWindow::newTranslation() {
  NewTrans rec = NewTransForNew();
  // The new map's ID is passed so that it becomes the current row.
  if (RunNewTransDialog(this, program_->engine, &rec, false) == kAccepted) reloadMaps(rec.mapId);
}

void TransWindow::editSelected() {
  const Map* m = selectedMap();
  if (m == nullptr) return;
  // The dialog shows the settings as stored now.
  Map stored;
  // kNotFound means the map was deleted elsewhere. The name is copied before reloadMaps frees m,
  // the list drops the map, and no dialog opens.
  if (const errs::Error err = program_->engine.loadMap(m->MapID, &stored); err.Is(errs::Kind::kNotFound)) {
    const std::string name = m->MapName;
    reloadMaps("");
    desktop::ShowError(this, Q(ChangeFailureText(err, name, true)));
    return;
  } else if (err) {
    stored = *m;  // the dialog's OK says what is wrong
  }
  NewTrans rec = NewTransForEdit(stored);
  if (RunNewTransDialog(this, program_->engine, &rec, true) == kAccepted) reloadMaps(rec.mapId);
}

void TransWindow::deleteSelected() {
  const Map* m = selectedMap();
  if (m == nullptr) return;
  // Cancel leaves everything as it is.
  if (!desktop::Confirm(this, "Confirm", "Confirm you want to delete this translation setup.")) return;
  // The ID is copied before reloadMaps replaces the map m points to.
  const std::string id = m->MapID;
  if (program_->engine.deleteMap(id)) {
    desktop::ShowError(this, "Unable to delete the translation.");
    // After a failed delete, reloading with the same ID keeps the map selected.
    reloadMaps(Q(id));
    return;
  }
  // An empty ID selects the first remaining map, if any.
  reloadMaps("");
}

void TransWindow::showExampleCsv() {
  const Map* m = selectedMap();
  if (m == nullptr) return;
  RunExampDialog(this, translate::ExampleCsvFor(*m));
}

void TransWindow::showSettings() { RunSettingsDialog(this, &program_->config); }

void TransWindow::showHelp() { RunGreetDialog(this); }

void TransWindow::exitProgram() { close(); }

// An empty map ID runs every map.
void TransWindow::runAll() { startRun(""); }

void TransWindow::runSelected() {
  const Map* m = selectedMap();
  if (m == nullptr) return;
  startRun(m->MapID);
}

void TransWindow::startRun(const std::string& map_id) {
  if (!conditions_.holds(Condition::kRunEnded)) return;  // the last run is still ending
  // This also removes the hint text placed at construction.
  logView_->clear();
  setRunning(true);
  // Only runFinished sets kRunEnded again; stopRun does not.
  conditions_.set(Condition::kRunEnded, false);
  // The last run has ended: its worker goes, and every record it sent has
  // been taken.
  run_ = std::make_unique<RunWorker>(program_->engine, map_id, program_->config);
  // Queued connections make takeRecord and runFinished run in the window's event loop, even though
  // the worker emits them from its own thread.
  connect(run_.get(), &RunWorker::recordReady, this, &TransWindow::takeRecord, Qt::QueuedConnection);
  connect(run_.get(), &RunWorker::finished, this, &TransWindow::runFinished, Qt::QueuedConnection);
  run_->start();
}

void TransWindow::takeRecord(const translate::LogRecord& record) {
  pendingLog_ += record.String();
  // A running timer is not restarted, so a batch is flushed kLogBatchMs after its first record,
  // however many records follow.
  if (!logBatch_.isActive()) logBatch_.start();
}

void TransWindow::flushLog() {
  // Stopped here too, because runFinished calls this directly and a pending timeout would
  // otherwise fire on an empty buffer.
  logBatch_.stop();
  if (pendingLog_.empty()) return;
  AppendToLog(logView_, Q(pendingLog_));
  pendingLog_.clear();
}

void TransWindow::runFinished() {
  flushLog();
  // Joins the worker's thread; only then does kRunEnded re-enable the run commands.
  run_->wait();
  setRunning(false);
  conditions_.set(Condition::kRunEnded, true);
}

void TransWindow::stopRun() {
  // The window shows Stopped at once, but kRunEnded stays false until runFinished, so Run All and
  // Run Selected stay disabled until then.
  if (run_ != nullptr) run_->stop();
  setRunning(false);
}

void TransWindow::setRunning(bool running) {
  // kIsRunning and kIsStopped are always set as opposites.
  conditions_.set(Condition::kIsRunning, running);
  conditions_.set(Condition::kIsStopped, !running);
  setStatus(running ? "Running" : "Stopped");
}

void TransWindow::setStatus(const QString& text) { setWindowTitle(QString(kTitle).arg(text)); }

void TransWindow::closeEvent(QCloseEvent* event) {
  // The worker stays: its end is still to reach the window.
  if (run_ != nullptr) {
    // stop() alone does not end the thread; wait() joins it before the close is accepted.
    run_->stop();
    run_->wait();
  }
  event->accept();
}

}  // namespace tovigui
