/*
 * The main window builds its actions from a command table, and each action's enabled state follows
 * a condition expression kept in conditions_. It lays out the list of maps, the table of the
 * selected map's fields and the processing log, and keeps maps_ (loaded from MapDb) in step with
 * the two models. A field edit changes both the model row and the matching TransField in maps_,
 * then saves the map; a save that fails reloads from the store. A run is a Runner whose wake
 * callback queues a batched take of records on this thread, tagged with a generation. kRunEnded
 * keeps a new run from starting until UpdateDone has joined the last one.
 */
#include "tovigui/mainwindow.h"

#include <algorithm>
#include <exception>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QListView>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "desktop/boxes.h"
#include "tovigui/examp.h"
#include "tovigui/greetintro.h"
#include "tovigui/logview.h"
#include "tovigui/newtrans.h"
#include "tovigui/settings.h"
#include "usertexts/usertexts.h"

namespace tovigui {
namespace {

// setStatus fills %1 with "Running" or "Stopped".
const char kTitle[] = "Tovi Translator 4 - %1";
// The log is created showing this text; RunMaps clears it when a run starts.
const char kLogHint[] = "Log is empty. Press New to add translations or press Run to execute";
const QColor kAlternateRow(245, 245, 250);
// Records are taken this long after the first of them arrived, so that a
// run of many small files appends them to the log in batches instead of one
// by one; a person does not see the delay.
constexpr int kLogBatchMs = 40;

// One row of the command table: buildActions makes a QAction from it, binds its enabled state to
// the enabledWhen expression and connects triggered to handler.
struct Command {
  const char* name;  // the action's object name
  const char* text;
  const char* shortcut;  // "" for none
  const char* image;     // "" for none
  const char* enabledWhen;
  void (TransWindow::*handler)();
};

// "isStopped" alone would let a new run start while a stopped one is still
// ending; the run commands wait for its end too.
const Command kCommands[] = {
    {"newAction", "New", "Ctrl+N", "new16.png", "isStopped", &TransWindow::newAction_Triggered},
    {"editAction", "Edit Selected", "", "edit16.png", "isStopped && isMapSelected", &TransWindow::editAction_Triggered},
    {"delAction", "Delete Selected", "Ctrl+D", "del16.png", "isStopped && isMapSelected",
     &TransWindow::delAction_Triggered},
    {"runAction", "Run All", "F5", "run16.png", "isStopped && runEnded", &TransWindow::runAction_Triggered},
    {"run1Action", "Run Selected", "F9", "", "isStopped && isMapSelected && runEnded",
     &TransWindow::run1Action_Triggered},
    {"stopAction", "Stop", "Ctrl+Q", "stop16.png", "isRunning", &TransWindow::stopAction_Triggered},
    {"exampAction", "Example CSV", "Ctrl+E", "example16.png", "isMapSelected", &TransWindow::exampAction_Triggered},
    {"usePrevAction", "Set/Unset Use Previous", "", "useprev16.png", "isStopped && isMapSelected",
     &TransWindow::usePrevAction_Triggered},
    {"combineAction", "Set/Unset Combine Values", "", "combvalues16.png", "isStopped && isMapSelected",
     &TransWindow::combineAction_Triggered},
    {"settAction", "Settings", "", "sett16.png", "", &TransWindow::settAction_Triggered},
    {"helpAction", "Help", "", "help16.png", "", &TransWindow::helpAction_Triggered},
    {"exitAction", "Exit", "", "exit16.png", "", &TransWindow::exitAction_Triggered},
    {"check10Action", "Check 10", "", "", "isStopped && isMapSelected", &TransWindow::check10Action_Triggered},
    {"check20Action", "Check 20", "", "", "isStopped && isMapSelected", &TransWindow::check20Action_Triggered},
    {"uncheck10Action", "Uncheck 10", "", "", "isStopped && isMapSelected", &TransWindow::uncheck10Action_Triggered},
    {"uncheck20Action", "Uncheck 20", "", "", "isStopped && isMapSelected", &TransWindow::uncheck20Action_Triggered},
};

// Where the commands appear, in order; "-" is a separator.
const char* const kMenu[] = {"newAction",     "editAction",    "delAction",  "-",         "runAction",
                             "run1Action",    "stopAction",    "-",          "exampAction", "-",
                             "usePrevAction", "combineAction", "-",          "settAction", "helpAction",
                             "-",             "exitAction"};
// Every name here and in the other lists must be a name in kCommands, since buildLayout looks
// names up with actions_.at, which throws std::out_of_range for an unknown one.
const char* const kToolBar[] = {"newAction",     "runAction",     "stopAction", "-",         "exampAction", "-",
                                "usePrevAction", "combineAction", "-",          "settAction", "helpAction"};
const char* const kMapsMenu[] = {"newAction",  "editAction", "delAction", "-",         "runAction",
                                 "run1Action", "stopAction", "-",         "exampAction"};
const char* const kFieldsMenu[] = {"usePrevAction", "combineAction", "-",          "check10Action",
                                   "check20Action", "-",             "uncheck10Action", "uncheck20Action"};

// fromStdString reads the bytes as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// The fields model gets a callback that copies one field's check state into the selected map and
// saves it.
TransWindow::TransWindow(Program* program)
    : program_(program),
      db_(program->mPath),
      mapsModel_(new MapsModel(this)),
      fieldsModel_(new FieldsModel([this](int32_t gi) { UpdateMapped({gi}); }, this)) {
  setObjectName("mainWindow");
  setMinimumSize(1000, 600);
  // Actions come first because buildLayout looks them up in actions_.
  buildActions();
  buildLayout();
  // kRunEnded is set before setRunning so the run commands are enabled from the start.
  conditions_.Set(kRunEnded, true);
  setRunning(false);
  setWindowIcon(program_->images.App());
}

// Resetting in the body ends the run before any member or child widget is destroyed.
TransWindow::~TransWindow() { run_.reset(); }

void TransWindow::buildActions() {
  for (const Command& c : kCommands) {
    auto* a = new QAction(c.text, this);
    a->setObjectName(c.name);
    if (*c.shortcut != '\0') a->setShortcut(QKeySequence(c.shortcut));
    if (*c.image != '\0') a->setIcon(program_->images.Command(c.image));
    connect(a, &QAction::triggered, this, c.handler);
    // The callback enables or disables this action as its expression changes.
    conditions_.Bind(c.enabledWhen, [a](bool on) { a->setEnabled(on); });
    actions_[c.name] = a;
  }
}

void TransWindow::buildLayout() {
  // Adds the actions named in order to w; "-" adds a separator.
  auto addActions = [this](QWidget* w, auto& names) {
    for (const char* name : names) {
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

  mapsLS_ = new QListView;
  mapsLS_->setObjectName("mapsView");
  mapsLS_->setModel(mapsModel_);
  mapsLS_->setToolTip("Translations. Right click to get pop up menu");
  mapsLS_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  mapsLS_->setContextMenuPolicy(Qt::ActionsContextMenu);
  addActions(mapsLS_, kMapsMenu);
  // ReloadMaps sets the current row itself and then reloads the fields, so the handler skips
  // changes made while reloading_ is set.
  connect(mapsLS_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (current.isValid() && !reloading_) mapSelChanged_Triggered(current.row());
          });

  fieldsTA_ = new QTableView;
  fieldsTA_->setObjectName("fieldsView");
  fieldsTA_->setModel(fieldsModel_);
  fieldsTA_->setToolTip("Fields for current translation. Right click to get pop up menu");
  fieldsTA_->setSelectionBehavior(QAbstractItemView::SelectRows);
  fieldsTA_->setSelectionMode(QAbstractItemView::SingleSelection);
  fieldsTA_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  fieldsTA_->setAlternatingRowColors(true);
  fieldsTA_->setWordWrap(false);  // one line per field, long names elided
  QPalette pal = fieldsTA_->palette();
  pal.setColor(QPalette::AlternateBase, kAlternateRow);
  fieldsTA_->setPalette(pal);
  fieldsTA_->verticalHeader()->hide();
  QHeaderView* header = fieldsTA_->horizontalHeader();
  header->setSectionsMovable(false);
  header->setStretchLastSection(true);
  // A positive ColumnWidth is a fixed width; any other value takes the default below.
  for (int c = 0; c < FieldsModel::kColumns; ++c) {
    if (FieldsModel::ColumnWidth(c) > 0) {
      header->resizeSection(c, FieldsModel::ColumnWidth(c));
    } else {
      // The toolkit's default width, unless the title needs more ("Combine
      // Values" in a bold header font would be cut).
      header->resizeSection(c, std::max(header->defaultSectionSize(), header->sectionSizeHint(c)));
    }
  }
  fieldsTA_->setContextMenuPolicy(Qt::ActionsContextMenu);
  addActions(fieldsTA_, kFieldsMenu);
  // The table cannot be used during a run or when no map is selected, so its fields cannot change
  // then.
  conditions_.Bind("isStopped && isMapSelected", [this](bool on) { fieldsTA_->setEnabled(on); });

  logTE_ = new QPlainTextEdit(kLogHint);
  logTE_->setObjectName("logView");
  logTE_->setToolTip("Processing log. Right click to get pop up menu");
  logTE_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Sets the line limit before anything is appended.
  SetUpLog(logTE_);

  auto* hSplitter = new QSplitter(Qt::Horizontal);
  hSplitter->setObjectName("hSplitter");
  hSplitter->addWidget(mapsLS_);
  hSplitter->addWidget(fieldsTA_);
  hSplitter->setStretchFactor(1, 2);  // the table's columns need the room
  auto* vSplitter = new QSplitter(Qt::Vertical);
  vSplitter->setObjectName("vSplitter");
  vSplitter->addWidget(hSplitter);
  vSplitter->addWidget(logTE_);
  vSplitter->setStretchFactor(0, 1);
  vSplitter->setStretchFactor(1, 2);

  auto* central = new QWidget;
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(vSplitter);
  setCentralWidget(central);
}

// Selection example: with IDs a, b, c, select_id "b" gives row 1; an empty or unknown ID gives row
// 0; an empty list gives -1 and no map selected.
void TransWindow::ReloadMaps(const QString& select_id) {
  std::vector<Map> loaded;
  const errs::Error err = db_.LoadMaps(&loaded);
  maps_ = std::move(loaded);
  if (err) {
    desktop::ShowError(this, Q(err.Message()));
    conditions_.Set(kIsMapSelected, false);
  } else {
    int select = maps_.empty() ? -1 : 0;
    for (size_t i = 0; i < maps_.size(); ++i) {
      if (Q(maps_[i].MapID) == select_id) {
        select = static_cast<int>(i);
        break;
      }
    }
    // Both Fill and setCurrentIndex can change the current row, so the list's handler is kept out
    // until the row is chosen.
    reloading_ = true;
    mapsModel_->Fill(maps_);
    if (select >= 0) mapsLS_->setCurrentIndex(mapsModel_->index(select));
    reloading_ = false;
    conditions_.Set(kIsMapSelected, select >= 0);
  }
  // Runs on both paths, so the table always matches whatever the list now shows.
  ReloadFields();
}

// The row is not used; ReloadFields reads the current row itself.
void TransWindow::mapSelChanged_Triggered(int) {
  ReloadFields();
  conditions_.Set(kIsMapSelected, true);
}

// Matches the current item's value against MapID, so a row with no such map gives null; the
// pointer is into maps_ and holds only until ReloadMaps replaces it.
Map* TransWindow::FindSelMap() {
  const MapItem* item = mapsModel_->Item(mapsLS_->currentIndex().row());
  if (item == nullptr) return nullptr;
  for (Map& m : maps_) {
    if (Q(m.MapID) == item->value) return &m;
  }
  return nullptr;
}

// Focus is given before the row is set, because an explicit current row keeps the table from
// choosing its first row when it gets the focus.
void TransWindow::ReloadFields() {
  std::vector<Field>& items = fieldsModel_->Items();
  items.clear();
  if (const Map* m = FindSelMap()) items = FieldRows(*m);
  fieldsModel_->ResetAll();
  fieldsTA_->setFocus();
  setCurrentFieldRow(0);
}

// Searches every group of the selected map; the pointers stay valid only until maps_ is replaced.
std::optional<TransWindow::FieldRef> TransWindow::FindFieldInMap(int32_t given_index) {
  Map* m = FindSelMap();
  if (m == nullptr) return std::nullopt;
  for (TransGroup& g : m->Groups) {
    for (TransField& f : g.Fields) {
      if (f.GivenIndex == given_index) return FieldRef{m, &f};
    }
  }
  return std::nullopt;
}

Field* TransWindow::FindFieldInModel(int32_t given_index) {
  for (Field& f : fieldsModel_->Items()) {
    if (f.GivenIndex == given_index) return &f;
  }
  return nullptr;
}

// Only indexes found both in the map and in the table are copied; the map is saved once even when
// none matched.
void TransWindow::UpdateMapped(const std::vector<int32_t>& given_indexes) {
  Map* m = FindSelMap();
  if (m == nullptr) return;
  for (int32_t gi : given_indexes) {
    const std::optional<FieldRef> ref = FindFieldInMap(gi);
    const Field* row = FindFieldInModel(gi);
    if (ref && row != nullptr) ref->field->Mapped = row->Checked;
  }
  saveMap(m);
}

// A change the store did not take must not stay on screen as if it had:
// say so, and show the stored map again.
void TransWindow::saveMap(Map* m) {
  // SaveMap's result tests true on failure; when it succeeds nothing else happens.
  if (!db_.SaveMap(m)) return;
  // The ID is copied first because ReloadMaps replaces maps_, which m points into.
  const QString id = Q(m->MapID);
  desktop::ShowError(this, usertexts::kSaveFailed);
  ReloadMaps(id);
}

void TransWindow::UpdateUsePrev(int32_t given_index) {
  toggleFlag(given_index, &TransField::UsePrevIfNull, &Field::UsePrevIfNull);
}

void TransWindow::UpdateCombineValues(int32_t given_index) {
  toggleFlag(given_index, &TransField::CombineValues, &Field::CombineValues);
}

// The row's flag text decides the new value: a row showing FlagText(true) turns off and any other
// text turns on; both the map's bool and the row's text get the new value.
void TransWindow::toggleFlag(int32_t given_index, bool TransField::*flag, QString Field::*text) {
  const std::optional<FieldRef> ref = FindFieldInMap(given_index);
  if (!ref) return;
  if (Field* row = FindFieldInModel(given_index)) {
    const bool set = row->*text != FlagText(true);
    ref->field->*flag = set;
    row->*text = FlagText(set);
  }
  // The map is saved even when the table has no such row, as long as the map holds the field.
  resetFields();
  saveMap(ref->map);
}

// Reads the current row before the toggle because toggleFlag's resetFields leaves no row current;
// then it makes the next row current so that repeating the command walks down the table, and past
// the last row none is current.
void TransWindow::walkDown(void (TransWindow::*toggle)(int32_t)) {
  const int row = currentFieldRow();
  if (row < 0) return;
  (this->*toggle)(fieldsModel_->Items()[row].GivenIndex);
  fieldsTA_->setFocus();
  setCurrentFieldRow(row + 1);
}

void TransWindow::usePrevAction_Triggered() { walkDown(&TransWindow::UpdateUsePrev); }
void TransWindow::combineAction_Triggered() { walkDown(&TransWindow::UpdateCombineValues); }

// Stops at the table's end: with 25 rows and row 20 current, Check 10 changes rows 20 to 24 only;
// the map is then saved once and no row is current.
void TransWindow::checkUncheck(bool state, int count) {
  int row = currentFieldRow();
  if (row < 0) return;
  std::vector<Field>& items = fieldsModel_->Items();
  std::vector<int32_t> changed;
  for (int n = 0; n < count && row < static_cast<int>(items.size()); ++n, ++row) {
    items[row].Checked = state;
    changed.push_back(items[row].GivenIndex);
  }
  UpdateMapped(changed);
  resetFields();
}

void TransWindow::check10Action_Triggered() { checkUncheck(true, 10); }
void TransWindow::check20Action_Triggered() { checkUncheck(true, 20); }
void TransWindow::uncheck10Action_Triggered() { checkUncheck(false, 10); }
void TransWindow::uncheck20Action_Triggered() { checkUncheck(false, 20); }

// -1 when no row is current; callers return early on it.
int TransWindow::currentFieldRow() const {
  const QModelIndex current = fieldsTA_->currentIndex();
  return current.isValid() ? current.row() : -1;
}

void TransWindow::setCurrentFieldRow(int row) {
  // An explicit "none" also keeps the table from making its first row
  // current when it gets the focus back.
  const bool exists = row >= 0 && row < fieldsModel_->rowCount();
  fieldsTA_->setCurrentIndex(exists ? fieldsModel_->index(row, 0) : QModelIndex());
}

void TransWindow::resetFields() {
  fieldsModel_->ResetAll();
  setCurrentFieldRow(-1);
}

// On acceptance the list is reloaded selecting the MapID that the dialog left in rec.
void TransWindow::newAction_Triggered() {
  NewTrans rec = NewTransForNew();
  if (RunNewTransDialog(this, *program_, &rec, false) == kAccepted) ReloadMaps(rec.MapID);
}

void TransWindow::editAction_Triggered() {
  const Map* m = FindSelMap();
  if (m == nullptr) return;
  NewTrans rec = NewTransForEdit(*m);
  if (RunNewTransDialog(this, *program_, &rec, true) == kAccepted) ReloadMaps(rec.MapID);
}

// On failure the list is reloaded keeping this map selected; on success the first map is selected.
// The ID is copied before anything can replace maps_.
void TransWindow::delAction_Triggered() {
  const Map* m = FindSelMap();
  if (m == nullptr) return;
  if (!desktop::Confirm(this, "Confirm", "Confirm you want to delete this translation setup.")) return;
  const std::string id = m->MapID;
  if (db_.DeleteMap(id)) {
    desktop::ShowError(this, "Unable to delete the translation.");
    ReloadMaps(Q(id));
    return;
  }
  ReloadMaps("");
}

void TransWindow::exampAction_Triggered() {
  const Map* m = FindSelMap();
  if (m == nullptr) return;
  RunExampDialog(this, m->ExampleCSV());
}

// The dialog edits program_->config in place; the next RunMaps reads ExecMode and Interval from
// it.
void TransWindow::settAction_Triggered() { RunSettingsDialog(this, &program_->config); }

void TransWindow::helpAction_Triggered() { RunGreetDialog(this); }

void TransWindow::exitAction_Triggered() { close(); }

// An empty ID runs every map.
void TransWindow::runAction_Triggered() { RunMaps(""); }

void TransWindow::run1Action_Triggered() {
  const Map* m = FindSelMap();
  if (m == nullptr) return;
  RunMaps(Q(m->MapID));
}

// Order matters: the guard refuses while a stopped run is still ending, and the generation is
// raised before the new Runner exists so that timers from earlier runs find a different value.
void TransWindow::RunMaps(const QString& map_id) {
  if (!conditions_.Get(kRunEnded)) return;  // the last run is still ending
  logTE_->clear();
  setRunning(true);
  conditions_.Set(kRunEnded, false);
  run_.reset();  // the last run has ended; this joins its thread
  const uint64_t generation = ++runGeneration_;
  RunParams params{program_->appDir, program_->mPath, map_id.toStdString(), program_->config.ExecMode,
                   program_->config.Interval};
  // Called on the run's thread; the records are taken on this one.
  auto wake = [this, generation] {
    // Queued to this object's thread; with this object as context, a call still queued when the
    // window is destroyed is dropped, and the same goes for the timer.
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
          QTimer::singleShot(kLogBatchMs, this, [this, generation] { takeRunRecords(generation); });
        },
        Qt::QueuedConnection);
  };
  run_ = std::make_unique<Runner>(std::move(params), std::move(wake));
}

// A stale timer from an earlier run, or one firing after the runner is gone, does nothing. Take
// fills texts and reports whether the run has ended; the batch is joined and appended in one call.
void TransWindow::takeRunRecords(uint64_t generation) {
  if (generation != runGeneration_ || run_ == nullptr) return;
  std::vector<std::string> texts;
  const bool ended = run_->Take(&texts);
  if (!texts.empty()) {
    QString all;
    for (const std::string& t : texts) all += Q(t);
    Update(all);
  }
  if (ended) UpdateDone();
}

void TransWindow::Update(const QString& text) { AppendToLog(logTE_, text); }

// Joining here lets the next RunMaps start; setting kRunEnded re-enables the run commands.
void TransWindow::UpdateDone() {
  if (run_ != nullptr) run_->Join();
  setRunning(false);
  conditions_.Set(kRunEnded, true);
}

// Only asks the runner to stop; kRunEnded stays false until its last take calls UpdateDone.
void TransWindow::stopAction_Triggered() {
  if (run_ != nullptr) run_->Stop();
  setRunning(false);
}

// The two conditions are always set as opposites.
void TransWindow::setRunning(bool running) {
  conditions_.Set(kIsRunning, running);
  conditions_.Set(kIsStopped, !running);
  setStatus(running ? "Running" : "Stopped");
}

void TransWindow::setStatus(const QString& text) { setWindowTitle(QString(kTitle).arg(text)); }

// The run is ended before the close is accepted.
void TransWindow::closeEvent(QCloseEvent* event) {
  run_.reset();
  event->accept();
}

// The images and the data folder are prepared before the window is built; the window is shown
// before ReloadMaps so a load error appears over it.
errs::Error RunMainWindow(Program* program, bool first_run) {
  if (errs::Error err = program->images.Load(program->resourceDir)) desktop::ShowFatal(nullptr, Q(err.Message()));
  InitAppDir(program);
  std::unique_ptr<TransWindow> w;
  // Anything the constructor throws, such as actions_.at for an unknown name, becomes the returned
  // error.
  try {
    w = std::make_unique<TransWindow>(program);
  } catch (const std::exception& e) {
    // "%s" keeps the message from being read as a format.
    return errs::Errorf("%s", e.what());
  }
  w->show();
  w->ReloadMaps("");
  if (first_run) RunGreetDialog(w.get());
  // The window may have been closed from the introduction's event loop.
  if (w->isVisible()) QApplication::exec();
  return errs::Error();
}

}  // namespace tovigui
