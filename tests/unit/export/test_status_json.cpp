// status.json read back with Qt's JSON parser, over a data set as the decoders leave it.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <functional>

#include "core/controller/raw_data.h"
#include "core/export/status_json.h"
#include "core/support/text_forms.h"
#include "support/no_ports.h"
#include "support/qt_printers.h"

namespace {

const TDateTime kPoll = FromQDateTime(QDateTime(QDate(2024, 5, 1), QTime(13, 5, 7)));

// A full reading: every channel named and read, as a poll leaves them.
void FullReading(TRawData& d) {
  for (int i = 0; i < 32; ++i) {
    d.Temperatures[i]->DisplayName = QStringLiteral("Room %1").arg(i + 1);
    d.Temperatures[i]->Value = QString::number(15 + i * 0.5, 'f', 1);
    d.Programs[i]->DisplayName = QStringLiteral("Program %1").arg(i + 1);
    d.Programs[i]->Value = QString::number(i % 2);
  }
  for (int i = 0; i < 12; ++i) {
    d.Outputs[i]->DisplayName = QStringLiteral("Relay %1").arg(i + 1);
    d.Outputs[i]->Value = i % 3 == 0 ? QStringLiteral("1") : QStringLiteral("0");
  }
  for (int i = 0; i < 2; ++i) {
    d.Analogs[i]->DisplayName = QStringLiteral("Input %1").arg(i + 1);
    d.Analogs[i]->Suffix = QStringLiteral("bar");
    d.Analogs[i]->Value = QStringLiteral("2.5");
  }
  d.Screen[0]->Value = QStringLiteral("Mo 13:05");
  d.Screen[1]->Value = QStringLiteral("T1 21.5");
  // The version reply as the controller gives it: status.json holds the number alone.
  d.Version[0]->Value = QString::fromUtf8("Версия 1.95");
  d.PortName = QStringLiteral("com5");
  d.LastDataTime = kPoll;
}

QJsonObject Parse(const QByteArray& bytes) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << bytes.toStdString();
  EXPECT_TRUE(doc.isObject());
  return doc.object();
}

QJsonValue Json(const char* text) { return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0); }

struct TCase {
  const char* Name;
  std::function<void(TRawData&, TExportState&)> Setup;
  const char* Field;
  const char* Expected;  // JSON of the field
};

void PrintTo(const TCase& c, std::ostream* os) { *os << c.Name; }

class StatusJsonCases : public ::testing::TestWithParam<TCase> {};

TEST_P(StatusJsonCases, FieldReadsBack) {
  TNoPorts ports;
  TRawData data(ports);
  TExportState state;
  GetParam().Setup(data, state);
  TakeReadings(data, state);
  const QJsonObject root = Parse(StatusJson(state, kPoll + kOneSecond));
  const QString iso = IsoTime(kPoll);
  const QByteArray timestamp = QByteArray::number(ToQDateTime(kPoll).toSecsSinceEpoch());
  const QJsonValue expected = Json(
      QByteArray(GetParam().Expected).replace("SINCE", iso.toUtf8()).replace("TIMESTAMP", timestamp).constData());
  ASSERT_FALSE(expected.isUndefined()) << "case's JSON";
  EXPECT_EQ(root.value(QLatin1String(GetParam().Field)), expected)
      << QJsonDocument(QJsonObject{{QStringLiteral("got"), root.value(QLatin1String(GetParam().Field))}})
             .toJson(QJsonDocument::Compact)
             .toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, StatusJsonCases,
    ::testing::Values(
        TCase{"FullReadingAnalog", [](TRawData& d, TExportState&) { FullReading(d); }, "analog",
              R"([{"id":"A1","name":"Input 1","value":2.5,"unit":"bar"},{"id":"A2","name":"Input 2","value":2.5,"unit":"bar"}])"},
        TCase{"FullReadingDisplay", [](TRawData& d, TExportState&) { FullReading(d); }, "display",
              R"(["Mo 13:05","T1 21.5"])"},
        TCase{"FullReadingController",
              [](TRawData& d, TExportState& s) {
                FullReading(d);
                s.ControllerAnswers = true;
              },
              "controller", R"({"answers":true,"port":"com5","firmware":"1.95"})"},
        // A sensor the controller reports absent, an input never read: null, not 0.
        TCase{"NoDataIsNull",
              [](TRawData& d, TExportState&) {
                d.Temperatures[1]->DisplayName = QStringLiteral("Cellar");
                d.Temperatures[1]->Value = QStringLiteral("NoData");
                d.Temperatures[2]->DisplayName = QStringLiteral("Attic");
                d.Temperatures[2]->Value = QStringLiteral("-3.5");
              },
              "temperatures",
              R"([{"id":"T2","name":"Cellar","value":null,"unit":"°C"},{"id":"T3","name":"Attic","value":-3.5,"unit":"°C"}])"},
        TCase{"NeverReadIsNull",
              [](TRawData& d, TExportState&) {
                d.Analogs[0]->DisplayName = QStringLiteral("Pressure");
                d.Analogs[0]->Suffix = QStringLiteral("bar");
                d.Outputs[4]->DisplayName = QStringLiteral("Pump");
              },
              "analog", R"([{"id":"A1","name":"Pressure","value":null,"unit":"bar"}])"},
        TCase{"NeverReadOutputIsNull",
              [](TRawData& d, TExportState&) { d.Outputs[4]->DisplayName = QStringLiteral("Pump"); }, "outputs",
              R"([{"id":"O5","name":"Pump","value":null}])"},
        // Unnamed channels stay out, however they read; names are kept as written.
        TCase{"MissingChannelsLeftOut",
              [](TRawData& d, TExportState&) {
                d.Outputs[0]->Value = QStringLiteral("1");
                d.Outputs[1]->DisplayName = QStringLiteral("Lamp \"front\"\n\\ <b>");
                d.Outputs[1]->Value = QStringLiteral("1");
              },
              "outputs", R"([{"id":"O2","name":"Lamp \"front\"\n\\ <b>","value":true}])"},
        TCase{"NoProgramsNamed", [](TRawData& d, TExportState&) { d.Programs[0]->Value = QStringLiteral("1"); },
              "programs", "[]"},
        TCase{"NoPollYet", [](TRawData&, TExportState&) {}, "lastPoll", "null"},
        // Before the first poll both times are null; after it whole seconds, as the
        // README shows them, whatever the poll's milliseconds.
        TCase{"NoPollYetTimestamp", [](TRawData&, TExportState&) {}, "lastPollTimestamp", "null"},
        TCase{"PollTimestampInWholeSeconds",
              [](TRawData& d, TExportState&) { d.LastDataTime = kPoll + 0.75 * kOneSecond; }, "lastPollTimestamp",
              "TIMESTAMP"},
        TCase{"AlertsRaised",
              [](TRawData&, TExportState& s) {
                s.Alerts = {{QStringLiteral("T2below"), QStringLiteral("Cellar (T2) below 3"), TAlertKind::Below, kPoll},
                            {QStringLiteral("controller"), QStringLiteral("controller silent"), TAlertKind::Controller, kPoll}};
              },
              "alerts",
              R"([{"key":"T2below","text":"Cellar (T2) below 3","since":"SINCE"},{"key":"controller","text":"controller silent","since":"SINCE"}])"}),
    [](const ::testing::TestParamInfo<TCase>& info) { return std::string(info.param.Name); });

// Every named channel of a full reading, in order, with the poll's time in both forms.
TEST(StatusJson, FullReadingHoldsEveryChannelAndThePollTime) {
  TNoPorts ports;
  TRawData data(ports);
  FullReading(data);
  TExportState state;
  TakeReadings(data, state);
  state.Title = QStringLiteral("Haus am See");
  const QJsonObject root = Parse(StatusJson(state, kPoll + kOneSecond));
  EXPECT_EQ(root.value(QStringLiteral("format")).toInt(), 1);
  EXPECT_EQ(root.value(QStringLiteral("title")).toString(), QStringLiteral("Haus am See"));
  const QJsonArray temps = root.value(QStringLiteral("temperatures")).toArray();
  ASSERT_EQ(temps.size(), 32);
  for (int i = 0; i < 32; ++i) {
    const QJsonObject t = temps[i].toObject();
    EXPECT_EQ(t.value(QStringLiteral("id")).toString(), QStringLiteral("T%1").arg(i + 1));
    EXPECT_EQ(t.value(QStringLiteral("name")).toString(), QStringLiteral("Room %1").arg(i + 1));
    EXPECT_TRUE(t.value(QStringLiteral("value")).isDouble());
    EXPECT_DOUBLE_EQ(t.value(QStringLiteral("value")).toDouble(), 15 + i * 0.5);
    EXPECT_EQ(t.value(QStringLiteral("unit")).toString(), QStringLiteral("°C"));
  }
  const QJsonArray outputs = root.value(QStringLiteral("outputs")).toArray();
  ASSERT_EQ(outputs.size(), 12);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(outputs[i].toObject().value(QStringLiteral("value")), QJsonValue(i % 3 == 0));
  const QJsonArray programs = root.value(QStringLiteral("programs")).toArray();
  ASSERT_EQ(programs.size(), 32);
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(programs[i].toObject().value(QStringLiteral("id")).toString(), QStringLiteral("P%1").arg(i + 1));
    EXPECT_EQ(programs[i].toObject().value(QStringLiteral("value")), QJsonValue(i % 2 == 1));
  }
  const QDateTime poll = ToQDateTime(kPoll);
  const QDateTime read = QDateTime::fromString(root.value(QStringLiteral("lastPoll")).toString(), Qt::ISODate);
  ASSERT_TRUE(read.isValid()) << root.value(QStringLiteral("lastPoll")).toString().toStdString();
  EXPECT_EQ(read.toMSecsSinceEpoch(), poll.toMSecsSinceEpoch());
  // The offset is written out, so a reader elsewhere gets the same instant.
  EXPECT_TRUE(root.value(QStringLiteral("lastPoll")).toString().contains(QRegularExpression(QStringLiteral("[+-]\\d\\d:\\d\\d$"))));
  EXPECT_EQ(root.value(QStringLiteral("lastPollTimestamp")), QJsonValue(poll.toSecsSinceEpoch()));
  const QDateTime written = QDateTime::fromString(root.value(QStringLiteral("written")).toString(), Qt::ISODate);
  EXPECT_EQ(written.toMSecsSinceEpoch() - poll.toMSecsSinceEpoch(), 1000);
  EXPECT_TRUE(root.value(QStringLiteral("alerts")).toArray().isEmpty());
}

}  // namespace
