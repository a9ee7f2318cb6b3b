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
    struct Case {
      QString path;
      errs::Kind kind;
      QString text;
    } cases[] = {
        {dir.filePath("none"), errs::Kind::kNotFound, "Folder does not exist."},
        {dir.filePath("file/below"), errs::Kind::kNotFound, "Folder does not exist."},
        {"", errs::Kind::kInvalidArgument, "Missing value in the field."},
        {dir.filePath(QString(300, QChar('a'))), errs::Kind::kIOError, "Can not access folder."},  // name too long
    };
    for (const Case& c : cases) {
      const errs::Error err = v->Validate(c.path);
      QVERIFY2(err.Is(c.kind), qPrintable(c.path));
      QCOMPARE(QString::fromStdString(err.Message()), c.text);
    }
    QVERIFY(!v->Validate(QVariant(7)));
  }

  void OutputFileName() {
    const tovigui::Validator* v = tovigui::OutputFileName().Create();
    QVERIFY(!v->Validate(QString("$Input_$DateTime.csv")));
    QVERIFY(v->Validate(QString("")).Is(errs::Kind::kInvalidArgument));
    QVERIFY(v->Validate(QString("out/$Input.csv")).Is(errs::Kind::kInvalidArgument));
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
