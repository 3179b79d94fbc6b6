#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// How a mail connection asks for TLS (the mail section's tls setting, as the ftp
// section's).
enum class TMailTls {
  Off,      // "": plain SMTP
  Try,      // "try": STARTTLS when the server offers it, else plain
  Require,  // "require" (and any other value): the delivery fails without TLS
};

// The optional mail section:
//   <mail host="smtp.example.org:587" tls="require" from="house@example.org"
//         to="me@example.org, you@example.org" user="house" pw="..." cafile="" />
// Without a port, 587 with TLS and 25 without. Port 465 speaks TLS from the first byte
// (SMTPS) when tls is set. The server's certificate and name are checked; cafile names
// certificates (PEM) trusted instead of the system's. With a user the login is made;
// without one none is tried.
struct TMailSettings {
  QString Host;  // "name" or "name:port"; empty: no mail
  TMailTls Tls = TMailTls::Off;
  QString CaFile;
  QString From;
  QStringList To;
  QString User;
  QString Password;  // never traced, logged or written by this program
  int TimeoutSeconds = 60;

  bool Configured() const { return !Host.isEmpty(); }
  // "mail to me@example.org via smtp.example.org:587": names the delivery in traces.
  QString Describe() const;
};

// The optional webhook section:
//   <webhook url="https://ntfy.example.org/house" format="text" cafile="" />
// An HTTP or HTTPS POST of each message: a JSON body, or with format="text" a plain
// text body with the subject as the Title header (ntfy's form). User and password in
// the URL are sent as HTTP basic authentication; the URL's user part and query are
// secret and never traced.
struct TWebhookSettings {
  enum class TFormat { Json, Text };
  QString Url;  // empty: no webhook
  TFormat Format = TFormat::Json;
  QString CaFile;
  int TimeoutSeconds = 30;

  bool Configured() const { return !Url.isEmpty(); }
  // "webhook https://***@ntfy.example.org/house?***".
  QString Describe() const;
};

using TSettingLookup = std::function<QString(const QString& name)>;

// The mail section's settings but the credentials (the caller obtains those as it
// obtains the FTP credentials). A section without host, or one whose from or to is
// missing or not an address, gives no mail; `problems` says why.
TMailSettings ReadMailSettings(const TSettingLookup& section, QStringList* problems = nullptr);
// The webhook section's settings. A URL that is not http or https gives no webhook;
// `problems` says so without the URL's secret parts.
TWebhookSettings ReadWebhookSettings(const TSettingLookup& section, QStringList* problems = nullptr);

// What the operator should hear at start about how the deliveries carry their secrets,
// one line each: a mail section with tls="try" (a server that offers no STARTTLS, or a
// man in the middle who strips it, gets the password in clear), and a webhook whose
// http:// URL carries a user, a password or a token (in the user part, or a query
// parameter named like one: token, key, password, secret, auth, ...), which crosses
// the network readable. Empty when there is nothing to say. Never a secret.
QStringList DeliveryWarnings(const TMailSettings& mail, const TWebhookSettings& webhook);

// Whether `address` is one plain mail address (local part, "@", domain; no blanks,
// control characters, angle brackets or commas).
bool IsMailAddress(const QString& address);
