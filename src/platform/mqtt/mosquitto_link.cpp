#include "platform/mqtt/mosquitto_link.h"

#include <mosquitto.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>

#include "core/support/runtime.h"

namespace {

std::once_flag libraryReady;

QString ErrorText(int rc, int savedErrno) {
  if (rc == MOSQ_ERR_ERRNO) return QString::fromLocal8Bit(std::strerror(savedErrno));
  return QString::fromUtf8(mosquitto_strerror(rc));
}

void Wipe(QByteArray& bytes) {
  bytes.fill(' ');
  bytes.clear();
}

}  // namespace

TMosquittoLink::TMosquittoLink() {
  std::call_once(libraryReady, [] { mosquitto_lib_init(); });
}

TMosquittoLink::~TMosquittoLink() {
  if (thread_.joinable()) Stop(QString(), QByteArray());
  if (m_) mosquitto_destroy(m_);
  Wipe(password_);
}

void TMosquittoLink::Push(TMqttEvent event) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (event.Kind == TMqttEvent::TKind::Message && events_.size() >= kMaxEvents) return;
  events_.append(std::move(event));
}

QList<TMqttEvent> TMosquittoLink::TakeEvents() {
  std::lock_guard<std::mutex> lock(mutex_);
  QList<TMqttEvent> taken;
  taken.swap(events_);
  return taken;
}

void TMosquittoLink::OnConnect(struct mosquitto*, void* self, int rc) {
  auto* link = static_cast<TMosquittoLink*>(self);
  TMqttEvent event;
  if (rc == 0) {
    link->connected_ = true;
    link->refused_ = false;
    event.Kind = TMqttEvent::TKind::Connected;
  } else {
    link->refused_ = true;
    event.Kind = TMqttEvent::TKind::Refused;
    event.Text = QString::fromUtf8(mosquitto_connack_string(rc));
  }
  link->Push(std::move(event));
}

void TMosquittoLink::OnMessage(struct mosquitto*, void* self, const struct mosquitto_message* message) {
  auto* link = static_cast<TMosquittoLink*>(self);
  TMqttEvent event;
  event.Kind = TMqttEvent::TKind::Message;
  event.Topic = QString::fromUtf8(message->topic);
  event.PayloadSize = message->payloadlen;
  event.Payload = QByteArray(static_cast<const char*>(message->payload),
                             qsizetype(std::min<qint64>(message->payloadlen, kMaxKeptPayload)));
  event.Retained = message->retain;
  link->Push(std::move(event));
}

void TMosquittoLink::OnLog(struct mosquitto*, void* self, int level, const char* text) {
  if (!(level & MOSQ_LOG_ERR) || !text) return;
  auto* link = static_cast<TMosquittoLink*>(self);
  std::lock_guard<std::mutex> lock(link->mutex_);
  // A few lines per attempt; bounded all the same.
  if (link->errors_.size() < 4096) link->errors_ += QByteArray(text) + '\n';
}

bool TMosquittoLink::SetUp(QString& why) {
  // Our own thread runs the loop: the library must not write from the caller's thread.
  mosquitto_threaded_set(m_, true);
  mosquitto_connect_callback_set(m_, &TMosquittoLink::OnConnect);
  mosquitto_message_callback_set(m_, &TMosquittoLink::OnMessage);
  mosquitto_log_callback_set(m_, &TMosquittoLink::OnLog);
  mosquitto_will_set(m_, willTopic_.constData(), int(willPayload_.size()), willPayload_.constData(), 1, true);
  if (!user_.isEmpty())
    mosquitto_username_pw_set(m_, user_.constData(), password_.isEmpty() ? nullptr : password_.constData());
  if (!tls_ || plain_) return true;
  int rc = MOSQ_ERR_SUCCESS;
  if (!caFile_.isEmpty()) rc = mosquitto_tls_set(m_, caFile_.constData(), nullptr, nullptr, nullptr, nullptr);
  else rc = mosquitto_int_option(m_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
  if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_opts_set(m_, 1, nullptr, nullptr);  // 1: the peer is verified
  if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_insecure_set(m_, false);
  if (rc != MOSQ_ERR_SUCCESS)
    why = QStringLiteral("TLS cannot be set up (cafile %1): %2").arg(QString::fromLocal8Bit(caFile_), ErrorText(rc, errno));
  return rc == MOSQ_ERR_SUCCESS;
}

void TMosquittoLink::Start(const TMqttSettings& settings, const QString& willTopic, const QByteArray& willPayload) {
  if (m_ || !settings.Configured()) return;
  host_ = settings.Host.toUtf8();
  port_ = settings.Port;
  tls_ = settings.Tls != TMqttSettings::TTls::Off;
  tryTls_ = settings.Tls == TMqttSettings::TTls::Try;
  caFile_ = settings.CaFile.toLocal8Bit();
  clientId_ = ("tarnhof-" + settings.Node).toUtf8();
  willTopic_ = willTopic.toUtf8();
  willPayload_ = willPayload;
  user_ = settings.User.toUtf8();
  // Kept for the client's set-up again after a fall-back to plain; the library holds
  // its own copy for every reconnect anyway.
  password_ = settings.Password.toUtf8();
  m_ = mosquitto_new(clientId_.constData(), true, this);
  QString why;
  if (!m_) why = QStringLiteral("the MQTT client could not be made");
  else SetUp(why);
  if (!why.isEmpty()) {
    Push({TMqttEvent::TKind::Lost, why, {}, {}, 0, false});
    return;
  }
  thread_ = std::thread([this] { Run(); });
}

bool TMosquittoLink::NoTlsOffered() {
  std::lock_guard<std::mutex> lock(mutex_);
  // OpenSSL's words for a peer whose first bytes are no TLS record; a certificate that
  // does not verify says "certificate verify failed" instead, and never falls back.
  return !errors_.contains("certificate verify failed") &&
         (errors_.contains("wrong version number") || errors_.contains("packet length too long") ||
          errors_.contains("record layer failure") || errors_.contains("unexpected eof"));
}

bool TMosquittoLink::Wait(int seconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  // On the program's clock: a fast clock (--clock-rate) shortens the retry waits too.
  wake_.wait_for(lock, std::chrono::milliseconds(RealMs(seconds * 1000)), [this] { return stop_; });
  return !stop_;
}

void TMosquittoLink::Run() {
  int delay = kFirstRetrySeconds;
  bool first = true;
  bool lossSaid = false;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) break;
    }
    ++attempts_;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      errors_.clear();
    }
    errno = 0;
    int rc = first ? mosquitto_connect_async(m_, host_.constData(), port_, kKeepAliveSeconds)
                   : mosquitto_reconnect_async(m_);
    int savedErrno = errno;
    first = false;
    bool stopping = false;
    while (rc == MOSQ_ERR_SUCCESS) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping = stop_;
      }
      if (stopping) break;
      rc = mosquitto_loop(m_, 100, 1);
      savedErrno = errno;
    }
    const bool wasConnected = connected_.exchange(false);
    if (stopping) {
      if (wasConnected) {
        // The orderly end: "offline" before the disconnect, so no last will follows.
        if (!stopTopic_.isEmpty())
          mosquitto_publish(m_, nullptr, stopTopic_.constData(), int(stopPayload_.size()), stopPayload_.constData(), 1, true);
        mosquitto_disconnect(m_);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (mosquitto_loop(m_, 100, 1) == MOSQ_ERR_SUCCESS && std::chrono::steady_clock::now() < deadline) {
        }
      }
      break;
    }
    if (wasConnected) {
      delay = kFirstRetrySeconds;
      lossSaid = false;
      if (tls_ && !plain_) tlsWorked_ = true;
    }
    if (tryTls_ && !plain_ && !tlsWorked_ && NoTlsOffered()) {
      // The same client made anew without TLS, at once.
      plain_ = true;
      mosquitto_reinitialise(m_, clientId_.constData(), true, this);
      QString why;
      SetUp(why);
      first = true;
      Push({TMqttEvent::TKind::Note,
            QStringLiteral("offers no TLS; with tls=\"try\" it is used without, the password in clear "
                           "(tls=\"require\" refuses such a broker)"),
            {}, {}, 0, false});
      continue;
    }
    // A refused login was said by its own event.
    if (!refused_ && !lossSaid) {
      Push({TMqttEvent::TKind::Lost, ErrorText(rc, savedErrno), {}, {}, 0, false});
      lossSaid = true;
    }
    if (!Wait(delay)) break;
    delay = std::min(delay * 2, kMaxRetrySeconds);
  }
}

bool TMosquittoLink::Publish(const QString& topic, const QByteArray& payload, bool retain) {
  if (!m_ || !connected_) return false;
  const QByteArray t = topic.toUtf8();
  return mosquitto_publish(m_, nullptr, t.constData(), int(payload.size()), payload.constData(), 0, retain) ==
         MOSQ_ERR_SUCCESS;
}

void TMosquittoLink::Subscribe(const QString& pattern) {
  if (!m_ || !connected_) return;
  mosquitto_subscribe(m_, nullptr, pattern.toUtf8().constData(), 0);
}

void TMosquittoLink::Stop(const QString& topic, const QByteArray& payload) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    stopTopic_ = topic.toUtf8();
    stopPayload_ = payload;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}
