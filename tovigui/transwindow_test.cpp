// The main window over a temporary data folder, driven as the user drives
// it: its commands, its tables, its boxes (answered by a BoxDriver) and its
// runs.
#include "tovigui/transwindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QRegularExpression>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include "common/exepath.h"
#include "common/fs/faultfs.h"
#include "testing/boxdriver.h"
#include "tovigui/engineadapter.h"
#include "tovigui/images.h"
#include "tovigui/program.h"
#include "translate/edi2csv/example.h"
#include "translate/maps/mapstore.h"

namespace {

using tovigui::Map;
using tovigui::TransField;
using tovigui::TransGroup;
using tovigui::TransWindow;
using tovigui::Condition;

// Every command, by the name of its action.
const QStringList kAllCommands = {"newAction",     "editAction",    "delAction",     "runAction",
                                  "run1Action",    "stopAction",    "exampAction",   "usePrevAction",
                                  "combineAction", "settAction",    "helpAction",    "exitAction",
                                  "check10Action", "check20Action", "uncheck10Action", "uncheck20Action"};

// A map whose groups have the given numbers of fields; the fields are
// named F1, F2... and unmapped.
Map FieldsMap(const std::string& name, const std::vector<int>& group_sizes) {
  Map m = tovigui::EngineAdapter::newMap();
  m.MapName = name;
  int32_t gi = 0;
  int field = 0;
  for (size_t g = 0; g < group_sizes.size(); ++g) {
    TransGroup grp;
    grp.GivenIndex = ++gi;
    grp.SegmID = "N" + std::to_string(g + 1);
    grp.MetaID = grp.SegmID + "_ST";
    for (int k = 0; k < group_sizes[g]; ++k) {
      TransField f;
      f.GivenIndex = ++gi;
      f.SegmID = grp.SegmID;
      f.Index = k + 1;
      f.Name = "F" + std::to_string(++field);
      f.Val = "v" + std::to_string(field);
      grp.Fields.push_back(f);
    }
    m.Groups.push_back(grp);
  }
  return m;
}

// Every field of every group of m, in order: the rows of its table.
std::vector<const TransField*> Fields(const Map& m) {
  std::vector<const TransField*> fields;
  for (const TransGroup& g : m.Groups) {
    for (const TransField& f : g.Fields) fields.push_back(&f);
  }
  return fields;
}

// A row of the fields table as the user sees it.
struct Row {
  bool checked;
  QString name, group, usePrev, combine, sample;
};

QString ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

// Log lines with the parts that differ between two runs of the same files
// masked: output names (made from the clock) and durations.
QStringList Masked(QStringList lines) {
  static const QRegularExpression output("Output: \\[[^\\]]*\\]");
  static const QRegularExpression duration("Duration \\([^)]*\\)");
  for (QString& l : lines) {
    l.replace(output, "Output: [*]");
    l.replace(duration, "Duration (*)");
  }
  return lines;
}

class TransWindowTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir tmp_;
  QString home_;  // XDG_DATA_HOME
  // What the window works through; a test may make its writes fail.
  ::fs::FaultFileSystem faults_{::fs::PosixFileSystem()};
  tovigui::Program prog_{&faults_};
  std::unique_ptr<TransWindow> w_;
  // A map built from the demo sample by the compiled dictionary.
  Map ediToCsv_;

  QString data() const { return home_ + "/brenmor/tovi"; }
  const tovigui::EngineAdapter& db() const { return prog_.engine; }

  void Save(Map m) { QVERIFY(!db().saveMap(&m)); }
  // Another program over the same map database, as tovimap is.
  translate::MapStore Elsewhere() const { return translate::MapStore(::fs::PosixFileSystem(), db().mapDbPath()); }

  TransWindow& Open() {
    w_ = std::make_unique<TransWindow>(&prog_);
    w_->show();
    w_->reloadMaps("");
    return *w_;
  }

  QAction* A(const char* name) { return w_->findChild<QAction*>(name); }
  QTableView* Table() { return w_->findChild<QTableView*>("fieldsView"); }
  QListView* List() { return w_->findChild<QListView*>("mapsView"); }
  QPlainTextEdit* Log() { return w_->findChild<QPlainTextEdit*>("logView"); }
  std::vector<Row> Rows() {
    const QAbstractItemModel* model = Table()->model();
    std::vector<Row> rows;
    for (int r = 0; r < model->rowCount(); ++r) {
      auto text = [&](int c) { return model->index(r, c).data().toString(); };
      const bool checked = model->index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked;
      rows.push_back({checked, text(0), text(1), text(2), text(3), text(4)});
    }
    return rows;
  }
  int CurrentRow() { return Table()->currentIndex().isValid() ? Table()->currentIndex().row() : -1; }
  void SetCurrentRow(int row) { Table()->setCurrentIndex(Table()->model()->index(row, 0)); }

  // A click on the check box of a row of the fields table.
  void ClickCheckBox(int row) {
    const QModelIndex cell = Table()->model()->index(row, 0);
    Table()->scrollTo(cell);
    QStyleOptionViewItem opt;
    opt.initFrom(Table());
    opt.rect = Table()->visualRect(cell);
    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = Table()->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, Table());
    QTest::mouseClick(Table()->viewport(), Qt::LeftButton, {}, box.center());
  }

  // Types text into a field in place of what it holds.
  static void Type(QWidget* dialog, const char* field, const QString& text) {
    auto* edit = dialog->findChild<QLineEdit*>(field);
    edit->selectAll();
    QTest::keyClicks(edit, text);
  }

  // Works the setup dialog that "New" opens as a user does: types the name,
  // folders and output file name, picks the sample with its "..." picker,
  // clicks the direction and presses OK.
  static void AnswerNew(testgui::BoxDriver* boxes, const QString& name, const QString& in, const QString& out,
                        const QString& pattern, bool csv_to_edi) {
    boxes->pickFiles({TOVI_SOURCE_DIR "/samples/demo850.edi"});
    auto answered = std::make_shared<bool>(false);
    boxes->onDialog([=](QDialog* d) {
      if (d->windowTitle() != "New Translation" || *answered) return false;
      *answered = true;
      Type(d, "Name", name);
      Type(d, "InputDir", in);
      Type(d, "OutputDir", out);
      Type(d, "OutputFile", pattern);
      QTest::mouseClick(d->findChild<QPushButton*>("PickSampleFile"), Qt::LeftButton);
      if (csv_to_edi) {
        auto* radio = d->findChild<QRadioButton*>("CsvToEdi");
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(8, radio->height() / 2));  // on its circle
      }
      QTest::mouseClick(d->findChild<QPushButton*>("OK"), Qt::LeftButton);
      return true;
    });
  }

  QStringList Enabled() {
    QStringList on;
    for (const QString& name : kAllCommands) {
      if (w_->findChild<QAction*>(name)->isEnabled()) on << name;
    }
    return on;
  }

  Map Stored(const std::string& id) {
    Map m;
    db().loadMap(id, &m);
    return m;
  }

  bool RunEnded() { return w_->conditions().holds(Condition::kRunEnded); }

  QStringList LogLines() {
    QStringList lines = Log()->toPlainText().split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    return lines;
  }

  // A folder below base, made.
  static QString Folder(const QString& base, const QString& name) {
    const QString path = base + "/" + name;
    QDir().mkpath(path);
    return path;
  }
  QString Folder(const QString& name) { return Folder(home_, name); }

  // The data folder of home with the compiled dictionary in it.
  static void InstallDictionary(const QString& home) {
    const QString dir = Folder(home, "brenmor/tovi");
    QFile::remove(dir + "/edix125.kv");
    QVERIFY(QFile::copy(TOVI_DICTIONARY_FILE, dir + "/edix125.kv"));
  }

  // The demo map reading folder `in` of home, with `orders` orders in it.
  Map OrdersMap(const QString& home, const char* name, const QString& in, int orders) {
    Map m = ediToCsv_;
    m.MapID = tovigui::EngineAdapter::newMap().MapID;
    m.MapName = name;
    m.InputDir = Folder(home, in).toStdString();
    m.OutputDir = Folder(home, in + "-out").toStdString();
    const QByteArray sample = ReadFile(TOVI_SOURCE_DIR "/samples/demo850.edi").toUtf8();
    for (int i = 0; i < orders; ++i) {
      const QByteArray po = QString("PO-%1").arg(4500 + i).toUtf8();
      WriteFile(QString("%1/order%2.edi").arg(QString::fromStdString(m.InputDir)).arg(i, 2, 10, QChar('0')),
                QByteArray(sample).replace("PO-4500", po));
    }
    return m;
  }

  // The records tovicmd writes for the data folder of home, as log lines.
  QStringList TovicmdLog(const QString& home) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", home);
    p.setProcessEnvironment(env);
    p.start(TOVICMD_PATH, {});
    if (!p.waitForFinished(60000)) return {"tovicmd did not end"};
    // The inputs are kept: without the journal's records the next run takes
    // them again.
    QFile::remove(home + "/brenmor/tovi/journal.kv");
    QStringList lines;
    static const QRegularExpression stamp("^\\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} ");
    for (QString line : QString::fromUtf8(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts)) {
      line.remove(stamp);
      // The console joins a record's lines with a blank; the window keeps them.
      line.replace("] Duration (", "]\nDuration (");
      lines << line.trimmed().split('\n');
    }
    return lines;
  }

  // Two maps over folders of home: two orders for "Orders in", one for
  // "Orders again" (only this one when both is false). Inputs are kept.
  std::string PlaceSampleMaps(const QString& home, bool both) {
    InstallDictionary(home);
    const tovigui::EngineAdapter store(::fs::PosixFileSystem(), (home + "/brenmor/tovi").toStdString());
    Map again = OrdersMap(home, "Orders again", "again", 1);
    if (both) {
      Map in = OrdersMap(home, "Orders in", "in", 2);
      store.saveMap(&in);
    }
    store.saveMap(&again);
    return again.MapID;
  }

 private slots:
  void initTestCase() {
    // The sample maps, built once with the dictionary the build compiles.
    QVERIFY(tmp_.isValid());
    const std::string dict_dir = (tmp_.path() + "/dict").toStdString();
    QDir().mkpath(tmp_.path() + "/dict");
    QVERIFY(QFile::copy(TOVI_DICTIONARY_FILE, tmp_.path() + "/dict/edix125.kv"));
    const std::string sample = TOVI_SOURCE_DIR "/samples/demo850.edi";
    ediToCsv_ = tovigui::EngineAdapter::newMap();
    QVERIFY(!tovigui::EngineAdapter(::fs::PosixFileSystem(), dict_dir).buildMapFromSample(sample, &ediToCsv_));
    ediToCsv_.MapName = "Orders in";
    ediToCsv_.OutputFile = "$Input.csv";
    ediToCsv_.AutoDelete = false;  // the same inputs serve several runs
  }

  void init() {
    home_ = tmp_.path() + "/home";
    QDir(home_).removeRecursively();
    QDir().mkpath(data());
    prog_.engine.setDataDir(data().toStdString());
    prog_.config = tovigui::Config();
    QVERIFY(!prog_.images.load(tovigui::ResourceDir(paths::ExeDir())));
  }

  void cleanup() { w_.reset(); }

  void LayoutNamesAndTexts() {
    Open();
    QCOMPARE(w_->objectName(), QString("mainWindow"));
    QCOMPARE(w_->minimumSize(), QSize(1000, 600));
    QCOMPARE(w_->windowTitle(), QString("Tovi Translator 4 - Stopped"));
    QVERIFY(!w_->windowIcon().isNull());

    auto texts = [](const QList<QAction*>& actions) {
      QStringList out;
      for (QAction* a : actions) out << (a->isSeparator() ? "-" : a->text());
      return out;
    };
    const QList<QMenu*> menus = w_->menuBar()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    QCOMPARE(menus.size(), 1);
    QCOMPARE(menus[0]->title(), QString("&Translations"));
    QCOMPARE(texts(menus[0]->actions()),
             QStringList({"New", "Edit Selected", "Delete Selected", "-", "Run All", "Run Selected", "Stop", "-",
                          "Example CSV", "-", "Set/Unset Use Previous", "Set/Unset Combine Values", "-", "Settings",
                          "Help", "-", "Exit"}));
    QToolBar* tools = w_->findChild<QToolBar*>();
    QCOMPARE(texts(tools->actions()),
             QStringList({"New", "Run All", "Stop", "-", "Example CSV", "-", "Set/Unset Use Previous",
                          "Set/Unset Combine Values", "-", "Settings", "Help"}));
    QCOMPARE(tools->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    QCOMPARE(tools->iconSize(), QSize(16, 16));
    QCOMPARE(texts(List()->actions()), QStringList({"New", "Edit Selected", "Delete Selected", "-", "Run All",
                                                    "Run Selected", "Stop", "-", "Example CSV"}));
    QCOMPARE(texts(Table()->actions()), QStringList({"Set/Unset Use Previous", "Set/Unset Combine Values", "-",
                                                     "Check 10", "Check 20", "-", "Uncheck 10", "Uncheck 20"}));

    // Shortcuts and images.
    const std::map<QString, QString> shortcuts = {{"newAction", "Ctrl+N"}, {"delAction", "Ctrl+D"},
                                                  {"runAction", "F5"},     {"run1Action", "F9"},
                                                  {"stopAction", "Ctrl+Q"}, {"exampAction", "Ctrl+E"}};
    const QStringList imageless = {"run1Action", "check10Action", "check20Action", "uncheck10Action",
                                   "uncheck20Action"};
    for (const QString& name : kAllCommands) {
      QAction* a = w_->findChild<QAction*>(name);
      auto s = shortcuts.find(name);
      QCOMPARE(a->shortcut(), QKeySequence(s == shortcuts.end() ? QString() : s->second));
      QCOMPARE(a->icon().isNull(), imageless.contains(name));
    }

    auto* v = w_->findChild<QSplitter*>("vSplitter");
    auto* h = w_->findChild<QSplitter*>("hSplitter");
    QCOMPARE(v->orientation(), Qt::Vertical);
    QCOMPARE(v->widget(0), h);
    QCOMPARE(v->widget(1), Log());
    QCOMPARE(v->widget(1)->sizePolicy().verticalStretch(), 2);
    QCOMPARE(h->widget(0), List());
    QCOMPARE(h->widget(1), Table());
    QCOMPARE(List()->toolTip(), QString("Translations. Right click to get pop up menu"));
    QCOMPARE(Table()->toolTip(), QString("Fields for current translation. Right click to get pop up menu"));
    QCOMPARE(Log()->toolTip(), QString("Processing log. Right click to get pop up menu"));
    QCOMPARE(Log()->toPlainText(), QString("Log is empty. Press New to add translations or press Run to execute"));
    QVERIFY(!Log()->isReadOnly());

    QHeaderView* header = Table()->horizontalHeader();
    QStringList titles;
    for (int c = 0; c < Table()->model()->columnCount(); ++c) {
      titles << Table()->model()->headerData(c, Qt::Horizontal).toString();
    }
    QCOMPARE(titles, QStringList({"Name", "Group", "Use Previous", "Combine Values", "Sample Data"}));
    QCOMPARE(header->sectionSize(0), 180);
    QCOMPARE(header->sectionSize(1), 150);
    QVERIFY(header->stretchLastSection());
    QVERIFY(!header->sectionsMovable());
    QCOMPARE(Table()->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(Table()->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(Table()->alternatingRowColors());
    QCOMPARE(Table()->palette().color(QPalette::AlternateBase), QColor(245, 245, 250));
  }

  void EnabledStates() {
    const QStringList always = {"settAction", "helpAction", "exitAction"};
    // An empty map database: nothing is selected.
    Open();
    QCOMPARE(Enabled(), QStringList({"newAction", "runAction"}) + always);
    QVERIFY(!Table()->isEnabled());
    QVERIFY(List()->isEnabled());
    w_.reset();

    // A stored map, selected; a repeated run that waits between passes.
    Map m = FieldsMap("Orders", {3});
    m.InputDir = Folder("in").toStdString();
    m.OutputDir = Folder("out").toStdString();
    Save(m);
    prog_.config.execMode = tovigui::ExecMode::kRepeated;
    prog_.config.interval = 60;
    Open();
    QStringList stopped = kAllCommands;
    stopped.removeAll("stopAction");
    QCOMPARE(Enabled(), stopped);
    QVERIFY(Table()->isEnabled());

    A("runAction")->trigger();
    QCOMPARE(w_->windowTitle(), QString("Tovi Translator 4 - Running"));
    QCOMPARE(Enabled(), QStringList({"stopAction", "exampAction"}) + always);
    QVERIFY(!Table()->isEnabled());
    QVERIFY(List()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(LogLines().contains("Running in server mode repeated execution with 60 min interval"),
                             10000);

    // Stopped at once, but no new run before the stopped one has ended.
    A("stopAction")->trigger();
    QCOMPARE(w_->windowTitle(), QString("Tovi Translator 4 - Stopped"));
    QStringList ending = stopped;
    ending.removeAll("runAction");
    ending.removeAll("run1Action");
    QCOMPARE(Enabled(), ending);
    QTRY_VERIFY_WITH_TIMEOUT(RunEnded(), 10000);
    QCOMPARE(Enabled(), stopped);
    // A stop taken during the wait between passes ends the run normally.
    // (Lines 0 and 1: the dictionary line and the mode line.)
    QCOMPARE(LogLines().mid(2), QStringList({"-- No files in the input folders.", "Done. Files translated: 0, failed: 0."}));

    // The map database cannot be loaded: the list keeps its rows, none of
    // them leads to a map.
    QFile::remove(data() + "/maps.kv");
    QDir().mkpath(data() + "/maps.kv");
    testgui::BoxDriver boxes;
    w_->reloadMaps("");
    const QString db = data() + "/maps.kv";
    QCOMPARE(boxes.summary(),
             QStringList({"Error|can not open database file " + db + ": read " + db + ": is a directory"}));
    QCOMPARE(List()->model()->rowCount(), 1);
    QCOMPARE(Enabled(), QStringList({"newAction", "runAction"}) + always);
  }

  void SelectingDuringARunShowsFieldsInTheDisabledTable() {
    Map a = FieldsMap("A", {2});
    a.InputDir = Folder("in").toStdString();
    a.OutputDir = Folder("out").toStdString();
    Map b = FieldsMap("B", {4});
    Save(a);
    Save(b);
    prog_.config.execMode = tovigui::ExecMode::kRepeated;
    prog_.config.interval = 60;
    Open();
    const int first_rows = static_cast<int>(Rows().size());
    A("runAction")->trigger();
    List()->setCurrentIndex(List()->model()->index(1, 0));
    QVERIFY(Rows().size() != static_cast<size_t>(first_rows));
    QVERIFY(!Table()->isEnabled());
    QVERIFY(A("exampAction")->isEnabled());
    A("stopAction")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(RunEnded(), 10000);
  }

  void GroupOnFirstRowOnly() {
    Map m = FieldsMap("Orders", {1, 4});
    m.Groups[1].Fields[2].UsePrevIfNull = true;
    m.Groups[1].Fields[3].CombineValues = true;
    m.Groups[1].Fields[1].Mapped = true;
    Save(m);
    Open();
    QStringList groups, flags;
    for (const Row& f : Rows()) {
      groups << f.group;
      flags << f.usePrev + "/" + f.combine + (f.checked ? "/on" : "/off");
    }
    QCOMPARE(groups, QStringList({"N1_ST", "N2_ST", "", "", ""}));
    QCOMPARE(flags, QStringList({"//off", "//off", "//on", "X//off", "/X/off"}));
    QCOMPARE(Table()->model()->data(Table()->model()->index(2, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(Table()->model()->data(Table()->model()->index(0, 4)).toString(), QString("v1"));
    QCOMPARE(CurrentRow(), 0);
    QCOMPARE(w_->focusWidget(), Table());
  }

  void CheckAndUncheckRuns() {
    Map m = FieldsMap("Orders", {4, 4, 4});  // 12 fields
    Save(m);
    Open();
    ::fs::FaultFileSystem& faults = faults_;
    // The writes of one save of this map.
    Map copy = m;
    faults.FailWrite(0, ::fs::FaultFileSystem::kNone);
    QVERIFY(!db().saveMap(&copy));
    const int64_t one_save = faults.writes();

    SetCurrentRow(7);  // the 8th of 12
    faults.FailWrite(0, ::fs::FaultFileSystem::kNone);
    A("check10Action")->trigger();
    QCOMPARE(faults.writes(), one_save);
    QCOMPARE(CurrentRow(), -1);
    QStringList checked;
    for (const Row& f : Rows()) checked << (f.checked ? "x" : ".");
    QCOMPARE(checked.join(""), QString(".......xxxxx"));
    const Map stored = Stored(m.MapID);
    QString mapped;
    for (const TransGroup& g : stored.Groups) {
      for (const TransField& f : g.Fields) mapped += f.Mapped ? "x" : ".";
    }
    QCOMPARE(mapped, QString(".......xxxxx"));
    // No row is current, so a second Check 10 does nothing.
    const std::string stamp = stored.LastModified;
    A("check20Action")->trigger();
    QCOMPARE(Stored(m.MapID).LastModified, stamp);

    // Uncheck 20 on the first of five rows.
    Map five = FieldsMap("Five", {5});
    for (TransField& f : five.Groups[0].Fields) f.Mapped = true;
    Save(five);
    w_->reloadMaps(QString::fromStdString(five.MapID));
    QCOMPARE(Rows().size(), size_t{5});
    SetCurrentRow(0);
    A("uncheck20Action")->trigger();
    for (const Row& f : Rows()) QVERIFY(!f.checked);
    const Map five_stored = Stored(five.MapID);
    for (const TransField& f : five_stored.Groups[0].Fields) QVERIFY(!f.Mapped);
  }

  void UsePreviousWalksDownTheTable() {
    Map m = FieldsMap("Orders", {1, 2});  // three rows
    m.Groups[1].Fields[0].UsePrevIfNull = true;
    Save(m);
    Open();
    SetCurrentRow(1);
    A("usePrevAction")->trigger();  // set -> cleared on row 2
    QCOMPARE(CurrentRow(), 2);
    A("usePrevAction")->trigger();  // the last row: set, then no row current
    QCOMPARE(CurrentRow(), -1);
    A("usePrevAction")->trigger();  // nothing current: nothing happens
    QStringList shown;
    for (const Row& f : Rows()) shown << f.usePrev;
    QCOMPARE(shown, QStringList({"", "", "X"}));
    const Map stored = Stored(m.MapID);
    QVERIFY(!stored.Groups[1].Fields[0].UsePrevIfNull);
    QVERIFY(stored.Groups[1].Fields[1].UsePrevIfNull);

    SetCurrentRow(0);
    A("combineAction")->trigger();
    QCOMPARE(CurrentRow(), 1);
    QCOMPARE(Rows()[0].combine, QString("X"));
    QVERIFY(Stored(m.MapID).Groups[0].Fields[0].CombineValues);
  }

  void CheckBoxClickIsStoredAtOnce() {
    Map m = FieldsMap("Orders", {3});
    Save(m);
    Open();
    SetCurrentRow(2);
    ClickCheckBox(1);
    QVERIFY(Rows()[1].checked);
    QVERIFY(Stored(m.MapID).Groups[0].Fields[1].Mapped);
    QVERIFY(!Stored(m.MapID).Groups[0].Fields[0].Mapped);
  }

  // Where the rows of a CSV to EDI map make documents, the last column of
  // the segment that opens its transaction set stays: clearing it is
  // refused with the reason, and nothing is stored.
  void TheColumnThatStartsADocumentStays() {
    Map m = FieldsMap("Orders", {2, 2});
    m.TransType = tovigui::Direction::CsvToEdi;
    m.RowsMakeDocuments = true;
    for (auto [g, segm] : {std::pair{0, "ST"}, std::pair{1, "BEG"}}) {
      m.Groups[g].SegmID = segm;
      for (TransField& f : m.Groups[g].Fields) f.SegmID = segm;
    }
    m.Groups[0].Fields[0].Val = "850";  // ST01, a constant
    m.Groups[1].Fields[1].Mapped = true;
    Save(m);
    Open();
    {
      testgui::BoxDriver boxes;
      ClickCheckBox(3);
      QCOMPARE(boxes.summary(),
               QStringList({"Rows Can Not Make Documents|the rows make documents, but no column tells where a "
                            "transaction set begins: map a field of BEG (or ST01) (check one in the fields table, "
                            "or uncheck \"Rows make documents\")"}));
    }
    QVERIFY(Rows()[3].checked);
    QVERIFY(Stored(m.MapID).Groups[1].Fields[1].Mapped);
    testgui::BoxDriver boxes;
    ClickCheckBox(2);
    ClickCheckBox(3);
    QVERIFY(boxes.seen().empty());
    QVERIFY(Stored(m.MapID).Groups[1].Fields[0].Mapped);
    QVERIFY(!Stored(m.MapID).Groups[1].Fields[1].Mapped);
  }

  // Changes made elsewhere while the window shows the map (`tovimap edit
  // --keep-input`, `tovimap set`) stay through each change the window
  // makes, which then shows them.
  void ChangesMadeElsewhereStay() {
    const std::vector<std::pair<const char*, int>> acts = {
        {"click", 0}, {"usePrevAction", 1}, {"combineAction", 2}, {"check10Action", 3}};
    for (const auto& [act, row] : acts) {
      const Map m = FieldsMap("Orders", {5});
      QVERIFY(m.AutoDelete);
      Save(m);
      Open();
      QVERIFY(!Elsewhere().UpdateMap(m.MapID, [](Map* x) {
        x->AutoDelete = false;
        x->Groups[0].Fields[4].UsePrevIfNull = true;
        return errs::Error();
      }));
      if (QString(act) == "click") {
        ClickCheckBox(row);
      } else {
        SetCurrentRow(row);
        A(act)->trigger();
      }
      const Map stored = Stored(m.MapID);
      const std::vector<const TransField*> f = Fields(stored);
      QVERIFY2(!stored.AutoDelete, act);
      QVERIFY2(f[4]->UsePrevIfNull, act);
      QCOMPARE(f[0]->Mapped, QString(act) == "click");
      QCOMPARE(f[1]->UsePrevIfNull, QString(act) == "usePrevAction");
      QCOMPARE(f[2]->CombineValues, QString(act) == "combineAction");
      QCOMPARE(f[3]->Mapped, QString(act) == "check10Action");
      // The window shows the map as saved.
      QCOMPARE(w_->selectedMap()->Revision, stored.Revision);
      QVERIFY(!w_->selectedMap()->AutoDelete);
      QCOMPARE(Rows()[4].usePrev, QString("X"));
      QVERIFY(!Elsewhere().DeleteMap(m.MapID));
    }
  }

  // A change of a map deleted elsewhere fails, naming the map, and never
  // stores it again; the list drops it. Edit Selected opens no dialog for it.
  void ChangesOfAMapDeletedElsewhereDoNotBringItBack() {
    for (const char* act : {"click", "usePrevAction", "check10Action", "editAction"}) {
      QFile::remove(data() + "/maps.kv");
      const Map doomed = FieldsMap("Doomed", {2});
      const Map kept = FieldsMap("Kept", {1});
      Save(doomed);
      Save(kept);
      Open();
      w_->reloadMaps(QString::fromStdString(doomed.MapID));
      QVERIFY(!Elsewhere().DeleteMap(doomed.MapID));
      testgui::BoxDriver boxes;
      if (QString(act) == "click") {
        ClickCheckBox(0);
      } else {
        SetCurrentRow(0);
        A(act)->trigger();
      }
      QCOMPARE(boxes.summary(),
               QStringList({"Error|Translation \"Doomed\" no longer exists: it was deleted outside this window."}));
      Map gone;
      QVERIFY2(db().loadMap(doomed.MapID, &gone).Is(errs::Kind::kNotFound), act);
      QCOMPARE(w_->maps().size(), size_t{1});
      QCOMPARE(w_->selectedMap()->MapID, kept.MapID);
    }
  }

  // A field the map no longer has (rebuilt elsewhere) is named; the window
  // shows the map as stored.
  void AFieldGoneElsewhereIsNamed() {
    const Map m = FieldsMap("Orders", {3});
    Save(m);
    Open();
    QVERIFY(!Elsewhere().UpdateMap(m.MapID, [](Map* x) {
      x->Groups[0].Fields.pop_back();
      return errs::Error();
    }));
    testgui::BoxDriver boxes;
    SetCurrentRow(2);
    A("usePrevAction")->trigger();
    QCOMPARE(boxes.summary(),
             QStringList({"Error|Translation \"Orders\" changed outside this window and is shown again as stored.\n"
                          "Error: map Orders has no field N1 03 in group \"N1_ST\""}));
    QCOMPARE(Rows().size(), size_t{2});
    QCOMPARE(Stored(m.MapID).Revision, int64_t{2});
  }

  // Becoming active shows what changed elsewhere: a map saved or deleted.
  // When nothing changed, nothing is reloaded.
  void BecomingActiveShowsChangesMadeElsewhere() {
    const Map a = FieldsMap("A", {2});
    const Map b = FieldsMap("B", {3});
    Save(a);
    Save(b);
    Open();
    w_->reloadMaps(QString::fromStdString(b.MapID));
    QVERIFY(!Elsewhere().UpdateMap(b.MapID, [](Map* x) {
      x->Groups[0].Fields[1].UsePrevIfNull = true;
      return errs::Error();
    }));
    QVERIFY(!Elsewhere().DeleteMap(a.MapID));
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(w_.get(), &activate);
    QCOMPARE(w_->maps().size(), size_t{1});
    QCOMPARE(w_->selectedMap()->MapID, b.MapID);
    QCOMPARE(w_->selectedMap()->Revision, int64_t{2});
    QCOMPARE(Rows()[1].usePrev, QString("X"));

    SetCurrentRow(2);
    QApplication::sendEvent(w_.get(), &activate);
    QCOMPARE(CurrentRow(), 2);
  }

  void FailedSaveShowsTheStoredStateAgain() {
    Map m = FieldsMap("Orders", {3});
    Save(m);
    Open();
    ::fs::FaultFileSystem& faults = faults_;
    faults.FailWrite(1, ::fs::FaultFileSystem::kEIO);
    testgui::BoxDriver boxes;
    SetCurrentRow(0);
    A("check10Action")->trigger();
    QVERIFY(faults.fired());
    QCOMPARE(boxes.summary(), QStringList({"Error|Unable to save EDI information in the database."}));
    QCOMPARE(boxes.seen()[0].icon, QMessageBox::Critical);
    for (const Row& f : Rows()) QVERIFY2(!f.checked, "the table shows what is stored");
    for (const TransField& f : w_->maps()[0].Groups[0].Fields) QVERIFY(!f.Mapped);
  }

  void DeleteAskedCancelThenOk() {
    Map a = FieldsMap("A", {1});
    Map b = FieldsMap("B", {2});
    Save(a);
    Save(b);
    Open();
    List()->setCurrentIndex(List()->model()->index(1, 0));
    const std::string doomed = w_->selectedMap()->MapID;
    const std::string kept = doomed == a.MapID ? b.MapID : a.MapID;
    {
      testgui::BoxDriver boxes({QMessageBox::Cancel});
      A("delAction")->trigger();
      QCOMPARE(boxes.summary(), QStringList({"Confirm|Confirm you want to delete this translation setup."}));
      QCOMPARE(boxes.seen()[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
      QCOMPARE(boxes.seen()[0].icon, QMessageBox::Question);
    }
    QCOMPARE(w_->maps().size(), size_t{2});
    QCOMPARE(w_->selectedMap()->MapID, doomed);
    {
      testgui::BoxDriver boxes({QMessageBox::Ok});
      A("delAction")->trigger();
      QCOMPARE(boxes.seen().size(), size_t{1});
    }
    QCOMPARE(w_->maps().size(), size_t{1});
    QCOMPARE(w_->selectedMap()->MapID, kept);
    QCOMPARE(Rows().size(), kept == a.MapID ? size_t{1} : size_t{2});
    Map gone;
    QVERIFY(db().loadMap(doomed, &gone));

    // A delete the store refuses says so and keeps the translation shown.
    ::fs::FaultFileSystem& faults = faults_;
    faults.FailWrite(1, ::fs::FaultFileSystem::kEIO);
    testgui::BoxDriver boxes({QMessageBox::Ok, QMessageBox::Ok});
    A("delAction")->trigger();
    QCOMPARE(boxes.summary(), QStringList({"Confirm|Confirm you want to delete this translation setup.",
                                           "Error|Unable to delete the translation."}));
    QCOMPARE(w_->selectedMap()->MapID, kept);
  }

  void RunsLogWhatTheConsoleLogs() {
    const std::string again = PlaceSampleMaps(home_, true);
    const QStringList expected = TovicmdLog(home_);
    QVERIFY2(expected.size() > 5, qPrintable(expected.join('\n')));
    Open();
    A("runAction")->trigger();
    QVERIFY(LogLines().isEmpty());  // cleared, the hint too
    QTRY_VERIFY_WITH_TIMEOUT(RunEnded(), 30000);
    QCOMPARE(Masked(LogLines()), Masked(expected));

    // Run Selected logs the selected translation only, as the console does
    // for a database holding just that one.
    const QString other = tmp_.path() + "/other";
    QDir(other).removeRecursively();
    PlaceSampleMaps(other, false);
    const QStringList expected_one = TovicmdLog(other);
    w_->reloadMaps(QString::fromStdString(again));
    QFile::remove(data() + "/journal.kv");  // the kept inputs are taken again
    A("run1Action")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(RunEnded(), 30000);
    // The first line names the dictionary of each run's own data folder.
    QCOMPARE(LogLines().value(0), "Using standards dictionary " + data() + "/edix125.kv");
    QCOMPARE(Masked(LogLines()).mid(1), Masked(expected_one).mid(1));
    QVERIFY(LogLines().join('\n').contains("Map Orders again --> Input: [order00.edi]"));
  }

  // Runs that log many lines, stopped at once or after a while, again and
  // again: neither thread ever waits for the other for good, and a new run
  // never starts before the stopped one has ended.
  void StopDuringRepeatedExecution() {
    InstallDictionary(home_);
    Save(OrdersMap(home_, "Orders", "in", 30));  // a pass logs 61 lines
    prog_.config.execMode = tovigui::ExecMode::kRepeated;
    prog_.config.interval = 60;  // a stop after the pass is taken in the wait
    Open();
    for (int i = 0; i < 100; ++i) {
      QFile::remove(data() + "/journal.kv");  // the kept inputs are taken again
      A("runAction")->trigger();
      const int wanted = (i % 4) * 15;  // records to see before stopping
      QTRY_VERIFY_WITH_TIMEOUT(LogLines().size() >= wanted, 10000);
      A("stopAction")->trigger();
      QVERIFY(w_->conditions().holds(Condition::kIsStopped));
      QTRY_VERIFY_WITH_TIMEOUT(RunEnded(), 10000);
      QVERIFY(A("runAction")->isEnabled());
      const QStringList lines = LogLines();
      if (!lines.isEmpty()) QVERIFY2(lines[0].startsWith("Using standards dictionary "), qPrintable(lines[0]));
      if (lines.size() > 1) QCOMPARE(lines[1], QString("Running in server mode repeated execution with 60 min interval"));
    }
  }

  // New cancelled changes nothing; Edit Selected selects the edited
  // translation; Settings changes the configuration the next run uses.
  void DialogsOfTheCommands() {
    Map a = FieldsMap("A", {1});
    Map b = FieldsMap("B", {2});
    for (Map* m : {&a, &b}) {
      m->InputDir = Folder(QString::fromStdString(m->MapName) + "-in").toStdString();
      m->OutputDir = Folder(QString::fromStdString(m->MapName) + "-out").toStdString();
      Save(*m);
    }
    Open();
    const int b_row = w_->maps()[0].MapID == b.MapID ? 0 : 1;
    {
      testgui::BoxDriver boxes;  // rejects the dialog
      A("newAction")->trigger();
      QCOMPARE(boxes.summary(), QStringList({"New Translation|"}));
    }
    QCOMPARE(w_->maps().size(), size_t{2});

    List()->setCurrentIndex(List()->model()->index(b_row, 0));
    SetCurrentRow(0);
    {
      testgui::BoxDriver boxes;
      boxes.onDialog([](QDialog* d) {
        if (d->windowTitle() != "Edit Translation") return false;
        Type(d, "Name", "B renamed");
        QTest::mouseClick(d->findChild<QPushButton*>("OK"), Qt::LeftButton);
        return true;
      });
      A("editAction")->trigger();
    }
    QCOMPARE(w_->selectedMap()->MapID, b.MapID);
    QCOMPARE(w_->selectedMap()->MapName, std::string("B renamed"));
    QCOMPARE(Rows().size(), size_t{2});

    {
      testgui::BoxDriver boxes;
      boxes.onDialog([](QDialog* d) {
        if (d->windowTitle() != "Settings") return false;
        auto* repeat = d->findChild<QRadioButton*>("RepeatExecMode");
        QTest::mouseClick(repeat, Qt::LeftButton, {}, QPoint(8, repeat->height() / 2));
        auto* interval = d->findChild<QSpinBox*>("Interval")->findChild<QLineEdit*>();
        interval->selectAll();
        QTest::keyClicks(interval, "30");
        QTest::keyClick(d, Qt::Key_Return);  // OK is the default button
        return true;
      });
      A("settAction")->trigger();
    }
    QCOMPARE(prog_.config.execMode, tovigui::ExecMode::kRepeated);
    QCOMPARE(prog_.config.interval, 30);
    {
      testgui::BoxDriver boxes;  // Help: the introduction, closed
      A("helpAction")->trigger();
      QCOMPARE(boxes.summary(), QStringList({"Help|"}));
    }
  }

  // From an empty data folder, through the widgets: a new EDI to CSV
  // translation, a field unchecked, Run Selected; the output is the one
  // tovicmd writes for the same map and input.
  void EndToEndEdiToCsv() {
    InstallDictionary(home_);
    const QString in = Folder("orders-in"), out = Folder("orders-out");
    const QByteArray order = ReadFile(TOVI_SOURCE_DIR "/samples/demo850.edi").toUtf8();
    WriteFile(in + "/order.edi", order);
    Open();
    QCOMPARE(List()->model()->rowCount(), 0);
    {
      testgui::BoxDriver boxes;
      AnswerNew(&boxes, "Orders to CSV", in, out, "$Input.csv", false);
      A("newAction")->trigger();
      QCOMPARE(boxes.summary(), QStringList({"New Translation|", "Select sample EDI file|"}));
    }
    const Map* m = w_->selectedMap();
    QVERIFY(m != nullptr);
    QCOMPARE(m->MapName, std::string("Orders to CSV"));
    QCOMPARE(List()->currentIndex().data().toString(), QString("Orders to CSV"));
    QCOMPARE(Rows().size(), Fields(*m).size());
    QVERIFY(Table()->isEnabled());

    // Uncheck the first mapped field of the line items.
    int row = 0;
    while (row < static_cast<int>(Rows().size()) && !(Rows()[row].checked && Rows()[row].name == "Quantity Ordered")) {
      ++row;
    }
    QVERIFY(row < static_cast<int>(Rows().size()));
    ClickCheckBox(row);
    QVERIFY(!Rows()[row].checked);
    const std::string id = m->MapID;
    const Map stored = Stored(id);
    const TransField* unchecked = Fields(stored).at(row);
    QVERIFY(!unchecked->Mapped);
    const std::string column = unchecked->GivenName;

    // A position the sample never had a value at shows partly checked, apart
    // from an unchecked one; a click decides it.
    auto state = [&](int r) { return Table()->model()->index(r, 0).data(Qt::CheckStateRole).toInt(); };
    int undecided = 0;
    while (undecided < static_cast<int>(Rows().size()) && state(undecided) != Qt::PartiallyChecked) ++undecided;
    QVERIFY(undecided < static_cast<int>(Rows().size()));
    QVERIFY(Fields(Stored(id)).at(undecided)->Undecided);
    ClickCheckBox(undecided);
    QCOMPARE(state(undecided), int(Qt::Checked));
    QVERIFY(!Fields(Stored(id)).at(undecided)->Undecided);
    QVERIFY(Fields(Stored(id)).at(undecided)->Mapped);

    A("run1Action")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(RunEnded(), 30000);
    QVERIFY2(LogLines().join('\n').contains("Map Orders to CSV --> Input: [order.edi] Output: [order.csv]"),
             qPrintable(LogLines().join('\n')));
    const QString csv = ReadFile(out + "/order.csv");
    QVERIFY(csv.startsWith("\""));
    QVERIFY(!csv.section('\n', 0, 0).contains(QString::fromStdString(column)));
    QVERIFY(!QFile::exists(in + "/order.edi"));  // a new translation deletes its inputs

    // The console runner, the same map, the same input.
    QFile::remove(out + "/order.csv");
    WriteFile(in + "/order.edi", order);
    TovicmdLog(home_);
    QCOMPARE(ReadFile(out + "/order.csv"), csv);
  }

  // From an empty data folder, through the widgets: a new CSV to EDI
  // translation, its example CSV saved into the input folder, a second
  // order added, Run Selected: each order one interchange (its first row
  // holds the sender's ID) with all its lines, counts and control numbers.
  void EndToEndCsvToEdi() {
    InstallDictionary(home_);
    const QString in = Folder("csv-in"), out = Folder("edi-out");
    Open();
    {
      testgui::BoxDriver boxes;
      AnswerNew(&boxes, "Orders to EDI", in, out, "$Input.edi", true);
      A("newAction")->trigger();
    }
    QCOMPARE(w_->selectedMap()->MapName, std::string("Orders to EDI"));
    QVERIFY(w_->selectedMap()->IsCsvToEdi());
    {
      testgui::BoxDriver boxes;
      boxes.pickFiles({in + "/orders.csv"});
      boxes.onDialog([](QDialog* d) {
        if (d->windowTitle() != "Example CSV for translation to EDI") return false;
        QTest::mouseClick(d->findChild<QPushButton*>("SaveToFile"), Qt::LeftButton);
        return true;
      });
      A("exampAction")->trigger();
      QCOMPARE(boxes.summary(), QStringList({"Example CSV for translation to EDI|", "Save sample CSV file|"}));
    }
    const QString example = ReadFile(in + "/orders.csv");
    QCOMPARE(example, QString::fromStdString(translate::ExampleCsvFor(*w_->selectedMap())));
    // The example is the sample's first order, a row per line item with
    // the line count on the last. A second order copies its first two rows
    // under another number, leaving its count to the writer.
    QVERIFY(w_->selectedMap()->RowsMakeDocuments);
    const QStringList lines = example.split("\r\n", Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[1].contains("PO-45001"));
    QVERIFY(lines[3].endsWith(",\"3\""));
    WriteFile(in + "/orders.csv",
              (example + QString(lines[1] + "\r\n" + lines[2] + "\r\n").replace("PO-45001", "PO-47001")).toUtf8());

    A("run1Action")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(RunEnded(), 30000);
    QVERIFY2(LogLines().join('\n').contains("Map Orders to EDI --> Input: [orders.csv] Output: [orders.edi]"),
             qPrintable(LogLines().join('\n')));

    // Segments by interchange; each envelope's counts and numbers.
    QStringList segments = ReadFile(out + "/orders.edi").split("~\r\n", Qt::SkipEmptyParts);
    QList<QStringList> interchanges;
    for (const QString& seg : segments) {
      if (seg.startsWith("ISA*")) interchanges.append(QStringList());
      QVERIFY(!interchanges.isEmpty());
      interchanges.last() << seg;
    }
    QCOMPARE(interchanges.size(), 2);
    for (int i = 0; i < 2; ++i) {
      const QStringList& x = interchanges[i];
      auto elem = [&](const QString& id, int pos) {
        for (const QString& seg : x) {
          if (seg.section('*', 0, 0) == id) return seg.section('*', pos, pos).trimmed();
        }
        return QString("<no %1>").arg(id);
      };
      const int ctrl = i + 1;
      QCOMPARE(elem("ISA", 13).toInt(), ctrl);
      QCOMPARE(elem("IEA", 2).toInt(), ctrl);
      QCOMPARE(elem("IEA", 1), QString("1"));
      QCOMPARE(elem("GS", 6).toInt(), ctrl);
      QCOMPARE(elem("GE", 2).toInt(), ctrl);
      QCOMPARE(elem("GE", 1), QString("1"));
      QCOMPARE(elem("ST", 2).toInt(), ctrl);
      QCOMPARE(elem("SE", 2), elem("ST", 2));
      const int st = static_cast<int>(x.indexOf(QRegularExpression("^ST\\*.*")));
      const int se = static_cast<int>(x.indexOf(QRegularExpression("^SE\\*.*")));
      QCOMPARE(elem("SE", 1).toInt(), se - st + 1);
      QCOMPARE(elem("BEG", 3), QString(i == 0 ? "PO-45001" : "PO-47001"));
      QCOMPARE(x.filter(QRegularExpression("^PO1\\*")).size(), i == 0 ? 3 : 2);
      QCOMPARE(elem("CTT", 1), QString(i == 0 ? "3" : "2"));
    }
    QVERIFY(!QFile::exists(in + "/orders.csv"));
  }

  void ClosingDuringARunStopsIt() {
    InstallDictionary(home_);
    Save(OrdersMap(home_, "Orders", "in", 10));
    prog_.config.execMode = tovigui::ExecMode::kRepeated;
    prog_.config.interval = 60;
    Open();
    A("runAction")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(LogLines().size() > 10, 10000);
    QVERIFY(w_->close());  // returns once the run's thread has ended
    w_.reset();
  }
};

}  // namespace

QTEST_MAIN(TransWindowTest)
#include "transwindow_test.moc"
