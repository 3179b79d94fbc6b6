#include "core/mqtt/mqtt_publisher.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/mqtt/discovery.h"
#include "core/mqtt/origin.h"
#include "core/mqtt/set_command.h"
#include "core/support/runtime.h"

TMqttPublisher::TMqttPublisher(IMqttLink& link, TMqttSettings settings, QString pageUrl, THooks hooks)
    : link_(link), settings_(std::move(settings)), pageUrl_(std::move(pageUrl)), hooks_(std::move(hooks)) {}

void TMqttPublisher::Start() {
  if (started_ || !settings_.Configured()) return;
  started_ = true;
  if (const QString warning = ControlWarning(settings_); !warning.isEmpty()) Say(warning);
  link_.Start(settings_, settings_.Topic + QLatin1String(kProgramTopic), QByteArrayLiteral("offline"));
  settings_.WipePassword();
}

QByteArray TMqttPublisher::StateJson(const TMqttSnapshot& snapshot) {
  QJsonObject o;
  for (const TMqttSnapshot::TChannel& c : snapshot.Channels) o.insert(c.Id, c.Value);
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray TMqttPublisher::DisplayJson(const TMqttSnapshot& snapshot) {
  return QJsonDocument(QJsonObject{{QStringLiteral("line1"), snapshot.Display1},
                                   {QStringLiteral("line2"), snapshot.Display2}})
      .toJson(QJsonDocument::Compact);
}

QByteArray TMqttPublisher::AlertsJson(const TMqttSnapshot& snapshot) {
  QJsonObject state;
  QJsonArray raised;
  for (const TMqttSnapshot::TAlertRule& rule : snapshot.Alerts) {
    state.insert(rule.Key, rule.Raised ? QStringLiteral("ON") : QStringLiteral("OFF"));
    if (rule.Raised) raised.append(QJsonObject{{QStringLiteral("key"), rule.Key}, {QStringLiteral("text"), rule.Text}});
  }
  return QJsonDocument(QJsonObject{{QStringLiteral("state"), state}, {QStringLiteral("raised"), raised}})
      .toJson(QJsonDocument::Compact);
}

bool TMqttPublisher::Send(const QString& topic, const QByteArray& payload) {
  if (!connected_) return false;
  if (!link_.Publish(topic, payload, true)) return false;
  ++messages_;
  bytes_ += topic.toUtf8().size() + payload.size();
  return true;
}

void TMqttPublisher::SendStatus() {
  const QByteArray status = haveSnapshot_ && snapshot_.Answering ? QByteArrayLiteral("online") : QByteArrayLiteral("offline");
  if (status == sentStatus_) return;
  if (Send(settings_.Topic + QLatin1String(kControllerTopic), status)) sentStatus_ = status;
}

void TMqttPublisher::SendState(bool force) {
  if (!haveSnapshot_) return;
  const TDateTime now = Clock().Now();
  if (now < stateTime_) stateTime_ = now;
  // A cycle without a complete poll leaves the last complete state standing.
  if (snapshot_.Answering) {
    const QByteArray state = StateJson(snapshot_);
    if (force || state != sentState_ || now - stateTime_ >= kStateRefresh - kOneSecond / 2) {
      if (Send(settings_.Topic + QStringLiteral("/state"), state)) {
        sentState_ = state;
        stateTime_ = now;
      }
    }
  }
  // Until a poll was complete there is no display to show; an empty one retained
  // would stand for it in Home Assistant.
  const bool haveDisplay = everAnswered_ && !(snapshot_.Display1.isEmpty() && snapshot_.Display2.isEmpty());
  const QByteArray display = DisplayJson(snapshot_);
  if (haveDisplay && (force || display != sentDisplay_) && Send(settings_.Topic + QStringLiteral("/display"), display))
    sentDisplay_ = display;
  const QByteArray alerts = AlertsJson(snapshot_);
  if ((force || alerts != sentAlerts_) && Send(settings_.Topic + QStringLiteral("/alerts"), alerts))
    sentAlerts_ = alerts;
}

namespace {

// What the discovery configs are made of: equal keys, equal configs.
QString DiscoveryKey(const TMqttSnapshot& s) {
  QString key = s.Firmware;
  for (const TMqttSnapshot::TChannel& c : s.Channels)
    key += QLatin1Char('\n') + c.Id + QLatin1Char('\t') + c.Name + QLatin1Char('\t') + c.Unit;
  for (const TMqttSnapshot::TAlertRule& r : s.Alerts) key += QLatin1Char('\n') + r.Key + QLatin1Char('\t') + r.Text;
  return key;
}

}  // namespace

void TMqttPublisher::SendDiscovery(bool all) {
  if (!haveSnapshot_ || settings_.Discovery.isEmpty()) return;
  // Made anew only when a name, a unit or the firmware changed: 80 JSON documents
  // every cycle would cost the main thread more than everything else here.
  const QString madeOf = DiscoveryKey(snapshot_);
  if (!all && madeOf == discoveryKey_) return;
  discoveryKey_ = madeOf;
  QHash<QString, QByteArray> now;
  for (const TDiscoveryConfig& config : DiscoveryConfigs(settings_, snapshot_, pageUrl_)) {
    const QString key = DiscoveryObject(settings_, config.Topic);
    now.insert(key, config.Payload);
    if (!all && announced_.value(key) == config.Payload) continue;
    Send(config.Topic, config.Payload);
  }
  // Within a run the names do not change; the broker's leftovers from an earlier
  // configuration are emptied as they come back (OnMessage).
  for (auto it = announced_.cbegin(); it != announced_.cend(); ++it) {
    if (now.contains(it.key())) continue;
    const qsizetype slash = it.key().indexOf(u'/');
    Send(QStringLiteral("%1/%2/%3/%4/config")
             .arg(settings_.Discovery, it.key().left(slash), settings_.Node, it.key().mid(slash + 1)),
         QByteArray());
  }
  announced_ = now;
}

void TMqttPublisher::Cycle(const TMqttSnapshot& snapshot) {
  // The firmware and the channels' values are known once a poll was complete; before
  // that the snapshot carries only the names.
  if (snapshot.Answering || !haveSnapshot_) snapshot_ = snapshot;
  else {
    snapshot_.Answering = false;
    snapshot_.Display1 = snapshot.Display1;
    snapshot_.Display2 = snapshot.Display2;
    snapshot_.Alerts = snapshot.Alerts;
  }
  haveSnapshot_ = true;
  everAnswered_ = everAnswered_ || snapshot.Answering;
  if (!connected_) return;
  SendDiscovery(false);
  SendState(false);
  SendStatus();
}

void TMqttPublisher::OnConnected() {
  connected_ = true;
  // After "not reached" the first connection is no return: "again" only after "lost".
  if (lossSaid_)
    Say(QStringLiteral("mqtt broker %1 reached%2").arg(settings_.Describe(), everConnected_ ? QStringLiteral(" again") : QString()));
  else Say(QStringLiteral("mqtt broker %1 connected").arg(settings_.Describe()));
  everConnected_ = true;
  lossSaid_ = false;
  sentStatus_.clear();
  sentState_.clear();
  sentDisplay_.clear();
  sentAlerts_.clear();
  Send(settings_.Topic + QLatin1String(kProgramTopic), QByteArrayLiteral("online"));
  if (settings_.Control) link_.Subscribe(settings_.Topic + QStringLiteral("/+/set"));
  if (!settings_.Discovery.isEmpty()) {
    link_.Subscribe(settings_.Discovery + QStringLiteral("/status"));
    link_.Subscribe(QStringLiteral("%1/+/%2/+/config").arg(settings_.Discovery, settings_.Node));
  }
  SendDiscovery(true);
  SendState(true);
  SendStatus();
}

void TMqttPublisher::OnMessage(const TMqttEvent& event) {
  const QString setPrefix = settings_.Topic + QLatin1Char('/');
  if (event.Topic.startsWith(setPrefix) && event.Topic.endsWith(QLatin1String("/set"))) {
    if (!settings_.Control) return;
    // A retained message comes from the broker's store at the subscription, however
    // old; it would switch again at every connect. One published while connected
    // arrives as a live message, retained or not, and counts.
    const TSetCommand command = event.Retained ? TSetCommand{false, 0, false, QStringLiteral("retained message")}
                                               : ReadSetCommand(settings_.Topic, event.Topic, event.Payload, event.PayloadSize);
    if (!command.Valid) {
      if (!refusalsSaid_.contains(command.Refusal))
        Say(QStringLiteral("mqtt set message refused: %1 (further ones like it are not traced)").arg(command.Refusal));
      refusalsSaid_.insert(command.Refusal);
      return;
    }
    // The last word per program within one tick counts: a burst of messages costs
    // one command file per program, not one per message.
    asked_.insert(command.Program, command.On);
    return;
  }
  if (settings_.Discovery.isEmpty()) return;
  if (event.Topic == settings_.Discovery + QStringLiteral("/status")) {
    if (event.Payload == "online") {
      SendDiscovery(true);
      SendState(true);
      SendStatus();
    }
    return;
  }
  const QString key = DiscoveryObject(settings_, event.Topic);
  if (!key.isEmpty() && event.PayloadSize > 0 && haveSnapshot_ && !announced_.contains(key)) Send(event.Topic, QByteArray());
}

void TMqttPublisher::Tick() {
  if (!started_) return;
  for (const TMqttEvent& event : link_.TakeEvents()) {
    switch (event.Kind) {
      case TMqttEvent::TKind::Connected:
        OnConnected();
        break;
      case TMqttEvent::TKind::Lost:
      case TMqttEvent::TKind::Refused:
        connected_ = false;
        if (!lossSaid_) {
          // The library's sentences end in a period ("The connection was lost."),
          // which would stand before the semicolon that goes on.
          QString why = event.Text.trimmed();
          if (why.endsWith(QLatin1Char('.'))) why.chop(1);
          Say(event.Kind == TMqttEvent::TKind::Refused
                  ? QStringLiteral("mqtt broker %1 refuses the login: %2; check the mqtt user name and password (tried again less and less often)")
                        .arg(settings_.Describe(), why)
                  : QStringLiteral("mqtt broker %1 %2: %3; tried again and again, less often")
                        .arg(settings_.Describe(), everConnected_ ? QStringLiteral("lost") : QStringLiteral("not reached"), why));
        }
        lossSaid_ = true;
        break;
      case TMqttEvent::TKind::Message:
        OnMessage(event);
        break;
      case TMqttEvent::TKind::Note:
        Say(QStringLiteral("mqtt broker %1: %2").arg(settings_.Describe(), event.Text));
        break;
    }
  }
  for (auto it = asked_.cbegin(); it != asked_.cend(); ++it) {
    Say(QStringLiteral("mqtt asks P%1=%2").arg(it.key()).arg(it.value() ? 1 : 0));
    if (hooks_.SetProgram) hooks_.SetProgram(it.key(), it.value());
  }
  asked_.clear();
}

void TMqttPublisher::Stop() {
  if (!started_) return;
  // The controller is no longer watched: its status says so, then the program's own
  // availability goes with the disconnect (no last will follows an orderly one).
  Send(settings_.Topic + QLatin1String(kControllerTopic), QByteArrayLiteral("offline"));
  started_ = false;
  connected_ = false;
  link_.Stop(settings_.Topic + QLatin1String(kProgramTopic), QByteArrayLiteral("offline"));
}
