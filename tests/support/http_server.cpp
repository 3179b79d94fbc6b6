#include "http_server.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "loopback.h"
#include "program_finder.h"

namespace {

constexpr int kStartMs = 15000;
const QString kPython = QStringLiteral("/usr/bin/python3");

}  // namespace

THttpServer::THttpServer(const QString& folder) {
  // Port 0 lets the system choose a free one.
  Start({QStringLiteral("-m"), QStringLiteral("http.server"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
         QStringLiteral("--directory"), folder, QStringLiteral("0")});
}

THttpServer::THttpServer(const TOptions& o) {
  const QDir dir(dir_.path());
  dir.mkdir(QStringLiteral("posts"));
  QStringList args{SourceFile(QStringLiteral("tests/support/http_hooks.py")), QStringLiteral("--dir"),
                   o.Folder.isEmpty() ? dir_.path() : o.Folder, QStringLiteral("--posts"),
                   dir.filePath(QStringLiteral("posts")), QStringLiteral("--port"), QString::number(o.Port),
                   QStringLiteral("--status"), QString::number(o.Status)};
  if (o.Silent) args << QStringLiteral("--silent");
  if (o.DelaySeconds > 0) args << QStringLiteral("--delay") << QString::number(o.DelaySeconds);
  if (!o.CertFile.isEmpty()) {
    args << QStringLiteral("--cert") << o.CertFile << QStringLiteral("--key") << o.KeyFile;
    scheme_ = QStringLiteral("https");
  }
  Start(args);
}

void THttpServer::Start(const QStringList& arguments) {
  if (!dir_.isValid()) {
    error_ = QStringLiteral("no temporary folder");
    return;
  }
  const QString log = QDir(dir_.path()).filePath(QStringLiteral("server.log"));
  process_.setStandardErrorFile(log);
  process_.setStandardOutputFile(log, QIODevice::Append);
  // Unbuffered (-u): the line that names the port must reach the log at once.
  process_.start(kPython, QStringList{QStringLiteral("-u")} + arguments);
  if (!process_.waitForStarted(kStartMs)) {
    error_ = QStringLiteral("cannot start ") + kPython + QStringLiteral(": ") + process_.errorString();
    return;
  }
  static const QRegularExpression serving(QStringLiteral(R"(Serving HTTP on 127\.0\.0\.1 port (\d+))"));
  port_ = WaitForLoopbackServer(process_, [this] { return Log(); }, serving, kStartMs);
  if (port_ == 0) error_ = QStringLiteral("the HTTP server did not start: ") + QString::fromUtf8(Log());
}

THttpServer::~THttpServer() { StopLoopbackServer(process_); }

QString THttpServer::Url(const QString& path) const {
  return scheme_ + QStringLiteral("://127.0.0.1:%1/").arg(port_) + path;
}

QByteArray THttpServer::Log() const {
  QFile f(QDir(dir_.path()).filePath(QStringLiteral("server.log")));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QList<int> THttpServer::Answers(const QString& path) const {
  // 127.0.0.1 - - [01/May/2024 09:41:02] "GET /www/photo.jpg HTTP/1.1" 200 -
  const QRegularExpression line(QStringLiteral("\"GET ") + QRegularExpression::escape(path) +
                                QStringLiteral(" HTTP/[\\d.]+\" (\\d{3})"));
  QList<int> codes;
  auto it = line.globalMatch(QString::fromUtf8(Log()));
  while (it.hasNext()) codes << it.next().captured(1).toInt();
  return codes;
}

QString THttpServer::TPost::Header(const QString& name) const {
  for (const auto& [key, value] : Headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return QString();
}

QList<THttpServer::TPost> THttpServer::Posts() const {
  QList<TPost> posts;
  const QDir dir(QDir(dir_.path()).filePath(QStringLiteral("posts")));
  for (const QString& name : dir.entryList({QStringLiteral("post-*.json")}, QDir::Files, QDir::Name)) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::ReadOnly)) continue;
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    TPost p;
    p.Path = o.value(QStringLiteral("path")).toString();
    for (const QJsonValue& h : o.value(QStringLiteral("headers")).toArray())
      p.Headers.append({h.toArray().at(0).toString(), h.toArray().at(1).toString()});
    p.Body = QByteArray::fromBase64(o.value(QStringLiteral("body")).toString().toLatin1());
    posts << p;
  }
  return posts;
}
