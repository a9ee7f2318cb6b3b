#include "tovigui/validators.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

class ValidatorsTest : public QObject {
  Q_OBJECT

 private slots:
  void Mandatory() {
    const tovigui::Validator* v = tovigui::Mandatory().Create();
    QCOMPARE(v, tovigui::Mandatory().Create());  // one shared instance
    QVERIFY(v->Validate(QString()).Is(errs::Kind::kInvalidArgument));
    QCOMPARE(QString::fromStdString(v->Validate(QString("")).Message()), QString("Missing value in the field."));
    QVERIFY(!v->Validate(QString(" ")));
    QVERIFY(!v->Validate(QVariant(0)));
  }

  void MandatoryDir() {
    QTemporaryDir dir;
    QFile file(dir.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const tovigui::Validator* v = tovigui::MandatoryDir().Create();
    QVERIFY(!v->Validate(dir.path()));
    QVERIFY(!v->Validate(file.fileName()));  // an existing file passes too
    QVERIFY(v->Validate(dir.filePath("none")).Is(errs::Kind::kNotFound));
    QVERIFY(v->Validate(dir.filePath("file/below")).Is(errs::Kind::kNotFound));
    QVERIFY(v->Validate(QString("")).Is(errs::Kind::kInvalidArgument));
    QVERIFY(v->Validate(dir.filePath(QString(300, QChar('a')))).Is(errs::Kind::kIOError));  // name too long
    QVERIFY(!v->Validate(QVariant(7)));
    QCOMPARE(QString::fromStdString(tovigui::ErrFolderMissing.Message()), QString("Folder does not exist."));
    QCOMPARE(QString::fromStdString(tovigui::ErrFolderAccess.Message()), QString("Can not access folder."));
  }

  void OutputFileName() {
    const tovigui::Validator* v = tovigui::OutputFileName().Create();
    QVERIFY(!v->Validate(QString("$Input_$DateTime.csv")));
    QVERIFY(v->Validate(QString("")).Is(errs::Kind::kInvalidArgument));
    QCOMPARE(QString::fromStdString(v->Validate(QString("out/$Input.csv")).Message()),
             QString("Output file name can not contain /."));
  }

  void Range() {
    const tovigui::RangeValidator v(1, 240);
    for (const QVariant& ok : {QVariant(1), QVariant(5), QVariant(240)}) QVERIFY(!v.Validate(ok));
    for (const QVariant& bad : {QVariant(0), QVariant(241), QVariant(-3), QVariant(), QVariant(QString("abc"))}) {
      QVERIFY2(v.Validate(bad).Message() == tovigui::ErrOutOfRange.Message(), qPrintable(bad.toString()));
    }
    QCOMPARE(QString::fromStdString(tovigui::ErrOutOfRange.Message()), QString("The number is out of the allowed range."));
  }
};

}  // namespace

QTEST_GUILESS_MAIN(ValidatorsTest)
#include "validators_test.moc"
