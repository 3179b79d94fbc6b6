#include "ftp_server.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "loopback.h"

namespace {

constexpr int kStartMs = 15000;
const QString kPython = QStringLiteral("/usr/bin/python3");

QString SourceDir() {
  const QString dir = qEnvironmentVariable("TARNHOF_SOURCE_DIR");
  return dir.isEmpty() ? QStringLiteral(TARNHOF_FTP_SOURCE_DIR) : dir;
}

}  // namespace

TFtpServer::TFtpServer(const TOptions& options) {
  if (!dir_.isValid() || !QDir(dir_.path()).mkdir(QStringLiteral("root"))) {
    error_ = QStringLiteral("no temporary folder");
    return;
  }
  const QString password = options.Password.isEmpty() ? kPassword : options.Password;
  QStringList args;
  if (options.Fault.isEmpty() && options.CertFile.isEmpty() && options.RefusalDelaySeconds < 0) {
    args << QStringLiteral("-m") << QStringLiteral("pyftpdlib") << QStringLiteral("-i") << QStringLiteral("127.0.0.1")
         << QStringLiteral("-p") << QString::number(options.Port) << QStringLiteral("-w") << QStringLiteral("-d") << Root()
         << QStringLiteral("-u") << kUser << QStringLiteral("-P") << password;
  } else {
    args << SourceDir() + QStringLiteral("/tests/support/ftp_faults.py") << QStringLiteral("--dir") << Root()
         << QStringLiteral("--user") << kUser << QStringLiteral("--password") << password
         << QStringLiteral("--port") << QString::number(options.Port);
    if (!options.Fault.isEmpty())
      args << QStringLiteral("--fault") << options.Fault << QStringLiteral("--delay")
           << QString::number(options.DelaySeconds);
    if (!options.CertFile.isEmpty())
      args << QStringLiteral("--cert") << options.CertFile << QStringLiteral("--key") << options.KeyFile;
    if (options.RefusalDelaySeconds >= 0)
      args << QStringLiteral("--refusal-delay") << QString::number(options.RefusalDelaySeconds);
  }
  const QString log = QDir(dir_.path()).filePath(QStringLiteral("server.log"));
  process_.setStandardErrorFile(log);
  process_.setStandardOutputFile(log, QIODevice::Append);
  process_.start(kPython, args);
  if (!process_.waitForStarted(kStartMs)) {
    error_ = QStringLiteral("cannot start ") + kPython + QStringLiteral(": ") + process_.errorString();
    return;
  }
  static const QRegularExpression started(QStringLiteral(R"(starting .* server on 127\.0\.0\.1:(\d+))"));
  port_ = WaitForLoopbackServer(process_, [this] { return Log(); }, started, kStartMs);
  if (port_ == 0) error_ = QStringLiteral("the FTP server did not start: ") + QString::fromUtf8(Log());
}

TFtpServer::~TFtpServer() { StopLoopbackServer(process_); }

QString TFtpServer::Host() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
QString TFtpServer::Root() const { return QDir(dir_.path()).filePath(QStringLiteral("root")); }
QString TFtpServer::Path(const QString& name) const { return QDir(Root()).filePath(name); }

int TFtpServer::Sessions() const {
  // Less the one that found the server up.
  return int(Log().count("FTP session opened")) - 1;
}

QByteArray TFtpServer::Log() const {
  QFile f(QDir(dir_.path()).filePath(QStringLiteral("server.log")));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool TFtpServer::MakeCertificate(const QString& certFile, const QString& keyFile) {
  QProcess openssl;
  openssl.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                 QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                 QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                 QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), keyFile,
                 QStringLiteral("-out"), certFile});
  return openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit && openssl.exitCode() == 0;
}
