#pragma once

#include <QString>

class QWidget;

// Asks for a credential in a modal input box: caption "Input user:", an empty field,
// OK and Cancel; the typing hidden for the password. Empty on Cancel.
QString AskCredentialInDialog(QWidget* parent, const QString& caption, bool hidden);
