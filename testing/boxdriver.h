// Drives the modal boxes and dialogs that the code under test opens, so no
// test is ever left waiting for a user.
//
//   testgui::BoxDriver boxes({QMessageBox::Cancel});
//   window.findChild<QAction*>("delAction")->trigger();  // answered Cancel
//   QCOMPARE(boxes.seen().at(0).text, "Confirm you want to delete ...");
//
// While the driver lives, every modal window that comes up is recorded and
// answered: a message box with the next planned button (once the plan is
// used up, its default button, else its escape button, else its first); a
// file dialog with the next path given to pickFiles, typed and confirmed (an
// empty path, or none left, cancels it); any other dialog by the onDialog
// handler, or else by rejecting it.
#ifndef TOVI_TESTING_BOXDRIVER_H_
#define TOVI_TESTING_BOXDRIVER_H_

#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace testgui {

class BoxDriver {
 public:
  struct Seen {
    QWidget* owner = nullptr;  // for comparisons only: it may be gone
    QString title;
    QString text;  // the message of a message box; empty for other dialogs
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool messageBox = false;
    QMessageBox::StandardButtons buttons;
    // A file dialog: its filters, the file name it proposes and what it picks.
    bool fileDialog = false;
    QStringList nameFilters;
    QString proposed;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
  };

  explicit BoxDriver(std::vector<QMessageBox::StandardButton> plan = {}) : plan_(plan.begin(), plan.end()) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
    timer_.start(2);
  }

  // Called with every box or dialog as it comes up, before it is answered.
  void onSeen(std::function<void(const Seen&)> f) { onSeen_ = std::move(f); }

  // The answers of the file dialogs to come, in order.
  void pickFiles(const QStringList& paths) { picks_.insert(picks_.end(), paths.begin(), paths.end()); }

  // Called, from the event loop, each time a dialog that is neither a
  // message box nor a file dialog comes up or becomes the active one again
  // (after a box it opened has closed). The handler works the dialog as a
  // user would; returning false makes the driver reject it.
  void onDialog(std::function<bool(QDialog*)> f) { onDialog_ = std::move(f); }

  const std::vector<Seen>& seen() const { return seen_; }
  // The titles and texts seen, "title|text" each, for compact comparisons.
  QStringList summary() const {
    QStringList out;
    for (const Seen& s : seen_) out << s.title + "|" + s.text;
    return out;
  }

 private:
  void answer() {
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr || w == last_) return;
    last_ = w;
    Seen s;
    s.owner = w->parentWidget();
    s.title = w->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      s.messageBox = true;
      s.text = box->text();
      s.icon = box->icon();
      s.buttons = box->standardButtons();
      record(s);
      QAbstractButton* b = nullptr;
      if (!plan_.empty()) {
        b = box->button(plan_.front());
        plan_.pop_front();
      }
      if (b == nullptr) b = box->defaultButton();
      if (b == nullptr) b = box->escapeButton();
      if (b == nullptr) b = box->buttons().value(0);  // a lone OK is neither until a key is pressed
      if (b != nullptr) b->click();
      return;
    }
    if (auto* files = qobject_cast<QFileDialog*>(w)) {
      answerFiles(files, s);
      return;
    }
    record(s);
    auto* dlg = qobject_cast<QDialog*>(w);
    if (dlg == nullptr) return;
    // Queued: the handler may open boxes of its own, which this timer can
    // answer only once this call has returned. Dropped when the driver or
    // the dialog is gone by then.
    QMetaObject::invokeMethod(
        &timer_,
        [this, dlg = QPointer<QDialog>(dlg)] {
          if (dlg != nullptr && (!onDialog_ || !onDialog_(dlg))) dlg->reject();
        },
        Qt::QueuedConnection);
  }

  void answerFiles(QFileDialog* files, Seen s) {
    auto* name = files->findChild<QLineEdit*>("fileNameEdit");
    s.fileDialog = true;
    s.nameFilters = files->nameFilters();
    s.proposed = name != nullptr ? name->text() : QString();
    s.fileMode = files->fileMode();
    record(s);
    const QString path = picks_.empty() ? QString() : picks_.front();
    if (!picks_.empty()) picks_.pop_front();
    if (path.isEmpty() || name == nullptr) {
      files->reject();
      return;
    }
    name->setText(path);
    static_cast<QDialog*>(files)->accept();  // QFileDialog hides accept()
  }

  void record(const Seen& s) {
    seen_.push_back(s);
    if (onSeen_) onSeen_(s);
  }

  std::deque<QMessageBox::StandardButton> plan_;
  std::deque<QString> picks_;
  std::function<void(const Seen&)> onSeen_;
  std::function<bool(QDialog*)> onDialog_;
  std::vector<Seen> seen_;
  QPointer<QWidget> last_;
  QTimer timer_;
};

}  // namespace testgui

#endif  // TOVI_TESTING_BOXDRIVER_H_
