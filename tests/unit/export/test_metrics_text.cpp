// The metrics file's text read back by a small exposition-format reader, and by
// Prometheus' own promtool where it is installed.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <QStandardPaths>

#include "core/controller/raw_data.h"
#include "core/export/metric_units.h"
#include "core/export/metrics_text.h"
#include "core/support/text_forms.h"
#include "support/no_ports.h"
#include "unit/export/exposition_reader.h"

namespace {

const TDateTime kPoll = FromQDateTime(QDateTime(QDate(2024, 5, 1), QTime(13, 5, 7)));

using TLabels = QMap<QString, QString>;
TLabels Channel(const QString& id, const QString& name) {
  return {{QStringLiteral("channel"), id}, {QStringLiteral("name"), name}};
}

// T1 read, T2 without a sensor, T3 unnamed; A1 with a unit; O1 on; P3 off; an alert.
TExportState House() {
  TNoPorts ports;
  TRawData d(ports);
  d.Temperatures[0]->DisplayName = QStringLiteral("Kitchen");
  d.Temperatures[0]->Value = QStringLiteral("21.5");
  d.Temperatures[1]->DisplayName = QStringLiteral("Cellar");
  d.Temperatures[1]->Value = QStringLiteral("NoData");
  d.Temperatures[2]->Value = QStringLiteral("30.0");
  d.Analogs[0]->DisplayName = QStringLiteral("Pressure");
  d.Analogs[0]->Suffix = QStringLiteral("bar");
  d.Analogs[0]->Value = QStringLiteral("1.7");
  d.Outputs[0]->DisplayName = QStringLiteral("Pump");
  d.Outputs[0]->Value = QStringLiteral("1");
  d.Programs[2]->DisplayName = QStringLiteral("Night");
  d.Programs[2]->Value = QStringLiteral("0");
  d.Version[0]->Value = QString::fromUtf8("Версия 1.95");
  d.LastDataTime = kPoll;
  TExportState s;
  TakeReadings(d, s);
  s.ControllerAnswers = true;
  s.Version = QStringLiteral("0.1");
  s.LastUpload = kPoll - kOneMinute;
  s.Alerts = {{QStringLiteral("T1above"), QStringLiteral("hot"), TAlertKind::Above, kPoll}};
  s.Rules = {{QStringLiteral("T1above"), true}, {QStringLiteral("controller"), false}};
  s.FailedPolls = 3;
  s.FailedUploads = 2;
  s.FailedDeliveries = 5;
  s.RefusedCommandFiles = 1;
  s.MqttConnected = true;
  return s;
}

TExposition Read(const TExportState& s) {
  const QByteArray text = MetricsText(s);
  TExposition e = ReadExposition(text);
  EXPECT_TRUE(e.Error.isEmpty()) << e.Error.toStdString() << "\n" << text.toStdString();
  const QStringList faults = NamingFaults(e);
  EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString() << "\n" << text.toStdString();
  return e;
}

TEST(MetricsText, EveryFamilyTypedWithItsSamples) {
  const TExposition e = Read(House());
  for (const char* family : {"tarnhof_up", "tarnhof_last_poll_timestamp_seconds", "tarnhof_last_upload_timestamp_seconds",
                             "tarnhof_alerts_raised", "tarnhof_alert", "tarnhof_mqtt_connected", "tarnhof_build_info",
                             "tarnhof_temperature_celsius", "tarnhof_analog_pascals", "tarnhof_output", "tarnhof_program"}) {
    EXPECT_EQ(e.Types.value(QLatin1String(family)), QStringLiteral("gauge")) << family;
    EXPECT_FALSE(e.Helps.value(QLatin1String(family)).isEmpty()) << family;
  }
  EXPECT_EQ(e.Value(QStringLiteral("tarnhof_up")), 1);
  const double poll = double(ToQDateTime(kPoll).toSecsSinceEpoch());
  EXPECT_DOUBLE_EQ(e.Value(QStringLiteral("tarnhof_last_poll_timestamp_seconds")), poll);
  EXPECT_DOUBLE_EQ(e.Value(QStringLiteral("tarnhof_last_upload_timestamp_seconds")), poll - 60);
  EXPECT_EQ(e.Value(QStringLiteral("tarnhof_alerts_raised")), 1);
  EXPECT_DOUBLE_EQ(e.Value(QStringLiteral("tarnhof_temperature_celsius"), Channel("T1", "Kitchen")), 21.5);
  // No sensor, no sample (not a 0 that a graph would draw); an unnamed sensor neither.
  EXPECT_EQ(e.Count(QStringLiteral("tarnhof_temperature_celsius")), 1);
  // 1.7 bar in the base unit, and no family that mixes units under one name.
  EXPECT_DOUBLE_EQ(e.Value(QStringLiteral("tarnhof_analog_pascals"), Channel("A1", "Pressure")), 170000);
  EXPECT_FALSE(e.Types.contains(QStringLiteral("tarnhof_analog")));
  EXPECT_EQ(e.Value(QStringLiteral("tarnhof_output"), Channel("O1", "Pump")), 1);
  EXPECT_EQ(e.Value(QStringLiteral("tarnhof_program"), Channel("P3", "Night")), 0);
}

// The counters, the rules' gauges, the broker link and the build: each its family
// with the state's figure; the firmware as its number alone.
TEST(MetricsText, CountersRulesBrokerAndBuild) {
  const TExposition e = Read(House());
  const QList<std::pair<const char*, double>> counters{{"tarnhof_poll_failures_total", 3},
                                                       {"tarnhof_upload_failures_total", 2},
                                                       {"tarnhof_delivery_failures_total", 5},
                                                       {"tarnhof_command_files_refused_total", 1}};
  for (const auto& [name, value] : counters) {
    EXPECT_EQ(e.Types.value(QLatin1String(name)), QStringLiteral("counter")) << name;
    EXPECT_EQ(e.Value(QLatin1String(name)), value) << name;
  }
  EXPECT_EQ(e.Value(QStringLiteral("tarnhof_alert"), {{QStringLiteral("rule"), QStringLiteral("T1above")}}), 1);
  EXPECT_EQ(e.Value(QStringLiteral("tarnhof_alert"), {{QStringLiteral("rule"), QStringLiteral("controller")}}), 0);
  EXPECT_EQ(e.Count(QStringLiteral("tarnhof_alert")), 2);
  EXPECT_EQ(e.Value(QStringLiteral("tarnhof_mqtt_connected")), 1);
  EXPECT_EQ(e.Value(QStringLiteral("tarnhof_build_info"),
                    {{QStringLiteral("version"), QStringLiteral("0.1")}, {QStringLiteral("firmware"), QStringLiteral("1.95")}}),
            1);

  // Counters start at 0 and are there from the start, so that increase() sees the
  // first failure; without MQTT configured no broker family (a 0 would raise a
  // "broker gone" rule for a program that has none); without rules no rule family.
  const TExposition fresh = Read(TExportState());
  for (const auto& [name, value] : counters) EXPECT_EQ(fresh.Value(QLatin1String(name)), 0) << name;
  EXPECT_FALSE(fresh.Types.contains(QStringLiteral("tarnhof_mqtt_connected")));
  EXPECT_FALSE(fresh.Types.contains(QStringLiteral("tarnhof_alert")));
  TExportState down = House();
  down.MqttConnected = false;
  EXPECT_EQ(Read(down).Value(QStringLiteral("tarnhof_mqtt_connected")), 0);
}

struct TUnitCase {
  const char* Suffix;
  const char* Family;
  double Configured, Written;
};

// Each suffix gives one family named in its base unit, the value converted to it; a
// suffix that is no known unit a stable name of its own, the value as it is. Every
// name passes the linter's rules.
TEST(MetricsText, AnalogInputsGetAFamilyPerUnitInItsBaseUnit) {
  const TUnitCase cases[] = {
      {"bar", "tarnhof_analog_pascals", 1.7, 170000},
      {"kPa", "tarnhof_analog_pascals", 250, 250000},
      {"mbar", "tarnhof_analog_pascals", 1013, 101300},
      {"бар", "tarnhof_analog_pascals", 2, 200000},
      {"%", "tarnhof_analog_ratio", 55, 0.55},
      {"% RH", "tarnhof_analog_ratio", 40, 0.4},
      {"V", "tarnhof_analog_volts", 12.5, 12.5},
      {"мВ", "tarnhof_analog_volts", 500, 0.5},
      {"mA", "tarnhof_analog_amperes", 20, 0.02},
      {"°C", "tarnhof_analog_celsius", 60, 60},
      {"°F", "tarnhof_analog_celsius", 212, 100},
      {"cm", "tarnhof_analog_meters", 150, 1.5},
      {"h", "tarnhof_analog_seconds", 2, 7200},
      {"kW", "tarnhof_analog_watts", 3, 3000},
      {"l/min", "tarnhof_analog_cubic_meters_per_second", 6, 0.0001},
      {"м3/ч", "tarnhof_analog_cubic_meters_per_second", 3.6, 0.001},
      {"rpm", "tarnhof_analog_rpm", 900, 900},
      {"pH", "tarnhof_analog_ph", 7, 7},
      {"об/мин", "tarnhof_analog_ob_per_second", 120, 2},
      {"pb", "tarnhof_analog_pbunits", 4, 4},
      {"p.mb", "tarnhof_analog_pmb", 4, 4},
      {"★", "tarnhof_analog_u2605", 1, 1},
      {"", "tarnhof_analog", 3.5, 3.5},
  };
  for (const TUnitCase& c : cases) {
    const QString suffix = QString::fromUtf8(c.Suffix);
    TExportState s;
    s.ControllerAnswers = true;
    s.Analogs << TExportChannel{QStringLiteral("A1"), QStringLiteral("Input"), c.Configured, suffix};
    const TExposition e = Read(s);
    EXPECT_EQ(e.Types.value(QLatin1String(c.Family)), QStringLiteral("gauge")) << c.Suffix;
    EXPECT_NEAR(e.Value(QLatin1String(c.Family), Channel("A1", "Input")), c.Written, 1e-9 * std::abs(c.Written))
        << c.Suffix;
  }
  // Two inputs of one unit share a family; of two units, one family each.
  TExportState s;
  s.ControllerAnswers = true;
  s.Analogs << TExportChannel{QStringLiteral("A1"), QStringLiteral("Boiler"), 1.5, QStringLiteral("bar")}
            << TExportChannel{QStringLiteral("A2"), QStringLiteral("Well"), 300, QStringLiteral("kPa")};
  TExposition e = Read(s);
  EXPECT_EQ(e.Count(QStringLiteral("tarnhof_analog_pascals")), 2);
  s.Analogs[1].Unit = QStringLiteral("%");
  e = Read(s);
  EXPECT_EQ(e.Count(QStringLiteral("tarnhof_analog_pascals")), 1);
  EXPECT_DOUBLE_EQ(e.Value(QStringLiteral("tarnhof_analog_ratio"), Channel("A2", "Well")), 3);
}

// The controller silent: up 0 and the time of the last poll that was complete; the
// readings of that poll are not passed off as current.
TEST(MetricsText, ASilentControllerGivesUpZeroAndNoReadings) {
  TExportState s = House();
  s.ControllerAnswers = false;
  const TExposition e = Read(s);
  EXPECT_EQ(e.Value(QStringLiteral("tarnhof_up")), 0);
  EXPECT_DOUBLE_EQ(e.Value(QStringLiteral("tarnhof_last_poll_timestamp_seconds")),
                   double(ToQDateTime(kPoll).toSecsSinceEpoch()));
  for (const char* family : {"tarnhof_temperature_celsius", "tarnhof_analog_pascals", "tarnhof_output", "tarnhof_program"})
    EXPECT_EQ(e.Count(QLatin1String(family)), 0) << family;
  // Before the first poll and upload the two times have no sample at all.
  const TExposition fresh = Read(TExportState());
  EXPECT_EQ(fresh.Count(QStringLiteral("tarnhof_last_poll_timestamp_seconds")), 0);
  EXPECT_EQ(fresh.Count(QStringLiteral("tarnhof_last_upload_timestamp_seconds")), 0);
}

// Names with the format's special characters come back as written, one sample each.
TEST(MetricsText, LabelValuesEscapedAndReadBackAsWritten) {
  const QString names[] = {QStringLiteral("Back\\slash"), QStringLiteral("Say \"hi\""), QStringLiteral("two\nlines"),
                           QStringLiteral("\\\"\n\\n"), QStringLiteral("Küche {a=b}, °C #")};
  TExportState s;
  s.ControllerAnswers = true;
  int n = 0;
  for (const QString& name : names) {
    ++n;
    s.Outputs << TExportChannel{QStringLiteral("O%1").arg(n), name, 1.0, QString()};
  }
  const QByteArray text = MetricsText(s);
  const TExposition e = ReadExposition(text);
  ASSERT_TRUE(e.Error.isEmpty()) << e.Error.toStdString() << "\n" << text.toStdString();
  n = 0;
  for (const QString& name : names) {
    ++n;
    EXPECT_EQ(e.Value(QStringLiteral("tarnhof_output"), Channel(QStringLiteral("O%1").arg(n), name)), 1)
        << name.toStdString();
  }
  EXPECT_EQ(EscapeLabelValue(QStringLiteral("a\\b\"c\nd")), QStringLiteral("a\\\\b\\\"c\\nd"));
}

// The reader's naming check says what the linter says of the usual mistakes, and
// nothing of sound names.
TEST(MetricsText, NamingCheckFindsTheLintersFaults) {
  const QByteArray bad[] = {
      "# HELP x_request_ms A.\n# TYPE x_request_ms gauge\nx_request_ms 1\n",
      "# HELP x_errors A.\n# TYPE x_errors counter\nx_errors 1\n",
      "# HELP x_errors_total A.\n# TYPE x_errors_total gauge\nx_errors_total 1\n",
      "# HELP x_uptime_minutes A.\n# TYPE x_uptime_minutes gauge\nx_uptime_minutes 1\n",
      "# HELP x_size_kilobytes A.\n# TYPE x_size_kilobytes gauge\nx_size_kilobytes 1\n",
      "# HELP x_queue_count A.\n# TYPE x_queue_count gauge\nx_queue_count 1\n",
      "# HELP x_pressure_gauge A.\n# TYPE x_pressure_gauge gauge\nx_pressure_gauge 1\n",
      "# HELP x_fooBar A.\n# TYPE x_fooBar gauge\nx_fooBar 1\n",
      "# HELP x_foo A.\n# TYPE x_foo gauge\nx_foo{someLabel=\"a\"} 1\n",
      "# HELP x:foo A.\n# TYPE x:foo gauge\nx:foo 1\n",
      "# HELP x_foo \n# TYPE x_foo gauge\nx_foo 1\n",
  };
  for (const QByteArray& text : bad) {
    const TExposition e = ReadExposition(text);
    ASSERT_TRUE(e.Error.isEmpty()) << e.Error.toStdString();
    EXPECT_EQ(NamingFaults(e).size(), 1) << text.toStdString() << NamingFaults(e).join('/').toStdString();
  }
  EXPECT_TRUE(NamingFaults(ReadExposition("# HELP x_up_seconds_total A.\n# TYPE x_up_seconds_total counter\n"
                                          "x_up_seconds_total 1\n"))
                  .isEmpty());
}

// Prometheus' own linter, when this machine has it. ./run does not install it: Debian
// ships promtool only inside its prometheus package, the whole monitoring server (a
// 19 MB download, 96 MB installed, a system user and a service started at install).
// NamingFaults above holds the linter's naming rules in its stead.
TEST(MetricsText, PromtoolFindsNothingToSay) {
  const QString promtool = QStandardPaths::findExecutable(QStringLiteral("promtool"));
  if (promtool.isEmpty()) GTEST_SKIP() << "promtool is not installed";
  TExportState s = House();
  s.Outputs << TExportChannel{QStringLiteral("O2"), QStringLiteral("Lamp \"front\"\n\\"), 0.0, QString()};
  QProcess p;
  p.start(promtool, {QStringLiteral("check"), QStringLiteral("metrics")});
  ASSERT_TRUE(p.waitForStarted(30000));
  p.write(MetricsText(s));
  p.closeWriteChannel();
  ASSERT_TRUE(p.waitForFinished(60000));
  const QByteArray said = p.readAllStandardOutput() + p.readAllStandardError();
  EXPECT_EQ(p.exitCode(), 0) << said.toStdString();
  EXPECT_TRUE(said.trimmed().isEmpty()) << said.toStdString();
}

}  // namespace
