/*
 * Checks the shared validators against real files in a temporary folder, through an EngineAdapter
 * over the POSIX file system. For each case it checks whether the value passes and, when it is
 * refused, the error's kind and exact text, which is what the dialog's error line shows.
 */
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
    // A null QString still has the text type, so it counts as empty text and fails.
    QVERIFY(v->validate(QString()).Is(errs::Kind::kInvalidArgument));
    QCOMPARE(QString::fromStdString(v->validate(QString("")).Message()), QString("Missing value in the field."));
    // A blank is not empty text, so Mandatory lets it through.
    QVERIFY(!v->validate(QString(" ")));
    // A value that is not text passes, whatever it holds.
    QVERIFY(!v->validate(QVariant(0)));
  }

  void MandatoryFolder() {
    QTemporaryDir dir;
    QFile file(dir.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // The adapter reads the real file system, so the folder and file made above are what the
    // checks see.
    const tovigui::EngineAdapter engine(::fs::PosixFileSystem());
    const tovigui::FolderValidator folder(&engine);
    const tovigui::Validator* v = &folder;
    QVERIFY(!v->validate(dir.path()));
    QVERIFY(!v->validate(file.fileName()));  // an existing file passes too
    // A path beneath a regular file is reported as not found, not as an access failure.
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
      const errs::Error err = v->validate(c.path);
      QVERIFY2(err.Is(c.kind), qPrintable(c.path));
      QCOMPARE(QString::fromStdString(err.Message()), c.text);
    }
    // A value that is not text passes the folder check before the engine is asked anything.
    QVERIFY(!v->validate(QVariant(7)));

    // An optional folder passes empty, and is checked like the others once
    // given.
    const tovigui::FolderValidator optional(&engine, tovigui::FolderValidator::kOptional);
    QVERIFY(!optional.validate(QString()));
    QVERIFY(!optional.validate(dir.path()));
    QCOMPARE(QString::fromStdString(optional.validate(dir.filePath("none")).Message()),
             QString("Folder does not exist."));
  }

  void OutputFilePattern() {
    const tovigui::Validator* v = tovigui::OutputFileName();
    // A pattern made only of known macros and plain characters passes.
    QVERIFY(!v->validate(QString("$Input_$DateTime_$Nanosec_out.txt")));
    // The refusals carry the map check's own sentences, which tovimap and
    // the run show too.
    const struct {
      QString pattern;
      QString text;
    } cases[] = {
        {"", "Missing value in the field."},
        {"out/$Input.csv", "Output file name can not contain /."},
        {"..", "Output file name can not be \"..\": it names a folder."},
        {"$input.csv", "Output file name holds $input, which is not a macro: did you mean $Input?"},
    };
    for (const auto& c : cases) {
      const errs::Error err = v->validate(c.pattern);
      // Every refusal has kind kInvalidArgument, including the empty pattern caught by Mandatory.
      QVERIFY2(err.Is(errs::Kind::kInvalidArgument), qPrintable(c.pattern));
      QCOMPARE(QString::fromStdString(err.Message()), c.text);
    }
  }
};

}  // namespace

// Runs the test slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(ValidatorsTest)
#include "validators_test.moc"
