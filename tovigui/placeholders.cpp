#include "tovigui/placeholders.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace tovigui {

int RunPlaceholderDialog(QWidget* owner, const QString& title) {
  QDialog dlg(owner);
  dlg.setWindowTitle(title);
  auto* layout = new QVBoxLayout(&dlg);
  layout->addWidget(new QLabel("This dialog is not available in this version yet."));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  layout->addWidget(buttons);
  dlg.exec();
  return 2;
}

}  // namespace tovigui
