// The seven channel tables of the data set, the decoders bound into them (values and
// accumulation), and the three listings.
#include <gtest/gtest.h>

#include "support/qt_printers.h"

#include <QTemporaryDir>

#include "core/controller/raw_data.h"
#include "core/support/codepage.h"
#include "core/support/text_utils.h"
#include "support/ports_folder.h"
#include "unit/controller/replies.h"

namespace {

class ControllerTables : public ::testing::Test {
 protected:
  TEmptyPortSystem ports;
  TRawData data{ports.System()};

  void SetAllFlags(const QString& value) {
    for (int i = 0; i < data.Flags.Count(); ++i) data.Flags[i]->Value = value;
  }
};

TEST_F(ControllerTables, SevenTablesWithTheirLettersCountsAndSuffixes) {
  const struct {
    const TPoints* table;
    char request;
    int count;
    const char* first;
    const char* last;
    const char* suffix;  // UTF-8
  } cases[] = {
      {&data.Version, 'V', 1, "V1", "V1", ""},
      {&data.Screen, 'S', 2, "S1", "S2", ""},
      {&data.Outputs, 'z', 12, "O1", "O12", ""},
      {&data.Flags, 'v', 32, "v1", "v32", ""},
      {&data.Programs, 'L', 32, "P1", "P32", ""},
      {&data.Analogs, 's', 2, "A1", "A2", ""},
      {&data.Temperatures, 't', 32, "T1", "T32", "гр"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(c.table->RequestLetter, c.request);
    ASSERT_EQ(c.table->Count(), c.count);
    EXPECT_EQ(c.table->Item(0)->Identifier(), QString(c.first));
    EXPECT_EQ(c.table->Item(c.count - 1)->Identifier(), QString(c.last));
    for (int i = 0; i < c.count; ++i) {
      const TPoint& point = *c.table->Item(i);
      EXPECT_EQ(point.Number, i + 1);
      EXPECT_EQ(point.Suffix, QString::fromUtf8(c.suffix));
      EXPECT_TRUE(point.Value.isEmpty());
      EXPECT_EQ(point.Color, -1);
      EXPECT_EQ(point.SampleCount, 0);
      EXPECT_EQ(point.Series, nullptr);
    }
  }
  EXPECT_EQ(data.Programs[9]->Identifier(), QString("P10"));
  EXPECT_THROW(data.Outputs.Item(12), TAssertionFailure);
  EXPECT_TRUE(data.PortName.isEmpty());
  EXPECT_EQ(data.Port, nullptr);
  EXPECT_EQ(data.LastDataTime, 0);
}

TEST_F(ControllerTables, WithoutAControllerNothingIsFoundAskedOrPressed) {
  for (int cycle = 0; cycle < 2; ++cycle) {  // every attempt searches again
    EXPECT_FALSE(data.Connect());
    EXPECT_TRUE(data.PortName.isEmpty());
    EXPECT_EQ(data.Port, nullptr);
    EXPECT_FALSE(data.PollAll());
    EXPECT_FALSE(data.PressKey(TRawData::kKeyMenu));
  }
  EXPECT_FALSE(data.SwitchProgram(0, '1'));
  EXPECT_EQ(data.LastDataTime, 0);
  for (int i = 0; i < data.Flags.Count(); ++i) EXPECT_TRUE(data.Flags[i]->Value.isEmpty());
}

TEST_F(ControllerTables, TemperaturesNeedTheirFlagAndAccumulateTheUnroundedReading) {
  SetAllFlags("1");
  data.Flags[5]->Value = "0";  // T6 absent
  data.Flags[6]->Value = "";   // T7 before the first flag poll
  const QByteArray reply = replies::Temperatures(
      {{1, 8500}, {2, 0}, {3, -1250}, {5, 2157}, {6, 2157}, {7, 2157}, {32, -4}});
  ASSERT_TRUE(data.DecodeTemperatures(reply));
  const struct {
    int number;
    const char* value;
    int count;
    double sum;
  } expected[] = {{1, "NoData", 0, 0},  {2, "NoData", 0, 0}, {3, "-12.5", 1, -12.5},
                  {4, "NoData", 0, 0},  {5, "21.6", 1, 21.57}, {6, "NoData", 0, 0},
                  {7, "NoData", 0, 0},  {32, "-0.0", 1, -0.04}};
  for (const auto& e : expected) {
    const TPoint& point = *data.Temperatures[e.number - 1];
    EXPECT_EQ(point.Value, QString(e.value)) << e.number;
    EXPECT_EQ(point.SampleCount, e.count) << e.number;
    EXPECT_DOUBLE_EQ(point.SampleSum, e.sum) << e.number;
  }
  // A second reading adds to the sums; ResetAccumulation clears them and nothing else.
  ASSERT_TRUE(data.DecodeTemperatures(replies::Temperatures({{5, 2200}})));
  EXPECT_EQ(data.Temperatures[4]->SampleCount, 2);
  EXPECT_DOUBLE_EQ(data.Temperatures[4]->SampleSum, 21.57 + 22.0);
  EXPECT_EQ(data.Temperatures[2]->Value, QString("NoData"));
  EXPECT_EQ(data.Temperatures[2]->SampleCount, 1);
  data.Temperatures[4]->ResetAccumulation();
  EXPECT_EQ(data.Temperatures[4]->SampleCount, 0);
  EXPECT_EQ(data.Temperatures[4]->SampleSum, 0);
  EXPECT_EQ(data.Temperatures[4]->Value, QString("22.0"));
}

TEST_F(ControllerTables, ARefusedReplyChangesNothing) {
  SetAllFlags("1");
  ASSERT_TRUE(data.DecodeTemperatures(replies::Temperatures({{5, 2157}})));
  ASSERT_TRUE(data.DecodeOutputs(replies::Outputs(0x0801)));
  data.Analogs[0]->RangeMax = 100;
  ASSERT_TRUE(data.DecodeAnalogs(replies::Analogs(1023, 0)));
  const QByteArray t = replies::Temperatures({{5, 3000}});
  EXPECT_FALSE(data.DecodeTemperatures(t + '\0'));  // 66 bytes
  EXPECT_FALSE(data.DecodeTemperatures(t.left(64)));
  EXPECT_FALSE(data.DecodeOutputs(QByteArray(3, '\0')));
  EXPECT_FALSE(data.DecodeAnalogs(replies::Analogs(0, 0) + 's'));
  EXPECT_FALSE(data.DecodeFlags(QByteArray(33, '\0')));
  EXPECT_FALSE(data.DecodePrograms(QByteArray(865, 'l')));
  EXPECT_FALSE(data.DecodeScreen(QByteArray(97, 's')));
  EXPECT_FALSE(data.DecodeVersion(QByteArray("V")));
  EXPECT_EQ(data.Temperatures[4]->Value, QString("21.6"));
  EXPECT_EQ(data.Temperatures[4]->SampleCount, 1);
  EXPECT_EQ(data.Outputs[0]->Value, QString("1"));
  EXPECT_EQ(data.Analogs[0]->Value, QString("100.0"));
  EXPECT_EQ(data.Analogs[0]->SampleCount, 1);
  EXPECT_EQ(data.Flags[0]->Value, QString("1"));
  EXPECT_TRUE(data.Programs[0]->Value.isEmpty());
  EXPECT_TRUE(data.Screen[0]->Value.isEmpty());
  EXPECT_TRUE(data.Version[0]->Value.isEmpty());
}

TEST_F(ControllerTables, AnalogsScaleToOneDecimalAndAccumulateOnlyWithARange) {
  const struct {
    qint16 raw;
    double min, max;
    const char* value;
    double sum;  // what the reading added
    int count;
  } cases[] = {
      {1023, 0, 100, "100.0", 100.0, 1},
      {0, 0, 100, "0.0", 0.0, 1},
      {512, 0, 100, "50.0", 51200.0 / 1023.0, 1},
      {-1, 0, 100, "-0.1", -100.0 / 1023.0, 1},
      {2000, 0, 1023, "2000.0", 2000.0, 1},
      {512, 0, 0, "0", 0.0, 0},  // no range configured
      {512, 7, 7, "0", 0.0, 0},
  };
  for (const auto& c : cases) {
    TPoint& a2 = *data.Analogs[1];
    a2.ResetAccumulation();
    a2.RangeMin = c.min;
    a2.RangeMax = c.max;
    ASSERT_TRUE(data.DecodeAnalogs(replies::Analogs(0, c.raw)));
    EXPECT_EQ(a2.Value, QString(c.value)) << c.raw;
    EXPECT_EQ(a2.SampleCount, c.count) << c.raw;
    EXPECT_DOUBLE_EQ(a2.SampleSum, c.sum) << c.raw;
  }
  // A1 has no range here: always "0", never a sum.
  EXPECT_EQ(data.Analogs[0]->Value, QString("0"));
  EXPECT_EQ(data.Analogs[0]->SampleCount, 0);
}

TEST_F(ControllerTables, BoundDecodersWriteFlagsOutputsProgramsScreenAndVersion) {
  ASSERT_TRUE(data.DecodeFlags(replies::Flags({2, 32}, char(0xFE))));
  for (int i = 1; i <= 32; ++i)
    EXPECT_EQ(data.Flags[i - 1]->Value, QString(i == 2 || i == 32 ? "1" : "0")) << i;

  ASSERT_TRUE(data.DecodeOutputs(QByteArray("\x01\x08", 2)));
  for (int i = 1; i <= 12; ++i)
    EXPECT_EQ(data.Outputs[i - 1]->Value, QString(i == 1 || i == 12 ? "1" : "0")) << i;

  std::array<quint8, 32> states{};
  states[0] = 1;
  states[9] = 2;
  states[31] = 255;
  ASSERT_TRUE(data.DecodePrograms(replies::Programs(states, char(0xFF))));
  EXPECT_EQ(data.Programs[0]->Value, QString("1"));
  EXPECT_EQ(data.Programs[1]->Value, QString("0"));
  EXPECT_EQ(data.Programs[9]->Value, QString("2"));
  EXPECT_EQ(data.Programs[31]->Value, QString("255"));

  ASSERT_TRUE(data.DecodeScreen(replies::Screen(QByteArray("\x00T1 21.5", 8), "\xA8po\xB4pa\xBC\xBC" "a")));
  EXPECT_EQ(data.Screen[0]->Value, QString(">T1 21.5        "));
  EXPECT_EQ(data.Screen[1]->Value, QString::fromUtf8("Пpoгpaммa       "));

  ASSERT_TRUE(data.DecodeVersion(QByteArray("V\r\n") + ToCp1251(QString::fromUtf8("Версия 1.95"))));
  EXPECT_EQ(data.Version[0]->Value, QString::fromUtf8("Версия 1.95"));
}

// Listings, with channels set up as the configuration and the decoders leave them.
class ControllerListings : public ControllerTables {};

TEST_F(ControllerListings, HtmlListingSkipsUnnamedChannelsThatAreNotOn) {
  EXPECT_EQ(data.Outputs.RenderHtml(), QString());
  EXPECT_EQ(data.Outputs.RenderText(), QString());
  for (int i = 0; i < 12; ++i) data.Outputs[i]->Value = "0";
  data.Outputs[2]->Value = "1";  // O3 unnamed but on
  data.Outputs[4]->DisplayName = QString::fromUtf8("Насос");
  data.Outputs[4]->Value = "0";
  data.Outputs[6]->Value = "2";  // unnamed, not exactly "1"
  EXPECT_EQ(data.Outputs.RenderHtml(),
            QString::fromUtf8("\r\n<br />O3<span style=\"color:#000000;\"> = 1  |  </span>"
                              "\r\n<br />O5<span style=\"color:#000000;\"> = 0  | Насос </span>"));
  EXPECT_EQ(data.Outputs.RenderText(),
            QString::fromUtf8("\r\n O3  = 1  |   \r\n O5  = 0  | Насос  "));
}

TEST_F(ControllerListings, ColouredChannelsAreBoldAndNoDataHasNoValue) {
  TPoint& t1 = *data.Temperatures[0];
  t1.DisplayName = QString::fromUtf8("Улица");
  t1.Value = "-12.5";
  t1.Color = 0x0080FF;  // red FF, green 80, blue 00
  TPoint& t2 = *data.Temperatures[1];
  t2.DisplayName = "Cellar";
  t2.Value = "NoData";
  t2.Color = 0;
  TPoint& t3 = *data.Temperatures[2];
  t3.DisplayName = "Attic";
  t3.Value = "";
  EXPECT_EQ(data.Temperatures.RenderHtml(),
            QString::fromUtf8(
                "\r\n<br />T1<span style=\"color:#FF8000;font-weight:bold;\"> = -12.5 гр | Улица </span>"
                "\r\n<br />T2<span style=\"color:#000000;font-weight:bold;\"> | Cellar </span>"
                "\r\n<br />T3<span style=\"color:#000000;\"> =  гр | Attic </span>"));
  // For ordinary names the plain listing is the HTML listing with each tag as a blank.
  EXPECT_EQ(data.Temperatures.RenderText(),
            ReplaceSpans(data.Temperatures.RenderHtml(), "<", ">", " "));
}

TEST_F(ControllerListings, NamesAreEscapedInHtmlAndShownAsTheyAreInText) {
  TPoint& p1 = *data.Programs[0];
  p1.DisplayName = "Boiler <night> & \"eco\"";
  p1.Value = "1";
  EXPECT_EQ(data.Programs.RenderHtml(),
            QString("\r\n<br />P1<span style=\"color:#000000;\"> = 1  | "
                    "Boiler &lt;night&gt; &amp; &quot;eco&quot; </span>"));
  EXPECT_EQ(data.Programs.RenderText(),
            QString("\r\n P1  = 1  | Boiler <night> & \"eco\"  "));
}

TEST_F(ControllerListings, HistoryAttributesLeaveOutOffZeroNoDataAndUnread) {
  EXPECT_EQ(data.Temperatures.RenderAttributes(), QString());
  const char* values[] = {"21.6", "0.0", "NoData", "-0.0", "0", "", "-3.5"};
  for (int i = 0; i < 7; ++i) data.Temperatures[i]->Value = values[i];
  data.Temperatures[0]->DisplayName = "named";
  EXPECT_EQ(data.Temperatures.RenderAttributes(),
            QString(" T1=\"21.6\" T4=\"-0.0\" T7=\"-3.5\""));
  for (int i = 0; i < 12; ++i) data.Outputs[i]->Value = "0";
  EXPECT_EQ(data.Outputs.RenderAttributes(), QString());
  data.Outputs[11]->Value = "1";
  data.Programs[9]->Value = "2";
  data.Programs[10]->Value = "a\"b";
  EXPECT_EQ(data.Outputs.RenderAttributes(), QString(" O12=\"1\""));
  EXPECT_EQ(data.Programs.RenderAttributes(), QString(" P10=\"2\" P11=\"a\"\"b\""));
}

}  // namespace
