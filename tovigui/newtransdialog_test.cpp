// The translation setup dialog over a temporary data folder holding the
// compiled dictionary; its boxes and pickers are answered by a BoxDriver.
#include "tovigui/newtransdialog.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include "testing/boxdriver.h"
#include "tovigui/binder.h"
#include "tovigui/mapextender.h"

namespace {

using tovigui::Map;
using tovigui::NewTrans;
using tovigui::NewTransDialog;
using tovigui::TransField;
using tovigui::TransGroup;

// The sample interchange that Filled puts in every new dialog; other cases read its bytes, alter
// them and write a copy under the temporary folder.
const char kSample[] = TOVI_SOURCE_DIR "/samples/demo850.edi";

// Serialises a map through ordered_json, which keeps fields in their declared order, so two maps
// with equal values give identical strings and one comparison covers every field.
QString Json(const Map& m) {
  nlohmann::ordered_json j = m;
  return QString::fromStdString(j.dump());
}

// Qt Test runs each private slot below as a case: initTestCase once, then init before every case,
// so each case starts with an empty map store.
class NewTransDialogTest : public QObject {
  Q_OBJECT

 private:
  // Holds the data folder, the input and output folders and every file a case writes;
  // QTemporaryDir removes it all when the fixture is destroyed.
  QTemporaryDir tmp_;
  // The dialogs save maps through this adapter, and the cases read the results back from it; its
  // data folder is set in initTestCase before any case runs.
  tovigui::EngineAdapter engine_{::fs::PosixFileSystem()};
  // Message boxes are expected to be owned by this widget rather than by the dialog, which several
  // cases check through BoxDriver's owner field.
  QWidget main_;  // the owner, standing for the main window
  // Two distinct existing folders, so a filled dialog passes the check that refuses identical
  // input and output folders.
  QString in_, out_;

  // Every stored map; cases use an empty result to show that a refused or cancelled OK saved
  // nothing.
  std::vector<Map> Stored() {
    std::vector<Map> maps;
    engine_.loadMaps(&maps);
    return maps;
  }

  QString Path(const QString& name) const { return tmp_.filePath(name); }

  // A file of the temporary folder holding bytes; its path.
  QString Write(const QString& name, const QByteArray& bytes) {
    // When the file can't be opened nothing is written, but the path is still returned, so the
    // failure only shows when the dialog reads the file.
    QFile f(Path(name));
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return f.fileName();
  }

  // Widgets are found by object name; Text and Press dereference what findChild returns, so the
  // names must match the dialog's object names.
  static QLineEdit* Edit(QWidget* d, const char* name) { return d->findChild<QLineEdit*>(name); }
  static QString Text(QWidget* d, const char* name) { return d->findChild<QLabel*>(name)->text(); }
  static void Press(QWidget* d, const char* name) { d->findChild<QPushButton*>(name)->click(); }

  // A new-mode dialog with every field filled to pass.
  std::unique_ptr<NewTransDialog> Filled(NewTrans* rec, tovigui::MountTable mounts = tovigui::SystemMounts) {
    *rec = tovigui::NewTransForNew();
    // The false argument selects new mode; the edit cases pass true and get the "Edit Translation"
    // title and a disabled sample field.
    auto d = std::make_unique<NewTransDialog>(&main_, engine_, rec, false, std::move(mounts));
    Edit(d.get(), "Name")->setText("Orders");
    Edit(d.get(), "InputDir")->setText(in_);
    Edit(d.get(), "OutputDir")->setText(out_);
    Edit(d.get(), "SampleFile")->setText(kSample);
    // Shown so that isVisible can tell a refused OK, which leaves the dialog open, from an
    // accepted one.
    d->show();
    return d;
  }

 private slots:
  void initTestCase() {
    QVERIFY(tmp_.isValid());
    QDir().mkpath(Path("data"));
    // The dictionary the engine reads sample segments against is copied under its expected name,
    // so the build never touches the source tree.
    QVERIFY(QFile::copy(TOVI_DICTIONARY_FILE, Path("data/edix125.kv")));
    engine_.setDataDir(Path("data").toStdString());
    in_ = Path("in");
    out_ = Path("out");
    QDir().mkpath(in_);
    QDir().mkpath(out_);
  }

  // maps.kv holds the stored maps; removing it gives each case an empty store, which every
  // Stored().empty() check relies on.
  void init() { QFile::remove(Path("data/maps.kv")); }

  void Layout() {
    // The dialog is never shown here; only its construction-time layout and defaults are checked.
    NewTrans rec = tovigui::NewTransForNew();
    NewTransDialog d(&main_, engine_, &rec, false);
    QCOMPARE(d.windowTitle(), QString("New Translation"));
    QCOMPARE(d.minimumSize(), QSize(930, 560));
    auto* grid = d.findChild<QGridLayout*>();
    QCOMPARE(grid->columnCount(), 10);
    QCOMPARE(grid->rowCount(), 16);
    // Each row: the texts of its cells and the columns they span.
    QStringList rows;
    // Each row becomes one string of "text/span" cells, so the whole grid is compared in one step.
    for (int r = 0; r < grid->rowCount(); ++r) {
      QStringList cells;
      // c advances by the cell's column span, so a widget spanning several columns is listed once:
      // Name starts at column 2 with span 8, so c goes 0, 2, 10 and the row ends.
      for (int c = 0; c < grid->columnCount();) {
        QLayoutItem* item = grid->itemAtPosition(r, c);
        int row, col, rs, cs;
        grid->getItemPosition(grid->indexOf(item), &row, &col, &rs, &cs);
        // A cell holding no widget is written as "space"; other cells start with their object
        // name.
        QString text = item->widget() == nullptr ? "space" : item->widget()->objectName();
        // A label without an object name is shown by its text, which is how the captions and the
        // empty labels (an empty text before "/2") appear.
        if (auto* l = qobject_cast<QLabel*>(item->widget()); l != nullptr && text.isEmpty()) text = l->text();
        // Buttons are shown by their text, so the pickers appear as "..." and the macros button as
        // "?".
        if (auto* b = qobject_cast<QPushButton*>(item->widget())) text = b->text();
        cells << QString("%1/%2").arg(text).arg(cs);
        c += cs;
      }
      rows << cells.join(" ");
    }
    // Sixteen rows whose spans each add up to the grid's ten columns.
    QCOMPARE(rows, QStringList({
                       "Translation name :/2 Name/8",
                       "/2 TransType/8",
                       "Input folder :/2 InputDir/7 .../1",
                       "/2 Tool will read and process all the files in the input folder/7 /1",
                       "Output folder :/2 OutputDir/7 .../1",
                       "Output file :/2 OutputFile/7 ?/1",
                       "CSV columns :/2 MatchColumns/4 RowsMakeDocuments/4",
                       "Sample EDI file :/2 SampleFile/7 .../1",
                       "Unexpected data :/2 OnUnexpected/4 /4",
                       "Error folder :/2 ErrorDir/7 .../1",
                       "Archive folder :/2 ArchiveDir/7 .../1",
                       "/2 AfterTranslation/8",
                       "Message :/2 Message/8",
                       "ErrorLine/10",
                       "Provide valid sample EDI X12 file. Translator will read your sample file metadata and "
                       "create basic translation for you./10",
                       "Sample EDI X12 file should start with text 'ISA'. Input folder should only have input "
                       "files./10",
                   }));
    QCOMPARE(d.findChild<QGroupBox*>("TransType")->title(), QString("Translation Type"));
    QCOMPARE(d.findChild<QRadioButton*>("EdiToCsv")->text(), QString("EDI to CSV - read EDI and output CSV"));
    QCOMPARE(d.findChild<QRadioButton*>("CsvToEdi")->text(), QString("CSV to EDI - read CSV and output EDI"));
    QVERIFY(d.findChild<QRadioButton*>("EdiToCsv")->isChecked());
    auto* unexpected = d.findChild<QComboBox*>("OnUnexpected");
    QCOMPARE(unexpected->count(), 2);
    QCOMPARE(unexpected->itemText(0), QString("Fail the file"));
    QCOMPARE(unexpected->itemText(1), QString("Warn and translate"));
    QCOMPARE(unexpected->currentText(), QString("Fail the file"));  // a new map's default
    // The placeholders tell what an empty field means: errors go to a failed folder under the
    // input folder, and translated inputs are deleted.
    QCOMPARE(Edit(&d, "ErrorDir")->placeholderText(), QString("<input folder>/failed"));
    QCOMPARE(Edit(&d, "ArchiveDir")->placeholderText(), QString("(delete translated inputs)"));
    QCOMPARE(Text(&d, "AfterTranslation"),
             QString("Translated input files are deleted. Files that fail go to <input folder>/failed."));
    QVERIFY(d.findChild<QLabel*>("Message")->font().bold());
    QVERIFY(d.findChild<QPushButton*>("OK")->isDefault());
    QVERIFY(!d.findChild<QPushButton*>("Cancel")->isDefault());
  }

  // As "New" fills it: three fields in error, the line names the first, and
  // OK shows nothing and saves nothing.
  void NewDefaultsAreRefused() {
    // The record from NewTransForNew fills the name and the output file pattern, but leaves the
    // folders and the sample empty.
    NewTrans rec = tovigui::NewTransForNew();
    NewTransDialog d(&main_, engine_, &rec, false);
    d.show();
    QCOMPARE(Edit(&d, "Name")->text(), QString("New Translation"));
    QCOMPARE(Edit(&d, "OutputFile")->text(), QString("$Input_$DateTime_$Nanosec_out.txt"));
    // Only the first field in error is named, in form order, so InputDir is reported ahead of
    // OutputDir and SampleFile.
    QCOMPARE(Text(&d, "ErrorLine"), QString("Input folder : Missing value in the field."));
    QCOMPARE(Text(&d, "Message"), QString());
    QStringList inError;
    for (const char* name : {"Name", "InputDir", "OutputDir", "OutputFile", "SampleFile"}) {
      // A field in error is recognised by its base colour being the binder's error colour.
      if (Edit(&d, name)->palette().color(QPalette::Base) == tovigui::Binder::kErrorColor) inError << name;
    }
    QCOMPARE(inError, QStringList({"InputDir", "OutputDir", "SampleFile"}));
    // The driver is created before OK so any box the press opens would be recorded; an empty
    // record shows OK was refused silently.
    testgui::BoxDriver boxes;
    Press(&d, "OK");
    QVERIFY(boxes.seen().empty());
    QVERIFY(d.isVisible());
    QVERIFY(Stored().empty());
    // The record's input folder stays empty, so a refused OK wrote nothing back into it.
    QCOMPARE(rec.inputDir, QString());  // nothing submitted
  }

  // Each row sets one field of an otherwise valid filled dialog and names the error line expected;
  // an empty line means the field passes.
  void FieldErrors_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::newRow("missing folder") << "InputDir" << Path("nowhere") << "Input folder : Folder does not exist.";
    // A path below a file can't be a folder, so it is reported as a missing one.
    QTest::newRow("below a file") << "OutputDir" << QString(kSample) + "/x" << "Output folder : Folder does not exist.";
    // The field check only needs the path to exist, so a file in the input field does not set the
    // error line.
    QTest::newRow("an existing file passes") << "InputDir" << QString(kSample) << "";
    QTest::newRow("slash in the pattern") << "OutputFile" << "out/$Input.csv"
                                          << "Output file : Output file name can not contain /.";
    // Macros are case sensitive: "$input" is refused, and the message suggests the macro that
    // differs only in case.
    QTest::newRow("mistyped macro") << "OutputFile" << "$input.csv"
                                    << "Output file : Output file name holds $input, which is not a macro: "
                                       "did you mean $Input?";
    QTest::newRow("empty name") << "Name" << "" << "Translation name : Missing value in the field.";
    QTest::newRow("missing error folder") << "ErrorDir" << Path("nowhere") << "Error folder : Folder does not exist.";
    QTest::newRow("missing archive folder") << "ArchiveDir" << Path("nowhere")
                                            << "Archive folder : Folder does not exist.";
    QTest::newRow("archive folder below a file") << "ArchiveDir" << QString(kSample) + "/x"
                                                 << "Archive folder : Folder does not exist.";
    // A path with ".." passes when it resolves to an existing folder, here the temporary folder
    // itself.
    QTest::newRow("error folder given") << "ErrorDir" << out_ + "/.." << "";
  }
  void FieldErrors() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, line);
    NewTrans rec;
    auto d = Filled(&rec);
    // toLatin1 gives the object name in the byte form findChild takes.
    Edit(d.get(), field.toLatin1())->setText(text);
    // The error line changes as the text changes, without pressing OK.
    QCOMPARE(Text(d.get(), "ErrorLine"), line);
  }

  // Three spellings of the same folder, the exact text, a trailing slash and a symbolic link, so
  // the clash must be found on the resolved folder and not on the text.
  void SameFoldersAreRefused_data() {
    QTest::addColumn<QString>("output");
    QTest::newRow("same text") << in_;
    QTest::newRow("trailing slash") << in_ + "/";
    QTest::newRow("a link to it") << Path("link");
  }
  void SameFoldersAreRefused() {
    QFETCH(QString, output);
    // QFile::link does not overwrite an existing link, so later rows keep the link created by the
    // first.
    QFile::link(in_, Path("link"));
    NewTrans rec;
    auto d = Filled(&rec);
    Edit(d.get(), "OutputDir")->setText(output);
    testgui::BoxDriver boxes;
    Press(d.get(), "OK");
    // BoxDriver's summary renders each box as "title|text"; this clash shows only as a box on OK,
    // not in the error line.
    QCOMPARE(boxes.summary(), QStringList({"Invalid Folders|Input and output folders can not be the same."}));
    QCOMPARE(boxes.seen()[0].icon, QMessageBox::Critical);
    QCOMPARE(boxes.seen()[0].owner, &main_);
    QVERIFY(d->isVisible());
    QVERIFY(Stored().empty());
  }

  // The error folder in use and the archive folder are neither the input
  // nor the output folder; a folder inside the input folder is another one.
  void ErrorAndArchiveFoldersClash_data() {
    // The input and output folders come from Filled; each row changes only the error and archive
    // folders and names the box expected.
    QTest::addColumn<QString>("errorDir");
    QTest::addColumn<QString>("archiveDir");
    QTest::addColumn<QString>("box");
    const QString error = "Invalid Folders|Error folder can not be the input or output folder.";
    const QString archive = "Invalid Folders|Archive folder can not be the input or output folder.";
    QTest::newRow("error folder is the input folder") << in_ << "" << error;
    QTest::newRow("error folder is the output folder") << out_ + "/" << "" << error;
    QTest::newRow("archive folder is the input folder") << "" << Path("link") << archive;
    QTest::newRow("archive folder is the output folder") << "" << out_ << archive;
    // With both fields empty, the error folder in use is the default <input>/failed, and the case
    // makes that the output folder.
    QTest::newRow("default error folder is the output folder") << "" << "" << error;
  }
  void ErrorAndArchiveFoldersClash() {
    QFETCH(QString, errorDir);
    QFETCH(QString, archiveDir);
    QFETCH(QString, box);
    QFile::link(in_, Path("link"));
    // The failed folder is created so an output field pointing at it passes the existence check
    // and the clash is left for OK to find.
    QDir().mkpath(in_ + "/failed");
    NewTrans rec;
    auto d = Filled(&rec);
    // With neither folder given, the output folder is the default error folder.
    if (errorDir.isEmpty() && archiveDir.isEmpty()) Edit(d.get(), "OutputDir")->setText(in_ + "/failed");
    Edit(d.get(), "ErrorDir")->setText(errorDir);
    Edit(d.get(), "ArchiveDir")->setText(archiveDir);
    // Every field passes on its own; the clash is found only when OK runs.
    QCOMPARE(Text(d.get(), "ErrorLine"), QString());
    testgui::BoxDriver boxes;
    Press(d.get(), "OK");
    QCOMPARE(boxes.summary(), QStringList({box}));
    QCOMPARE(boxes.seen()[0].icon, QMessageBox::Critical);
    QVERIFY(d->isVisible());
    QVERIFY(Stored().empty());
  }

  // Created from the sample: the map is saved with the entered settings,
  // folders from the root, and the record names it.
  void CreatesTheMap() {
    // The working folder is moved into the temporary folder so the relative "out" and "done"
    // resolve there, and it is put back right after OK.
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(tmp_.path());
    NewTrans rec;
    auto d = Filled(&rec);
    Edit(d.get(), "OutputDir")->setText("out");  // relative to the working folder
    Edit(d.get(), "OutputFile")->setText("$Input.csv");
    QDir().mkpath(Path("done"));
    Edit(d.get(), "ArchiveDir")->setText("done");
    d->findChild<QRadioButton*>("CsvToEdi")->setChecked(true);
    testgui::BoxDriver boxes;
    Press(d.get(), "OK");
    QDir::setCurrent(cwd);
    QVERIFY2(boxes.seen().empty(), qPrintable(boxes.summary().join('\n')));
    QCOMPARE(d->result(), int(tovigui::kAccepted));
    const std::vector<Map> maps = Stored();
    QCOMPARE(maps.size(), size_t{1});
    const Map& m = maps[0];
    QCOMPARE(QString::fromStdString(m.MapID), rec.mapId);
    QCOMPARE(m.MapName, std::string("Orders"));
    QCOMPARE(QString::fromStdString(m.InputDir), in_);
    // The relative output folder was stored as an absolute path, resolved against the working
    // folder at the time of OK.
    QCOMPARE(QString::fromStdString(m.OutputDir), tmp_.path() + "/out");
    QCOMPARE(m.OutputFile, std::string("$Input.csv"));
    QCOMPARE(m.TransType, tovigui::Direction::CsvToEdi);
    // The error folder was left empty, so the map stores empty, which means <input>/failed.
    QCOMPARE(m.ErrorDir, std::string());  // the default
    QCOMPARE(QString::fromStdString(m.ArchiveDir), tmp_.path() + "/done");
    // A map built separately from the same sample gives the group count and release expected; the
    // engine calls return an empty error on success, hence the negation.
    Map same = tovigui::EngineAdapter::newMap();
    QVERIFY(!engine_.buildMapFromSample(kSample, &same));
    QCOMPARE(m.Groups.size(), same.Groups.size());
    QCOMPARE(m.TransRelease, same.TransRelease);
    // After a successful build the OK button is enabled again and no override cursor remains.
    QVERIFY(d->findChild<QPushButton*>("OK")->isEnabled());
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
  }

  // The CSV columns box applies to CSV to EDI only; its choice is the map's.
  void ColumnMatchingIsChosenForCsvToEdi() {
    // The box stays disabled while EDI to CSV, the new-map default, is selected.
    NewTrans rec;
    auto d = Filled(&rec);
    auto* box = d->findChild<QComboBox*>("MatchColumns");
    QCOMPARE(box->currentText(), QString("By header name"));
    QVERIFY(!box->isEnabled());
    d->findChild<QRadioButton*>("CsvToEdi")->setChecked(true);
    QVERIFY(box->isEnabled());
    // Index 1 is stored as ByPosition; the edit record built from that map then holds 0 for
    // matchColumns, not the box index 1.
    box->setCurrentIndex(1);
    testgui::BoxDriver boxes;
    Press(d.get(), "OK");
    QVERIFY2(boxes.seen().empty(), qPrintable(boxes.summary().join('\n')));
    const std::vector<Map> maps = Stored();
    QCOMPARE(maps.size(), size_t{1});
    QCOMPARE(maps[0].MatchColumns, translate::ColumnMatch::ByPosition);
    QCOMPARE(tovigui::NewTransForEdit(maps[0]).matchColumns, 0);
  }

  // "Rows make documents" applies to CSV to EDI only and is checked for a
  // new map; a sample whose components are parted by ":" gives the map
  // another combine separator. Edit shows the stored value, and OK refuses
  // rows that make documents when no column tells where a transaction set
  // begins.
  void RowsMakeDocuments() {
    // The sample is read inside a block so the file is closed before it is copied.
    QByteArray bytes;
    {
      QFile demo(kSample);
      QVERIFY(demo.open(QIODevice::ReadOnly));
      bytes = demo.readAll();
    }
    // The ISA segment of X12 has a fixed width, so its component separator sits at byte 104;
    // writing ':' there makes the colon sample.
    QCOMPARE(bytes.at(104), '>');  // ISA16
    bytes[104] = ':';
    const QString colon = Write("colon.edi", bytes);
    // For each case: the direction chosen, whether the box is cleared, the sample used, and the
    // RowsMakeDocuments and CombineSep values the stored map should hold.
    struct Case {
      const char* name;
      bool csvToEdi;
      bool uncheck;
      QString sample;
      bool want;
      std::string combine;
    } cases[] = {
        {"Read", false, false, kSample, false, ":"},
        {"Write", true, false, kSample, true, ":"},
        {"Each", true, true, kSample, false, ":"},
        {"Colon", true, false, colon, true, ";"},
    };
    for (const Case& c : cases) {
      NewTrans rec;
      auto d = Filled(&rec);
      // Each case gets its own name, since a name another map already has is refused on OK.
      Edit(d.get(), "Name")->setText(c.name);
      Edit(d.get(), "SampleFile")->setText(c.sample);
      auto* box = d->findChild<QCheckBox*>("RowsMakeDocuments");
      QCOMPARE(box->text(), QString("Rows make documents"));
      QVERIFY(!box->toolTip().isEmpty());
      QVERIFY(box->isChecked());
      QVERIFY(!box->isEnabled());
      if (c.csvToEdi) d->findChild<QRadioButton*>("CsvToEdi")->setChecked(true);
      // "Read" shows the box checked but disabled for EDI to CSV, and the stored flag is then
      // false; "Colon" shows that a ':' component separator makes the combine separator ';'.
      QCOMPARE(box->isEnabled(), c.csvToEdi);
      if (c.uncheck) box->setChecked(false);
      testgui::BoxDriver boxes;
      Press(d.get(), "OK");
      QVERIFY2(boxes.seen().empty(), qPrintable(boxes.summary().join('\n')));
      Map stored;
      // After OK the record holds the new map's id, so each case's map is loaded directly.
      QVERIFY(!engine_.loadMap(rec.mapId.toStdString(), &stored));
      QCOMPARE(stored.RowsMakeDocuments, c.want);
      QCOMPARE(stored.CombineSep, c.combine);
    }

    // "Each" is the CSV to EDI map saved with the box cleared.
    Map each;
    for (const Map& m : Stored()) {
      if (m.MapName == "Each") each = m;
    }
    // Outside the dialog every BEG field is unmapped, so no mapped column tells where a
    // transaction set begins; the callback's empty error lets the update go through.
    QVERIFY(!engine_.updateMap(
        each.MapID,
        [](Map* m) {
          for (TransGroup& g : m->Groups) {
            for (TransField& f : g.Fields) {
              if (f.SegmID == "BEG") f.Mapped = false;
            }
          }
          return errs::Error();
        },
        nullptr));
    NewTrans rec = tovigui::NewTransForEdit(each);
    // Edit mode shows the box enabled, because the map is CSV to EDI, and unchecked, as stored.
    NewTransDialog d(&main_, engine_, &rec, true);
    d.show();
    auto* box = d.findChild<QCheckBox*>("RowsMakeDocuments");
    QVERIFY(box->isEnabled());
    QVERIFY(!box->isChecked());
    box->setChecked(true);
    {
      testgui::BoxDriver boxes;
      Press(&d, "OK");
      QCOMPARE(boxes.summary(),
               QStringList({"Rows Can Not Make Documents|the rows make documents, but no column tells where a "
                            "transaction set begins: map a field of BEG (or ST01) (check one in the fields table, "
                            "or uncheck \"Rows make documents\")"}));
      QVERIFY(d.isVisible());
    }
    // The refused OK left the stored flag unchanged.
    Map stored;
    QVERIFY(!engine_.loadMap(each.MapID, &stored));
    QVERIFY(!stored.RowsMakeDocuments);
    // Clearing the box again removes the reason for refusal, so this OK is accepted on the same
    // dialog.
    box->setChecked(false);
    testgui::BoxDriver boxes;
    Press(&d, "OK");
    QVERIFY(boxes.seen().empty());
    QCOMPARE(d.result(), int(tovigui::kAccepted));

    // Edit mode shows each stored map's flag, whatever value the cases above left.
    for (const Map& m : Stored()) {
      NewTrans shown = tovigui::NewTransForEdit(m);
      NewTransDialog edit(&main_, engine_, &shown, true);
      QCOMPARE(edit.findChild<QCheckBox*>("RowsMakeDocuments")->isChecked(), m.RowsMakeDocuments);
    }
  }

  // A CSV to EDI map is built from a sample of one kind of transaction set;
  // an EDI to CSV map takes any.
  void SampleOfSeveralSetsIsRefusedForCsvToEdi() {
    // The mixed sample comes from a shared folder that may be absent, in which case the case is
    // skipped rather than failed.
    const QString mixed = TOVI_SHARED_DIR "/x12-samples/invoice810-po850-two-groups.edi";
    if (!QFile::exists(mixed)) QSKIP("no shared samples");
    NewTrans rec;
    auto d = Filled(&rec);
    Edit(d.get(), "SampleFile")->setText(mixed);
    d->findChild<QRadioButton*>("CsvToEdi")->setChecked(true);
    testgui::BoxDriver boxes;
    Press(d.get(), "OK");
    QCOMPARE(boxes.summary(),
             QStringList({"Sample Not Usable|the sample holds transaction sets 810 and 850; a CSV to EDI map writes "
                          "one kind"}));
    QVERIFY(d->isVisible());
    QVERIFY(Stored().empty());
    // The same sample on the same dialog is accepted once the direction is EDI to CSV.
    d->findChild<QRadioButton*>("EdiToCsv")->setChecked(true);
    testgui::BoxDriver again;
    Press(d.get(), "OK");
    QVERIFY2(again.seen().empty(), qPrintable(again.summary().join('\n')));
    QCOMPARE(Stored().size(), size_t{1});
  }

  void NetworkFoldersWarnThenTheMapIsCreated() {
    // The fake mount table puts the input folder, in canonical form, on an nfs4 mount and
    // everything else on a local ext4 root.
    const std::string in = QDir(in_).canonicalPath().toStdString();
    auto mounts = [in] { return std::vector<tovigui::Mount>{{"/", "ext4"}, {in, "nfs4"}}; };
    NewTrans rec;
    auto d = Filled(&rec, mounts);
    testgui::BoxDriver boxes;
    Press(d.get(), "OK");
    QCOMPARE(boxes.summary(), QStringList({"Network Files Not Recommended|Input, output folders or sample files "
                                           "should not be on the network. Copy files to local disk."}));
    QCOMPARE(boxes.seen()[0].icon, QMessageBox::Warning);
    // The network warning does not stop OK: the dialog is accepted and the map is stored.
    QCOMPARE(d->result(), int(tovigui::kAccepted));
    QCOMPARE(Stored().size(), size_t{1});
  }

  void SampleThatIsNoX12() {
    NewTrans rec;
    auto d = Filled(&rec);
    // Two hundred bytes of 'x' and no ISA; the message line changes as soon as the field does.
    Edit(d.get(), "SampleFile")->setText(Write("notes.txt", QByteArray(200, 'x')));
    QCOMPARE(Text(d.get(), "Message"), QString("Failed to parse sample EDI file. Is it valid EDI?"));
    testgui::BoxDriver boxes;
    Press(d.get(), "OK");
    // The box quotes the start of the file, twenty of its 200 bytes here.
    QCOMPARE(boxes.summary(), QStringList({"Failed to find EDI data|Unable to extract EDI information from the "
                                           "file.\nError: notes.txt: file does not start with ISA; it starts with "
                                           "\"xxxxxxxxxxxxxxxxxxxx\""}));
    QCOMPARE(boxes.seen()[0].owner, &main_);
    QVERIFY(d->isVisible());
    QVERIFY(d->findChild<QPushButton*>("OK")->isEnabled());
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QVERIFY(Stored().empty());

    // A missing file gives a different message from an unreadable one, and a valid sample clears
    // the line.
    Edit(d.get(), "SampleFile")->setText(Path("gone.edi"));
    QCOMPARE(Text(d.get(), "Message"), QString("Can not access sample EDI file."));
    Edit(d.get(), "SampleFile")->setText(kSample);
    QCOMPARE(Text(d.get(), "Message"), QString());
  }

  // A folder or a named pipe is told apart before it is opened (a pipe would
  // hang the dialog), in the advice and when OK builds.
  void SampleThatIsNoFile() {
    // mkfifo returns 0 on success; the pipe is made in the temporary folder with owner-only
    // permissions.
    const QString fifo = Path("sample.fifo");
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    NewTrans rec;
    auto d = Filled(&rec);
    const struct {
      QString path;
      QString what;
    } cases[] = {{fifo, "a named pipe (FIFO)"}, {in_, "a folder"}};
    for (const auto& c : cases) {
      Edit(d.get(), "SampleFile")->setText(c.path);
      // The message line is the same for a pipe and a folder; only the box on OK names which of
      // the two the path is.
      QCOMPARE(Text(d.get(), "Message"),
               QString("Sample EDI file is not a file: choose a file, not a folder or a device."));
      testgui::BoxDriver boxes;
      Press(d.get(), "OK");
      QCOMPARE(boxes.summary(), QStringList({"Failed to find EDI data|Unable to extract EDI information from the "
                                             "file.\nError: " + c.path + " is " + c.what + ", not a file"}));
      QVERIFY(Stored().empty());
    }
  }

  // A sample with segments the dictionary lacks: the message names them,
  // and the map is made without them.
  void LeftOutSegmentsAreNamed() {
    // The sample is read once; the copy with unknown segments is written from those bytes.
    QFile in(kSample);
    QVERIFY(in.open(QIODevice::ReadOnly));
    NewTrans rec;
    auto d = Filled(&rec);
    // Two segments the dictionary lacks are inserted before REF*DP, and the message names them in
    // the order they appear.
    Edit(d.get(), "SampleFile")->setText(Write("unknown.edi", in.readAll().replace("REF*DP", "XYZ*1~QQ9*2~REF*DP")));
    QCOMPARE(Text(d.get(), "Message"), QString("Not in the standards dictionary, left out: XYZ, QQ9"));
    testgui::BoxDriver boxes;
    Press(d.get(), "OK");
    // Left-out segments do not block OK: there is no box and the map is saved.
    QVERIFY(boxes.seen().empty());
    QCOMPARE(Stored().size(), size_t{1});
  }

  // Edit mode changes the settings only: the groups, fields and their flags
  // stay as stored.
  void EditKeepsTheFields() {
    // The build from the sample supplies at least five groups; the flags below are set away from
    // what a fresh build gives, so a rebuild on OK would show in the final comparison.
    Map m = tovigui::EngineAdapter::newMap();
    QVERIFY(!engine_.buildMapFromSample(kSample, &m));
    m.MapName = "Orders";
    m.InputDir = in_.toStdString();
    m.OutputDir = out_.toStdString();
    m.Groups[3].Fields[1].Mapped = false;
    m.Groups[3].Fields[1].UsePrevIfNull = true;
    m.Groups[4].Fields[0].CombineValues = true;
    m.Numbers.interchange = 41;
    QDir().mkpath(Path("failed"));
    QDir().mkpath(Path("done"));
    m.ErrorDir = Path("failed").toStdString();
    m.ArchiveDir = Path("done").toStdString();
    QVERIFY(!engine_.saveMap(&m));

    NewTrans rec = tovigui::NewTransForEdit(m);
    NewTransDialog d(&main_, engine_, &rec, true);
    d.show();
    QCOMPARE(d.windowTitle(), QString("Edit Translation"));
    // In edit mode the sample field holds a single space and is disabled.
    QCOMPARE(Edit(&d, "SampleFile")->text(), QString(" "));
    QVERIFY(!Edit(&d, "SampleFile")->isEnabled());
    QCOMPARE(Text(&d, "ErrorLine"), QString());
    QCOMPARE(Edit(&d, "ErrorDir")->text(), Path("failed"));
    QCOMPARE(Text(&d, "AfterTranslation"), "Translated input files are archived to " + Path("done") +
                                               ". Files that fail go to " + Path("failed") + ".");
    // Text set on the disabled field still brings no message, so edit mode ignores the sample.
    Edit(&d, "SampleFile")->setText("/no/such/sample");
    QCOMPARE(Text(&d, "Message"), QString());
    Edit(&d, "SampleFile")->setText(" ");
    Edit(&d, "Name")->setText("Orders renamed");
    testgui::BoxDriver boxes;
    Press(&d, "OK");
    QVERIFY(boxes.seen().empty());
    QCOMPARE(d.result(), int(tovigui::kAccepted));
    Map stored;
    QVERIFY(!engine_.loadMap(m.MapID, &stored));
    QCOMPARE(stored.MapName, std::string("Orders renamed"));
    // The name, modification time and revision are the only values OK may change; they are copied
    // before the whole map is compared.
    m.MapName = stored.MapName;
    m.LastModified = stored.LastModified;
    m.Revision = stored.Revision;
    QCOMPARE(Json(stored), Json(m));  // nothing else changed
  }

  // What changed elsewhere while the dialog was open stays: OK stores only
  // the settings the user changed in it. A name another map has keeps the
  // dialog open for another one.
  void EditAppliesOnlyWhatTheUserChanged() {
    // "Taken" is stored first so that renaming the edited map to it can be refused.
    Map taken = tovigui::EngineAdapter::newMap();
    taken.MapName = "Taken";
    QVERIFY(!engine_.saveMap(&taken));
    Map m = tovigui::EngineAdapter::newMap();
    m.MapName = "Orders";
    m.InputDir = in_.toStdString();
    m.OutputDir = out_.toStdString();
    QVERIFY(!engine_.saveMap(&m));
    NewTrans rec = tovigui::NewTransForEdit(m);
    NewTransDialog d(&main_, engine_, &rec, true);
    d.show();

    // Meanwhile, elsewhere: another input folder, inputs kept.
    const QString in2 = Path("in2");
    QDir().mkpath(in2);
    // The update made after the dialog opened must survive OK, because the user did not touch
    // those settings in the dialog.
    QVERIFY(!engine_.updateMap(
        m.MapID,
        [&](Map* x) {
          x->InputDir = in2.toStdString();
          x->AutoDelete = false;
          return errs::Error();
        },
        nullptr));

    // The clashing name is refused with a box and the dialog stays open; the output file change
    // waits for the next OK.
    Edit(&d, "Name")->setText("Taken");
    Edit(&d, "OutputFile")->setText("$Input.txt");
    {
      testgui::BoxDriver boxes;
      Press(&d, "OK");
      QCOMPARE(boxes.summary(), QStringList({"Error|A translation with this name already exists."}));
      QVERIFY(d.isVisible());
    }
    Edit(&d, "Name")->setText("Orders renamed");
    testgui::BoxDriver boxes;
    Press(&d, "OK");
    QVERIFY(boxes.seen().empty());
    QCOMPARE(d.result(), int(tovigui::kAccepted));
    Map stored;
    QVERIFY(!engine_.loadMap(m.MapID, &stored));
    QCOMPARE(stored.MapName, std::string("Orders renamed"));
    QCOMPARE(stored.OutputFile, std::string("$Input.txt"));
    // The folder and AutoDelete set elsewhere are kept, while the name and output file come from
    // the dialog.
    QCOMPARE(stored.InputDir, in2.toStdString());
    QVERIFY(!stored.AutoDelete);
    QCOMPARE(stored.OutputDir, out_.toStdString());
  }

  // The picked file's new positions and groups reach the stored map; a
  // cancelled picker, a file that is no X12 and a file with nothing new
  // change nothing.
  void ExtendFromSample() {
    // The stored map is built from the sample; the extended copy adds a third element to REF*DP, a
    // position the map lacks.
    Map m = tovigui::EngineAdapter::newMap();
    QVERIFY(!engine_.buildMapFromSample(kSample, &m));
    m.InputDir = in_.toStdString();
    m.OutputDir = out_.toStdString();
    QVERIFY(!engine_.saveMap(&m));
    QFile sample(kSample);
    QVERIFY(sample.open(QIODevice::ReadOnly));
    QByteArray text = sample.readAll();
    text.replace("REF*DP*038~", "REF*DP*038*DEPT DESC~");
    const QString more = Write("more.edi", text);
    const QString junk = Write("junk.edi", "not an interchange at all");

    NewTrans rec = tovigui::NewTransForEdit(m);
    NewTransDialog d(&main_, engine_, &rec, true);
    d.show();
    testgui::BoxDriver boxes;
    // Pickers answer in queue order: an empty path cancels, then the junk file, then the extended
    // sample twice.
    boxes.pickFiles({"", junk, more, more});
    for (int i = 0; i < 4; ++i) Press(&d, "ExtendFromSample");
    const QStringList seen = boxes.summary();
    // Each press opens a picker; the cancel opens no box, and each of the other three opens one,
    // so boxes sit at indexes 2, 4 and 6 between the pickers.
    QCOMPARE(seen.size(), 7);  // four pickers, three boxes
    QVERIFY2(seen[2].startsWith("Failed to extend translation|Unable to extend the translation.\nError: "),
             qPrintable(seen[2]));
    QVERIFY2(seen[4].startsWith("Translation Extended|decided field "), qPrintable(seen[4]));
    QVERIFY2(seen[4].contains("REF_DepartmentNumber_Description (REF 03): mapped"), qPrintable(seen[4]));
    QVERIFY2(seen[6].startsWith("Translation Extended|Nothing to add: "), qPrintable(seen[6]));

    Map stored;
    QVERIFY(!engine_.loadMap(m.MapID, &stored));
    const TransField* desc = nullptr;
    for (const auto& g : stored.Groups) {
      for (const TransField& f : g.Fields) {
        // The new position is REF element 3, stored mapped and decided.
        if (f.SegmID == "REF" && f.Index == 3) desc = &f;
      }
    }
    QVERIFY(desc != nullptr);
    QVERIFY(desc->Mapped);
    QVERIFY(!desc->Undecided);

    // Extending a map id that does not exist returns an error and leaves the summary string as it
    // was.
    std::string summary = "kept";
    QVERIFY(tovigui::MapExtender(engine_).extend("no-such-map", more.toStdString(), &summary));
    QCOMPARE(summary, std::string("kept"));
  }

  // The "Unexpected data" box shows the stored setting and stores the one
  // chosen: a map stored by an earlier version warns until told otherwise.
  void UnexpectedDataSetting() {
    // The map is stored with Warn, as a map saved before this setting existed would read.
    Map m = tovigui::EngineAdapter::newMap();
    m.MapName = "Orders";
    m.InputDir = in_.toStdString();
    m.OutputDir = out_.toStdString();
    m.OnUnexpected = translate::UnexpectedData::Warn;
    QVERIFY(!engine_.saveMap(&m));
    // -1 checks that the box shows the stored Warn and that OK keeps it; 0 and 1 choose Fail and
    // then Warn again. Each round reloads the map, so it starts from what the last round stored.
    for (const auto& [choose, want] : {std::pair{-1, translate::UnexpectedData::Warn},
                                       std::pair{0, translate::UnexpectedData::Fail},
                                       std::pair{1, translate::UnexpectedData::Warn}}) {
      Map before;
      QVERIFY(!engine_.loadMap(m.MapID, &before));
      NewTrans rec = tovigui::NewTransForEdit(before);
      NewTransDialog d(&main_, engine_, &rec, true);
      d.show();
      auto* box = d.findChild<QComboBox*>("OnUnexpected");
      if (choose < 0) {
        QCOMPARE(box->currentText(), QString("Warn and translate"));
      } else {
        box->setCurrentIndex(choose);
      }
      testgui::BoxDriver boxes;
      Press(&d, "OK");
      QVERIFY(boxes.seen().empty());
      Map stored;
      QVERIFY(!engine_.loadMap(m.MapID, &stored));
      QCOMPARE(stored.OnUnexpected, want);
    }
  }

  // The line under the folders follows them; a map that keeps its inputs
  // (set with tovimap) archives nothing, and an empty field goes back to
  // the default.
  void WhatHappensToInputs() {
    // With no error or archive folder given, the line names the default failed folder under the
    // input folder.
    NewTrans rec;
    auto d = Filled(&rec);
    QCOMPARE(Text(d.get(), "AfterTranslation"),
             "Translated input files are deleted. Files that fail go to " + in_ + "/failed.");
    Edit(d.get(), "ArchiveDir")->setText(tmp_.path());
    QCOMPARE(Text(d.get(), "AfterTranslation"), "Translated input files are archived to " + tmp_.path() +
                                                    ". Files that fail go to " + in_ + "/failed.");

    Map m = tovigui::EngineAdapter::newMap();
    m.MapName = "Kept";
    m.InputDir = in_.toStdString();
    m.OutputDir = out_.toStdString();
    // AutoDelete off means inputs are kept, so the archive field and its picker are disabled.
    m.AutoDelete = false;
    m.ErrorDir = tmp_.path().toStdString();
    QVERIFY(!engine_.saveMap(&m));
    NewTrans kept = tovigui::NewTransForEdit(m);
    NewTransDialog edit(&main_, engine_, &kept, true);
    edit.show();
    QVERIFY(!Edit(&edit, "ArchiveDir")->isEnabled());
    QVERIFY(!edit.findChild<QPushButton*>("PickArchiveDir")->isEnabled());
    QCOMPARE(Edit(&edit, "ArchiveDir")->placeholderText(), QString("(translated inputs are kept)"));
    QCOMPARE(Text(&edit, "AfterTranslation"),
             "Translated input files are kept; each is translated again only when it changes. Files that fail go "
             "to " + tmp_.path() + ".");
    // Clearing the error folder stores it empty, the default, while AutoDelete stays off.
    Edit(&edit, "ErrorDir")->clear();
    testgui::BoxDriver boxes;
    Press(&edit, "OK");
    QVERIFY2(boxes.seen().empty(), qPrintable(boxes.summary().join('\n')));
    Map stored;
    QVERIFY(!engine_.loadMap(m.MapID, &stored));
    QCOMPARE(stored.ErrorDir, std::string());
    QVERIFY(!stored.AutoDelete);
  }

  // The map is never saved, so OK in edit mode finds no map to update, shows a box and keeps the
  // dialog open.
  void EditOfAMapThatIsGone() {
    Map m = tovigui::EngineAdapter::newMap();
    m.InputDir = in_.toStdString();
    m.OutputDir = out_.toStdString();
    NewTrans rec = tovigui::NewTransForEdit(m);
    NewTransDialog d(&main_, engine_, &rec, true);
    d.show();
    testgui::BoxDriver boxes;
    Press(&d, "OK");
    QCOMPARE(boxes.summary(), QStringList({"Failed to find map|Unable to extract map from database."}));
    QVERIFY(d.isVisible());
  }

  void MacrosBox() {
    NewTrans rec = tovigui::NewTransForNew();
    NewTransDialog d(&main_, engine_, &rec, false);
    testgui::BoxDriver boxes;
    // The macros box opens without showing the dialog and is owned by the main window.
    Press(&d, "Macros");
    QCOMPARE(boxes.seen().size(), size_t{1});
    QCOMPARE(boxes.seen()[0].title, QString("Available Macros"));
    QCOMPARE(boxes.seen()[0].icon, QMessageBox::Information);
    QCOMPARE(boxes.seen()[0].owner, &main_);
    QCOMPARE(boxes.seen()[0].text.split('\n'),
             QStringList({"$Input - puts input file base name in the output file name.",
                          "$Date - will produce current date in output file name.",
                          "$DateTime - will produce current date and time.", "$Nanosec - current nanoseconds.", "",
                          "Combine these macros for best results. They are case sensitive."}));
  }

  // Each "..." opens its picker; a chosen path fills the field, a cancelled
  // picker changes nothing.
  void Pickers() {
    // The queue follows the presses; the empty path cancels the first sample picker, so only the
    // second one fills the field.
    NewTrans rec = tovigui::NewTransForNew();
    NewTransDialog d(&main_, engine_, &rec, false);
    d.show();
    testgui::BoxDriver boxes;
    boxes.pickFiles({in_, out_, "", kSample, tmp_.path(), Path("data")});
    for (const char* pick :
         {"PickInputDir", "PickOutputDir", "PickSampleFile", "PickSampleFile", "PickErrorDir", "PickArchiveDir"}) {
      Press(&d, pick);
    }
    QCOMPARE(Edit(&d, "InputDir")->text(), in_);
    QCOMPARE(Edit(&d, "OutputDir")->text(), out_);
    QCOMPARE(Edit(&d, "ErrorDir")->text(), tmp_.path());
    QCOMPARE(Edit(&d, "ArchiveDir")->text(), Path("data"));
    QCOMPARE(Edit(&d, "SampleFile")->text(), QString(kSample));
    QCOMPARE(Text(&d, "ErrorLine"), QString());
    QStringList seen;
    for (const auto& s : boxes.seen()) {
      // Folder pickers are told apart by their Directory file mode, file pickers by their name
      // filters.
      const bool folders = s.fileMode == QFileDialog::Directory;
      seen << s.title + "|" + (folders ? "folder" : s.nameFilters.join(";"));
    }
    QCOMPARE(seen, QStringList({"Select folder with input files|folder", "Select folder with output files|folder",
                                "Select sample EDI file|All Files (*.*)", "Select sample EDI file|All Files (*.*)",
                                "Select folder for files that fail|folder",
                                "Select folder to archive translated files in|folder"}));
  }

  void CancelSavesNothing() {
    NewTrans rec;
    auto d = Filled(&rec);
    Press(d.get(), "Cancel");
    QCOMPARE(d->result(), int(tovigui::kCancelled));
    QVERIFY(Stored().empty());
    // Cancel leaves the record as NewTransForNew made it, so the "Orders" typed into the dialog
    // was not written back.
    QCOMPARE(rec.name, QString("New Translation"));
  }
};

}  // namespace

// QTEST_MAIN creates the application object the widgets need and runs every slot of the fixture.
QTEST_MAIN(NewTransDialogTest)
#include "newtransdialog_test.moc"
