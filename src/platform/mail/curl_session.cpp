#include "platform/mail/curl_session.h"

#include <QFile>
#include <cctype>
#include <cstring>
#include <mutex>

#include "core/alerts/secret_mask.h"

namespace {

QString OneLine(const QByteArray& bytes) {
  QString line = QString::fromUtf8(bytes);
  for (QChar& c : line)
    if (c.unicode() < 32 || c.unicode() == 127) c = QLatin1Char(' ');
  line = line.simplified();
  return line.size() > 200 ? line.left(200) + QStringLiteral("...") : line;
}

}  // namespace

void InitMailCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool SplitHost(const QString& host, QString& name, int& port) {
  name = host.trimmed();
  port = -1;
  if (name.isEmpty()) return false;
  const bool bracketed = name.startsWith(QLatin1Char('['));
  const int colon = int(name.lastIndexOf(QLatin1Char(':')));
  if (colon > 0 && (bracketed ? name.at(colon - 1) == QLatin1Char(']') : name.indexOf(QLatin1Char(':')) == colon)) {
    bool ok = false;
    port = name.mid(colon + 1).toInt(&ok);
    if (!ok || port <= 0 || port > 65535) return false;
    name = name.left(colon);
  }
  if (bracketed) {
    if (!name.endsWith(QLatin1Char(']'))) return false;
    name = name.mid(1, name.size() - 2);
  }
  for (QChar c : name)
    if (!(c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char(':') ||
          c == QLatin1Char('_')))
      return false;
  return !name.isEmpty();
}

TCurlSession::TCurlSession(const std::atomic<bool>& stop, int timeoutSeconds, const QStringList& secrets)
    : stop_(stop), timeoutSeconds_(timeoutSeconds), secrets_(secrets), handle_(curl_easy_init()) {}

TCurlSession::~TCurlSession() {
  if (handle_) curl_easy_cleanup(handle_);
  for (QString& s : secrets_) s.fill(QLatin1Char(' '));
}

void TCurlSession::Prepare(const char* protocols, const QString& caFile) {
  CURL* h = handle_;
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(timeoutSeconds_) * 1000L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(std::min(timeoutSeconds_, 30)) * 1000L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.isEmpty()) {
    caFile_ = QFile::encodeName(caFile);
    curl_easy_setopt(h, CURLOPT_CAINFO, caFile_.constData());
  }
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);  // feeds the debug callback only
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &TCurlSession::OnDebug);
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, this);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &TCurlSession::OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
}

CURLcode TCurlSession::Perform() {
  error_[0] = 0;
  return curl_easy_perform(handle_);
}

// Only what the server sends is kept: what goes out carries the login.
int TCurlSession::OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto* s = static_cast<TCurlSession*>(user);
  if (type == CURLINFO_SSL_DATA_IN || type == CURLINFO_SSL_DATA_OUT) s->tlsUp_ = true;
  // Of a command line only its word is looked at: AUTH carries the credentials.
  if (type == CURLINFO_HEADER_OUT && size >= 4 && std::memcmp(data, "AUTH", 4) == 0 && !s->tlsUp_)
    s->loginInClear_ = true;
  if (type != CURLINFO_HEADER_IN || size == 0) return 0;
  QByteArray line(data, qsizetype(std::min<size_t>(size, 1024)));
  while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
  if (line.isEmpty()) return 0;
  // "250-PIPELINING" ... "535 5.7.8 ..." for SMTP; "HTTP/1.1 503 ..." for HTTP.
  int code = 0;
  if (line.size() >= 3 && std::isdigit(uchar(line[0])) && std::isdigit(uchar(line[1])) && std::isdigit(uchar(line[2])))
    code = line.left(3).toInt();
  else if (line.startsWith("HTTP/")) {
    const QList<QByteArray> words = line.split(' ');
    if (words.size() >= 2) code = words[1].toInt();
  } else {
    return 0;  // an HTTP header line
  }
  if (code >= 400) {
    s->lastLine_ = line;
    s->lastCode_ = code;
  }
  return 0;
}

int TCurlSession::OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<TCurlSession*>(user)->stop_.load() ? 1 : 0;
}

QString TCurlSession::Mask(const QString& text) const { return MaskSecrets(text, secrets_); }

QString TCurlSession::LastReply() const { return Mask(OneLine(lastLine_)); }

QString TCurlSession::ErrorText(CURLcode code) const {
  const QString own = OneLine(QByteArray(error_));
  return Mask(own.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : own);
}

TDeliveryResult TCurlSession::Failure(CURLcode code, const QString& where, const QString& caFile) const {
  using K = TDeliveryResult::TKind;
  const QString why = ErrorText(code);
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return {K::Failed, QStringLiteral("host name of ") + where + QStringLiteral(" not found: ") + why};
    case CURLE_COULDNT_CONNECT:
      return {K::Failed, QStringLiteral("cannot connect to ") + where + QStringLiteral(": ") + why};
    case CURLE_OPERATION_TIMEDOUT:
      return {K::Failed, QStringLiteral("no answer from ") + where + QStringLiteral(" within ") +
                             QString::number(timeoutSeconds_) + QStringLiteral(" s")};
    case CURLE_PEER_FAILED_VERIFICATION:
      return {K::Failed, QStringLiteral("certificate of ") + where + QStringLiteral(" not trusted: ") + why +
                             (caFile.isEmpty() ? QStringLiteral("; name the server's certificates in cafile")
                                               : QStringLiteral("; see cafile ") + caFile)};
    case CURLE_SSL_CACERT_BADFILE:
      return {K::Failed, QStringLiteral("cafile ") + caFile + QStringLiteral(" cannot be read: ") + why};
    case CURLE_SSL_CONNECT_ERROR:
      return {K::Failed, QStringLiteral("TLS with ") + where + QStringLiteral(" failed: ") + why};
    case CURLE_ABORTED_BY_CALLBACK:
      return {K::Failed, QStringLiteral("stopped")};
    default:
      break;
  }
  if (lastCode_ >= 400) return {K::Failed, where + QStringLiteral(" answers: ") + LastReply()};
  return {K::Failed, where + QStringLiteral(": ") + why};
}
