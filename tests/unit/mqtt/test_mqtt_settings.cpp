#include <gtest/gtest.h>

#include <QHash>
#include <QList>
#include <QStringList>

#include "core/mqtt/mqtt_settings.h"

namespace {

TMqttSettings Read(const QHash<QString, QString>& attributes, QStringList* problems = nullptr) {
  return ReadMqttSettings([&](const QString& name) { return attributes.value(name); }, QStringLiteral("Haus-Am.See"),
                          problems);
}

TEST(MqttSettings, DefaultsFollowTheHostAndTls) {
  struct TCase {
    QHash<QString, QString> Attributes;
    QString Host;
    int Port;
    TMqttSettings::TTls Tls;
  };
  const QList<TCase> cases = {
      {{{"host", "broker.lan"}}, "broker.lan", 1883, TMqttSettings::TTls::Off},
      {{{"host", "broker.lan"}, {"tls", "require"}}, "broker.lan", 8883, TMqttSettings::TTls::Require},
      {{{"host", "broker.lan:1884"}, {"tls", "try"}}, "broker.lan", 1884, TMqttSettings::TTls::Try},
      {{{"host", "[::1]:1999"}}, "::1", 1999, TMqttSettings::TTls::Off},
      {{{"host", "10.0.0.2"}, {"tls", "yes"}}, "10.0.0.2", 8883, TMqttSettings::TTls::Require},
  };
  for (const TCase& c : cases) {
    const TMqttSettings s = Read(c.Attributes);
    EXPECT_EQ(s.Host, c.Host);
    EXPECT_EQ(s.Port, c.Port) << s.Host.toStdString();
    EXPECT_EQ(s.Tls, c.Tls);
  }
  const TMqttSettings s = Read({{"host", "broker.lan"}});
  // The host name cut to [a-z0-9_-].
  EXPECT_EQ(s.Node, "haus-amsee");
  EXPECT_EQ(s.Topic, "tarnhof/haus-amsee");
  EXPECT_EQ(s.Discovery, "homeassistant");
  EXPECT_FALSE(Read({}).Configured());
}

TEST(MqttSettings, OwnNamesAndDiscoveryOffAndProblems) {
  QStringList problems;
  TMqttSettings s = Read({{"host", "b"}, {"node", "Keller 2"}, {"topic", "home/heat"}, {"discovery", ""}}, &problems);
  EXPECT_EQ(s.Node, "keller2");
  EXPECT_EQ(s.Topic, "home/heat");
  EXPECT_TRUE(s.Discovery.isEmpty());
  EXPECT_EQ(problems.size(), 1);  // the node as used

  problems.clear();
  s = Read({{"host", "b:99999"}, {"topic", "home/#"}}, &problems);
  EXPECT_EQ(s.Port, 1883);
  EXPECT_EQ(s.Topic, "tarnhof/haus-amsee");
  EXPECT_EQ(problems.size(), 2);
}

}  // namespace
