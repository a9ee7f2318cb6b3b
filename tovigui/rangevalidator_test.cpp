#include "tovigui/rangevalidator.h"

#include <QTest>

namespace {

class RangeValidatorTest : public QObject {
  Q_OBJECT

 private slots:
  void AcceptsWholeNumbersInTheRange() {
    const tovigui::RangeValidator v(1, 240);
    for (const QVariant& ok : {QVariant(1), QVariant(5), QVariant(240)}) QVERIFY(!v.validate(ok));
    for (const QVariant& bad : {QVariant(0), QVariant(241), QVariant(-3), QVariant(), QVariant(QString("abc"))}) {
      QVERIFY2(v.validate(bad).Message() == tovigui::ErrOutOfRange.Message(), qPrintable(bad.toString()));
    }
    QCOMPARE(QString::fromStdString(tovigui::ErrOutOfRange.Message()), QString("The number is out of the allowed range."));
  }
};

}  // namespace

QTEST_GUILESS_MAIN(RangeValidatorTest)
#include "rangevalidator_test.moc"
