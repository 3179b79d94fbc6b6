#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "core/mqtt/mqtt_settings.h"

// What the connection to the broker reports, in the order it happened.
struct TMqttEvent {
  enum class TKind {
    Connected,  // the broker accepted the connection (again): subscribe, announce, publish
    Lost,       // the connection ended or could not be made; Text says why
    Refused,    // the broker refused the login (credentials, not authorised); Text says why
    Message,    // a message arrived on a subscribed topic
    Note,       // something to say once (Text): a broker without TLS used with tls="try",
                // a broker that speaks only MQTT 3.1.1
  };
  TKind Kind = TKind::Message;
  QString Text;
  QString Topic;
  // The payload, when at most kMaxKeptPayload bytes; empty for a larger one.
  // PayloadSize is its whole length.
  QByteArray Payload;
  qint64 PayloadSize = 0;
  bool Retained = false;
};

// The broker connection as the core sees it. The connection, its reconnects and its
// waits run elsewhere; nothing here blocks. Publishing while not connected drops the
// message (state is retained and republished at the next connect, so nothing queues
// up while the broker is away). Main thread only.
class IMqttLink {
 public:
  // The largest message the broker may send us, whole (MQTT 5's maximum packet size):
  // more than any command and more than the largest discovery config of ours, which
  // the broker hands back and which must arrive to be removed when stale.
  static constexpr int kMaxPacketBytes = 16384;
  // Payload bytes kept of a received message; a larger payload (a broker that speaks
  // only MQTT 3.1.1 sends anything) is counted, never copied.
  static constexpr qsizetype kMaxKeptPayload = kMaxPacketBytes;

  virtual ~IMqttLink() = default;
  // Starts connecting (and keeps reconnecting with a capped backoff) with the last
  // will `willTopic` = `willPayload`, retained.
  virtual void Start(const TMqttSettings& settings, const QString& willTopic, const QByteArray& willPayload) = 0;
  // Hands a message to the connection; false (and dropped) while not connected.
  virtual bool Publish(const QString& topic, const QByteArray& payload, bool retain) = 0;
  virtual void Subscribe(const QString& pattern) = 0;
  // What happened since the last call, oldest first (bounded: see the adapter).
  virtual QList<TMqttEvent> TakeEvents() = 0;
  // Publishes `topic` = `payload` retained (the orderly "offline"), then disconnects
  // and ends the connection's thread. Waits at most a few seconds.
  virtual void Stop(const QString& topic, const QByteArray& payload) = 0;
};
