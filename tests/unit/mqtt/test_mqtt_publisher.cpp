#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <QJsonArray>
#include <QMap>
#include <QSet>

#include "core/mqtt/device_classes.h"
#include "core/mqtt/discovery.h"
#include "core/mqtt/mqtt_publisher.h"
#include "support/test_clock.h"
#include "unit/mqtt/recording_link.h"

namespace {

TMqttSnapshot Snapshot(double t1 = 21.5, bool answering = true) {
  TMqttSnapshot s;
  s.Channels = {{"T1", "Kitchen", TMqttSnapshot::TKind::Temperature, t1, "°C"},
                {"A2", "Pressure", TMqttSnapshot::TKind::Analog, 1.5, "bar"},
                {"O3", "Pump", TMqttSnapshot::TKind::Output, "ON", ""},
                {"P4", "Night", TMqttSnapshot::TKind::Program, "OFF", ""}};
  s.Display1 = "Line one";
  s.Display2 = "Line two";
  s.Alerts = {{"T1below", "Kitchen (T1) below 3", false}};
  s.Firmware = "1.95";
  s.Answering = answering;
  return s;
}

class MqttPublisher : public ::testing::Test {
 protected:
  MqttPublisher() {
    settings.Host = "127.0.0.1";
    settings.Node = "house";
    settings.Topic = "tarnhof/house";
    hooks.Trace = [this](const QString& text) { trace.append(text); };
    hooks.SetProgram = [this](int program, bool on) {
      asked.append(QStringLiteral("P%1=%2").arg(program).arg(on));
      return true;
    };
  }
  TMqttPublisher& Make() {
    publisher = std::make_unique<TMqttPublisher>(link, settings, "https://example.org/house/", hooks);
    publisher->Start();
    return *publisher;
  }
  QJsonObject Json(const QByteArray& bytes) { return QJsonDocument::fromJson(bytes).object(); }

  TTestClock clock{45000.5};
  ScopedServices services{&clock, nullptr, nullptr};
  TRecordingLink link;
  TMqttSettings settings;
  TMqttPublisher::THooks hooks;
  std::unique_ptr<TMqttPublisher> publisher;
  QStringList trace, asked;
};

TEST_F(MqttPublisher, ConnectAnnouncesEveryEntityAndPublishesTheState) {
  settings.Control = true;
  TMqttPublisher& p = Make();
  EXPECT_EQ(link.will.first, "tarnhof/house/availability");
  EXPECT_EQ(link.will.second, "offline");
  p.Cycle(Snapshot());
  EXPECT_TRUE(link.sent.isEmpty());  // not connected yet: nothing kept for later
  link.Connect();
  p.Tick();
  EXPECT_TRUE(link.subscribed.contains("tarnhof/house/+/set"));
  EXPECT_TRUE(link.subscribed.contains("homeassistant/status"));
  for (const auto& s : link.sent) EXPECT_TRUE(s.Retain) << s.Topic.toStdString();
  ASSERT_EQ(link.On("tarnhof/house/state").size(), 1);
  const QJsonObject state = Json(link.On("tarnhof/house/state")[0].Payload);
  EXPECT_EQ(state.value("T1").toDouble(), 21.5);
  EXPECT_EQ(state.value("O3").toString(), "ON");
  EXPECT_EQ(state.value("P4").toString(), "OFF");
  EXPECT_EQ(link.On("tarnhof/house/status").value(0).Payload, "online");
  EXPECT_EQ(link.On("tarnhof/house/availability").value(0).Payload, "online");
  EXPECT_EQ(Json(link.On("tarnhof/house/display").value(0).Payload).value("line2").toString(), "Line two");
  EXPECT_EQ(Json(link.On("tarnhof/house/alerts").value(0).Payload).value("state").toObject().value("T1below"), "OFF");

  const QJsonObject t1 = Json(link.On("homeassistant/sensor/house/t1/config").value(0).Payload);
  EXPECT_EQ(t1.value("device_class"), "temperature");
  EXPECT_EQ(t1.value("unit_of_measurement"), "°C");
  EXPECT_EQ(t1.value("state_class"), "measurement");
  EXPECT_EQ(t1.value("value_template"), "{{ value_json.T1 }}");
  EXPECT_EQ(t1.value("unique_id"), "tarnhof_house_t1");
  EXPECT_EQ(t1.value("availability_mode"), "all");
  EXPECT_EQ(t1.value("device").toObject().value("sw_version"), "1.95");
  EXPECT_EQ(t1.value("device").toObject().value("configuration_url"), "https://example.org/house/");
  EXPECT_EQ(Json(link.On("homeassistant/sensor/house/a2/config").value(0).Payload).value("unit_of_measurement"), "bar");
  EXPECT_EQ(link.On("homeassistant/binary_sensor/house/o3/config").size(), 1);
  EXPECT_EQ(Json(link.On("homeassistant/switch/house/p4/config").value(0).Payload).value("command_topic"),
            "tarnhof/house/P4/set");
  EXPECT_EQ(Json(link.On("homeassistant/binary_sensor/house/alert_t1below/config").value(0).Payload).value("device_class"),
            "problem");
}

TEST_F(MqttPublisher, SteadyReadingsSendNothingUntilTheRefresh) {
  TMqttPublisher& p = Make();
  link.Connect();
  p.Cycle(Snapshot());
  p.Tick();
  const qint64 afterConnect = p.MessagesSent();
  for (int i = 0; i < 29; ++i) {  // 10-second cycles for 290 s
    clock.AdvanceMs(10000);
    p.Cycle(Snapshot());
  }
  EXPECT_EQ(p.MessagesSent(), afterConnect);
  clock.AdvanceMs(10000);
  p.Cycle(Snapshot());
  EXPECT_EQ(p.MessagesSent(), afterConnect + 1);  // the state, 5 minutes on
  clock.AdvanceMs(10000);
  p.Cycle(Snapshot(22.0));
  EXPECT_EQ(Json(link.On("tarnhof/house/state").last().Payload).value("T1").toDouble(), 22.0);

  // The controller silent: "offline", and the last state stays as it was.
  const int states = int(link.On("tarnhof/house/state").size());
  clock.AdvanceMs(400000);
  p.Cycle(Snapshot(0, false));
  EXPECT_EQ(link.On("tarnhof/house/status").last().Payload, "offline");
  EXPECT_EQ(link.On("tarnhof/house/state").size(), states);
  p.Cycle(Snapshot(22.0));
  EXPECT_EQ(link.On("tarnhof/house/status").last().Payload, "online");
}

TEST_F(MqttPublisher, LeftoverConfigsAreRemovedAndHomeAssistantsReturnResends) {
  settings.Control = true;
  TMqttPublisher& p = Make();
  link.Connect();
  p.Cycle(Snapshot());
  p.Tick();
  link.sent.clear();
  // The broker hands back what it keeps: our own config (current) and one of a
  // channel that has lost its name since, and another node's.
  link.Receive("homeassistant/sensor/house/t1/config", "{}", -1, true);
  link.Receive("homeassistant/sensor/house/t9/config", "{\"name\":\"Old\"}", -1, true);
  link.Receive("homeassistant/sensor/other/t9/config", "{\"name\":\"Theirs\"}", -1, true);
  link.Receive("homeassistant/sensor/house/t9/config", "", -1, true);  // the removal's echo
  p.Tick();
  ASSERT_EQ(link.sent.size(), 1);
  EXPECT_EQ(link.sent[0].Topic, "homeassistant/sensor/house/t9/config");
  EXPECT_TRUE(link.sent[0].Payload.isEmpty());
  EXPECT_TRUE(link.sent[0].Retain);

  link.sent.clear();
  link.Receive("homeassistant/status", "online");
  p.Tick();
  EXPECT_EQ(link.On("homeassistant/switch/house/p4/config").size(), 1);
  EXPECT_EQ(link.On("tarnhof/house/state").size(), 1);
}

TEST_F(MqttPublisher, DiscoveryOffSendsNoConfigs) {
  settings.Discovery.clear();
  TMqttPublisher& p = Make();
  link.Connect();
  p.Cycle(Snapshot());
  p.Tick();
  for (const auto& s : link.sent) EXPECT_TRUE(s.Topic.startsWith("tarnhof/house/")) << s.Topic.toStdString();
  EXPECT_FALSE(link.subscribed.contains("homeassistant/status"));
}

TEST_F(MqttPublisher, SetMessagesAskTheProgramOrAreRefusedOnce) {
  settings.Control = true;
  TMqttPublisher& p = Make();
  link.Connect();
  p.Cycle(Snapshot());
  p.Tick();
  link.Receive("tarnhof/house/P4/set", "ON");
  p.Tick();
  link.Receive("tarnhof/house/P4/set", "0");
  p.Tick();
  EXPECT_EQ(asked, QStringList({"P4=1", "P4=0"}));
  // A burst within one tick: the last word per program.
  asked.clear();
  for (int i = 0; i < 100; ++i) link.Receive("tarnhof/house/P4/set", i % 2 ? "ON" : "OFF");
  link.Receive("tarnhof/house/P2/set", "1");
  p.Tick();
  EXPECT_EQ(asked, QStringList({"P2=1", "P4=1"}));
  asked.clear();
  trace.clear();
  const QByteArray huge(1 << 20, '1');
  for (int i = 0; i < 3; ++i) {
    link.Receive("tarnhof/house/P33/set", "ON");
    link.Receive("tarnhof/house/P0/set", "ON");
    link.Receive("tarnhof/house/P4/set", QByteArray("\x00\xff\x01", 3));
    link.Receive("tarnhof/house/P4/set", huge);
    link.Receive("tarnhof/house/P4/set", "ON", -1, true);  // retained: not a live command
  }
  p.Tick();
  EXPECT_TRUE(asked.isEmpty());
  // One line per kind of refusal, however many came; no payload in them.
  EXPECT_EQ(trace.size(), 4) << trace.join("\n").toStdString();
  for (const QString& line : trace) EXPECT_FALSE(line.contains("111")) << line.toStdString();
}

TEST_F(MqttPublisher, LossAndReturnAreSaidOnceAndEverythingIsSentAgain) {
  TMqttPublisher& p = Make();
  link.Connect();
  p.Cycle(Snapshot());
  p.Tick();
  trace.clear();
  for (int i = 0; i < 5; ++i) link.Lose("Connection refused");
  p.Tick();
  p.Cycle(Snapshot(23.0));
  EXPECT_EQ(trace.size(), 1);
  link.sent.clear();
  link.Connect();
  p.Tick();
  EXPECT_EQ(trace.size(), 2);
  EXPECT_EQ(Json(link.On("tarnhof/house/state").value(0).Payload).value("T1").toDouble(), 23.0);
  EXPECT_EQ(link.On("tarnhof/house/status").value(0).Payload, "online");
  p.Stop();
  EXPECT_EQ(link.stopped.first, "tarnhof/house/availability");
  EXPECT_EQ(link.stopped.second, "offline");
  EXPECT_EQ(link.On("tarnhof/house/status").last().Payload, "offline");
}

// Control off, the default: the programs are shown, never switched; a switch config
// of an earlier run with control on is emptied when the broker hands it back.
TEST_F(MqttPublisher, WithoutControlNoSetTopicIsHeardAndProgramsAreReadOnly) {
  TMqttPublisher& p = Make();
  link.Connect();
  p.Cycle(Snapshot());
  p.Tick();
  for (const QString& pattern : link.subscribed) EXPECT_FALSE(pattern.endsWith("/set")) << pattern.toStdString();
  EXPECT_TRUE(link.On("homeassistant/switch/house/p4/config").isEmpty());
  const QJsonObject p4 = Json(link.On("homeassistant/binary_sensor/house/p4/config").value(0).Payload);
  EXPECT_EQ(p4.value("value_template"), "{{ value_json.P4 }}");
  EXPECT_EQ(p4.value("payload_on"), "ON");
  EXPECT_FALSE(p4.contains("command_topic"));
  link.sent.clear();
  link.Receive("homeassistant/switch/house/p4/config", "{\"name\":\"Night\"}", -1, true);
  link.Receive("tarnhof/house/P4/set", "ON");
  p.Tick();
  ASSERT_EQ(link.sent.size(), 1);
  EXPECT_EQ(link.sent[0].Topic, "homeassistant/switch/house/p4/config");
  EXPECT_TRUE(link.sent[0].Payload.isEmpty());
  EXPECT_TRUE(asked.isEmpty());
}

TEST_F(MqttPublisher, ControlWithoutLoginOrTlsIsSaidOnceAtStart) {
  struct TCase {
    bool Control;
    const char* User;
    TMqttSettings::TTls Tls;
    bool Warned;
  };
  const TCase cases[] = {
      {true, "", TMqttSettings::TTls::Off, true},      {true, "", TMqttSettings::TTls::Try, true},
      {true, "house", TMqttSettings::TTls::Off, false}, {true, "", TMqttSettings::TTls::Require, false},
      {false, "", TMqttSettings::TTls::Off, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Control << " '" << c.User << "' " << int(c.Tls));
    trace.clear();
    settings.Control = c.Control;
    settings.User = c.User;
    settings.Tls = c.Tls;
    TMqttPublisher& p = Make();
    link.Connect();
    p.Tick();
    link.Connect();
    p.Tick();
    EXPECT_EQ(trace.filter("anyone who can reach the broker can switch programs").size(), c.Warned ? 1 : 0)
        << trace.join('\n').toStdString();
  }
}

// What Home Assistant's schemas ask of each config, as far as the JSON shows it; and
// the availability each kind of entity needs.
TEST_F(MqttPublisher, EveryConfigFollowsHomeAssistantsRules) {
  settings.Control = true;
  settings.AnalogClasses = {{"A2", "pressure"}};
  TMqttSnapshot snapshot = Snapshot();
  snapshot.Alerts = {{"T1below", "Kitchen (T1) below 3", false, false},
                     {"controller", "controller not answering", true, true},
                     {"publishing", "publishing failing", false, true},
                     {"diskmb", "under 50 MB free on the disk", false, true}};
  const QList<TDiscoveryConfig> configs = DiscoveryConfigs(settings, snapshot, "https://example.org/house/");
  QSet<QString> ids;
  const QJsonArray program{QJsonObject{{"topic", "tarnhof/house/availability"},
                                       {"payload_available", "online"},
                                       {"payload_not_available", "offline"}}};
  const QJsonArray readings{program[0], QJsonObject{{"topic", "tarnhof/house/status"},
                                                    {"payload_available", "online"},
                                                    {"payload_not_available", "offline"}}};
  QMap<QString, QJsonObject> byObject;
  for (const TDiscoveryConfig& c : configs) {
    SCOPED_TRACE(c.Topic.toStdString());
    const QString object = DiscoveryObject(settings, c.Topic);
    ASSERT_FALSE(object.isEmpty());
    const QJsonObject e = Json(c.Payload);
    byObject.insert(object, e);
    ids.insert(e.value("unique_id").toString());
    EXPECT_FALSE(e.value("name").toString().isEmpty());
    EXPECT_FALSE(e.contains("availability_topic"));  // one form of availability only
    const QJsonObject origin = e.value("origin").toObject();
    EXPECT_EQ(origin.value("name"), "Tarnhof");
    EXPECT_FALSE(origin.value("sw_version").toString().isEmpty());
    if (origin.contains("support_url")) {
      EXPECT_TRUE(origin.value("support_url").toString().startsWith("http"));
    }
    EXPECT_EQ(e.value("device").toObject().value("sw_version"), "1.95");
    if (e.contains("entity_category")) {
      EXPECT_EQ(e.value("entity_category"), "diagnostic");
    }
    const bool own = object.startsWith("binary_sensor/alert_") || object == "binary_sensor/controller";
    EXPECT_EQ(e.value("availability").toArray(), own ? program : readings);
    EXPECT_EQ(e.contains("availability_mode"), !own);
    if (object.startsWith("switch/")) {
      EXPECT_TRUE(e.value("command_topic").toString().endsWith("/set"));
    }
    // A sensor with a device class: its unit one of the class's.
    if (object.startsWith("sensor/") && e.contains("device_class")) {
      EXPECT_TRUE(DeviceClassFits(e.value("device_class").toString(), e.value("unit_of_measurement").toString()));
    }
    // Under the broker's limit with room to spare: a stale one must come back whole.
    EXPECT_LT(c.Topic.toUtf8().size() + c.Payload.size(), IMqttLink::kMaxPacketBytes / 4);
  }
  EXPECT_EQ(ids.size(), configs.size());
  EXPECT_EQ(byObject.value("sensor/a2").value("device_class"), "pressure");
  EXPECT_EQ(byObject.value("sensor/display1").value("value_template"), "{{ value_json.line1 }}");
  EXPECT_EQ(byObject.value("sensor/display2").value("state_topic"), "tarnhof/house/display");
  const QJsonObject controller = byObject.value("binary_sensor/controller");
  EXPECT_EQ(controller.value("device_class"), "connectivity");
  EXPECT_EQ(controller.value("state_topic"), "tarnhof/house/status");
  EXPECT_EQ(controller.value("payload_on"), "online");
  for (const char* key : {"alert_controller", "alert_publishing", "alert_diskmb"})
    EXPECT_EQ(byObject.value(QStringLiteral("binary_sensor/") + key).value("entity_category"), "diagnostic") << key;
  EXPECT_FALSE(byObject.value("binary_sensor/alert_t1below").contains("entity_category"));
}

TEST_F(MqttPublisher, AnAnalogInputsClassIsSentOnlyWithAUnitItTakes) {
  struct TCase {
    const char* Class;
    const char* Unit;
    bool Sent;
  };
  const TCase cases[] = {{"pressure", "bar", true}, {"pressure", "kPa", true},   {"pressure", "Bar", false},
                         {"humidity", "%", true},   {"humidity", "bar", false}, {"voltage", "V", true},
                         {"voltage", "", false},    {"barometer", "bar", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Class << " " << c.Unit);
    settings.AnalogClasses = {{"A2", c.Class}};
    TMqttSnapshot snapshot = Snapshot();
    snapshot.Channels[1].Unit = c.Unit;
    for (const TDiscoveryConfig& config : DiscoveryConfigs(settings, snapshot, QString())) {
      if (!config.Topic.endsWith("/a2/config")) continue;
      EXPECT_EQ(Json(config.Payload).value("device_class").toString(), c.Sent ? QString(c.Class) : QString());
    }
    EXPECT_EQ(DeviceClassProblem(c.Class, c.Unit).isEmpty(), c.Sent);
  }
}

TEST_F(MqttPublisher, NoDisplayIsRetainedBeforeTheFirstCompletePoll) {
  TMqttPublisher& p = Make();
  link.Connect();
  TMqttSnapshot names = Snapshot(0, false);
  names.Display1.clear();
  names.Display2.clear();
  p.Cycle(names);
  p.Tick();
  p.Cycle(names);
  EXPECT_TRUE(link.On("tarnhof/house/display").isEmpty());
  EXPECT_FALSE(link.On("homeassistant/sensor/house/display1/config").isEmpty());
  p.Cycle(Snapshot());
  ASSERT_EQ(link.On("tarnhof/house/display").size(), 1);
  EXPECT_EQ(Json(link.On("tarnhof/house/display")[0].Payload).value("line1"), "Line one");
}

}  // namespace
