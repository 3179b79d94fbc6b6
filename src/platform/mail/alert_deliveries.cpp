#include "platform/mail/alert_deliveries.h"

#include "core/alerts/mail_text.h"
#include "core/support/runtime.h"
#include "platform/mail/curl_session.h"
#include "platform/mail/curl_smtp.h"
#include "platform/mail/curl_webhook.h"
#include "platform/mail/delivery_thread.h"

namespace {

class TMailDelivery final : public IAlertDelivery {
 public:
  explicit TMailDelivery(const TMailSettings& settings) : settings_(settings) {}
  ~TMailDelivery() override { settings_.Password.fill(QLatin1Char(' ')); }

  QString Name() const override { return QStringLiteral("mail"); }
  QString Describe() const override { return settings_.Describe(); }
  int TimeoutSeconds() const override { return settings_.TimeoutSeconds; }
  std::unique_ptr<IDeliveryJob> Start(const TAlertMessage& message, TDeliveryEnded ended) override {
    InitMailCurl();
    const QByteArray text = MailMessageText(message, settings_.From, settings_.To, Clock().Now());
    return TDeliveryThread::Start([settings = settings_, text](const std::atomic<bool>& stop) mutable {
      const TDeliveryResult result = SendMail(settings, text, stop);
      settings.Password.fill(QLatin1Char(' '));
      return result;
    }, std::move(ended));
  }

 private:
  TMailSettings settings_;
};

class TWebhookDelivery final : public IAlertDelivery {
 public:
  explicit TWebhookDelivery(const TWebhookSettings& settings) : settings_(settings) {}
  ~TWebhookDelivery() override { settings_.Url.fill(QLatin1Char(' ')); }

  QString Name() const override { return QStringLiteral("webhook"); }
  QString Describe() const override { return settings_.Describe(); }
  int TimeoutSeconds() const override { return settings_.TimeoutSeconds; }
  std::unique_ptr<IDeliveryJob> Start(const TAlertMessage& message, TDeliveryEnded ended) override {
    InitMailCurl();
    TWebhookRequest request;
    // One key for every attempt of the message: a receiver that took it once and lost
    // our side of the answer can drop the repeat.
    if (IsAlertMessageUid(message.Uid)) request.IdempotencyKey = message.Uid.toLatin1();
    if (settings_.Format == TWebhookSettings::TFormat::Text) {
      request.ContentType = "text/plain; charset=utf-8";
      request.Body = AlertBody(message).toUtf8();
      request.Title = EncodedHeader(AlertSubject(message), 7, false);
      request.Priority = message.Event.State == TAlertState::Raised ? "high" : "default";
      // ntfy's own form of it: a repeat with the same sequence id replaces the
      // notification on the phone instead of adding a second one (ntfy 2.16 and later;
      // older servers ignore the header).
      request.SequenceId = request.IdempotencyKey;
    } else {
      request.ContentType = "application/json";
      request.Body = AlertJson(message);
    }
    return TDeliveryThread::Start([settings = settings_, request](const std::atomic<bool>& stop) mutable {
      const TDeliveryResult result = PostWebhook(settings, request, stop);
      settings.Url.fill(QLatin1Char(' '));
      return result;
    }, std::move(ended));
  }

 private:
  TWebhookSettings settings_;
};

}  // namespace

std::unique_ptr<IAlertDelivery> MakeMailDelivery(const TMailSettings& settings) {
  return std::make_unique<TMailDelivery>(settings);
}

std::unique_ptr<IAlertDelivery> MakeWebhookDelivery(const TWebhookSettings& settings) {
  return std::make_unique<TWebhookDelivery>(settings);
}

std::vector<std::unique_ptr<IAlertDelivery>> MakeAlertDeliveries(const TMailSettings& mail,
                                                                 const TWebhookSettings& webhook) {
  std::vector<std::unique_ptr<IAlertDelivery>> list;
  if (mail.Configured()) list.push_back(MakeMailDelivery(mail));
  if (webhook.Configured()) list.push_back(MakeWebhookDelivery(webhook));
  return list;
}
