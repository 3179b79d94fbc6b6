#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <functional>

#include "core/mqtt/mqtt_link.h"
#include "core/mqtt/mqtt_settings.h"
#include "core/mqtt/mqtt_snapshot.h"
#include "core/support/datetime.h"

// What goes to the broker, and when (all retained):
//   <topic>/availability  the program's own: "online" at every connect, "offline" at the
//                    orderly end and (the last will) when the program dies; the alerts
//                    and the controller's connectivity are available with it
//   <topic>/status   the controller's: "online" while it answers, "offline" otherwise
//                    and at the orderly end; the readings need both to be available
//   <topic>/state    retained JSON of every named channel's value, after a cycle with
//                    a complete poll when a value changed, and at least every
//                    kStateRefresh while the controller answers
//   <topic>/display  retained JSON of the two display lines, when they change; nothing
//                    before the first complete poll
//   <topic>/alerts   retained JSON of the alert rules' states and the raised alerts
//   discovery        see discovery.h; sent at every connect, when Home Assistant
//                    announces itself (<discovery>/status "online") and when a name
//                    changes; a retained config of this node for an entity that is no
//                    longer configured is emptied (removed) when the broker hands it
//                    back after the subscription: the broker's retained messages are
//                    what Home Assistant sees, so they, not a file of ours, decide.
// With control on, set topics <topic>/P<n>/set are subscribed and ask SetProgram;
// every other message there is refused, each kind of refusal traced once. Without it
// nothing is subscribed there and the programs are announced as read-only. The link's losses and returns are traced once each.
// Main thread only; the clock is Clock().
class TMqttPublisher {
 public:
  static constexpr TDateTime kStateRefresh = 5 * kOneMinute;

  struct THooks {
    std::function<void(const QString& text)> Trace;
    // Asks the command file for program `program` (1..32) on or off; false when the
    // file could not be written (the hook says why).
    std::function<bool(int program, bool on)> SetProgram;
  };

  TMqttPublisher(IMqttLink& link, TMqttSettings settings, QString pageUrl, THooks hooks);

  // Connects, with "offline" on <topic>/availability as the last will; says once when
  // control is on over a connection without a login or TLS.
  void Start();
  // After every control cycle: what the cycle found. A snapshot that is not Answering
  // leaves the state as last sent and says "offline".
  void Cycle(const TMqttSnapshot& snapshot);
  // The FTP timer: the link's events (connects, losses, messages).
  void Tick();
  // The orderly end: "offline", then the disconnect.
  void Stop();

  const TMqttSettings& Settings() const { return settings_; }
  bool Connected() const { return connected_; }
  // Messages and payload bytes handed to the link so far (topic bytes included).
  qint64 MessagesSent() const { return messages_; }
  qint64 BytesSent() const { return bytes_; }

  // The payloads as sent (tests, the benchmark).
  static QByteArray StateJson(const TMqttSnapshot& snapshot);
  static QByteArray DisplayJson(const TMqttSnapshot& snapshot);
  static QByteArray AlertsJson(const TMqttSnapshot& snapshot);

 private:
  void Say(const QString& text) const {
    if (hooks_.Trace) hooks_.Trace(text);
  }
  bool Send(const QString& topic, const QByteArray& payload);
  void OnConnected();
  void OnMessage(const TMqttEvent& event);
  void SendStatus();
  void SendDiscovery(bool all);
  void SendState(bool force);

  IMqttLink& link_;
  TMqttSettings settings_;
  QString pageUrl_;
  THooks hooks_;
  bool started_ = false;
  bool connected_ = false;
  bool haveSnapshot_ = false;
  // A poll was complete once: the display is known from then on.
  bool everAnswered_ = false;
  TMqttSnapshot snapshot_;
  // What the broker last got from us in this connection (empty: nothing yet).
  QByteArray sentStatus_, sentState_, sentDisplay_, sentAlerts_;
  TDateTime stateTime_ = 0;
  // The discovery configs of this connection: "component/object" -> payload.
  QHash<QString, QByteArray> announced_;
  QString discoveryKey_;
  // Failures said once: the link's loss (until it connects), refusals of set messages.
  bool lossSaid_ = false;
  bool everConnected_ = false;
  QSet<QString> refusalsSaid_;
  // The set messages of this tick: program (1..32) -> on.
  QMap<int, bool> asked_;
  qint64 messages_ = 0, bytes_ = 0;
};
