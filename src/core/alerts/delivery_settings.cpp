#include "core/alerts/delivery_settings.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include "core/alerts/secret_mask.h"
#include "core/support/text_forms.h"

namespace {

QString Clean(const QString& text) {
  QString clean;
  for (QChar c : text)
    if (c.unicode() >= 32 && c.unicode() != 127) clean.append(c);
  return clean.trimmed();
}

TMailTls ReadTls(const QString& text) {
  const QString value = text.trimmed();
  if (value.isEmpty()) return TMailTls::Off;
  if (value.compare(QLatin1String("try"), Qt::CaseInsensitive) == 0) return TMailTls::Try;
  // Whoever wrote "yes" or "TLS" wanted the connection encrypted.
  return TMailTls::Require;
}

int ReadTimeout(const QString& text, int def) {
  const qint64 v = TextToInt(text.trimmed(), def);
  return v > 0 && v <= 3600 ? int(v) : def;
}

}  // namespace

bool IsMailAddress(const QString& address) {
  static const QRegularExpression plain(QStringLiteral("^[^\\s<>,;\"@\\x00-\\x1f\\x7f]+@[^\\s<>,;\"@\\x00-\\x1f\\x7f]+$"));
  return plain.match(address).hasMatch();
}

QString TMailSettings::Describe() const {
  return QStringLiteral("mail to ") + To.join(QStringLiteral(", ")) + QStringLiteral(" via ") + Host;
}

QString TWebhookSettings::Describe() const { return QStringLiteral("webhook ") + MaskUrl(Url); }

TMailSettings ReadMailSettings(const TSettingLookup& section, QStringList* problems) {
  TMailSettings s;
  const auto problem = [&](const QString& text) {
    if (problems) *problems << text;
  };
  const QString host = Clean(section(QStringLiteral("host")));
  if (host.isEmpty()) return s;
  s.Tls = ReadTls(section(QStringLiteral("tls")));
  s.CaFile = Clean(section(QStringLiteral("cafile")));
  s.From = Clean(section(QStringLiteral("from")));
  s.TimeoutSeconds = ReadTimeout(section(QStringLiteral("timeout")), s.TimeoutSeconds);
  const QStringList to = Clean(section(QStringLiteral("to"))).split(QRegularExpression(QStringLiteral("[,;\\s]+")),
                                                                   Qt::SkipEmptyParts);
  if (!IsMailAddress(s.From)) {
    problem(QStringLiteral("mail section: from=\"") + s.From +
            QStringLiteral("\" is not one mail address (name@example.org): no mail is sent"));
    return TMailSettings();
  }
  for (const QString& address : to) {
    if (IsMailAddress(address))
      s.To << address;
    else
      problem(QStringLiteral("mail section: \"") + address + QStringLiteral("\" in to is not a mail address: left out"));
  }
  if (s.To.isEmpty()) {
    problem(QStringLiteral("mail section: to names no mail address (to=\"me@example.org, you@example.org\"): no mail is sent"));
    return TMailSettings();
  }
  s.Host = host;
  return s;
}

TWebhookSettings ReadWebhookSettings(const TSettingLookup& section, QStringList* problems) {
  TWebhookSettings s;
  const QString url = Clean(section(QStringLiteral("url")));
  if (url.isEmpty()) return s;
  const QUrl parsed(url, QUrl::StrictMode);
  const QString scheme = parsed.scheme().toLower();
  if (!parsed.isValid() || parsed.host().isEmpty() ||
      (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
    if (problems)
      *problems << QStringLiteral("webhook section: url ") + MaskUrl(url) +
                       QStringLiteral(" is not an http:// or https:// address: no webhook is sent");
    return s;
  }
  const QString format = section(QStringLiteral("format")).trimmed().toLower();
  if (format == QLatin1String("text")) {
    s.Format = TWebhookSettings::TFormat::Text;
  } else if (!format.isEmpty() && format != QLatin1String("json")) {
    if (problems)
      *problems << QStringLiteral("webhook section: format=\"") + Clean(format) +
                       QStringLiteral("\" unknown (json or text): json is sent");
  }
  s.CaFile = Clean(section(QStringLiteral("cafile")));
  s.TimeoutSeconds = ReadTimeout(section(QStringLiteral("timeout")), s.TimeoutSeconds);
  s.Url = url;
  return s;
}

namespace {

// A query parameter whose name says it carries a credential: "token", "key",
// "password", "secret" and names ending so ("api_key", "access_token", "apikey"), or
// "auth", "pw", "pass", "sig" and their kin as the whole name.
bool CredentialName(const QString& name) {
  static const QRegularExpression credential(
      QStringLiteral("^(?:.*(?:token|key|secret|password|passwd|pwd)|pass|pw|auth|authorization|sig|signature|"
                     "credentials?)$"),
      QRegularExpression::CaseInsensitiveOption);
  return credential.match(name).hasMatch();
}

// The parts of an http:// URL that carry a credential, as words for the warning.
QStringList CredentialParts(const QString& url) {
  const QUrl parsed(url, QUrl::StrictMode);
  if (parsed.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0) return {};
  QStringList parts;
  if (!parsed.userName().isEmpty()) parts << QStringLiteral("a user name");
  if (!parsed.password().isEmpty()) parts << QStringLiteral("a password");
  bool token = false;
  for (const auto& [name, value] : QUrlQuery(parsed).queryItems(QUrl::FullyDecoded))
    if (!value.isEmpty() && CredentialName(name)) token = true;
  if (token) parts << QStringLiteral("a token in its query");
  return parts;
}

}  // namespace

QStringList DeliveryWarnings(const TMailSettings& mail, const TWebhookSettings& webhook) {
  QStringList warnings;
  if (mail.Configured() && mail.Tls == TMailTls::Try)
    warnings << QStringLiteral("mail tls=\"try\": a server that offers no STARTTLS (or someone between who strips "
                               "it) gets the mail password in clear; tls=\"require\" refuses such a server");
  if (webhook.Configured()) {
    const QStringList parts = CredentialParts(webhook.Url);
    if (!parts.isEmpty())
      warnings << QStringLiteral("webhook %1 is http:// and carries %2: it crosses the network readable by anyone "
                                 "on the way; use https://")
                      .arg(MaskUrl(webhook.Url), parts.join(QStringLiteral(" and ")));
  }
  return warnings;
}
