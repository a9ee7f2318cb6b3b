#include "tovigui/exampdialog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/boxes.h"
#include "tovigui/pickers.h"

namespace tovigui {

ExampDialog::ExampDialog(QWidget* owner, std::string csv)
    : ProgramDialog(owner, "Example CSV for translation to EDI", QSize(950, 550)), csv_(std::move(csv)) {
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel("Example CSV :"));
  auto* text = new QPlainTextEdit(QString::fromStdString(csv_));
  text->setObjectName("ExampleCSV");
  layout->addWidget(text);
  layout->addSpacing(20);
  layout->addWidget(new QLabel("Sample CSV file is for producing CSV to EDI translations."));
  layout->addWidget(new QLabel("It shows what fields you need in CSV file to create EDI output."));
  QPushButton* save = addButtonRow(layout, "Save to File", "Close");
  connect(save, &QPushButton::clicked, this, &ExampDialog::saveToFile);
}

void ExampDialog::saveToFile() {
  const QString path = PickFileToSave(this, "Save sample CSV file", "example.csv");
  if (path.isEmpty()) return;
  if (WriteTextFile(path.toStdString(), csv_)) {
    desktop::ShowError(parentWidget(), "Failed to save", "Unable to save CSV data into the file.");
    return;
  }
  accept();
}

errs::Error WriteTextFile(const std::string& path, const std::string& text) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return errs::PathError("open", path, errno);
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      errs::Error err = errs::PathError("write", path, n < 0 ? errno : EIO);
      ::close(fd);
      return err;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0 && errno != EINTR) return errs::PathError("close", path, errno);
  return errs::Error();
}

int RunExampDialog(QWidget* owner, const std::string& csv) {
  ExampDialog dlg(owner, csv);
  return dlg.exec();
}

}  // namespace tovigui
