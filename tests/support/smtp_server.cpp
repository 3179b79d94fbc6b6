#include "smtp_server.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include "loopback.h"
#include "program_finder.h"

namespace {

constexpr int kStartMs = 20000;
const QString kPython = QStringLiteral("/usr/bin/python3");

}  // namespace

QString TSmtpServer::TMail::Header(const QString& name) const {
  for (const auto& [key, value] : Headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return QString();
}

TSmtpServer::TSmtpServer(const TOptions& o) {
  if (!dir_.isValid()) {
    error_ = QStringLiteral("no temporary folder");
    return;
  }
  const QDir dir(dir_.path());
  dir.mkdir(QStringLiteral("mail"));
  const QString log = dir.filePath(QStringLiteral("server.log"));
  // One channel into one file: two descriptors on it would write over each other.
  process_.setProcessChannelMode(QProcess::MergedChannels);
  process_.setStandardOutputFile(log);
  QStringList args{QStringLiteral("-u"), SourceFile(QStringLiteral("tests/support/smtp_server.py")), QStringLiteral("--dir"),
                   dir.filePath(QStringLiteral("mail")), QStringLiteral("--port"), QString::number(o.Port)};
  if (!o.CertFile.isEmpty()) args << QStringLiteral("--cert") << o.CertFile << QStringLiteral("--key") << o.KeyFile;
  if (o.RequireTls) args << QStringLiteral("--require-tls");
  if (!o.User.isEmpty()) args << QStringLiteral("--user") << o.User << QStringLiteral("--password") << o.Password;
  if (o.RefuseLogin) args << QStringLiteral("--refuse-login");
  if (o.Silent) args << QStringLiteral("--silent");
  if (o.DelaySeconds > 0) args << QStringLiteral("--delay") << QString::number(o.DelaySeconds);
  process_.start(kPython, args);
  if (!process_.waitForStarted(kStartMs)) {
    error_ = QStringLiteral("cannot start ") + kPython + QStringLiteral(": ") + process_.errorString();
    return;
  }
  static const QRegularExpression up(QStringLiteral(R"(SMTP on 127\.0\.0\.1 port (\d+))"));
  port_ = WaitForLoopbackServer(process_, [this] { return Log(); }, up, kStartMs);
  if (port_ == 0) error_ = QStringLiteral("the mail server did not start: ") + QString::fromUtf8(Log());
}

TSmtpServer::~TSmtpServer() { StopLoopbackServer(process_); }

QString TSmtpServer::Host() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

QByteArray TSmtpServer::Log() const {
  QFile f(QDir(dir_.path()).filePath(QStringLiteral("server.log")));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int TSmtpServer::Sessions() const { return int(Log().count("SESSION\n")); }

int TSmtpServer::Logins() const { return int(Log().count("AUTH ok\n") + Log().count("AUTH refused\n")); }

QList<TSmtpServer::TMail> TSmtpServer::Mails() const {
  QList<TMail> mails;
  const QDir dir(QDir(dir_.path()).filePath(QStringLiteral("mail")));
  for (const QString& name : dir.entryList({QStringLiteral("mail-*.json")}, QDir::Files, QDir::Name)) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    TMail m;
    m.From = o.value(QStringLiteral("from")).toString();
    for (const QJsonValue& v : o.value(QStringLiteral("to")).toArray()) m.To << v.toString();
    m.Subject = o.value(QStringLiteral("subject")).toString();
    m.Body = o.value(QStringLiteral("body")).toString();
    m.Raw = o.value(QStringLiteral("raw")).toString();
    m.Tls = o.value(QStringLiteral("tls")).toBool();
    m.Login = o.value(QStringLiteral("login")).toBool();
    for (const QJsonValue& h : o.value(QStringLiteral("headers")).toArray())
      m.Headers.append({h.toArray().at(0).toString(), h.toArray().at(1).toString()});
    mails << m;
  }
  return mails;
}
