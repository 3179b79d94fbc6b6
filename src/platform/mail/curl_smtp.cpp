#include "platform/mail/curl_smtp.h"

#include <QSysInfo>
#include <QUrl>
#include <QSet>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/mail/curl_session.h"

namespace {

struct TReader {
  const QByteArray* bytes;
  qsizetype offset = 0;
};

size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
  auto* r = static_cast<TReader*>(user);
  const size_t left = size_t(r->bytes->size() - r->offset);
  const size_t n = std::min(left, size * count);
  std::memcpy(buffer, r->bytes->constData() + r->offset, n);
  r->offset += qsizetype(n);
  return n;
}

struct TListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The name this machine gives in EHLO: its host name where it is a plain one.
QByteArray HeloName() {
  const QString name = QSysInfo::machineHostName();
  for (QChar c : name)
    if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-'))
      return QByteArrayLiteral("localhost");
  return name.isEmpty() ? QByteArrayLiteral("localhost") : name.toLatin1();
}

// Once per server and process: that its login crossed in clear, to be appended to the
// attempt's result text. Empty when it was said before.
QString ClearLoginNote(const QString& where) {
  static std::mutex lock;
  static QSet<QString> said;
  const std::lock_guard<std::mutex> guard(lock);
  if (said.contains(where)) return QString();
  said.insert(where);
  return QStringLiteral("the mail server at %1 offers no STARTTLS: with tls=\"try\" the password was sent in "
                        "clear; tls=\"require\" refuses such a server")
      .arg(where);
}

TDeliveryResult Outcome(const TMailSettings& s, const TCurlSession& session, const QString& where, CURLcode code) {
  using K = TDeliveryResult::TKind;
  if (code == CURLE_OK) return {K::Delivered, QStringLiteral("delivered")};
  if (code == CURLE_LOGIN_DENIED) {
    const int reply = session.LastReplyCode();
    if (reply >= 400) return {K::LoginRefused, where + QStringLiteral(" answers: ") + session.LastReply()};
    return {K::LoginRefused, where + QStringLiteral(": ") + session.ErrorText(code)};
  }
  if (code == CURLE_USE_SSL_FAILED)
    return {K::Failed, where + QStringLiteral(" offers no STARTTLS, and tls=\"require\" needs it")};
  return session.Failure(code, where, s.CaFile);
}

}  // namespace

TDeliveryResult SendMail(const TMailSettings& s, const QByteArray& message, const std::atomic<bool>& stop) {
  using K = TDeliveryResult::TKind;
  QString name;
  int port = -1;
  if (!SplitHost(s.Host, name, port)) return {K::Failed, QStringLiteral("mail host \"") + s.Host + QStringLiteral("\" is not host or host:port")};
  if (port < 0) port = s.Tls == TMailTls::Off ? 25 : 587;
  const QString where = s.Host.contains(QLatin1Char(':')) ? s.Host : s.Host + QLatin1Char(':') + QString::number(port);
  // Port 465 speaks TLS from its first byte (SMTPS); every other port starts plain.
  const bool implicitTls = port == 465 && s.Tls != TMailTls::Off;

  InitMailCurl();
  QStringList secrets;
  if (!s.Password.isEmpty()) secrets << s.Password;
  TCurlSession session(stop, s.TimeoutSeconds, secrets);
  CURL* h = session.Handle();
  if (!h) return {K::Failed, QStringLiteral("no libcurl handle")};
  session.Prepare("smtp,smtps", s.CaFile);

  QUrl url;
  url.setScheme(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"));
  url.setHost(name);
  url.setPort(port);
  const QByteArray urlBytes = url.toEncoded() + '/' + HeloName();
  curl_easy_setopt(h, CURLOPT_URL, urlBytes.constData());
  if (!implicitTls)
    curl_easy_setopt(h, CURLOPT_USE_SSL, long(s.Tls == TMailTls::Off   ? CURLUSESSL_NONE
                                             : s.Tls == TMailTls::Try ? CURLUSESSL_TRY
                                                                      : CURLUSESSL_ALL));
  QByteArray user, password;
  if (!s.User.isEmpty()) {
    user = s.User.toUtf8();
    password = s.Password.toUtf8();
    curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
  }
  const QByteArray from = '<' + s.From.toUtf8() + '>';
  curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.constData());
  curl_slist* list = nullptr;
  for (const QString& to : s.To) list = curl_slist_append(list, ('<' + to.toUtf8() + '>').constData());
  const std::unique_ptr<curl_slist, TListFree> recipients(list);
  curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
  TReader reader{&message};
  curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h, CURLOPT_READFUNCTION, OnRead);
  curl_easy_setopt(h, CURLOPT_READDATA, &reader);
  curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, curl_off_t(message.size()));

  const CURLcode code = session.Perform();
  password.fill(' ');
  user.fill(' ');
  TDeliveryResult result = Outcome(s, session, where, code);
  // A clear login is said with the attempt that made it, whatever came of it.
  if (s.Tls == TMailTls::Try && session.LoginInClear()) {
    const QString note = ClearLoginNote(where);
    if (!note.isEmpty()) result.Text += (result.Delivered() ? QStringLiteral(": ") : QStringLiteral("; ")) + note;
  }
  return result;
}
