#include "ui/main_window/input_dialogs.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QPointer>

namespace {

// A modal text box: the edited text and true on OK. The buttons speak the window's
// language (Qt's own words would stay English without Qt's translations).
bool AskText(QWidget* parent, const QString& caption, const QString& prompt, QLineEdit::EchoMode echo,
             QString& text) {
  // On the heap and watched: the parent may go while the box is open (its close
  // takes the box along).
  QPointer<QInputDialog> box = new QInputDialog(parent);
  box->setInputMode(QInputDialog::TextInput);
  box->setWindowTitle(caption);
  box->setLabelText(prompt);
  box->setTextEchoMode(echo);
  box->setTextValue(text);
  box->setOkButtonText(QCoreApplication::translate("TInputDialogs", "OK"));
  box->setCancelButtonText(QCoreApplication::translate("TInputDialogs", "Cancel"));
  const bool accepted = box->exec() == QDialog::Accepted;
  if (!box) return false;
  if (accepted) text = box->textValue();
  delete box.data();
  return accepted;
}

}  // namespace

QString AskCredentialInDialog(QWidget* parent, const QString& caption, bool hidden) {
  QString text;
  return AskText(parent, caption, QString(), hidden ? QLineEdit::Password : QLineEdit::Normal, text) ? text
                                                                                                     : QString();
}

QString AskTextInDialog(QWidget* parent, const QString& caption, const QString& prompt, const QString& text) {
  QString answer = text;
  return AskText(parent, caption, prompt, QLineEdit::Normal, answer) ? answer : text;
}
