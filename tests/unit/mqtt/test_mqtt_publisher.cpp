#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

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
  TMqttPublisher& p = Make();
  EXPECT_EQ(link.will.first, "tarnhof/house/status");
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
  EXPECT_EQ(Json(link.On("tarnhof/house/display").value(0).Payload).value("line2").toString(), "Line two");
  EXPECT_EQ(Json(link.On("tarnhof/house/alerts").value(0).Payload).value("state").toObject().value("T1below"), "OFF");

  const QJsonObject t1 = Json(link.On("homeassistant/sensor/house/t1/config").value(0).Payload);
  EXPECT_EQ(t1.value("device_class"), "temperature");
  EXPECT_EQ(t1.value("unit_of_measurement"), "°C");
  EXPECT_EQ(t1.value("state_class"), "measurement");
  EXPECT_EQ(t1.value("value_template"), "{{ value_json.T1 }}");
  EXPECT_EQ(t1.value("unique_id"), "tarnhof_house_t1");
  EXPECT_EQ(t1.value("availability_topic"), "tarnhof/house/status");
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
  EXPECT_EQ(link.stopped.first, "tarnhof/house/status");
  EXPECT_EQ(link.stopped.second, "offline");
}

}  // namespace
