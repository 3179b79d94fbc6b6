#include "browser/web/chromium.h"

#include <unistd.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

QString FindChromium() {
  const QString configured = qEnvironmentVariable("CHROMIUM");
  if (!configured.isEmpty()) return QStandardPaths::findExecutable(configured).isEmpty()
                                        ? configured
                                        : QStandardPaths::findExecutable(configured);
  for (const char* name : {"chromium", "chromium-browser"}) {
    const QString found = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (!found.isEmpty()) return found;
  }
  return QString();
}

TBrowserRun TChromium::Run(const QString& url, const QStringList& extra,
                           int boundSeconds) const {
  TBrowserRun run;
  QTemporaryDir profile;
  if (!profile.isValid()) return run;
  QStringList args = {
      QStringLiteral("--headless"),
      QStringLiteral("--disable-gpu"),
      QStringLiteral("--disable-quic"),
      QStringLiteral("--no-first-run"),
      QStringLiteral("--disable-background-networking"),
      QStringLiteral("--disable-component-update"),
      QStringLiteral("--disable-sync"),
      QStringLiteral("--user-data-dir=") + profile.path(),
      // The page's console (uncaught script errors among it) goes to standard error.
      QStringLiteral("--enable-logging=stderr"),
      QStringLiteral("--v=0"),
  };
  // Chromium's sandbox refuses to run as root; anyone else keeps it.
  if (geteuid() == 0) args << QStringLiteral("--no-sandbox");
  args << extra << url;

  QProcess process;
  process.setProgram(program_);
  process.setArguments(args);
  process.start();
  if (!process.waitForStarted(30000)) return run;
  if (!process.waitForFinished(boundSeconds * 1000)) {
    process.kill();
    process.waitForFinished(10000);
  } else {
    run.Finished = process.exitStatus() == QProcess::NormalExit;
    run.ExitCode = process.exitCode();
  }
  run.Dom = QString::fromUtf8(process.readAllStandardOutput());
  run.Log = QString::fromUtf8(process.readAllStandardError());
  return run;
}

QString VisibleText(const QString& dom) {
  QString text = dom;
  text.replace(QRegularExpression(QStringLiteral("<[^>]*>")), QStringLiteral(" "));
  text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
  text.replace(QChar(0x00A0), QLatin1Char(' '));
  return text.simplified();
}
