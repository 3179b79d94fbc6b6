/*
 * Checks that the replies the simulator builds from its values mean the same to the controller's
 * decoders. Values are set by text assignments or directly, encoded by one of the sim functions
 * and decoded again, so a wrong offset, sign or byte order shows up as a wrong value or a refused
 * reply. Names such as T5 count from 1, the decoded arrays from 0. Screen text also passes through
 * the display's character codes, where some Cyrillic letters come back as Latin ones.
 */
#include <gtest/gtest.h>

#include "core/controller/decoders.h"
#include "core/support/codepage.h"
#include "sim_display.h"
#include "sim_replies.h"
#include "sim_values.h"

namespace {

sim::TValues With(std::initializer_list<const char*> assignments) {
  sim::TValues values;
  for (const char* a : assignments) {
    QString error;
    // A refused assignment fails the test but does not end the loop, so the values returned then
    // simply lack it.
    EXPECT_TRUE(sim::SetAssignment(values, QString::fromUtf8(a), &error)) << a << ": "
                                                                         << error.toStdString();
  }
  return values;
}

struct TTemperatureCase {
  const char* set;    // T5=...
  bool present;       // flag byte 255
  // Hundredths of a degree: 21.57 becomes 2157, and 327.67 becomes 32767, the most a qint16 holds.
  qint16 raw;         // what the "t" reply carries
  const char* shown;  // what the controller shows; "" for no reading
};

class SimRepliesTemperature : public ::testing::TestWithParam<TTemperatureCase> {};

TEST_P(SimRepliesTemperature, DecodedByTheControllerAsSet) {
  const auto& c = GetParam();
  const sim::TValues values = With({c.set});
  const auto flags = DecodeFlagsReply(sim::FlagsReply(values));
  const auto raw = DecodeTemperaturesReply(sim::TemperaturesReply(values));
  ASSERT_TRUE(flags && raw);
  EXPECT_EQ((*flags)[4], c.present);
  EXPECT_EQ((*raw)[4], c.raw);
  // The flag alone does not make a reading: 85 and 0 arrive with the flag set and raw values 8500
  // and 0, yet nothing is shown for them. 0.04 does count, and is rounded to "0.0".
  const bool reading = IsTemperatureReading((*raw)[4], (*flags)[4]);
  EXPECT_EQ(reading ? TemperatureText((*raw)[4]).toStdString() : std::string(), c.shown);
  // Nothing leaks into the neighbours.
  EXPECT_FALSE((*flags)[3] || (*flags)[5]);
  EXPECT_EQ((*raw)[3], 0);
  EXPECT_EQ((*raw)[5], 0);
}

INSTANTIATE_TEST_SUITE_P(
    Readings, SimRepliesTemperature,
    ::testing::Values(TTemperatureCase{"T5=21.57", true, 2157, "21.6"},
                      TTemperatureCase{"T5=-12.5", true, -1250, "-12.5"},
                      TTemperatureCase{"T5=0.04", true, 4, "0.0"},
                      TTemperatureCase{"T5=327.67", true, 32767, "327.7"},
                      TTemperatureCase{"T5=85", true, 8500, ""},
                      TTemperatureCase{"T5=0", true, 0, ""},
                      TTemperatureCase{"T5=none", false, 0, ""}));

TEST(SimReplies, AllSensorsAtTheirOwnOffsets) {
  sim::TValues values;
  // Neighbouring sensors differ by 100, from -900 for T1 to 2200 for T32, so a value read at the
  // wrong offset cannot match. T10 gets a real 0 and T7, once reset, also sends 0; only the flags
  // tell them apart.
  for (int i = 0; i < sim::kSensorCount; ++i) values.temperatures[size_t(i)] = qint16(100 * i - 900);
  values.temperatures[6].reset();
  const auto raw = DecodeTemperaturesReply(sim::TemperaturesReply(values));
  const auto flags = DecodeFlagsReply(sim::FlagsReply(values));
  ASSERT_TRUE(raw && flags);
  for (int i = 0; i < sim::kSensorCount; ++i) {
    EXPECT_EQ((*raw)[size_t(i)], i == 6 ? 0 : 100 * i - 900) << "T" << i + 1;
    EXPECT_EQ((*flags)[size_t(i)], i != 6) << "v" << i + 1;
  }
}

TEST(SimReplies, OutputsWordAsTheControllerReadsIt) {
  const QByteArray reply = sim::OutputsReply(With({"O1=1", "O12=1"}));
  // The word goes low byte first: O1 is bit 0 of the first byte, and O12 is bit 11 of the word,
  // which is bit 3 of the second byte, 0x08.
  EXPECT_EQ(reply, QByteArray("\x01\x08", 2));
  for (int on = 1; on <= sim::kOutputCount; ++on) {
    const QString set = QStringLiteral("O%1=1").arg(on);
    // The temporary UTF-8 array lives until the end of the full statement, so the pointer in the
    // list is still valid while With reads it.
    const auto outputs = DecodeOutputsReply(sim::OutputsReply(With({set.toUtf8().constData()})));
    ASSERT_TRUE(outputs);
    for (int i = 1; i <= sim::kOutputCount; ++i)
      EXPECT_EQ((*outputs)[size_t(i - 1)], i == on) << "O" << on << " set, O" << i;
  }
}

TEST(SimReplies, AnalogRawReadingsAsSigned16Bit) {
  // 65535 is 0xFFFF, which the decoder reads as a signed -1; setting -5 directly takes the same 16
  // bits both ways.
  const auto raw = DecodeAnalogsReply(sim::AnalogsReply(With({"A1=512", "A2=65535"})));
  ASSERT_TRUE(raw);
  EXPECT_EQ((*raw)[0], 512);
  EXPECT_EQ((*raw)[1], -1);
  const auto negative = DecodeAnalogsReply(sim::AnalogsReply(With({"A1=-5", "A2=1023"})));
  ASSERT_TRUE(negative);
  EXPECT_EQ((*negative)[0], -5);
  EXPECT_EQ((*negative)[1], 1023);
  // 1023 is the top of the raw scale, so with bounds 0 and 100 it must give exactly 100.
  EXPECT_DOUBLE_EQ(*ScaleAnalog((*negative)[1], 0, 100), 100.0);
}

TEST(SimReplies, ProgramStatesInTheirRecords) {
  const auto states = DecodeProgramsReply(sim::ProgramsReply(With({"P1=1", "P7=2", "P32=1"})));
  ASSERT_TRUE(states);
  for (int i = 1; i <= sim::kProgramCount; ++i) {
    // P1 and P32 sit in the first and last records, where an offset mistake would show; the 2 of
    // P7 shows that the state travels as a number and not just as on or off.
    const int expected = i == 1 || i == 32 ? 1 : i == 7 ? 2 : 0;
    EXPECT_EQ((*states)[size_t(i - 1)], expected) << "P" << i;
  }
}

TEST(SimReplies, VersionTextAfterTheHeader) {
  // VERSION replaces only the number; the word before it is part of the reply, and 1.95 is the
  // default.
  EXPECT_EQ(DecodeVersionReply(sim::VersionReply(With({}))), QStringLiteral("Версия 1.95"));
  EXPECT_EQ(DecodeVersionReply(sim::VersionReply(With({"VERSION=2.01"}))),
            QStringLiteral("Версия 2.01"));
}

TEST(SimReplies, EveryReplyHasTheShapeTheDecodersAccept) {
  // Default values are enough here, since only acceptance is checked and not the decoded content.
  const sim::TValues values;
  const QByteArray codes = sim::DisplayCodes(QStringLiteral("x"));
  EXPECT_TRUE(DecodeScreenReply(sim::ScreenReply(codes, codes)));
  EXPECT_TRUE(DecodeOutputsReply(sim::OutputsReply(values)));
  EXPECT_TRUE(DecodeFlagsReply(sim::FlagsReply(values)));
  EXPECT_TRUE(DecodeProgramsReply(sim::ProgramsReply(values)));
  EXPECT_TRUE(DecodeAnalogsReply(sim::AnalogsReply(values)));
  EXPECT_TRUE(DecodeTemperaturesReply(sim::TemperaturesReply(values)));
  EXPECT_TRUE(DecodeVersionReply(sim::VersionReply(values)));
}

TEST(SimReplies, ScreenLinesThroughTheDisplayMap) {
  // The first text has 15 characters and comes back with a blank added, as a line is 16 wide. The
  // second has to match the menu text in the form the display gives it, with Latin letters for the
  // lookalikes.
  const auto lines = DecodeScreenReply(sim::ScreenReply(
      sim::DisplayCodes(QStringLiteral(">Жёлтый ЩИП 25%")), sim::DisplayCodes(QStringLiteral("Пpoгpaммa"))));
  ASSERT_TRUE(lines);
  EXPECT_EQ((*lines)[0], QStringLiteral(">Жёлтый ЩИП 25% "));
  EXPECT_TRUE((*lines)[1].contains(FromCp1251(ProgramMenuText())));
  EXPECT_EQ((*lines)[1].size(), 16);
}

// Every Cyrillic letter the display can show comes back as itself, or as the Latin
// letter of the same look that the display writes for it.
TEST(SimReplies, EveryCyrillicLetterSurvivesTheDisplay) {
  // The two strings run in parallel: a letter's index in the first is the index of its Latin twin
  // in the second, so the Cyrillic Р at index 7 is expected back as P.
  const QString latinLookalikes = QStringLiteral("АВЕКМНОРСТХаеорсух");
  const QString latin = QStringLiteral("ABEKMHOPCTXaeopcyx");
  QString letters;
  for (char16_t u = 0x0410; u <= 0x044F; ++u) letters.append(QChar(u));
  // These two lie outside the unbroken range from U+0410 to U+044F, so the loop does not reach
  // them.
  letters += QStringLiteral("Ёё");
  for (const QChar c : letters) {
    const QString shown = DisplayText(sim::DisplayCodes(QString(c))).left(1);
    const int look = latinLookalikes.indexOf(c);
    EXPECT_EQ(shown, look >= 0 ? QString(latin[look]) : QString(c)) << "U+" << std::hex
                                                                   << int(c.unicode());
  }
}

}  // namespace
