#include "ui/main_window/input_dialogs.h"

#include <QInputDialog>
#include <QLineEdit>

QString AskCredentialInDialog(QWidget* parent, const QString& caption, bool hidden) {
  bool ok = false;
  const QString text = QInputDialog::getText(parent, caption, QString(),
                                             hidden ? QLineEdit::Password : QLineEdit::Normal,
                                             QString(), &ok);
  return ok ? text : QString();
}
