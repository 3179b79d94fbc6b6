#include "platform/mail/curl_webhook.h"

#include <QUrl>
#include <memory>

#include "core/alerts/secret_mask.h"
#include "platform/mail/curl_session.h"

namespace {

struct TListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The answer's body is not needed; its first line says what a refusal was about.
struct TAnswer {
  QByteArray start;
};

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
  auto* a = static_cast<TAnswer*>(user);
  const size_t n = size * count;
  if (a->start.size() < 200) a->start.append(data, qsizetype(std::min<size_t>(n, size_t(200 - a->start.size()))));
  return n;
}

QString FirstLine(const QByteArray& bytes) {
  QString line = QString::fromUtf8(bytes.left(bytes.indexOf('\n') < 0 ? bytes.size() : bytes.indexOf('\n')));
  for (QChar& c : line)
    if (c.unicode() < 32 || c.unicode() == 127) c = QLatin1Char(' ');
  return line.simplified();
}

}  // namespace

TDeliveryResult PostWebhook(const TWebhookSettings& s, const TWebhookRequest& request, const std::atomic<bool>& stop) {
  using K = TDeliveryResult::TKind;
  const QUrl url(s.Url, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  const QString where = MaskUrl(s.Url);
  if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    return {K::Failed, QStringLiteral("webhook url ") + where + QStringLiteral(" is not an http:// or https:// address")};

  InitMailCurl();
  QStringList secrets = UrlSecrets(s.Url);
  secrets << s.Url.trimmed();
  TCurlSession session(stop, s.TimeoutSeconds, secrets);
  CURL* h = session.Handle();
  if (!h) return {K::Failed, QStringLiteral("no libcurl handle")};
  session.Prepare("http,https", s.CaFile);
  // The URL as written, user part and query included: libcurl makes the user part
  // HTTP basic authentication.
  QByteArray urlBytes = url.toEncoded();
  curl_easy_setopt(h, CURLOPT_URL, urlBytes.constData());
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.Body.size()));
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.Body.constData());
  curl_easy_setopt(h, CURLOPT_USERAGENT, "tarnhof");
  curl_slist* list = nullptr;
  list = curl_slist_append(list, ("Content-Type: " + request.ContentType).constData());
  list = curl_slist_append(list, "Expect:");
  if (!request.Title.isEmpty()) list = curl_slist_append(list, ("Title: " + request.Title).constData());
  if (!request.Priority.isEmpty()) list = curl_slist_append(list, ("Priority: " + request.Priority).constData());
  if (!request.IdempotencyKey.isEmpty())
    list = curl_slist_append(list, ("Idempotency-Key: " + request.IdempotencyKey).constData());
  if (!request.SequenceId.isEmpty()) list = curl_slist_append(list, ("X-Sequence-ID: " + request.SequenceId).constData());
  const std::unique_ptr<curl_slist, TListFree> headers(list);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  TAnswer answer;
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnWrite);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);

  const CURLcode code = session.Perform();
  urlBytes.fill(' ');
  if (code != CURLE_OK) return session.Failure(code, where, s.CaFile);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  const QString said = session.Mask(FirstLine(answer.start));
  const QString statusText = QStringLiteral("HTTP ") + QString::number(status) +
                             (said.isEmpty() ? QString() : QStringLiteral(": ") + said);
  if (status >= 200 && status < 300) return {K::Delivered, QStringLiteral("delivered (HTTP ") + QString::number(status) + QLatin1Char(')')};
  if (status == 401 || status == 403) return {K::LoginRefused, where + QStringLiteral(" answers ") + statusText};
  if (status >= 300 && status < 400)
    return {K::Failed, where + QStringLiteral(" answers ") + statusText + QStringLiteral(" (redirects are not followed: give the final address)")};
  return {K::Failed, where + QStringLiteral(" answers ") + statusText};
}
