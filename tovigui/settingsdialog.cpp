#include "tovigui/settingsdialog.h"

#include <limits>

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "common/version.h"
#include "tovigui/binder.h"

namespace tovigui {
namespace {

constexpr int kColumns = 10;
constexpr int kSpacing = 20;

// A number field named name. Any number shows as it is, one read from the
// settings file too; the validator, not the box, keeps to the allowed range.
QSpinBox* NumberBox(const char* name) {
  auto* box = new QSpinBox;
  box->setObjectName(name);
  box->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  return box;
}

// A number row of the grid: its caption, then the box. Returns the caption.
QLabel* AddNumberRow(QGridLayout* grid, int row, const char* caption, QSpinBox* box) {
  auto* label = new QLabel(caption);
  grid->addWidget(label, row, 0, 1, 3);
  grid->addWidget(box, row, 3, 1, 2);
  return label;
}

}  // namespace

SettingsDialog::SettingsDialog(QWidget* owner, Config* config)
    : ProgramDialog(owner, "Settings", QSize(750, 380)),
      config_(config),
      values_{static_cast<int32_t>(config->execMode), config->interval, tovi::kVersionText, config->journalDays,
              config->minAgeSeconds},
      fields_(&values_, {{"ExecMode", &Values::execMode},
                         {"Interval", &Values::interval},
                         {"JournalDays", &Values::journalDays},
                         {"MinimumAge", &Values::minAgeSeconds}}) {
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  for (int c = 0; c < kColumns; ++c) grid->setColumnStretch(c, 1);
  layout->addLayout(grid);

  auto* version = new QLabel(values_.version);
  version->setObjectName("Version");
  grid->addWidget(new QLabel, 0, 0, 1, 2);
  grid->addWidget(version, 0, 2, 1, 8);
  grid->addItem(new QSpacerItem(0, kSpacing), 1, 0, 1, kColumns);

  auto* modes = new QButtonGroup(this);
  grid->addWidget(choiceBox("Translation Execution Mode", "ExecMode", Qt::Horizontal,
                            {{"Single - run translations once and stop", "SingleExecMode"},
                             {"Repeated - run repeatedly with interval", "RepeatExecMode"}},
                            modes),
                  2, 0, 1, kColumns);

  QSpinBox* interval = NumberBox("Interval");
  interval->setSuffix(" min");
  const QLabel* intervalCaption = AddNumberRow(grid, 3, "Interval :", interval);
  QSpinBox* journalDays = NumberBox("JournalDays");
  const QLabel* journalCaption = AddNumberRow(grid, 4, "Keep journal records (days) :", journalDays);
  QSpinBox* minAge = NumberBox("MinimumAge");
  const QLabel* minAgeCaption = AddNumberRow(grid, 5, "Minimum file age (seconds) :", minAge);
  auto* errorLine = new QLabel;
  errorLine->setObjectName("ErrorLine");
  grid->addWidget(errorLine, 6, 0, 1, kColumns);

  QPushButton* ok = addButtonRow(layout, "OK", "Cancel");

  binder_ = new Binder(&fields_, errorLine, this);
  binder_->bindChoice("ExecMode", modes);
  binder_->bindNumber("Interval", interval, intervalCaption, &interval_);
  binder_->bindNumber("JournalDays", journalDays, journalCaption, &journalDays_);
  binder_->bindNumber("MinimumAge", minAge, minAgeCaption, &minAge_);
  QAbstractButton* repeat = modes->button(1);
  interval->setEnabled(repeat->isChecked());
  connect(repeat, &QAbstractButton::toggled, interval, &QSpinBox::setEnabled);
  connect(ok, &QPushButton::clicked, this, &SettingsDialog::ok);
}

void SettingsDialog::ok() {
  if (!binder_->submit()) return;  // the error line shows the range
  config_->execMode = values_.execMode != 0 ? ExecMode::kRepeated : ExecMode::kSingle;
  config_->interval = values_.interval;
  config_->journalDays = values_.journalDays;
  config_->minAgeSeconds = values_.minAgeSeconds;
  accept();
}

int RunSettingsDialog(QWidget* owner, Config* config) {
  SettingsDialog dlg(owner, config);
  return dlg.exec();
}

}  // namespace tovigui
