// The metrics file's text read back by a small exposition-format reader, and by
// Prometheus' own promtool where it is installed.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <QStandardPaths>

#include "core/controller/raw_data.h"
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
  d.LastDataTime = kPoll;
  TExportState s;
  TakeReadings(d, s);
  s.ControllerAnswers = true;
  s.LastUpload = kPoll - kOneMinute;
  s.Alerts = {{QStringLiteral("T1above"), QStringLiteral("hot"), TAlertKind::Above, kPoll}};
  return s;
}

TEST(MetricsText, EveryFamilyTypedWithItsSamples) {
  const TExposition e = ReadExposition(MetricsText(House()));
  ASSERT_TRUE(e.Error.isEmpty()) << e.Error.toStdString();
  for (const char* family : {"tarnhof_up", "tarnhof_last_poll_timestamp_seconds", "tarnhof_last_upload_timestamp_seconds",
                             "tarnhof_alerts_raised", "tarnhof_temperature_celsius", "tarnhof_analog", "tarnhof_output",
                             "tarnhof_program"}) {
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
  TLabels pressure = Channel("A1", "Pressure");
  pressure.insert(QStringLiteral("unit"), QStringLiteral("bar"));
  EXPECT_DOUBLE_EQ(e.Value(QStringLiteral("tarnhof_analog"), pressure), 1.7);
  EXPECT_EQ(e.Value(QStringLiteral("tarnhof_output"), Channel("O1", "Pump")), 1);
  EXPECT_EQ(e.Value(QStringLiteral("tarnhof_program"), Channel("P3", "Night")), 0);
}

// The controller silent: up 0 and the time of the last poll that was complete; the
// readings of that poll are not passed off as current.
TEST(MetricsText, ASilentControllerGivesUpZeroAndNoReadings) {
  TExportState s = House();
  s.ControllerAnswers = false;
  const TExposition e = ReadExposition(MetricsText(s));
  ASSERT_TRUE(e.Error.isEmpty()) << e.Error.toStdString();
  EXPECT_EQ(e.Value(QStringLiteral("tarnhof_up")), 0);
  EXPECT_DOUBLE_EQ(e.Value(QStringLiteral("tarnhof_last_poll_timestamp_seconds")),
                   double(ToQDateTime(kPoll).toSecsSinceEpoch()));
  for (const char* family : {"tarnhof_temperature_celsius", "tarnhof_analog", "tarnhof_output", "tarnhof_program"})
    EXPECT_EQ(e.Count(QLatin1String(family)), 0) << family;
  // Before the first poll and upload the two times have no sample at all.
  const TExposition fresh = ReadExposition(MetricsText(TExportState()));
  ASSERT_TRUE(fresh.Error.isEmpty()) << fresh.Error.toStdString();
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

// Prometheus' own linter, when this machine has it (Debian's prometheus package).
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
