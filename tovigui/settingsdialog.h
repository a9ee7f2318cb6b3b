// The settings dialog: the program's version, how a run executes, once or
// repeatedly with an interval in minutes, how long the journal keeps the
// records of inputs that are gone, and how long a file must be left unchanged
// before a run takes it where it can not tell whether someone still writes it.
#ifndef TOVI_TOVIGUI_SETTINGSDIALOG_H_
#define TOVI_TOVIGUI_SETTINGSDIALOG_H_

#include <cstdint>

#include <QString>

#include "tovigui/config.h"
#include "tovigui/programdialog.h"
#include "tovigui/rangevalidator.h"
#include "tovigui/recordof.h"

namespace tovigui {

class Binder;

class SettingsDialog : public ProgramDialog {
  Q_OBJECT

 public:
  // Opens with the values of *config, which OK replaces.
  SettingsDialog(QWidget* owner, Config* config);

 private slots:
  // OK: refused while a number is out of its range; otherwise copies the
  // values into the configuration and accepts.
  void ok();

 private:
  // What the dialog edits.
  struct Values {
    int32_t execMode = 0;  // the ExecMode: the id of its button
    int32_t interval = 0;  // minutes between passes
    QString version;       // shown only
    int32_t journalDays = 0;
    int32_t minAgeSeconds = 0;
  };

  Config* config_;
  Values values_;
  RecordOf<Values> fields_;
  const RangeValidator interval_{1, 240};
  const RangeValidator journalDays_{settingsfile::kMinJournalDays, settingsfile::kMaxJournalDays};
  const RangeValidator minAge_{0, settingsfile::kMaxMinimumAgeSeconds};
  Binder* binder_ = nullptr;
};

// Shows the dialog modally; 1 once OK has copied the values into *config, 2
// after Cancel or Escape, 0 after the title bar's close.
int RunSettingsDialog(QWidget* owner, Config* config);

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_SETTINGSDIALOG_H_
