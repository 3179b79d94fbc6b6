#include "http_server.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "loopback.h"

namespace {

constexpr int kStartMs = 15000;
const QString kPython = QStringLiteral("/usr/bin/python3");

}  // namespace

THttpServer::THttpServer(const QString& folder) {
  if (!dir_.isValid()) {
    error_ = QStringLiteral("no temporary folder");
    return;
  }
  const QString log = QDir(dir_.path()).filePath(QStringLiteral("server.log"));
  process_.setStandardErrorFile(log);
  process_.setStandardOutputFile(log, QIODevice::Append);
  // Unbuffered (-u): the line that names the port must reach the log at once. Port 0
  // lets the system choose a free one.
  process_.start(kPython, {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                           QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                           folder, QStringLiteral("0")});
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
  return QStringLiteral("http://127.0.0.1:%1/").arg(port_) + path;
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
