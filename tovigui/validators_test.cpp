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
    QVERIFY(v->Validate(QString()) == tovigui::ErrMissingValue);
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
    QVERIFY(v->Validate(dir.filePath("none")) == tovigui::ErrFolderMissing);
    QVERIFY(v->Validate(dir.filePath("file/below")) == tovigui::ErrFolderMissing);
    QVERIFY(v->Validate(QString("")) == tovigui::ErrMissingValue);
    QVERIFY(v->Validate(dir.filePath(QString(300, QChar('a')))) == tovigui::ErrFolderAccess);  // name too long
    QVERIFY(!v->Validate(QVariant(7)));
    QCOMPARE(QString::fromStdString(tovigui::ErrFolderMissing.Message()), QString("Folder does not exist."));
    QCOMPARE(QString::fromStdString(tovigui::ErrFolderAccess.Message()), QString("Can not access folder."));
  }
};

}  // namespace

QTEST_GUILESS_MAIN(ValidatorsTest)
#include "validators_test.moc"
