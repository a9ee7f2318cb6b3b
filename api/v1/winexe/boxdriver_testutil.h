// Drives the modal boxes and dialogs that the code under test opens, so no
// test is ever left waiting for a user.
//
//   winexe::BoxDriver boxes({QMessageBox::Cancel});
//   window.delAction_Triggered();  // the confirmation box is answered Cancel
//   QCOMPARE(boxes.seen().at(0).text, "Confirm you want to delete ...");
//
// While the driver lives, every modal window that comes up is recorded and
// answered: a message box with the next planned button (once the plan is
// used up, its default button, else its escape button, else its first), any
// other dialog by rejecting it.
#ifndef TOVI_WINEXE_BOXDRIVER_TESTUTIL_H_
#define TOVI_WINEXE_BOXDRIVER_TESTUTIL_H_

#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace winexe {

class BoxDriver {
 public:
  struct Seen {
    QString title;
    QString text;  // the message of a message box; empty for other dialogs
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool messageBox = false;
    QMessageBox::StandardButtons buttons;
  };

  explicit BoxDriver(std::vector<QMessageBox::StandardButton> plan = {}) : plan_(plan.begin(), plan.end()) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
    timer_.start(2);
  }

  // Called with every box or dialog as it comes up, before it is answered.
  void OnSeen(std::function<void(const Seen&)> f) { onSeen_ = std::move(f); }

  const std::vector<Seen>& seen() const { return seen_; }
  // The titles and texts seen, "title|text" each, for compact comparisons.
  QStringList Summary() const {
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
    record(s);
    if (auto* dlg = qobject_cast<QDialog*>(w)) dlg->reject();
  }

  void record(const Seen& s) {
    seen_.push_back(s);
    if (onSeen_) onSeen_(s);
  }

  std::deque<QMessageBox::StandardButton> plan_;
  std::function<void(const Seen&)> onSeen_;
  std::vector<Seen> seen_;
  QPointer<QWidget> last_;
  QTimer timer_;
};

}  // namespace winexe

#endif  // TOVI_WINEXE_BOXDRIVER_TESTUTIL_H_
