#pragma once

#include <QList>
#include <QPair>

#include "core/mqtt/mqtt_link.h"

// A link that keeps what the publisher hands it and gives it the events a test
// queues: the rules without a broker (the broker tests use the real one).
class TRecordingLink final : public IMqttLink {
 public:
  struct TSent {
    QString Topic;
    QByteArray Payload;
    bool Retain = false;
  };
  void Start(const TMqttSettings& settings, const QString& willTopic, const QByteArray& willPayload) override {
    started = settings;
    will = {willTopic, willPayload};
  }
  bool Publish(const QString& topic, const QByteArray& payload, bool retain) override {
    if (!connected) return false;
    sent.append({topic, payload, retain});
    return true;
  }
  void Subscribe(const QString& pattern) override { subscribed.append(pattern); }
  QList<TMqttEvent> TakeEvents() override {
    QList<TMqttEvent> taken;
    taken.swap(events);
    return taken;
  }
  void Stop(const QString& topic, const QByteArray& payload) override { stopped = {topic, payload}; }

  void Connect() {
    connected = true;
    events.append({TMqttEvent::TKind::Connected, {}, {}, {}, 0, false});
  }
  void Lose(const QString& why) {
    connected = false;
    events.append({TMqttEvent::TKind::Lost, why, {}, {}, 0, false});
  }
  void Receive(const QString& topic, const QByteArray& payload, qint64 size = -1, bool retained = false) {
    events.append({TMqttEvent::TKind::Message, {}, topic, payload.left(kMaxKeptPayload),
                   size < 0 ? payload.size() : size, retained});
  }
  QList<TSent> On(const QString& topic) const {
    QList<TSent> found;
    for (const TSent& s : sent)
      if (s.Topic == topic) found.append(s);
    return found;
  }

  bool connected = false;
  TMqttSettings started;
  QPair<QString, QByteArray> will, stopped;
  QList<TSent> sent;
  QStringList subscribed;
  QList<TMqttEvent> events;
};
