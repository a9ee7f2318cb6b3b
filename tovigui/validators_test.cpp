#include "tovigui/validators.h"

#include <QTemporaryDir>
#include <QTest>

#include "tovigui/engineadapter.h"

namespace {

class ValidatorsTest : public QObject {
  Q_OBJECT

 private slots:
  void MandatoryText() {
    const tovigui::Validator* v = tovigui::Mandatory();
    QCOMPARE(v, tovigui::Mandatory());  // one shared instance
    QVERIFY(v->validate(QString()).Is(errs::Kind::kInvalidArgument));
    QCOMPARE(QString::fromStdString(v->validate(QString("")).Message()), QString("Missing value in the field."));
    QVERIFY(!v->validate(QString(" ")));
    QVERIFY(!v->validate(QVariant(0)));
  }

  void MandatoryFolder() {
    QTemporaryDir dir;
    QFile file(dir.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const tovigui::Validator* v = tovigui::MandatoryDir();
    QVERIFY(!v->validate(dir.path()));
    QVERIFY(!v->validate(file.fileName()));  // an existing file passes too
    QVERIFY(v->validate(dir.filePath("none")).Is(errs::Kind::kNotFound));
    QVERIFY(v->validate(dir.filePath("file/below")).Is(errs::Kind::kNotFound));
    QVERIFY(v->validate(QString("")).Is(errs::Kind::kInvalidArgument));
    QVERIFY(v->validate(dir.filePath(QString(300, QChar('a')))).Is(errs::Kind::kIOError));  // name too long
    QVERIFY(!v->validate(QVariant(7)));
    QCOMPARE(QString::fromStdString(tovigui::ErrFolderMissing.Message()), QString("Folder does not exist."));
    QCOMPARE(QString::fromStdString(tovigui::ErrFolderAccess.Message()), QString("Can not access folder."));
  }

  void OutputFilePattern() {
    const tovigui::Validator* v = tovigui::OutputFileName();
    QVERIFY(!v->validate(QString("$Input_$DateTime.csv")));
    QVERIFY(v->validate(QString("")).Is(errs::Kind::kInvalidArgument));
    QCOMPARE(QString::fromStdString(v->validate(QString("out/$Input.csv")).Message()),
             QString("Output file name can not contain /."));
  }
};

}  // namespace

QTEST_GUILESS_MAIN(ValidatorsTest)
#include "validators_test.moc"
