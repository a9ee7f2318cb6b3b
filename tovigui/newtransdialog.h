// The translation setup dialog. New mode builds a translation from a sample
// EDI file, with the name, direction, folders and output file name entered;
// edit mode changes those settings of a stored translation and keeps its
// groups and fields.
#ifndef TOVI_TOVIGUI_NEWTRANSDIALOG_H_
#define TOVI_TOVIGUI_NEWTRANSDIALOG_H_

#include <functional>

#include <QString>

#include "tovigui/engineadapter.h"
#include "tovigui/localpath.h"
#include "tovigui/newtrans.h"
#include "tovigui/programdialog.h"
#include "tovigui/recordof.h"
#include "tovigui/validators.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tovigui {

class Binder;

class NewTransDialog : public ProgramDialog {
  Q_OBJECT

 public:
  // The dialog edits *record with the maps of engine's map database; mounts
  // tells local folders from network ones.
  NewTransDialog(QWidget* owner, const EngineAdapter& engine, NewTrans* record, bool edit_mode,
                 MountTable mounts = SystemMounts);

 private slots:
  // OK: submits the fields, checks the folders, then builds a map with the
  // settings and saves it (new mode) or changes the settings the user
  // changed in the stored map (edit mode, saveEdits), and accepts. Every
  // failure is shown in a box owned by the dialog's owner; the dialog then
  // stays open, unless only the save failed (or the map is gone).
  void ok();
  void showMacros();
  void sampleChanged(const QString& text);
  // Edit mode: picks an EDI file and extends the stored map with what it
  // holds (MapExtender), then tells what changed.
  void extendFromSample();

 private:
  // A text field with its caption and the button beside it.
  struct TextRow {
    QLineEdit* edit = nullptr;  // named after the record field it shows
    const QLabel* caption = nullptr;
    QPushButton* button = nullptr;
  };

  void buildForm();
  // A row of the form's grid: the caption (2 columns), the field (span) and,
  // in the columns left, the button. Returns the caption.
  QLabel* addRow(int row, const char* caption, QWidget* field, int span, QWidget* button = nullptr);
  TextRow addTextRow(int row, const char* caption, const char* field, const char* button_text,
                     const char* button_name);
  // A widget across the whole grid.
  void addWide(int row, QWidget* w);
  // The row's button opens pick with the field's text; what it gives
  // becomes the field's text.
  void connectPicker(const TextRow& row, std::function<QString(const QString&)> pick);
  // Builds a new map from the sample with the entered settings into *m;
  // false after showing why it can not be saved.
  bool buildMap(Map* m);
  // Edit mode: applies the settings changed since the dialog opened to the
  // stored map as it is now (ApplyEdits), so that changes made meanwhile
  // elsewhere stay; a name another map has keeps the dialog open.
  void saveEdits();

  const EngineAdapter& engine_;
  const FolderValidator folders_;          // of the input and output folder fields
  const FolderValidator optionalFolders_;  // of the error and archive folder fields
  NewTrans* record_;
  const NewTrans opened_;  // the record as the dialog opened
  const bool editMode_;
  const MountTable mounts_;
  RecordOf<NewTrans> fields_;
  QGridLayout* grid_ = nullptr;
  Binder* binder_ = nullptr;
  QLabel* message_ = nullptr;
  QComboBox* columns_ = nullptr;  // how CSV to EDI finds columns
  QCheckBox* documents_ = nullptr;  // whether CSV to EDI rows make documents
  QPushButton* ok_ = nullptr;
};

// Shows the dialog modally; returns 1 once OK has accepted it, 2 after Cancel
// or Escape, 0 after the title bar's close.
int RunNewTransDialog(QWidget* owner, const EngineAdapter& engine, NewTrans* record, bool edit_mode);

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_NEWTRANSDIALOG_H_
