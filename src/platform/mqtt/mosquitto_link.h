#pragma once

#include <QList>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/mqtt/mqtt_link.h"

struct mosquitto;

// IMqttLink on libmosquitto. A thread of its own resolves the broker's name, connects,
// runs the network loop and reconnects after a loss, waiting kFirstRetrySeconds, then
// twice as long each time up to kMaxRetrySeconds (one attempt per wait: a broker
// that refuses the login is not hammered); a working connection starts the waits
// again from the first. The main thread only hands messages over and takes the events.
// TLS: the broker's certificate is checked against `cafile` or the system's
// certificates, and its name against the host's. tls="try" falls back to a plain
// connection only for a broker whose answer to the handshake is no TLS at all, never
// after a certificate that does not verify, and never once TLS has worked.
class TMosquittoLink : public IMqttLink {
 public:
  static constexpr int kFirstRetrySeconds = 1;
  static constexpr int kMaxRetrySeconds = 60;
  // Events kept until the main thread takes them; messages beyond are dropped (the
  // connection's own events are always kept: at most one per wait).
  static constexpr qsizetype kMaxEvents = 256;
  static constexpr int kKeepAliveSeconds = 30;

  // The protocol of the first connect. MQTT 5 tells the broker the largest message it
  // may send (kMaxPacketBytes); a broker that refuses 5 is spoken to in 3.1.1, said
  // once. Mqtt311 is for the tests of that path.
  enum class TProtocol { Mqtt5, Mqtt311 };

  explicit TMosquittoLink(TProtocol protocol = TProtocol::Mqtt5);
  ~TMosquittoLink() override;
  TMosquittoLink(const TMosquittoLink&) = delete;
  TMosquittoLink& operator=(const TMosquittoLink&) = delete;

  void Start(const TMqttSettings& settings, const QString& willTopic, const QByteArray& willPayload) override;
  bool Publish(const QString& topic, const QByteArray& payload, bool retain) override;
  void Subscribe(const QString& pattern) override;
  QList<TMqttEvent> TakeEvents() override;
  void Stop(const QString& topic, const QByteArray& payload) override;

  // Connection attempts made so far (tests: the waits between them).
  int Attempts() const { return attempts_.load(); }
  // The largest payload the library delivered, and how many were refused by their
  // length (tests: what reached this process).
  int LargestDelivered() const { return largest_.load(); }
  int Oversized() const { return oversized_.load(); }

 private:
  static void OnConnect(struct mosquitto* m, void* self, int rc);
  static void OnMessage(struct mosquitto* m, void* self, const struct mosquitto_message* message);
  static void OnLog(struct mosquitto* m, void* self, int level, const char* text);
  // A message written (QoS 0) or acknowledged by the broker (QoS 1): its id.
  static void OnPublish(struct mosquitto* m, void* self, int mid);
  // Sets the client up for the next connect: callbacks, will, login, and TLS unless
  // plain_. False, with the reason in `why`, when TLS cannot be set up.
  bool SetUp(QString& why);
  // tls="try": the last attempt failed in a TLS handshake that a broker without TLS
  // would make fail (its answer is no TLS record), not in the certificate's check.
  bool NoTlsOffered();
  // The last attempt's TLS failure as the user can mend it: OpenSSL's reason and the
  // setting that mends it; empty when the library logged no error.
  QString TlsRefusal();
  void Run();
  void Push(TMqttEvent event);
  // Waits `seconds` or until Stop; false when stopping.
  bool Wait(int seconds);

  struct mosquitto* m_ = nullptr;
  QByteArray host_, user_, password_, caFile_, clientId_, willTopic_, willPayload_;
  int port_ = 0;
  bool tls_ = false;
  // tls="try": TLS first; a broker that offers none is used without (plain_), once
  // said; a connection that once worked with TLS never falls back.
  bool tryTls_ = false, plain_ = false, tlsWorked_ = false;
  // The library's error lines of the current attempt (the loop's thread).
  QByteArray errors_;
  std::thread thread_;
  std::atomic<bool> connected_{false};
  std::atomic<bool> refused_{false};
  std::atomic<int> attempts_{0};
  std::atomic<int> largest_{0}, oversized_{0};
  std::atomic<int> published_{-1};  // the id OnPublish gave last
  // Written before the loop's thread starts and by it only.
  bool mqtt5_ = true;
  std::atomic<bool> olderBroker_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  QByteArray stopTopic_, stopPayload_;
  QList<TMqttEvent> events_;
};
