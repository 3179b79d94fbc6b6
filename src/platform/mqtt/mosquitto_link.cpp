#include "platform/mqtt/mosquitto_link.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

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

TMosquittoLink::TMosquittoLink(TProtocol protocol) : mqtt5_(protocol == TProtocol::Mqtt5) {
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
  } else if (link->mqtt5_ && (rc == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION || rc == CONNACK_REFUSED_PROTOCOL_VERSION)) {
    // A broker of MQTT 3.1.1 only: the loop connects again with that (Run).
    link->olderBroker_ = true;
    return;
  } else {
    link->refused_ = true;
    event.Kind = TMqttEvent::TKind::Refused;
    event.Text = QString::fromUtf8(link->mqtt5_ ? mosquitto_reason_string(rc) : mosquitto_connack_string(rc));
  }
  link->Push(std::move(event));
}

void TMosquittoLink::OnPublish(struct mosquitto*, void* self, int mid) {
  static_cast<TMosquittoLink*>(self)->published_ = mid;
}

void TMosquittoLink::OnMessage(struct mosquitto*, void* self, const struct mosquitto_message* message) {
  auto* link = static_cast<TMosquittoLink*>(self);
  int largest = link->largest_.load();
  while (message->payloadlen > largest && !link->largest_.compare_exchange_weak(largest, message->payloadlen)) {
  }
  TMqttEvent event;
  event.Kind = TMqttEvent::TKind::Message;
  event.PayloadSize = message->payloadlen;
  event.Retained = message->retain;
  // Over MQTT 5 the broker sends nothing larger than the maximum packet size; a broker
  // of 3.1.1 may, and the library has read it then: refused by its length alone, no
  // byte of it copied, so it is freed as this returns.
  if (message->payloadlen > kMaxKeptPayload) {
    ++link->oversized_;
    const size_t topicLength = message->topic ? std::strlen(message->topic) : 0;
    if (topicLength <= size_t(kMaxPacketBytes)) event.Topic = QString::fromUtf8(message->topic, qsizetype(topicLength));
  } else {
    event.Topic = QString::fromUtf8(message->topic);
    event.Payload = QByteArray(static_cast<const char*>(message->payload), message->payloadlen);
  }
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
  mosquitto_int_option(m_, MOSQ_OPT_PROTOCOL_VERSION, mqtt5_ ? MQTT_PROTOCOL_V5 : MQTT_PROTOCOL_V311);
  mosquitto_connect_callback_set(m_, &TMosquittoLink::OnConnect);
  mosquitto_message_callback_set(m_, &TMosquittoLink::OnMessage);
  mosquitto_log_callback_set(m_, &TMosquittoLink::OnLog);
  mosquitto_publish_callback_set(m_, &TMosquittoLink::OnPublish);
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

QString TMosquittoLink::TlsRefusal() {
  QByteArray errors;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    errors = errors_;
  }
  if (errors.isEmpty()) return QString();
  // OpenSSL's reason, from "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed".
  QByteArray reason = errors.left(errors.indexOf('\n'));
  if (const qsizetype colons = reason.lastIndexOf("::"); colons >= 0) reason = reason.mid(colons + 2);
  else if (const qsizetype colon = reason.lastIndexOf(':'); colon >= 0) reason = reason.mid(colon + 1).trimmed();
  QString text = QStringLiteral("the TLS handshake failed: %1").arg(QString::fromUtf8(reason));
  if (errors.contains("certificate verify failed")) {
    text += caFile_.isEmpty()
                ? QStringLiteral("; the system's certificates do not vouch for the broker's: set cafile to the PEM file "
                                 "of the CA that signed it (for a self-signed broker, its own certificate)")
                : QStringLiteral("; cafile %1 does not vouch for the broker's certificate or the certificate is not for "
                                 "this host name: set cafile to the CA that signed it and host to a name the certificate "
                                 "names")
                      .arg(QString::fromLocal8Bit(caFile_));
  } else {
    text += QStringLiteral("; check that the port is the broker's TLS listener and the tls setting");
  }
  return text;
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
    if (first && mqtt5_) {
      // The library keeps a client's CONNECT properties for every later connect, but
      // takes them only in its blocking connect. Given without a host, they are kept
      // and the connect is refused at once; the asynchronous connect below sends them.
      mosquitto_property* properties = nullptr;
      mosquitto_property_add_int32(&properties, MQTT_PROP_MAXIMUM_PACKET_SIZE, uint32_t(kMaxPacketBytes));
      mosquitto_connect_bind_v5(m_, nullptr, port_, kKeepAliveSeconds, nullptr, properties);
      mosquitto_property_free_all(&properties);
    }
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
        // The orderly end: what was queued before it (the controller's status) and
        // "offline" reach the broker before the disconnect, so no last will follows.
        // The disconnect waits for the broker's acknowledgement of "offline" (QoS 1,
        // so everything queued before it was read too): once disconnecting, the
        // library closes the connection at the next message that arrives, dropping
        // whatever it had not yet written, and the broker would then send the will.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        const auto inTime = [&] { return std::chrono::steady_clock::now() < deadline; };
        int offline = -1;
        if (!stopTopic_.isEmpty() &&
            mosquitto_publish(m_, &offline, stopTopic_.constData(), int(stopPayload_.size()), stopPayload_.constData(),
                              1, true) != MOSQ_ERR_SUCCESS)
          offline = -1;
        while ((offline >= 0 ? published_.load() != offline : mosquitto_want_write(m_)) && inTime() &&
               mosquitto_loop(m_, 100, 1) == MOSQ_ERR_SUCCESS) {
        }
        mosquitto_disconnect(m_);
        while (inTime() && mosquitto_loop(m_, 100, 1) == MOSQ_ERR_SUCCESS) {
        }
      }
      break;
    }
    if (wasConnected) {
      delay = kFirstRetrySeconds;
      lossSaid = false;
      if (tls_ && !plain_) tlsWorked_ = true;
    }
    if (olderBroker_.exchange(false) && mqtt5_) {
      // Once, at once: the client made anew speaking 3.1.1 (the library refuses to
      // connect a 3.1.1 client that still holds the CONNECT properties of 5).
      mqtt5_ = false;
      mosquitto_reinitialise(m_, clientId_.constData(), true, this);
      QString why;
      SetUp(why);
      first = true;
      Push({TMqttEvent::TKind::Note,
            QStringLiteral("speaks only MQTT 3.1.1, which has no limit on the size of the messages it sends; a large "
                           "one is refused by its length but read whole first: set message_size_limit in the "
                           "broker's configuration (see the README)"),
            {}, {}, 0, false});
      continue;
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
      const QString tls = tls_ && !plain_ ? TlsRefusal() : QString();
      Push({TMqttEvent::TKind::Lost, tls.isEmpty() ? ErrorText(rc, savedErrno) : tls, {}, {}, 0, false});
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
