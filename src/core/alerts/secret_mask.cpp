#include "core/alerts/secret_mask.h"

#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

QString MaskUrl(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty()) return QStringLiteral("(url not shown)");
  QString shown = url.scheme() + QStringLiteral("://");
  if (!url.userInfo().isEmpty()) shown += QStringLiteral("***@");
  shown += url.host(QUrl::FullyEncoded);
  if (url.port() >= 0) shown += QLatin1Char(':') + QString::number(url.port());
  shown += url.path(QUrl::FullyEncoded);
  if (url.hasQuery()) shown += QStringLiteral("?***");
  return shown;
}

QStringList UrlSecrets(const QString& text) {
  QStringList secrets;
  const auto add = [&](const QString& s) {
    if (s.size() >= 3 && !secrets.contains(s)) secrets << s;
  };
  const QUrl url(text.trimmed(), QUrl::TolerantMode);
  add(url.userInfo(QUrl::FullyEncoded));
  add(url.userName(QUrl::FullyDecoded) + QLatin1Char(':') + url.password(QUrl::FullyDecoded));
  for (QUrl::ComponentFormattingOption form : {QUrl::FullyEncoded, QUrl::FullyDecoded}) {
    add(url.userName(form));
    add(url.password(form));
    add(url.query(form));
  }
  const QUrlQuery query(url);
  for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) add(value);
  for (const auto& [name, value] : query.queryItems(QUrl::FullyEncoded)) add(value);
  return secrets;
}

QString MaskSecrets(const QString& text, const QStringList& secrets) {
  QStringList order = secrets;
  std::sort(order.begin(), order.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  QString masked = text;
  for (const QString& s : order)
    if (s.size() >= 3) masked.replace(s, QStringLiteral("***"));
  return masked;
}
