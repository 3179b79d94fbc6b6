#pragma once

#include <QString>

// Asks for an FTP credential at the terminal, for a run without a window: the caption
// ("Input pw:") as the prompt, the typing hidden for the password. When the standard
// input is not a terminal nobody can answer: the request counts as cancelled and a
// message says how to provide the value instead. The value itself is never written
// anywhere. cancelFd: see PromptLine. configFile names the configuration in the
// message ("tarnhof.xml").
QString AskCredentialAtTerminal(const QString& name, const QString& caption, bool hidden,
                                const QString& configFile, int cancelFd = -1);

// The message shown when nobody can be asked for `name`.
QString CredentialNotAskedText(const QString& name, const QString& configFile);
