/*
 * Qt Test cases for Binder that build real widgets, a RecordOf<Form> and a Binder inside each test
 * function. No window is shown; the widgets are only driven through setters. The cases check how
 * the error line is composed, when the record is read and written, the error colour, number boxes
 * with no number, combo data, and the logic_error for a field name the record does not know.
 * QTEST_MAIN supplies main.
 */
#include "tovigui/binder.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "tovigui/rangevalidator.h"
#include "tovigui/recordof.h"
#include "tovigui/validators.h"

namespace {

using tovigui::Binder;

// Plain data that RecordOf exposes to the Binder by field name through member pointers.
struct Form {
  QString Title;
  QString Note;
  int32_t Kind = 0;
  int32_t Count = 0;
};

class BinderTest : public QObject {
  Q_OBJECT

 private slots:
  // Data rows for ErrorLineText, one for each branch: a caption that ends in a colon and one that
  // does not.
  void ErrorLineText_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("line");
    QTest::newRow("ends in a colon") << "Translation name :" << "Translation name : Missing value in the field.";
    QTest::newRow("colon added") << "Interval" << "Interval: Missing value in the field.";
  }
  void ErrorLineText() {
    QFETCH(QString, caption);
    QFETCH(QString, line);
    QCOMPARE(tovigui::ErrorLineText(caption, "Missing value in the field."), line);
  }

  // The record is read when bound and written only by a Submit that finds
  // every field valid; the error line names the first field in error and
  // follows every change.
  void BindsByNameAndSubmitsOnlyValidValues() {
    // Title is set, Note is empty so Mandatory fails, Kind 1 checks button b, and Count 0 lies
    // outside the validator's range of 1 to 10.
    Form form{"Orders", "", 1, 0};
    tovigui::RecordOf<Form> fields(&form, {{"Title", &Form::Title},
                                           {"Note", &Form::Note},
                                           {"Kind", &Form::Kind},
                                           {"Count", &Form::Count}});
    QLabel errorLine, titleCaption("Title :"), noteCaption("Note :"), countCaption("Count");
    QLineEdit title, note;
    QSpinBox count;
    // The box takes -100 to 100, wider than the validator, so it accepts 0 and 7 and the error
    // comes from the RangeValidator.
    count.setRange(-100, 100);
    QButtonGroup kinds;
    QRadioButton a, b;
    kinds.addButton(&a, 0);
    kinds.addButton(&b, 1);
    const tovigui::RangeValidator range(1, 10);
    Binder binder(&fields, &errorLine);
    binder.bindText("Title", &title, &titleCaption, tovigui::Mandatory());
    binder.bindText("Note", &note, &noteCaption, tovigui::Mandatory());
    binder.bindChoice("Kind", &kinds);
    binder.bindNumber("Count", &count, &countCaption, &range);

    QCOMPARE(title.text(), QString("Orders"));
    QVERIFY(b.isChecked());
    // Note and Count both fail, but Note was bound first, so Note names the error.
    QCOMPARE(errorLine.text(), QString("Note : Missing value in the field."));
    QVERIFY(binder.inError(&note) && binder.inError(&count) && !binder.inError(&title));
    QCOMPARE(note.palette().color(QPalette::Base), Binder::kErrorColor);
    QVERIFY(title.palette().color(QPalette::Base) != Binder::kErrorColor);

    title.setText("Invoices");
    // Changes in widgets stay out of the record: the failing submit below leaves Title and Kind as
    // bound.
    a.setChecked(true);
    QVERIFY(!binder.submit());
    QCOMPARE(form.Title, QString("Orders"));  // nothing reaches the record
    QCOMPARE(form.Kind, 1);

    note.setText("n");
    // With Note fixed the line moves on to Count; its caption has no colon, so one is added.
    QCOMPARE(errorLine.text(), QString("Count: The number is out of the allowed range."));
    QVERIFY(note.palette().color(QPalette::Base) != Binder::kErrorColor);
    count.setValue(7);
    QCOMPARE(errorLine.text(), QString());
    title.clear();
    QCOMPARE(errorLine.text(), QString("Title : Missing value in the field."));
    title.setText("Invoices");

    // A number field whose text is not a number has no value.
    count.findChild<QLineEdit*>()->setText("");
    QVERIFY(binder.inError(&count));
    count.setValue(3);

    QVERIFY(binder.submit());
    QCOMPARE(form.Title, QString("Invoices"));
    QCOMPARE(form.Note, QString("n"));
    QCOMPARE(form.Kind, 0);
    QCOMPARE(form.Count, 3);
  }

  // A combo box shows the item whose data is the record's value and
  // submits the data of the item chosen, not its position or text.
  void ComboSubmitsTheItemsData() {
    // Kind 7 is the data of the first item, "seven".
    Form form{"", "", 7, 0};
    tovigui::RecordOf<Form> fields(&form, {{"Kind", &Form::Kind}});
    QLabel errorLine;
    QComboBox kinds;
    kinds.addItem("seven", 7);
    kinds.addItem("three", 3);
    // No item is chosen before binding, so "seven" being shown proves that bindCombo picked it.
    kinds.setCurrentIndex(-1);
    Binder binder(&fields, &errorLine);
    binder.bindCombo("Kind", &kinds);
    QCOMPARE(kinds.currentText(), QString("seven"));
    kinds.setCurrentIndex(1);
    // Choosing "three" in the combo does not yet reach the record.
    QCOMPARE(form.Kind, 7);  // not before submit
    QVERIFY(binder.submit());
    QCOMPARE(form.Kind, 3);
  }

  void UnknownFieldIsAProgrammingError() {
    Form form;
    tovigui::RecordOf<Form> fields(&form, {{"Title", &Form::Title}});
    // A misspelled field name throws std::logic_error from RecordOf::get.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, fields.get("Titel"));
  }
};

}  // namespace

// The .moc include is needed because BinderTest, a Q_OBJECT, is declared in this file.
QTEST_MAIN(BinderTest)
#include "binder_test.moc"
