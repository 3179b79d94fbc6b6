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

QString AskTextInDialog(QWidget* parent, const QString& caption, const QString& prompt, const QString& text) {
  bool ok = false;
  const QString answer = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, text, &ok);
  return ok ? answer : text;
}
