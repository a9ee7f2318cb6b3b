/*
 * Builds and runs the translation setup dialog, a grid form whose text fields, direction buttons
 * and unexpected-data box are bound through a Binder to the NewTrans record. The CSV columns box
 * and the rows checkbox are read straight from their widgets on OK. OK submits the bound fields
 * and checks the folders against each other. It then either builds a new map from the sample and
 * saves it, or applies the changed settings to the stored map. Slow engine calls run on the UI
 * thread inside a BusyBuilding scope.
 */
#include "tovigui/newtransdialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/path.h"
#include "desktop/boxes.h"
#include "tovigui/binder.h"
#include "tovigui/mapextender.h"
#include "tovigui/pickers.h"
#include "tovigui/validators.h"
#include "usertexts/usertexts.h"

namespace tovigui {
namespace {

// Captions take 2 columns, and the field and its button share the other 8, so addRow gives a
// button kColumns - 2 - span columns; span 7 leaves 1.
constexpr int kColumns = 10;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The OK button is off and the cursor waits while the map is built: the
// build runs on this thread, and the window does not answer meanwhile.
class BusyBuilding {
 public:
  explicit BusyBuilding(QPushButton* ok) : ok_(ok) {
    ok_->setEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  // Undoing both in the destructor restores the cursor and OK however the scope is left, an
  // exception included.
  ~BusyBuilding() {
    QGuiApplication::restoreOverrideCursor();
    ok_->setEnabled(true);
  }
  BusyBuilding(const BusyBuilding&) = delete;
  BusyBuilding& operator=(const BusyBuilding&) = delete;

 private:
  QPushButton* ok_;
};

// Returns the label it was given, so a new QLabel can be made bold in one expression, as message_
// is.
QLabel* Bold(QLabel* label) {
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  return label;
}

// The placeholders of the error and archive folder fields: what an empty
// field stands for.
const QString kDefaultErrorFolder = QString("<input folder>/") + translate::kDefaultErrorFolderName;
// kArchiveNone shows in the empty archive field of a map that deletes its inputs; kArchiveKept
// shows in the disabled field of one that keeps them.
constexpr char kArchiveNone[] = "(delete translated inputs)";
constexpr char kArchiveKept[] = "(translated inputs are kept)";

// What a run does with an input file after translating it, and where a file
// that fails goes, for the folders as entered.
QString AfterTranslationText(bool deletes_inputs, const QString& input, const QString& error,
                             const QString& archive) {
  QString text;
  // Keeping inputs wins over any archive folder entered; the archive folder is named only when
  // inputs are deleted.
  if (!deletes_inputs) {
    text = "Translated input files are kept; each is translated again only when it changes.";
  } else if (archive.isEmpty()) {
    text = "Translated input files are deleted.";
  } else {
    text = "Translated input files are archived to " + archive + ".";
  }
  QString failed = error;
  // An empty error field falls back to the default error folder name joined to the input folder,
  // or to the placeholder text when the input field is empty too.
  if (failed.isEmpty()) {
    failed = input.isEmpty() ? kDefaultErrorFolder
                             : Q(paths::JoinPath(input.toStdString(), translate::kDefaultErrorFolderName));
  }
  return text + " Files that fail go to " + failed + ".";
}

constexpr char kDocumentsTip[] =
    "Checked: the rows, laid out as EDI to CSV writes them, make one transaction set of many lines, a new one "
    "where a row holds a value of ST or of the segment that opens the set (BEG, BIG, BSN).\n"
    "Unchecked: every row is one interchange of its own.";

// The lines of the "Available Macros" box.
QStringList MacroLines() {
  // showMacros joins these lines with newlines; the empty string gives a blank line before the
  // closing note.
  return {"$Input - puts input file base name in the output file name.",
          "$Date - will produce current date in output file name.",
          "$DateTime - will produce current date and time.",
          "$Nanosec - current nanoseconds.",
          "",
          "Combine these macros for best results. They are case sensitive."};
}

}  // namespace

// opened_ copies *record before any editing, for ApplyEdits to compare with later. fields_ leaves
// out matchColumns and rowsMakeDocuments because OK reads those from their widgets. buildForm runs
// in the body, after every member it uses is initialized.
NewTransDialog::NewTransDialog(QWidget* owner, const EngineAdapter& engine, NewTrans* record, bool edit_mode,
                               MountTable mounts)
    : ProgramDialog(owner, record->title, QSize(930, 560)),
      engine_(engine),
      folders_(&engine),
      optionalFolders_(&engine, FolderValidator::kOptional),
      record_(record),
      opened_(*record),
      editMode_(edit_mode),
      mounts_(std::move(mounts)),
      fields_(record, {{"Name", &NewTrans::name},
                       {"TransType", &NewTrans::transType},
                       {"InputDir", &NewTrans::inputDir},
                       {"OutputDir", &NewTrans::outputDir},
                       {"OutputFile", &NewTrans::outputFile},
                       {"SampleFile", &NewTrans::sampleFile},
                       {"OnUnexpected", &NewTrans::onUnexpected},
                       {"ErrorDir", &NewTrans::errorDir},
                       {"ArchiveDir", &NewTrans::archiveDir}}) {
  buildForm();
}

// Captions sit in columns 0-1 and the field starts at column 2; the CSV columns row's span of 4
// leaves 4 columns for the Rows checkbox.
QLabel* NewTransDialog::addRow(int row, const char* caption, QWidget* field, int span, QWidget* button) {
  auto* label = new QLabel(caption);
  grid_->addWidget(label, row, 0, 1, 2);
  grid_->addWidget(field, row, 2, 1, span);
  if (button != nullptr) grid_->addWidget(button, row, 2 + span, 1, kColumns - 2 - span);
  return label;
}

// Every text row gives its field a span of 7, which leaves the last column for the button.
NewTransDialog::TextRow NewTransDialog::addTextRow(int row, const char* caption, const char* field,
                                                   const char* button_text, const char* button_name) {
  TextRow r;
  r.edit = new QLineEdit;
  r.edit->setObjectName(field);
  r.button = newButton(button_text);
  r.button->setObjectName(button_name);
  r.caption = addRow(row, caption, r.edit, 7, r.button);
  return r;
}

void NewTransDialog::addWide(int row, QWidget* w) { grid_->addWidget(w, row, 0, 1, kColumns); }

void NewTransDialog::buildForm() {
  auto* layout = new QVBoxLayout(this);
  grid_ = new QGridLayout;
  // Equal stretch on every column makes each span a proportional share of the width.
  for (int c = 0; c < kColumns; ++c) grid_->setColumnStretch(c, 1);
  layout->addLayout(grid_);

  auto* name = new QLineEdit;
  name->setObjectName("Name");
  // A span of 8 fills every column after the caption, since this row has no button.
  const QLabel* nameCaption = addRow(0, usertexts::kCaptionName, name, 8);
  auto* directions = new QButtonGroup(this);
  addRow(1, "",
         choiceBox("Translation Type", "TransType", Qt::Vertical,
                   {{"EDI to CSV - read EDI and output CSV", "EdiToCsv"},
                    {"CSV to EDI - read CSV and output EDI", "CsvToEdi"}},
                   directions),
         8);
  const TextRow input = addTextRow(2, usertexts::kCaptionInput, "InputDir", "...", "PickInputDir");
  addRow(3, "", new QLabel("Tool will read and process all the files in the input folder"), 7, new QLabel);
  const TextRow output = addTextRow(4, usertexts::kCaptionOutput, "OutputDir", "...", "PickOutputDir");
  const TextRow outputFile = addTextRow(5, usertexts::kCaptionOutputFile, "OutputFile", "?", "Macros");
  columns_ = new QComboBox;
  columns_->setObjectName("MatchColumns");
  for (const ColumnChoice& c : kColumnChoices) {
    columns_->addItem(c.text, c.value);
    // This selects the item whose value equals the record's; if no item matches, the first item
    // added, By header name, stays selected.
    if (c.value == record_->matchColumns) columns_->setCurrentIndex(columns_->count() - 1);
  }
  documents_ = new QCheckBox("Rows make documents");
  documents_->setObjectName("RowsMakeDocuments");
  documents_->setToolTip(kDocumentsTip);
  documents_->setChecked(record_->rowsMakeDocuments);
  // Both widgets apply only when CSV is read; this runs once at start and again whenever the
  // direction buttons change.
  auto readsCsv = [this](bool reads) {
    columns_->setEnabled(reads);
    documents_->setEnabled(reads);
  };
  readsCsv(ReadsColumns(record_->transType));
  // idToggled fires for the button unchecked as well as the one checked; reading checkedButton
  // gives the same answer either time.
  connect(directions, &QButtonGroup::idToggled, this, [directions, readsCsv] {
    const QAbstractButton* checked = directions->checkedButton();
    readsCsv(checked != nullptr && checked->objectName() == "CsvToEdi");
  });
  addRow(6, "CSV columns :", columns_, 4, documents_);
  const TextRow sample = addTextRow(7, usertexts::kCaptionSample, "SampleFile", "...", "PickSampleFile");
  auto* unexpected = new QComboBox;
  unexpected->setObjectName("OnUnexpected");
  // Each item's data is its UnexpectedData as int32_t, the type NewTrans::onUnexpected stores.
  for (const UnexpectedChoice& c : kUnexpectedChoices) unexpected->addItem(c.text, static_cast<int32_t>(c.value));
  addRow(8, "Unexpected data :", unexpected, 4, new QLabel);
  const TextRow error = addTextRow(9, usertexts::kCaptionErrorFolder, "ErrorDir", "...", "PickErrorDir");
  error.edit->setPlaceholderText(kDefaultErrorFolder);
  const TextRow archive = addTextRow(10, usertexts::kCaptionArchiveFolder, "ArchiveDir", "...", "PickArchiveDir");
  // A map that keeps its inputs (set with tovimap) never moves them.
  archive.edit->setPlaceholderText(record_->deletesInputs ? kArchiveNone : kArchiveKept);
  archive.edit->setEnabled(record_->deletesInputs);
  archive.button->setEnabled(record_->deletesInputs);
  auto* after = new QLabel;
  after->setObjectName("AfterTranslation");
  addRow(11, "", after, 8);
  int row = 12;  // the rows below move down by one in edit mode
  if (editMode_) {
    QPushButton* extend = newButton("Extend from sample...");
    extend->setObjectName("ExtendFromSample");
    addRow(row++, "", extend, 3);
    connect(extend, &QPushButton::clicked, this, &NewTransDialog::extendFromSample);
  }
  message_ = Bold(new QLabel);
  message_->setObjectName("Message");
  addRow(row++, "Message :", message_, 8);
  auto* errorLine = new QLabel;
  errorLine->setObjectName("ErrorLine");
  addWide(row++, errorLine);
  addWide(row++, new QLabel("Provide valid sample EDI X12 file. Translator will read your sample file metadata and "
                         "create basic translation for you."));
  addWide(row, new QLabel("Sample EDI X12 file should start with text 'ISA'. Input folder should only have input "
                         "files."));
  // ok_ is set before any BusyBuilding can use it.
  ok_ = addButtonRow(layout, "OK", "Cancel");

  // The validators bound by address below are members, so they live as long as the dialog.
  binder_ = new Binder(&fields_, errorLine, this);
  binder_->bindText("Name", name, nameCaption, Mandatory());
  binder_->bindChoice("TransType", directions);
  binder_->bindCombo("OnUnexpected", unexpected);
  binder_->bindText("InputDir", input.edit, input.caption, &folders_);
  binder_->bindText("OutputDir", output.edit, output.caption, &folders_);
  binder_->bindText("OutputFile", outputFile.edit, outputFile.caption, OutputFileName());
  binder_->bindText("SampleFile", sample.edit, sample.caption, Mandatory());
  binder_->bindText("ErrorDir", error.edit, error.caption, &optionalFolders_);
  binder_->bindText("ArchiveDir", archive.edit, archive.caption, &optionalFolders_);
  // This reads the edits' live text, not record_, because the record changes only on submit;
  // deletesInputs stays fixed while the dialog is open.
  auto tellAfter = [this, after, input = input.edit, error = error.edit, archive = archive.edit] {
    after->setText(AfterTranslationText(record_->deletesInputs, input->text(), error->text(), archive->text()));
  };
  for (QLineEdit* edit : {input.edit, error.edit, archive.edit}) {
    connect(edit, &QLineEdit::textChanged, this, tellAfter);
  }
  // Called once so the label is filled before any edit changes.
  tellAfter();

  connectPicker(input, [this](const QString& start) { return PickFolder(this, "Select folder with input files", start); });
  connectPicker(output,
                [this](const QString& start) { return PickFolder(this, "Select folder with output files", start); });
  connectPicker(sample,
                [this](const QString& start) { return PickFileToOpen(this, "Select sample EDI file", start); });
  connectPicker(error,
                [this](const QString& start) { return PickFolder(this, "Select folder for files that fail", start); });
  connectPicker(archive, [this](const QString& start) {
    return PickFolder(this, "Select folder to archive translated files in", start);
  });
  connect(outputFile.button, &QPushButton::clicked, this, &NewTransDialog::showMacros);
  connect(ok_, &QPushButton::clicked, this, &NewTransDialog::ok);
  // In edit mode sampleChanged is never connected, so message_ stays empty.
  if (editMode_) {
    sample.edit->setEnabled(false);
    sample.button->setEnabled(false);
  } else {
    connect(sample.edit, &QLineEdit::textChanged, this, &NewTransDialog::sampleChanged);
  }
}

void NewTransDialog::connectPicker(const TextRow& row, std::function<QString(const QString&)> pick) {
  // The lambda copies the edit pointer and moves pick in, so it keeps no reference to row, which
  // is a local of buildForm.
  connect(row.button, &QPushButton::clicked, this, [edit = row.edit, pick = std::move(pick)] {
    const QString chosen = pick(edit->text());
    if (!chosen.isEmpty()) edit->setText(chosen);  // a cancelled picker changes nothing
  });
}

void NewTransDialog::sampleChanged(const QString& text) {
  // The advice is refreshed on every keystroke and after a picker fills the field, since setText
  // also emits textChanged.
  message_->setText(Q(engine_.sampleAdvice(text.toStdString())));
}

void NewTransDialog::extendFromSample() {
  const QString sample = PickFileToOpen(this, "Select EDI file to extend the translation with", QString());
  // A cancelled picker returns an empty string, and then nothing happens.
  if (sample.isEmpty()) return;
  errs::Error err;
  std::string summary;
  {
    // The inner scope ends BusyBuilding before any box appears, so the cursor and OK are restored
    // while the user reads the result.
    BusyBuilding busy(ok_);
    // This works on the stored map by mapId, not on record_, so unsaved entries in the dialog are
    // neither applied nor lost, and the dialog stays open.
    err = MapExtender(engine_).extend(record_->mapId.toStdString(), sample.toStdString(), &summary);
  }
  if (err) {
    desktop::ShowError(parentWidget(), "Failed to extend translation",
                       Q("Unable to extend the translation.\nError: " + err.Message()));
    return;
  }
  desktop::ShowInfo(parentWidget(), "Translation Extended", Q(summary));
}

void NewTransDialog::showMacros() { desktop::ShowInfo(parentWidget(), "Available Macros", MacroLines().join('\n')); }

void NewTransDialog::ok() {
  if (!binder_->submit()) return;  // the error line names the field
  // These two are read from the widgets because fields_ does not bind them; a disabled widget
  // still gives its value.
  record_->matchColumns = columns_->currentData().toInt();
  record_->rowsMakeDocuments = documents_->isChecked();
  QWidget* main = parentWidget();
  // Stored from the root, as the runner resolves them from its own working
  // folder.
  const std::string input = paths::FromRoot(record_->inputDir.toStdString());
  const std::string output = paths::FromRoot(record_->outputDir.toStdString());
  // Each folder check returns an error on a clash; the first clash stops OK and leaves the dialog
  // open.
  if (engine_.checkFoldersDiffer(input, output)) {
    desktop::ShowError(main, "Invalid Folders", usertexts::kSameFolders);
    return;
  }
  // Only the four folders are set on this scratch Map for the clash checks; it is never saved.
  Map folders;
  folders.InputDir = input;
  folders.OutputDir = output;
  folders.ErrorDir = paths::FromRoot(record_->errorDir.toStdString());
  folders.ArchiveDir = paths::FromRoot(record_->archiveDir.toStdString());
  if (engine_.checkErrorFolderDiffers(folders)) {
    desktop::ShowError(main, "Invalid Folders", usertexts::kErrorFolderClash);
    return;
  }
  if (engine_.checkArchiveFolderDiffers(folders)) {
    desktop::ShowError(main, "Invalid Folders", usertexts::kArchiveFolderClash);
    return;
  }
  // Only input and output are checked against mounts_, and a network folder only warns before OK
  // goes on.
  if (!LocalPath(input, mounts_) || !LocalPath(output, mounts_)) {
    desktop::ShowWarning(main, "Network Files Not Recommended",
                        "Input, output folders or sample files should not be on the network. Copy files to local "
                        "disk.");
  }
  if (editMode_) {
    saveEdits();
    return;
  }
  Map m;
  // A failed build has already shown its box, and the dialog stays open.
  if (!buildMap(&m)) return;
  // A failed save is shown, yet the dialog still accepts and closes.
  if (engine_.saveMap(&m)) desktop::ShowError(main, usertexts::kSaveFailed);
  accept();
}

void NewTransDialog::saveEdits() {
  QWidget* main = parentWidget();
  const std::string id = record_->mapId.toStdString();
  auto notFound = [main] { desktop::ShowError(main, "Failed to find map", "Unable to extract map from database."); };
  Map stored;
  // stored is read only to tell whether the map still exists.
  if (engine_.loadMap(id, &stored)) return notFound();
  errs::Error refused;
  // Whatever error the lambda returns is also kept in refused, so a refused rows setting can be
  // told apart from a store failure.
  const errs::Error err = engine_.updateMap(
      id,
      [this, &refused](Map* m) {
        ApplyEdits(opened_, *record_, m);
        return refused = CheckRowsSetting(*m);
      },
      nullptr);
  // This is checked first, so the refusal is shown under its own title with its message, and the
  // dialog stays open.
  if (refused) return desktop::ShowError(main, kRowsRefusedTitle, Q(refused.Message()));
  if (err.Is(errs::Kind::kNotFound)) return notFound();  // deleted just now
  // The dialog stays for another name.
  if (err.Is(errs::Kind::kAlreadyExists)) return desktop::ShowError(main, usertexts::kNameTaken);
  // Any other failure is shown, and the dialog closes all the same.
  if (err) desktop::ShowError(main, usertexts::kSaveFailed);
  accept();
}

bool NewTransDialog::buildMap(Map* m) {
  errs::Error err;
  {
    // Resetting *m to newMap starts every build from the defaults, whatever *m held before.
    BusyBuilding busy(ok_);
    *m = EngineAdapter::newMap();
    err = engine_.buildMapFromSample(record_->sampleFile.toStdString(), m);
  }
  if (err) {
    desktop::ShowError(parentWidget(), "Failed to find EDI data",
                      Q(usertexts::BuildFailureText(err)));
    return false;
  }
  // Applied after the build, so the entered name, folders and direction replace what
  // buildMapFromSample set.
  ApplyNewSettings(*record_, m);
  if (errs::Error check = CheckBuiltMap(engine_.fileSystem(), *record_, *m)) {
    desktop::ShowError(parentWidget(), "Sample Not Usable", Q(check.Message()));
    return false;
  }
  if (errs::Error check = CheckRowsSetting(*m)) {
    desktop::ShowError(parentWidget(), kRowsRefusedTitle, Q(check.Message()));
    return false;
  }
  // mapId is filled only after every check passes; ok saves the map afterwards.
  record_->mapId = Q(m->MapID);
  return true;
}

int RunNewTransDialog(QWidget* owner, const EngineAdapter& engine, NewTrans* record, bool edit_mode) {
  // No mounts are passed, so the constructor's default SystemMounts is used.
  NewTransDialog dlg(owner, engine, record, edit_mode);
  return dlg.exec();
}

}  // namespace tovigui
