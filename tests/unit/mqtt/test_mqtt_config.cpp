#include <gtest/gtest.h>

#include <QMap>

#include "core/app/config.h"
#include "core/app/config_check.h"
#include "core/app/config_report.h"
#include "core/doc/xml_doc.h"
#include "core/settings/settings_store.h"
#include "core/settings/tagged_setting.h"

namespace {

class TStore final : public ISettingsStore {
 public:
  QString ReadSetting(const QString& name) override { return values.value(name); }
  bool WriteSetting(const QString& name, const QString& text) override {
    values[name] = text;
    return true;
  }
  QMap<QString, QString> values;
};

const QString kText = QStringLiteral(
    "<?xml?><tarnhof><data title=\"Haus\"/>"
    "<mqtt host=\"broker.lan:1884\" tls=\"require\" cafile=\"/etc/ca.pem\" node=\"keller\" topic=\"home/heat\" "
    "discovery=\"ha\" user=\"house\" pw=\"Mq7-broker-secret\"/></tarnhof>");

TEST(MqttConfig, TheSectionIsKnownAndReadWithItsDefaults) {
  const TXmlDoc doc(kText);
  const TConfigCheck check = CheckConfigText(QStringLiteral("tarnhof.xml"), kText, doc);
  EXPECT_TRUE(check.Findings.isEmpty()) << check.Findings.join('\n').toStdString();

  const TConfig c = ReadConfig(TConfigFile::FromText(kText));
  EXPECT_EQ(c.Mqtt.Host, "broker.lan");
  EXPECT_EQ(c.Mqtt.Port, 1884);
  EXPECT_EQ(c.Mqtt.Tls, TMqttSettings::TTls::Require);
  EXPECT_EQ(c.Mqtt.CaFile, "/etc/ca.pem");
  EXPECT_EQ(c.Mqtt.Topic, "home/heat");
  EXPECT_EQ(c.Mqtt.Discovery, "ha");
  // The credentials are obtained at start-up, never kept in the configuration's reading.
  EXPECT_TRUE(c.Mqtt.User.isEmpty());
  EXPECT_TRUE(c.Mqtt.Password.isEmpty());

  const TConfig off = ReadConfig(TConfigFile::FromText(QStringLiteral("<?xml?><tarnhof><mqtt host=\"b\" discovery=\"\"/></tarnhof>")));
  EXPECT_TRUE(off.Mqtt.Discovery.isEmpty());
  const TConfig plain = ReadConfig(TConfigFile::FromText(QStringLiteral("<?xml?><tarnhof><mqtt host=\"b\"/></tarnhof>")));
  EXPECT_EQ(plain.Mqtt.Discovery, "homeassistant");
  EXPECT_EQ(plain.Mqtt.Port, 1883);
  EXPECT_FALSE(ReadConfig(TConfigFile::FromText(QStringLiteral("<?xml?><tarnhof><data/></tarnhof>"))).Mqtt.Configured());
}

TEST(MqttConfig, ControlAndTheInputsClassesAreCheckedAgainstTheirUnits) {
  const auto findings = [](const QString& mqtt) {
    const QString text = QStringLiteral("<?xml?><tarnhof><analog A1=\"Pressure\" A1suffix=\" bar\" A2=\"Air\" A2suffix=\"%\"/>"
                                        "<mqtt host=\"b\" %1/></tarnhof>")
                             .arg(mqtt);
    const TXmlDoc doc(text);
    return CheckConfigText(QStringLiteral("tarnhof.xml"), text, doc).Findings.join('\n');
  };
  EXPECT_EQ(findings(QStringLiteral("control=\"1\" A1class=\"pressure\" A2class=\"humidity\"")), "");
  EXPECT_EQ(findings(QStringLiteral("control=\"0\"")), "");
  EXPECT_TRUE(findings(QStringLiteral("control=\"yes\"")).contains("neither \"0\" nor \"1\"")) << findings("control=\"yes\"").toStdString();
  const QString wrongUnit = findings(QStringLiteral("A2class=\"pressure\""));
  EXPECT_TRUE(wrongUnit.contains("A2class=\"pressure\"") && wrongUnit.contains("bar, cbar")) << wrongUnit.toStdString();
  EXPECT_TRUE(findings(QStringLiteral("A1class=\"barometer\"")).contains("one of")) << findings("A1class=\"barometer\"").toStdString();
  EXPECT_TRUE(findings(QStringLiteral("A3class=\"pressure\"")).contains("unknown setting in mqtt")) << findings("A3class=\"pressure\"").toStdString();
  EXPECT_TRUE(findings(QStringLiteral("contrl=\"1\"")).contains("did you mean control?")) << findings("contrl=\"1\"").toStdString();

  const TConfig c = ReadConfig(TConfigFile::FromText(
      QStringLiteral("<?xml?><tarnhof><mqtt host=\"b\" control=\"1\" A1class=\"pressure\"/></tarnhof>")));
  EXPECT_TRUE(c.Mqtt.Control);
  EXPECT_EQ(c.Mqtt.AnalogClasses.value("A1"), "pressure");
  EXPECT_FALSE(ReadConfig(TConfigFile::FromText(QStringLiteral("<?xml?><tarnhof><mqtt host=\"b\"/></tarnhof>"))).Mqtt.Control);
  EXPECT_FALSE(ReadConfig(TConfigFile::FromText(QStringLiteral("<?xml?><tarnhof><mqtt host=\"b\" control=\"yes\"/></tarnhof>"))).Mqtt.Control);
}

TEST(MqttConfig, TheReportMasksThePassword) {
  TStore store;
  const QByteArray tag = MachineTag(42);
  const QString text = ConfigReport(QStringLiteral("/srv/haus/tarnhof.xml"), TConfigFile::FromText(kText), &store, tag).Text;
  for (const char* line : {"  mqtt          broker.lan:1884 (tls)\n", "  mqtt user     house (from tarnhof.xml)\n",
                           "  mqtt pw       ******** (from tarnhof.xml)\n", "  mqtt topic    home/heat\n",
                           "  discovery     ha\n", "  mqtt control  off: programs shown only\n"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n" << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Mq7-broker-secret")));
  // Stored for this broker and machine: masked too.
  store.values["mqtthost"] = "broker.lan";
  store.values["mqttpw"] = EncodeWithTag(QStringLiteral("Mq8-stored-secret"), tag);
  const QString stored = ConfigReport(QStringLiteral("tarnhof.xml"),
                                      TConfigFile::FromText(QString(kText).replace(" pw=\"Mq7-broker-secret\"", "")),
                                      &store, tag)
                             .Text;
  EXPECT_TRUE(stored.contains("  mqtt pw       ******** (stored for this user)\n")) << stored.toStdString();
  EXPECT_FALSE(stored.contains("Mq8-stored-secret"));
}

}  // namespace
