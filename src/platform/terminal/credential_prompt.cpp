#include "platform/terminal/credential_prompt.h"

#include "core/support/byte_helpers.h"
#include "platform/terminal/console_view.h"
#include "platform/terminal/terminal_prompt.h"

namespace {

QString Describe(const QString& name) {
  if (name == QLatin1String("pw")) return QStringLiteral("FTP password");
  if (name == QLatin1String("user")) return QStringLiteral("FTP user name");
  if (name == QLatin1String("mailpw")) return QStringLiteral("mail password");
  if (name == QLatin1String("mailuser")) return QStringLiteral("mail user name");
  return QStringLiteral("setting \"") + name + QLatin1Char('"');
}

}  // namespace

QString CredentialNotAskedText(const QString& name, const QString& configFile) {
  // The mail credentials are kept under names of their own; in the file they are the
  // mail section's user and pw.
  const bool mail = name.startsWith(QLatin1String("mail"));
  return mail
      ? QStringLiteral("The %1 is not known and cannot be asked for (standard input is not a "
                        "terminal); it counts as cancelled. Give it as the %2 attribute of the "
                        "mail section in %3, or run once with --headless from a terminal (or with "
                        "the window) to enter it; it is then kept for this user on this machine.")
             .arg(Describe(name), name.mid(4), configFile)
      : QStringLiteral("The %1 is not known and cannot be asked for (standard input is not a "
                        "terminal); it counts as cancelled. Enter it with %4 --set-credentials at a "
                        "terminal, as the user this program runs as (it is then kept for this user "
                        "on this machine), or give it as the %2 attribute of the ftp section in %3.")
            .arg(Describe(name), name, configFile, ExeBaseName());
}

QString AskCredentialAtTerminal(const QString& name, const QString& caption, bool hidden,
                                const QString& configFile, int cancelFd) {
  QString answer;
  const QString prompt = caption + (hidden ? QStringLiteral(" (not shown) ") : QStringLiteral(" "));
  switch (PromptLine(prompt, hidden, answer, 0, 2, cancelFd)) {
    case TPromptResult::Answered:
      return answer;
    case TPromptResult::Cancelled:
      WriteConsoleLine(QStringLiteral("The %1 was not entered.").arg(Describe(name)));
      return QString();
    case TPromptResult::NoTerminal:
      WriteConsoleLine(CredentialNotAskedText(name, configFile));
      return QString();
  }
  return QString();
}
