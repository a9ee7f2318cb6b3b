#include "tovigui/settingsdialog.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "tovigui/binder.h"

namespace {

using tovigui::Config;
using tovigui::ExecMode;
using tovigui::SettingsDialog;

class SettingsDialogTest : public QObject {
  Q_OBJECT

 private:
  static QSpinBox* Number(QWidget* d, const char* name) { return d->findChild<QSpinBox*>(name); }
  static QSpinBox* Interval(QWidget* d) { return Number(d, "Interval"); }
  static QRadioButton* Radio(QWidget* d, const char* name) { return d->findChild<QRadioButton*>(name); }
  static QString ErrorLine(QWidget* d) { return d->findChild<QLabel*>("ErrorLine")->text(); }
  static void Ok(QWidget* d) { d->findChild<QPushButton*>("OK")->click(); }

 private slots:
  void OpensWithTheDefaults() {
    Config config;  // no settings file: Single, 5 min
    SettingsDialog d(nullptr, &config);
    QCOMPARE(d.windowTitle(), QString("Settings"));
    QCOMPARE(d.minimumSize(), QSize(750, 380));
    QCOMPARE(d.findChild<QLabel*>("Version")->text(), QString("Tovi Translator version 4.0.11"));
    QCOMPARE(d.findChild<QGroupBox*>("ExecMode")->title(), QString("Translation Execution Mode"));
    QCOMPARE(Radio(&d, "SingleExecMode")->text(), QString("Single - run translations once and stop"));
    QCOMPARE(Radio(&d, "RepeatExecMode")->text(), QString("Repeated - run repeatedly with interval"));
    QCOMPARE(Radio(&d, "SingleExecMode")->y(), Radio(&d, "RepeatExecMode")->y());  // side by side
    QVERIFY(Radio(&d, "SingleExecMode")->isChecked());
    QCOMPARE(Interval(&d)->value(), 5);
    QCOMPARE(Interval(&d)->text(), QString("5 min"));
    QVERIFY(!Interval(&d)->isEnabled());
    QCOMPARE(Number(&d, "JournalDays")->value(), 30);
    QCOMPARE(Number(&d, "MinimumAge")->value(), 5);
    QVERIFY(Number(&d, "JournalDays")->isEnabled());  // single runs keep a journal too
    QVERIFY(Number(&d, "MinimumAge")->isEnabled());
    QCOMPARE(ErrorLine(&d), QString());
    QVERIFY(d.findChild<QPushButton*>("OK")->isDefault());

    // Repeated enables the interval; Single disables it and keeps its value.
    Radio(&d, "RepeatExecMode")->setChecked(true);
    QVERIFY(Interval(&d)->isEnabled());
    Interval(&d)->setValue(30);
    Radio(&d, "SingleExecMode")->setChecked(true);
    QVERIFY(!Interval(&d)->isEnabled());
    QCOMPARE(Interval(&d)->value(), 30);
  }

  void IntervalRange_data() {
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("1") << 1 << true;
    QTest::newRow("240") << 240 << true;
    QTest::newRow("0") << 0 << false;
    QTest::newRow("241") << 241 << false;
  }
  void IntervalRange() {
    QFETCH(int, minutes);
    QFETCH(bool, accepted);
    Config config;
    SettingsDialog d(nullptr, &config);
    d.show();
    Radio(&d, "RepeatExecMode")->setChecked(true);
    Interval(&d)->setValue(minutes);
    QCOMPARE(ErrorLine(&d), accepted ? QString() : QString("Interval : The number is out of the allowed range."));
    Ok(&d);
    QCOMPARE(d.result(), accepted ? int(tovigui::kAccepted) : 0);
    QCOMPARE(config.execMode, accepted ? ExecMode::kRepeated : ExecMode::kSingle);
    QCOMPARE(config.interval, accepted ? minutes : 5);
  }

  // The journal's keeping time and the minimum age of inputs keep to the
  // ranges of the settings file, in either mode.
  void JournalAndMinimumAgeRanges_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("line");
    const QString out = " : The number is out of the allowed range.";
    QTest::newRow("1 day") << "JournalDays" << 1 << "";
    QTest::newRow("3650 days") << "JournalDays" << 3650 << "";
    QTest::newRow("0 days") << "JournalDays" << 0 << "Keep journal records (days)" + out;
    QTest::newRow("3651 days") << "JournalDays" << 3651 << "Keep journal records (days)" + out;
    QTest::newRow("0 s") << "MinimumAge" << 0 << "";
    QTest::newRow("3600 s") << "MinimumAge" << 3600 << "";
    QTest::newRow("-1 s") << "MinimumAge" << -1 << "Minimum file age (seconds)" + out;
    QTest::newRow("3601 s") << "MinimumAge" << 3601 << "Minimum file age (seconds)" + out;
  }
  void JournalAndMinimumAgeRanges() {
    QFETCH(QString, field);
    QFETCH(int, value);
    QFETCH(QString, line);
    Config config;
    SettingsDialog d(nullptr, &config);
    d.show();
    Number(&d, field.toLatin1())->setValue(value);
    QCOMPARE(ErrorLine(&d), line);
    Ok(&d);
    const bool accepted = line.isEmpty();
    QCOMPARE(d.result(), accepted ? int(tovigui::kAccepted) : 0);
    const int stored = field == "JournalDays" ? config.journalDays : config.minAgeSeconds;
    QCOMPARE(stored, accepted ? value : field == "JournalDays" ? 30 : 5);
  }

  // -3 from the settings file: shown as it is, in error even in Single mode,
  // and OK is refused until a valid number is entered.
  void OutOfRangeFromTheFile() {
    Config config{ExecMode::kSingle, -3, 90, 0};
    SettingsDialog d(nullptr, &config);
    d.show();
    QCOMPARE(Interval(&d)->value(), -3);
    QCOMPARE(ErrorLine(&d), QString("Interval : The number is out of the allowed range."));
    QCOMPARE(Interval(&d)->palette().color(QPalette::Base), tovigui::Binder::kErrorColor);
    Ok(&d);
    QVERIFY(d.isVisible());
    QCOMPARE(config.interval, -3);

    // Typing: an empty text is no number.
    Radio(&d, "RepeatExecMode")->setChecked(true);
    QLineEdit* editor = Interval(&d)->findChild<QLineEdit*>();
    editor->selectAll();
    QTest::keyClicks(editor, "12");
    QCOMPARE(ErrorLine(&d), QString());
    editor->clear();
    QCOMPARE(ErrorLine(&d), QString("Interval : The number is out of the allowed range."));
    QTest::keyClicks(editor, "12");
    Ok(&d);
    QCOMPARE(d.result(), int(tovigui::kAccepted));
    QCOMPARE(config.execMode, ExecMode::kRepeated);
    QCOMPARE(config.interval, 12);
    QCOMPARE(config.journalDays, 90);  // as read, untouched
    QCOMPARE(config.minAgeSeconds, 0);
  }

  void CancelKeepsTheConfig() {
    Config config;
    SettingsDialog d(nullptr, &config);
    d.show();
    Radio(&d, "RepeatExecMode")->setChecked(true);
    Interval(&d)->setValue(60);
    Number(&d, "JournalDays")->setValue(7);
    d.findChild<QPushButton*>("Cancel")->click();
    QCOMPARE(d.result(), int(tovigui::kCancelled));
    QCOMPARE(config.execMode, ExecMode::kSingle);
    QCOMPARE(config.interval, 5);
    QCOMPARE(config.journalDays, 30);
  }
};

}  // namespace

QTEST_MAIN(SettingsDialogTest)
#include "settingsdialog_test.moc"
