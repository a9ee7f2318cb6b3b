// The settings dialog: the program's version, and how a run executes, once
// or repeatedly with an interval in minutes.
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
  // OK: refused while the interval is out of its range; otherwise copies the
  // values into the configuration and accepts.
  void ok();

 private:
  // What the dialog edits.
  struct Values {
    int32_t execMode = 0;  // the ExecMode: the id of its button
    int32_t interval = 0;  // minutes between passes
    QString version;       // shown only
  };

  Config* config_;
  Values values_;
  RecordOf<Values> fields_;
  const RangeValidator interval_{1, 240};
  Binder* binder_ = nullptr;
};

// Shows the dialog modally; 1 once OK has copied the values into *config, 2
// after Cancel or Escape, 0 after the title bar's close.
int RunSettingsDialog(QWidget* owner, Config* config);

}  // namespace tovigui

#endif  // TOVI_TOVIGUI_SETTINGSDIALOG_H_
