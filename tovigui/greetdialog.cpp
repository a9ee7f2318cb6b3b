#include "tovigui/greetdialog.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tovigui {
namespace {

constexpr char kText[] =
    "1. Important: keep the input and output folders of your translations under your home folder on a\r\n"
    "local disk, for example ~/edi/orders-in and ~/edi/orders-out. Folders elsewhere may not be writable\r\n"
    "for you, and folders on network shares may be slow or away, so Tovi Translator could fail to write\r\n"
    "its output files there.\r\n"
    "\r\n"
    "2. Tovi Translator builds a translation from your sample EDI file. A sample that contains almost\r\n"
    "all the segments you will receive or send gives the best result.\r\n"
    "\r\n"
    "3. Each translation processes all files of its input folder and writes into its output folder.\r\n"
    "Keep one pair of input and output folders for each kind of EDI translation, and never share an\r\n"
    "input folder between translations.\r\n"
    "\r\n"
    "4. For EDI to CSV, two flags are set per field. \"Use Previous\" repeats the previous value of a\r\n"
    "field when the current one is blank; it is meant for header fields. \"Combine Values\" combines\r\n"
    "the values of a looping field into one row; it is meant for repeating fields, to reduce the\r\n"
    "number of CSV rows.\r\n"
    "\r\n"
    "5. For CSV to EDI, the \"Example CSV\" command gives a sample CSV input for the EDI output.\r\n";

}  // namespace

QString GreetText() { return QString::fromLatin1(kText); }

GreetDialog::GreetDialog(QWidget* owner) : ProgramDialog(owner, "Help", QSize(950, 560)) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Important Points"));
  auto* text = new QPlainTextEdit;
  text->setObjectName("HelpText");
  text->setPlainText(GreetText().replace("\r\n", "\n"));
  text->setReadOnly(true);
  layout->addWidget(text);
  layout->addSpacing(20);
  addButtonRow(layout, "", "Close");  // no default button: Enter closes nothing
}

int RunGreetDialog(QWidget* owner) {
  GreetDialog dlg(owner);
  return dlg.exec();
}

}  // namespace tovigui
