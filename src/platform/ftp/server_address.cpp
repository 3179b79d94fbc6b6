#include "platform/ftp/server_address.h"

#include <QUrl>

TServer ServerOf(const QString& host, const QString& scheme, int defaultPort) {
  QString name = host;
  int port = -1;
  const int colon = host.lastIndexOf(QLatin1Char(':'));
  const bool bracketed = host.startsWith(QLatin1Char('['));
  if (colon > 0 && (bracketed ? host.at(colon - 1) == QLatin1Char(']') : host.indexOf(QLatin1Char(':')) == colon)) {
    bool ok = false;
    port = host.mid(colon + 1).toInt(&ok);
    if (!ok || port <= 0 || port > 65535) return TServer();
    name = host.left(colon);
  }
  if (bracketed) name = name.mid(1, name.size() - 2);
  QUrl url;
  url.setScheme(scheme);
  url.setHost(name, QUrl::StrictMode);
  if (port > 0) url.setPort(port);
  url.setPath(QStringLiteral("/"));
  if (!url.isValid() || url.host().isEmpty()) return TServer();
  const QString shown = url.host().contains(QLatin1Char(':')) ? QLatin1Char('[') + url.host() + QLatin1Char(']') : url.host();
  return {url.toEncoded(), url.host(), shown + QLatin1Char(':') + QString::number(port > 0 ? port : defaultPort)};
}
