#pragma once

#include <QString>

class QWidget;

// Asks for a credential in a modal input box: caption "Input user:", an empty field,
// OK and Cancel; the typing hidden for the password. Empty on Cancel.
QString AskCredentialInDialog(QWidget* parent, const QString& caption, bool hidden);

// A modal text input box with a caption, a prompt above the field and `text` to edit:
// the edited text on OK, `text` unchanged on Cancel or when the box is closed. The
// remote-control dialogs ("Input command", "Confirm command: ...") are asked here.
QString AskTextInDialog(QWidget* parent, const QString& caption, const QString& prompt, const QString& text);
