// The publisher over the real libmosquitto link and a real broker: what a subscriber
// (Home Assistant, here a test client) sees, across restarts of the broker, with TLS
// and with a password.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <thread>

#include "core/mqtt/discovery.h"
#include "core/mqtt/mqtt_publisher.h"
#include "platform/mqtt/mosquitto_link.h"
#include "support/file_bytes.h"
#include "support/ftp_server.h"
#include "support/loopback.h"
#include "support/mqtt_broker.h"
#include "support/program_finder.h"

namespace {

constexpr int kWaitMs = 20000;

TMqttSnapshot Snapshot(double t1 = 21.5) {
  TMqttSnapshot s;
  s.Channels = {{"T1", "Kitchen", TMqttSnapshot::TKind::Temperature, t1, "°C"},
                {"T2", "Cellar", TMqttSnapshot::TKind::Temperature, QJsonValue(QJsonValue::Null), "°C"},
                {"A1", "Pressure", TMqttSnapshot::TKind::Analog, 1.5, "bar"},
                {"O3", "Pump", TMqttSnapshot::TKind::Output, "ON", ""},
                {"P4", "Night", TMqttSnapshot::TKind::Program, "OFF", ""}};
  s.Display1 = "Mo 12:00";
  s.Display2 = "T1 21.5";
  s.Alerts = {{"T2below", "Cellar (T2) below 3", true}};
  s.Firmware = "1.95";
  s.Answering = true;
  return s;
}

QJsonObject Json(const QByteArray& bytes) { return QJsonDocument::fromJson(bytes).object(); }

class MqttBroker : public ::testing::Test {
 protected:
  TMqttSettings Settings(const TMqttBroker& broker) {
    TMqttSettings s;
    s.Host = QStringLiteral("127.0.0.1");
    s.Port = broker.Port();
    s.Node = QStringLiteral("house");
    s.Topic = QStringLiteral("tarnhof/house");
    return s;
  }
  void Make(const TMqttSettings& settings) {
    TMqttPublisher::THooks hooks;
    hooks.Trace = [this](const QString& text) { trace.append(text); };
    hooks.SetProgram = [this](int program, bool on) {
      asked.append(QStringLiteral("P%1=%2").arg(program).arg(on));
      return true;
    };
    publisher = std::make_unique<TMqttPublisher>(link, settings, QStringLiteral("https://example.org/house/"), hooks);
    publisher->Start();
  }
  // Runs the FTP timer's part (every 50 ms here) until `done` or the time is over.
  bool Until(const std::function<bool()>& done, int ms = kWaitMs) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      publisher->Tick();
      if (done()) return true;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      QThread::msleep(50);
    }
    publisher->Tick();
    return done();
  }
  bool Connected() {
    return Until([this] { return publisher->Connected(); });
  }
  // Connected is not yet subscribed: the broker has taken the set topics' pattern.
  static bool SetTopicsSubscribed(const TMqttBroker& broker) {
    QElapsedTimer t;
    t.start();
    while (!broker.Log().contains("tarnhof-house 0 tarnhof/house/+/set") && t.elapsed() < kWaitMs) QThread::msleep(20);
    return broker.Log().contains("tarnhof-house 0 tarnhof/house/+/set");
  }

  TMosquittoLink link;
  std::unique_ptr<TMqttPublisher> publisher;
  QStringList trace, asked;
};

TEST_F(MqttBroker, DiscoveryConfigsCarryWhatHomeAssistantRequires) {
  TMqttBroker broker;
  ASSERT_TRUE(broker.Error().isEmpty()) << broker.Error().toStdString();
  TMqttSettings settings = Settings(broker);
  settings.Control = true;
  Make(settings);
  publisher->Cycle(Snapshot());
  ASSERT_TRUE(Connected()) << trace.join('\n').toStdString();
  {
    TMqttTestClient first(broker.Port(), QStringLiteral("#"));
    ASSERT_TRUE(first.WaitFor("tarnhof/house/status", kWaitMs));
  }
  // A subscriber that comes later gets every retained message: what Home Assistant
  // finds after its own restart.
  TMqttTestClient ha(broker.Port(), QStringLiteral("#"));
  ASSERT_TRUE(ha.Error().isEmpty()) << ha.Error().toStdString();
  const QString prefix = QStringLiteral("homeassistant/");
  const QStringList configs{"sensor/house/t1",       "sensor/house/t2",       "sensor/house/a1",
                            "binary_sensor/house/o3", "switch/house/p4",       "binary_sensor/house/alert_t2below",
                            "sensor/house/display1", "sensor/house/display2", "binary_sensor/house/controller"};
  for (const QString& c : configs) ASSERT_TRUE(ha.WaitFor(prefix + c + "/config", kWaitMs)) << c.toStdString();
  ASSERT_TRUE(ha.WaitFor("tarnhof/house/state", kWaitMs));
  for (const auto& m : ha.Messages()) EXPECT_TRUE(m.Retained) << m.Topic.toStdString();

  const QJsonObject state = Json(ha.Last("tarnhof/house/state"));
  // Every entity: the fields each platform requires, one device, its availability,
  // and a template that finds its value in the state it names.
  QSet<QString> uniqueIds;
  for (const QString& c : configs) {
    SCOPED_TRACE(c.toStdString());
    const QJsonObject e = Json(ha.Last(prefix + c + "/config"));
    ASSERT_FALSE(e.isEmpty());
    EXPECT_FALSE(e.value("name").toString().isEmpty());
    uniqueIds.insert(e.value("unique_id").toString());
    // Every availability topic is there, retained, saying "online".
    const QJsonArray availability = e.value("availability").toArray();
    ASSERT_FALSE(availability.isEmpty());
    EXPECT_EQ(availability[0].toObject().value("topic"), "tarnhof/house/availability");
    for (const QJsonValue& a : availability) {
      EXPECT_EQ(a.toObject().value("payload_available"), "online");
      EXPECT_EQ(ha.Last(a.toObject().value("topic").toString()), "online");
    }
    EXPECT_EQ(e.value("origin").toObject().value("name"), "Tarnhof");
    const QJsonObject device = e.value("device").toObject();
    EXPECT_EQ(device.value("identifiers").toArray(), QJsonArray{"tarnhof_house"});
    EXPECT_EQ(device.value("sw_version"), "1.95");
    EXPECT_EQ(device.value("configuration_url"), "https://example.org/house/");
    EXPECT_FALSE(device.value("name").toString().isEmpty());
    const QString stateTopic = e.value("state_topic").toString();
    ASSERT_TRUE(ha.Has(stateTopic)) << stateTopic.toStdString();
    if (e.contains("value_template")) {
      EXPECT_TRUE(e.value("value_template").toString().startsWith("{{ value_json."));
    }
  }
  EXPECT_EQ(uniqueIds.size(), configs.size());
  const QJsonObject t1 = Json(ha.Last(prefix + "sensor/house/t1/config"));
  EXPECT_EQ(t1.value("device_class"), "temperature");
  EXPECT_EQ(t1.value("unit_of_measurement"), "°C");
  EXPECT_EQ(t1.value("state_class"), "measurement");
  EXPECT_EQ(t1.value("value_template"), "{{ value_json.T1 }}");
  EXPECT_EQ(state.value("T1").toDouble(), 21.5);
  EXPECT_TRUE(state.value("T2").isNull());  // no reading: unknown in Home Assistant
  const QJsonObject a1 = Json(ha.Last(prefix + "sensor/house/a1/config"));
  EXPECT_EQ(a1.value("unit_of_measurement"), "bar");
  EXPECT_FALSE(a1.contains("device_class"));
  const QJsonObject o3 = Json(ha.Last(prefix + "binary_sensor/house/o3/config"));
  EXPECT_EQ(o3.value("payload_on"), state.value("O3"));
  const QJsonObject p4 = Json(ha.Last(prefix + "switch/house/p4/config"));
  EXPECT_EQ(p4.value("command_topic"), "tarnhof/house/P4/set");
  EXPECT_EQ(p4.value("payload_on"), "ON");
  EXPECT_EQ(p4.value("state_off"), state.value("P4"));
  const QJsonObject alert = Json(ha.Last(prefix + "binary_sensor/house/alert_t2below/config"));
  EXPECT_EQ(alert.value("device_class"), "problem");
  EXPECT_EQ(alert.value("state_topic"), "tarnhof/house/alerts");
  EXPECT_EQ(alert.value("availability").toArray().size(), 1);  // the program's alone
  const QJsonObject controller = Json(ha.Last(prefix + "binary_sensor/house/controller/config"));
  EXPECT_EQ(controller.value("device_class"), "connectivity");
  EXPECT_EQ(ha.Last(controller.value("state_topic").toString()), controller.value("payload_on").toString().toUtf8());
  EXPECT_EQ(Json(ha.Last("tarnhof/house/alerts")).value("state").toObject().value("T2below"), "ON");
  EXPECT_EQ(ha.Last("tarnhof/house/status"), "online");
  EXPECT_EQ(Json(ha.Last("tarnhof/house/display")).value("line1"), "Mo 12:00");

  // Home Assistant announcing itself gets every config again.
  ha.Clear();
  ASSERT_TRUE(ha.Publish("homeassistant/status", "online"));
  EXPECT_TRUE(Until([&] { return ha.Has(prefix + "switch/house/p4/config"); }));

  // The orderly end says offline, for the program and the controller.
  publisher->Stop();
  EXPECT_TRUE(ha.WaitFor("tarnhof/house/availability", kWaitMs, [](const QByteArray& p) { return p == "offline"; }));
  EXPECT_TRUE(ha.WaitFor("tarnhof/house/status", kWaitMs, [](const QByteArray& p) { return p == "offline"; }));
}

// The orderly end while messages keep arriving for the program (a busy broker, Home
// Assistant's own traffic): the controller's "offline" and the program's reach the
// broker, not only the last will of a connection closed under them.
TEST_F(MqttBroker, TheOrderlyEndSaysOfflineWhileMessagesKeepArriving) {
  TMqttBroker broker;
  ASSERT_TRUE(broker.Error().isEmpty()) << broker.Error().toStdString();
  Make(Settings(broker));
  publisher->Cycle(Snapshot());
  ASSERT_TRUE(Connected()) << trace.join('\n').toStdString();
  const auto online = [](const QByteArray& p) { return p == "online"; };
  const auto offline = [](const QByteArray& p) { return p == "offline"; };
  TMqttTestClient watcher(broker.Port(), QStringLiteral("tarnhof/house/#"));
  ASSERT_TRUE(watcher.WaitFor("tarnhof/house/status", kWaitMs, online));
  ASSERT_TRUE(watcher.WaitFor("tarnhof/house/availability", kWaitMs, online));
  // A topic the program subscribes to, with a payload it takes no action on.
  TMqttTestClient chatter(broker.Port(), QStringLiteral("nothing/here"));
  std::atomic<bool> stop{false};
  const QByteArray large(8000, 'x');
  std::thread flood([&] {
    while (!stop) chatter.Publish(QStringLiteral("homeassistant/status"), large);
  });
  QThread::msleep(300);
  publisher->Stop();
  stop = true;
  flood.join();
  EXPECT_TRUE(watcher.WaitFor("tarnhof/house/status", kWaitMs, offline)) << broker.Log().right(3000).toStdString();
  EXPECT_TRUE(watcher.WaitFor("tarnhof/house/availability", kWaitMs, offline));
}

TEST_F(MqttBroker, AChannelThatLostItsNameIsRemovedFromHomeAssistant) {
  TMqttBroker broker;
  ASSERT_TRUE(broker.Error().isEmpty()) << broker.Error().toStdString();
  {
    // An earlier run that named T9, with a long name: its config, whole, must come
    // back under the largest message the broker may send us.
    TMqttSnapshot earlier = Snapshot();
    earlier.Channels.append({"T9", QString(120, QChar(0x0416)), TMqttSnapshot::TKind::Temperature, 1.0, "°C"});
    QByteArray old;
    for (const TDiscoveryConfig& c : DiscoveryConfigs(Settings(broker), earlier, "https://example.org/house/"))
      if (c.Topic == "homeassistant/sensor/house/t9/config") old = c.Payload;
    ASSERT_GT(old.size(), 800);
    TMqttTestClient before(broker.Port(), QStringLiteral("#"));
    ASSERT_TRUE(before.Publish("homeassistant/sensor/house/t9/config", old, true));
    ASSERT_TRUE(before.Publish("homeassistant/sensor/neighbour/t9/config", "{\"name\":\"Theirs\"}", true));
    ASSERT_TRUE(before.WaitFor("homeassistant/sensor/neighbour/t9/config", kWaitMs));
  }
  Make(Settings(broker));
  publisher->Cycle(Snapshot());
  ASSERT_TRUE(Connected());
  // What the broker keeps now: the other node's config only.
  ASSERT_TRUE(Until([&] {
    TMqttTestClient probe(broker.Port(), QStringLiteral("homeassistant/sensor/+/t9/config"));
    QThread::msleep(200);
    const auto got = probe.Messages();
    return got.size() == 1 && got[0].Topic == "homeassistant/sensor/neighbour/t9/config";
  }));
}

TEST_F(MqttBroker, SetMessagesAskTheProgramAndHostileOnesChangeNothing) {
  TMqttBroker broker;
  ASSERT_TRUE(broker.Error().isEmpty()) << broker.Error().toStdString();
  TMqttSettings settings = Settings(broker);
  settings.Control = true;
  Make(settings);
  publisher->Cycle(Snapshot());
  ASSERT_TRUE(Connected());
  ASSERT_TRUE(SetTopicsSubscribed(broker));
  TMqttTestClient ha(broker.Port(), QStringLiteral("tarnhof/#"));
  ASSERT_TRUE(ha.Error().isEmpty());
  const QByteArray binary("\x00\xff\xfe\x01ON", 6);
  const QByteArray huge(4096, '1');  // under the broker's limit for us: refused here
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(ha.Publish("tarnhof/house/P0/set", "ON"));
    ASSERT_TRUE(ha.Publish("tarnhof/house/P33/set", "ON"));
    ASSERT_TRUE(ha.Publish("tarnhof/house/P4/set", binary));
    ASSERT_TRUE(ha.Publish("tarnhof/house/P4/set", huge));
    ASSERT_TRUE(ha.Publish("tarnhof/house/P4/set", "toggle"));
  }
  ASSERT_TRUE(ha.Publish("tarnhof/house/P4/set", "ON"));
  ASSERT_TRUE(Until([&] { return !asked.isEmpty(); })) << trace.join('\n').toStdString() << broker.Log().toStdString();
  EXPECT_EQ(asked, QStringList{"P4=1"});
  // Three kinds of refusal (no such program, too long, another payload), each said once.
  EXPECT_EQ(trace.filter("refused").size(), 3) << trace.join('\n').toStdString();
}

// A retained set message published while the program is connected reaches it live
// and is obeyed; the copy the broker keeps and hands to the next connection is old
// and refused, so a reconnect never switches.
TEST_F(MqttBroker, ARetainedSetMessageCountsLiveButNotWhenHandedBackAtAConnect) {
  TMqttBroker broker;
  ASSERT_TRUE(broker.Error().isEmpty()) << broker.Error().toStdString();
  TMqttSettings settings = Settings(broker);
  settings.Control = true;
  Make(settings);
  publisher->Cycle(Snapshot());
  ASSERT_TRUE(Connected());
  ASSERT_TRUE(SetTopicsSubscribed(broker));
  TMqttTestClient ha(broker.Port(), QStringLiteral("homeassistant/status"));
  ASSERT_TRUE(ha.Publish("tarnhof/house/P4/set", "ON", true));
  ASSERT_TRUE(Until([&] { return !asked.isEmpty(); })) << trace.join('\n').toStdString();
  EXPECT_EQ(asked, QStringList{"P4=1"});
  publisher->Stop();

  TMosquittoLink again;
  QStringList againTrace, againAsked;
  TMqttPublisher next(again, settings, QString(),
                      {[&](const QString& t) { againTrace.append(t); },
                       [&](int program, bool on) {
                         againAsked.append(QStringLiteral("P%1=%2").arg(program).arg(on));
                         return true;
                       }});
  next.Start();
  next.Cycle(Snapshot());
  QElapsedTimer t;
  t.start();
  while (againTrace.filter("retained").isEmpty() && t.elapsed() < kWaitMs) {
    next.Tick();
    QThread::msleep(50);
  }
  next.Tick();
  EXPECT_EQ(againTrace.filter("refused: retained message").size(), 1) << againTrace.join('\n').toStdString();
  EXPECT_TRUE(againAsked.isEmpty());
  next.Stop();
}

// Control off, the default: nothing is subscribed for the set topics, a publish there
// changes nothing, and the switch an earlier run with control on left on the broker
// gives way to a read-only binary sensor.
TEST_F(MqttBroker, WithoutControlNoSetTopicIsSubscribedAndAnOldSwitchIsRemoved) {
  TMqttBroker broker;
  ASSERT_TRUE(broker.Error().isEmpty()) << broker.Error().toStdString();
  TMqttSettings earlier = Settings(broker);
  earlier.Control = true;
  {
    TMqttTestClient before(broker.Port(), QStringLiteral("#"));
    for (const TDiscoveryConfig& c : DiscoveryConfigs(earlier, Snapshot(), QString()))
      if (c.Topic.startsWith("homeassistant/switch/")) {
        ASSERT_TRUE(before.Publish(c.Topic, c.Payload, true));
      }
    ASSERT_TRUE(before.WaitFor("homeassistant/switch/house/p4/config", kWaitMs));
  }
  Make(Settings(broker));
  publisher->Cycle(Snapshot());
  ASSERT_TRUE(Connected());
  TMqttTestClient ha(broker.Port(), QStringLiteral("#"));
  ASSERT_TRUE(ha.Error().isEmpty());
  ASSERT_TRUE(ha.Publish("tarnhof/house/P4/set", "ON"));
  ASSERT_TRUE(ha.WaitFor("homeassistant/binary_sensor/house/p4/config", kWaitMs));
  ASSERT_TRUE(Until([&] {
    TMqttTestClient probe(broker.Port(), QStringLiteral("homeassistant/switch/#"));
    QThread::msleep(200);
    return probe.Messages().isEmpty();
  }));
  EXPECT_TRUE(asked.isEmpty());
  EXPECT_FALSE(broker.Log().contains("/+/set")) << broker.Log().toStdString();
}

// The access list the README gives for Mosquitto: the indented block under its
// "# /etc/mosquitto/acl" line, without the indentation.
QByteArray ReadmeAcl() {
  const QStringList lines =
      QString::fromUtf8(FileBytes(SourceFile(QStringLiteral("README.md")))).split(QLatin1Char('\n'));
  QStringList acl;
  bool inside = false;
  for (const QString& line : lines) {
    if (line.startsWith(QLatin1String("    # /etc/mosquitto/acl"))) {
      inside = true;
      continue;
    }
    if (!inside) continue;
    if (!line.isEmpty() && !line.startsWith(QLatin1String("    "))) break;
    acl << line.mid(4);
  }
  return acl.join(QLatin1Char('\n')).trimmed().toUtf8() + '\n';
}

// The README's ACL: Home Assistant switches, another client with a login of its own
// gets nothing through to the set topics, and the program reads its configs back.
TEST_F(MqttBroker, TheReadmesAclLetsOnlyHomeAssistantSwitch) {
  TMqttBroker::TOptions options;
  options.User = QStringLiteral("tarnhof");
  options.Password = QStringLiteral("pw-of-tarnhof");
  options.MoreUsers = {{QStringLiteral("homeassistant"), QStringLiteral("pw-of-ha")},
                       {QStringLiteral("guest"), QStringLiteral("pw-of-guest")}};
  options.Acl = ReadmeAcl();
  ASSERT_TRUE(options.Acl.startsWith("user tarnhof\n")) << options.Acl.toStdString();
  ASSERT_TRUE(options.Acl.contains("\nuser homeassistant\n")) << options.Acl.toStdString();
  TMqttBroker broker(options);
  ASSERT_TRUE(broker.Error().isEmpty()) << broker.Error().toStdString();
  {
    TMqttTestClient before(broker.Port(), QStringLiteral("#"), QString(), "homeassistant", "pw-of-ha");
    ASSERT_TRUE(before.Publish("homeassistant/sensor/house/t9/config", "{\"name\":\"Old\"}", true));
    ASSERT_TRUE(before.WaitFor("homeassistant/sensor/house/t9/config", kWaitMs));
  }
  TMqttSettings s = Settings(broker);
  s.Control = true;
  s.User = options.User;
  s.Password = options.Password;
  Make(s);
  publisher->Cycle(Snapshot());
  ASSERT_TRUE(Connected()) << trace.join('\n').toStdString();
  ASSERT_TRUE(SetTopicsSubscribed(broker));
  TMqttTestClient guest(broker.Port(), QStringLiteral("tarnhof/#"), QString(), "guest", "pw-of-guest");
  ASSERT_TRUE(guest.Error().isEmpty()) << guest.Error().toStdString();
  ASSERT_TRUE(guest.Publish("tarnhof/house/P4/set", "OFF"));
  const auto denied = [&] { return broker.Log().contains("Denied PUBLISH from "); };
  ASSERT_TRUE(Until(denied)) << broker.Log().toStdString();
  TMqttTestClient ha(broker.Port(), QStringLiteral("#"), QString(), "homeassistant", "pw-of-ha");
  ASSERT_TRUE(ha.Publish("tarnhof/house/P4/set", "ON"));
  ASSERT_TRUE(Until([&] { return !asked.isEmpty(); })) << broker.Log().toStdString();
  EXPECT_EQ(asked, QStringList{"P4=1"});
  EXPECT_TRUE(guest.Messages().isEmpty());  // the guest reads nothing of the house
  // The stale config came back to the program and is gone.
  ASSERT_TRUE(Until([&] {
    TMqttTestClient probe(broker.Port(), QStringLiteral("homeassistant/sensor/house/t9/config"), QString(),
                          "homeassistant", "pw-of-ha");
    QThread::msleep(200);
    return probe.Messages().isEmpty();
  }));
}

// A broker of MQTT 3.1.1 only (a stand-in of our own: Debian's mosquitto speaks 5 as
// well) refuses the first CONNECT: the link says so once, speaks 3.1.1, and refuses by
// its length the large message the broker sends on a set topic.
TEST_F(MqttBroker, ABrokerOfMqtt311OnlyIsSpokenToIn311AndLargeMessagesAreRefused) {
  QProcess server;
  server.setProcessChannelMode(QProcess::MergedChannels);
  QByteArray said;
  const auto log = [&] { return said += server.readAll(); };
  server.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-u"), SourceFile(QStringLiteral("tests/support/mqtt_broker.py")), QStringLiteral("--large"),
                QString::number(4 << 20)});
  const int port = WaitForLoopbackServer(server, log, QRegularExpression(QStringLiteral("port (\\d+)")), kWaitMs);
  ASSERT_GT(port, 0) << log().toStdString();
  TMqttSettings s;
  s.Host = QStringLiteral("127.0.0.1");
  s.Port = port;
  s.Node = QStringLiteral("house");
  s.Topic = QStringLiteral("tarnhof/house");
  s.Control = true;
  Make(s);
  publisher->Cycle(Snapshot());
  ASSERT_TRUE(Until([&] { return !asked.isEmpty(); })) << trace.join('\n').toStdString() << log().toStdString();
  EXPECT_EQ(asked, QStringList{"P4=1"});
  EXPECT_EQ(trace.filter("speaks only MQTT 3.1.1").size(), 1) << trace.join('\n').toStdString();
  EXPECT_EQ(link.Oversized(), 1);
  EXPECT_EQ(trace.filter("payload over 16 bytes").size(), 1) << trace.join('\n').toStdString();
  EXPECT_TRUE(log().contains("CONNECT level 5\nCONNECT level 4\n")) << said.toStdString();
  publisher->Stop();
  StopLoopbackServer(server);
}

class MqttLargeMessages : public MqttBroker, public ::testing::WithParamInterface<TMosquittoLink::TProtocol> {};

// 48 MB on a set topic: over MQTT 5 the broker never sends it to us (the link never
// sees a byte of it); over 3.1.1 the library reads it and the link refuses it by its
// length, keeping nothing. Either way the next command counts.
TEST_P(MqttLargeMessages, ALargeSetMessageNeverReachesTheProgram) {
  TMqttBroker broker;
  ASSERT_TRUE(broker.Error().isEmpty()) << broker.Error().toStdString();
  TMosquittoLink large(GetParam());
  TMqttSettings s = Settings(broker);
  s.Control = true;
  QStringList largeTrace, largeAsked;
  TMqttPublisher p(large, s, QString(),
                   {[&](const QString& t) { largeTrace.append(t); },
                    [&](int program, bool on) {
                      largeAsked.append(QStringLiteral("P%1=%2").arg(program).arg(on));
                      return true;
                    }});
  p.Start();
  p.Cycle(Snapshot());
  const auto until = [&](const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < kWaitMs) {
      p.Tick();
      QThread::msleep(50);
    }
    p.Tick();
    return done();
  };
  ASSERT_TRUE(until([&] { return p.Connected(); })) << largeTrace.join('\n').toStdString();
  EXPECT_TRUE(broker.Log().contains(GetParam() == TMosquittoLink::TProtocol::Mqtt5 ? " as tarnhof-house (p5" : " as tarnhof-house (p2"))
      << broker.Log().toStdString();
  ASSERT_TRUE(SetTopicsSubscribed(broker));
  TMqttTestClient ha(broker.Port(), QStringLiteral("tarnhof/house/availability"));
  ASSERT_TRUE(ha.Error().isEmpty());
  const QByteArray huge(48 << 20, '1');
  ASSERT_TRUE(ha.Publish("tarnhof/house/P4/set", huge));
  ASSERT_TRUE(ha.Publish("tarnhof/house/P4/set", "ON"));
  ASSERT_TRUE(until([&] { return !largeAsked.isEmpty(); })) << largeTrace.join('\n').toStdString();
  EXPECT_EQ(largeAsked, QStringList{"P4=1"});
  if (GetParam() == TMosquittoLink::TProtocol::Mqtt5) {
    EXPECT_LE(large.LargestDelivered(), IMqttLink::kMaxPacketBytes);
    EXPECT_EQ(large.Oversized(), 0);
  } else {
    EXPECT_EQ(large.LargestDelivered(), huge.size());
    EXPECT_EQ(large.Oversized(), 1);
    EXPECT_EQ(largeTrace.filter("payload over 16 bytes").size(), 1) << largeTrace.join('\n').toStdString();
  }
  p.Stop();
}

INSTANTIATE_TEST_SUITE_P(Protocols, MqttLargeMessages,
                         ::testing::Values(TMosquittoLink::TProtocol::Mqtt5, TMosquittoLink::TProtocol::Mqtt311),
                         [](const auto& info) {
                           return std::string(info.param == TMosquittoLink::TProtocol::Mqtt5 ? "Mqtt5" : "Mqtt311");
                         });

// A broker whose certificate the system does not trust (its own, self-signed) and no
// cafile: said at the first refused handshake, with the reason and the setting.
TEST_F(MqttBroker, AnUntrustedCertificateIsSaidAtTheFirstFailureWithTheSettingToFix) {
  QTemporaryDir dir;
  const QString cert = dir.filePath("broker.pem"), key = dir.filePath("broker.key");
  ASSERT_TRUE(TFtpServer::MakeCertificate(cert, key));
  TMqttBroker::TOptions options;
  options.CertFile = cert;
  options.KeyFile = key;
  TMqttBroker broker(options);
  ASSERT_TRUE(broker.Error().isEmpty()) << broker.Error().toStdString();
  TMqttSettings s = Settings(broker);
  s.Tls = TMqttSettings::TTls::Require;
  Make(s);
  publisher->Cycle(Snapshot());
  int attemptsWhenSaid = 0;
  ASSERT_TRUE(Until([&] {
    attemptsWhenSaid = link.Attempts();
    return !trace.filter("not reached").isEmpty();
  })) << trace.join('\n').toStdString();
  EXPECT_EQ(attemptsWhenSaid, 1) << trace.join('\n').toStdString();
  const QString said = trace.filter("not reached").join('\n');
  EXPECT_TRUE(said.contains("certificate verify failed")) << said.toStdString();
  EXPECT_TRUE(said.contains("cafile")) << said.toStdString();
  EXPECT_FALSE(publisher->Connected());
}

TEST_F(MqttBroker, ABrokerRestartIsSaidOnceAndTheStateIsCurrentAgain) {
  TMqttBroker broker;
  ASSERT_TRUE(broker.Error().isEmpty()) << broker.Error().toStdString();
  Make(Settings(broker));
  publisher->Cycle(Snapshot());
  ASSERT_TRUE(Connected());
  broker.Stop();
  ASSERT_TRUE(Until([&] { return !publisher->Connected(); }));
  // Readings go on while the broker is away; nothing is kept for it.
  const qint64 sent = publisher->MessagesSent();
  for (int i = 0; i < 5; ++i) {
    publisher->Cycle(Snapshot(22.0 + i));
    Until([] { return false; }, 300);
  }
  EXPECT_EQ(publisher->MessagesSent(), sent);
  ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
  ASSERT_TRUE(Connected()) << trace.join('\n').toStdString();
  // The restarted broker kept nothing; the state it has now is the latest.
  TMqttTestClient ha(broker.Port(), QStringLiteral("tarnhof/#"));
  ASSERT_TRUE(ha.WaitFor("tarnhof/house/state", kWaitMs));
  EXPECT_EQ(Json(ha.Last("tarnhof/house/state")).value("T1").toDouble(), 26.0);
  EXPECT_EQ(ha.Last("tarnhof/house/status"), "online");
  const QString broker1 = QStringLiteral("mqtt broker 127.0.0.1:%1 ").arg(broker.Port());
  EXPECT_EQ(trace.filter("mqtt broker").mid(0, 3),
            QStringList({broker1 + "connected", broker1 + "lost: The connection was lost; tried again and again, less often",
                         broker1 + "reached again"}))
      << trace.join('\n').toStdString();
  EXPECT_EQ(trace.filter("lost").size(), 1) << trace.join('\n').toStdString();
  EXPECT_EQ(trace.filter("reached again").size(), 1) << trace.join('\n').toStdString();
}

// A broker that is not up when the program starts: its first connection is said as
// reached, not as a return.
TEST_F(MqttBroker, ABrokerFirstReachedLateIsReachedNotReachedAgain) {
  TMqttBroker broker;
  ASSERT_TRUE(broker.Error().isEmpty()) << broker.Error().toStdString();
  broker.Stop();
  Make(Settings(broker));
  publisher->Cycle(Snapshot());
  ASSERT_TRUE(Until([&] { return !trace.filter("not reached").isEmpty(); })) << trace.join('\n').toStdString();
  ASSERT_TRUE(broker.Start()) << broker.Error().toStdString();
  ASSERT_TRUE(Connected()) << trace.join('\n').toStdString();
  const QString broker1 = QStringLiteral("mqtt broker 127.0.0.1:%1 ").arg(broker.Port());
  EXPECT_EQ(trace.filter("mqtt broker"),
            QStringList({broker1 + "not reached: Connection refused; tried again and again, less often", broker1 + "reached"}))
      << trace.join('\n').toStdString();
}

TEST_F(MqttBroker, TlsWithTheBrokersCertificateWorksAndAnotherIsRefused) {
  QTemporaryDir dir;
  const QString cert = dir.filePath("broker.pem"), key = dir.filePath("broker.key");
  const QString other = dir.filePath("other.pem"), otherKey = dir.filePath("other.key");
  ASSERT_TRUE(TFtpServer::MakeCertificate(cert, key));
  ASSERT_TRUE(TFtpServer::MakeCertificate(other, otherKey));
  TMqttBroker::TOptions options;
  options.CertFile = cert;
  options.KeyFile = key;
  TMqttBroker broker(options);
  ASSERT_TRUE(broker.Error().isEmpty()) << broker.Error().toStdString();
  {
    TMqttSettings s = Settings(broker);
    s.Tls = TMqttSettings::TTls::Require;
    s.CaFile = other;  // not the broker's
    Make(s);
    publisher->Cycle(Snapshot());
    ASSERT_TRUE(Until([&] { return !trace.filter("not reached").isEmpty(); })) << trace.join('\n').toStdString();
    EXPECT_FALSE(publisher->Connected());
    publisher->Stop();
  }
  TMosquittoLink good;
  TMqttSettings s = Settings(broker);
  s.Tls = TMqttSettings::TTls::Require;
  s.CaFile = cert;
  QStringList goodTrace;
  TMqttPublisher p(good, s, QString(), {[&](const QString& t) { goodTrace.append(t); }, {}});
  p.Start();
  p.Cycle(Snapshot());
  QElapsedTimer t;
  t.start();
  while (!p.Connected() && t.elapsed() < kWaitMs) {
    p.Tick();
    QThread::msleep(50);
  }
  ASSERT_TRUE(p.Connected()) << goodTrace.join('\n').toStdString();
  TMqttTestClient ha(broker.Port(), QStringLiteral("tarnhof/#"), cert);
  ASSERT_TRUE(ha.Error().isEmpty()) << ha.Error().toStdString();
  EXPECT_TRUE(ha.WaitFor("tarnhof/house/state", kWaitMs));
  p.Stop();
}

// tls="try": a broker without TLS is used without, said once; one with TLS whose
// certificate does not verify is refused as with "require", never used in clear.
TEST_F(MqttBroker, TryingTlsFallsBackOnlyForABrokerWithoutTls) {
  QTemporaryDir dir;
  const QString cert = dir.filePath("broker.pem"), key = dir.filePath("broker.key");
  const QString other = dir.filePath("other.pem"), otherKey = dir.filePath("other.key");
  ASSERT_TRUE(TFtpServer::MakeCertificate(cert, key));
  ASSERT_TRUE(TFtpServer::MakeCertificate(other, otherKey));
  TMqttBroker plain;
  ASSERT_TRUE(plain.Error().isEmpty()) << plain.Error().toStdString();
  TMqttSettings s = Settings(plain);
  s.Tls = TMqttSettings::TTls::Try;
  s.CaFile = cert;
  Make(s);
  publisher->Cycle(Snapshot());
  ASSERT_TRUE(Connected()) << trace.join('\n').toStdString();
  EXPECT_EQ(trace.filter("offers no TLS").size(), 1) << trace.join('\n').toStdString();
  publisher->Stop();

  TMqttBroker::TOptions options;
  options.CertFile = cert;
  options.KeyFile = key;
  TMqttBroker secure(options);
  ASSERT_TRUE(secure.Error().isEmpty()) << secure.Error().toStdString();
  TMosquittoLink wrongLink;
  TMqttSettings w = Settings(secure);
  w.Tls = TMqttSettings::TTls::Try;
  w.CaFile = other;
  QStringList wrongTrace;
  TMqttPublisher wrong(wrongLink, w, QString(), {[&](const QString& t) { wrongTrace.append(t); }, {}});
  wrong.Start();
  QElapsedTimer t;
  t.start();
  while (wrongLink.Attempts() < 3 && t.elapsed() < kWaitMs) {
    wrong.Tick();
    QThread::msleep(50);
  }
  wrong.Tick();
  EXPECT_GE(wrongLink.Attempts(), 3);
  EXPECT_FALSE(wrong.Connected());
  EXPECT_TRUE(wrongTrace.filter("offers no TLS").isEmpty()) << wrongTrace.join('\n').toStdString();
  EXPECT_EQ(secure.Log().count(" as tarnhof-house ("), 0);
  wrong.Stop();
}

TEST_F(MqttBroker, APasswordWorksAndAWrongOneIsSaidOnceWithoutHammering) {
  TMqttBroker::TOptions options;
  options.User = QStringLiteral("tarnhof");
  options.Password = QStringLiteral("s3cret-Broker-pw");
  TMqttBroker broker(options);
  ASSERT_TRUE(broker.Error().isEmpty()) << broker.Error().toStdString();
  {
    TMqttSettings s = Settings(broker);
    s.User = options.User;
    s.Password = QStringLiteral("wrong-Broker-pw");
    Make(s);
    publisher->Cycle(Snapshot());
    // Attempts at 0, 1, 3, 7 s: at most one per wait, the waits doubling.
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(Until([&] { return link.Attempts() >= 3; }));
    Until([] { return false; }, 1500);
    const qint64 elapsedS = t.elapsed() / 1000;
    EXPECT_LE(link.Attempts(), 2 + int(std::log2(double(elapsedS + 1))) + 1);
    EXPECT_EQ(broker.Refusals(), link.Attempts()) << broker.Log().toStdString();
    EXPECT_EQ(trace.filter("refuses the login").size(), 1) << trace.join('\n').toStdString();
    EXPECT_FALSE(publisher->Connected());
    publisher->Stop();
  }
  TMosquittoLink good;
  TMqttSettings s = Settings(broker);
  s.User = options.User;
  s.Password = options.Password;
  QStringList goodTrace;
  TMqttPublisher p(good, s, QString(), {[&](const QString& t) { goodTrace.append(t); }, {}});
  p.Start();
  p.Cycle(Snapshot());
  QElapsedTimer t;
  t.start();
  while (!p.Connected() && t.elapsed() < kWaitMs) {
    p.Tick();
    QThread::msleep(50);
  }
  EXPECT_TRUE(p.Connected()) << goodTrace.join('\n').toStdString();
  EXPECT_EQ(broker.Accepted("tarnhof-house"), 1);
  p.Stop();
  for (const QString& line : trace + goodTrace) {
    EXPECT_FALSE(line.contains("Broker-pw")) << line.toStdString();
  }
}

}  // namespace
