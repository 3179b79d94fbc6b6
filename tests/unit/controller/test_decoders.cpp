// The pure reply decoders: exact lengths and first bytes, every byte value as data,
// signedness, scaling ends, and the display's character map.
#include <gtest/gtest.h>

#include "support/qt_printers.h"

#include "core/controller/decoders.h"
#include "core/support/codepage.h"
#include "unit/controller/replies.h"

namespace {

QByteArray Cp(const char* utf8) { return ToCp1251(QString::fromUtf8(utf8)); }

TEST(ControllerDecoders, LengthsAndFirstBytesDecideAcceptance) {
  struct Case {
    const char* name;
    QByteArray reply;
    bool accepted;
  };
  const QByteArray t = replies::Temperatures({{1, 2000}});
  const QByteArray v = replies::Flags({1});
  const QByteArray s = replies::Analogs(10, 20);
  const QByteArray l = replies::Programs({});
  const QByteArray scr = replies::Screen("abc", "def");
  auto with = [](QByteArray r, int at, char c) {
    r[at] = c;
    return r;
  };
  auto dispatch = [](const Case& c) -> bool {
    switch (c.name[0]) {
      case 't': return DecodeTemperaturesReply(c.reply).has_value();
      case 'v': return DecodeFlagsReply(c.reply).has_value();
      case 'z': return DecodeOutputsReply(c.reply).has_value();
      case 's': return DecodeAnalogsReply(c.reply).has_value();
      case 'L': return DecodeProgramsReply(c.reply).has_value();
      case 'S': return DecodeScreenReply(c.reply).has_value();
      default: return DecodeVersionReply(c.reply).has_value();
    }
  };
  const std::vector<Case> cases = {
      {"t exact", t, true},
      {"t one short", t.left(64), false},
      {"t one long", t + '\0', false},
      {"t first byte 0x00", with(t, 0, 0x00), false},
      {"t first byte 0xFF", with(t, 0, char(0xFF)), false},
      {"t empty", QByteArray(), false},
      {"v exact", v, true},
      {"v one short", v.left(32), false},
      {"v one long", v + char(0xFF), false},
      {"v first byte 'v'", with(v, 0, 'v'), false},
      {"z exact", replies::Outputs(0x0801), true},
      {"z zero bytes", QByteArray(2, '\0'), true},
      {"z one short", QByteArray(1, '\x01'), false},
      {"z one long", QByteArray(3, '\x01'), false},
      {"s exact", s, true},
      {"s one short", s.left(8), false},
      {"s one long", s + 's', false},
      {"s first byte 'S'", with(s, 0, 'S'), false},
      {"L exact", l, true},
      {"L one short", l.left(864), false},
      {"L one long", l + 'L', false},
      {"L first byte 'l'", with(l, 0, 'l'), false},
      {"S exact", scr, true},
      {"S one short", scr.left(96), false},
      {"S one long", scr + ' ', false},
      {"S first byte 's'", with(scr, 0, 's'), false},
      {"V mark after three bytes", QByteArray("V\x00\xFF", 3) + Cp("Версия 1.95"), true},
      {"V mark at the start", Cp("Версия"), true},
      {"V one byte", QByteArray("V"), false},
      {"V two bytes without mark", QByteArray("V1"), false},
      {"V mark broken by a zero byte", QByteArray("V12") + Cp("Вер") + '\0' + Cp("сия"), false},
      {"V mark in UTF-8 is not the mark", QByteArray("V12") + QString::fromUtf8("Версия").toUtf8(),
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(dispatch(c), c.accepted) << c.name;
}

TEST(ControllerDecoders, VersionIsTheTextFromTheFourthByte) {
  const struct {
    QByteArray reply;
    QString version;
  } cases[] = {
      {QByteArray("V\x01\x02", 3) + Cp("Версия 1.95"), QString::fromUtf8("Версия 1.95")},
      {QByteArray("V\x00\x00", 3) + Cp("BM8036 Версия 2.01\r\n") + '\0',
       QString::fromUtf8("BM8036 Версия 2.01\r\n") + QChar(0)},
      {Cp("Версия"), QString::fromUtf8("сия")},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeVersionReply(c.reply).value(), c.version);
}

TEST(ControllerDecoders, OutputBitsRunFromBit11ForO1DownToBit0ForO12) {
  const struct {
    quint16 word;
    const char* states;  // O1..O12
  } cases[] = {
      {0x0801, "100000000001"},  // bytes 01 08
      {0x0000, "000000000000"},
      {0xF000, "000000000000"},  // bits 12..15 are not outputs
      {0xFFFF, "111111111111"},
      {0x0400, "010000000000"},
      {0x0002, "000000000010"},
      {0x0AAA, "101010101010"},
  };
  for (const auto& c : cases) {
    const auto outputs = DecodeOutputsReply(replies::Outputs(c.word)).value();
    QByteArray states;
    for (bool on : outputs) states += on ? '1' : '0';
    EXPECT_EQ(states, QByteArray(c.states)) << std::hex << c.word;
  }
}

TEST(ControllerDecoders, OnlyByte255MarksASensorPresent) {
  QByteArray reply = replies::Flags({1, 5, 32});
  reply[2] = char(0xFE);
  reply[3] = char(0x7F);
  reply[4] = char(0x01);
  const auto present = DecodeFlagsReply(reply).value();
  for (int i = 1; i <= 32; ++i)
    EXPECT_EQ(present[size_t(i - 1)], i == 1 || i == 5 || i == 32) << "v" << i;
}

TEST(ControllerDecoders, ProgramStateIsByte25OfEachRecord) {
  std::array<quint8, 32> states{};
  for (int i = 0; i < 32; ++i) states[size_t(i)] = quint8(i % 3 == 0 ? 1 : 0);
  states[9] = 7;
  states[31] = 255;
  // Every other byte of the records is 0xFF, so a read one byte off shows at once.
  const auto decoded = DecodeProgramsReply(replies::Programs(states, char(0xFF))).value();
  EXPECT_EQ(decoded, states);
  states.fill(0xFF);
  states[0] = 0;
  states[31] = 0;
  EXPECT_EQ(DecodeProgramsReply(replies::Programs(states, 0)).value(), states);
}

TEST(ControllerDecoders, RawReadingsAreSignedLittleEndian) {
  const auto temperatures =
      DecodeTemperaturesReply(replies::Temperatures({{1, 2157}, {2, -1250}, {5, -1}, {31, 32767},
                                                     {32, -32768}}))
          .value();
  EXPECT_EQ(temperatures[0], 2157);
  EXPECT_EQ(temperatures[1], -1250);
  EXPECT_EQ(temperatures[2], 0);
  EXPECT_EQ(temperatures[4], -1);
  EXPECT_EQ(temperatures[30], 32767);
  EXPECT_EQ(temperatures[31], -32768);

  // The unused bytes 1..4 of the analog reply do not leak into the readings.
  const auto analogs = DecodeAnalogsReply(replies::Analogs(1023, -5, char(0xFF))).value();
  EXPECT_EQ(analogs[0], 1023);
  EXPECT_EQ(analogs[1], -5);
}

TEST(ControllerDecoders, TemperatureReadingsAndTheirText) {
  const struct {
    qint16 raw;
    bool present;
    bool reading;
    const char* text;
  } cases[] = {
      {2157, true, true, "21.6"},    {2157, false, false, ""},      {8500, true, false, ""},
      {0, true, false, ""},          {-1250, true, true, "-12.5"},  {2125, true, true, "21.3"},
      {-2125, true, true, "-21.3"},  {2115, true, true, "21.2"},    {2114, true, true, "21.1"},
      {-4, true, true, "-0.0"},      {-5, true, true, "-0.1"},      {4, true, true, "0.0"},
      {5, true, true, "0.1"},        {8499, true, true, "85.0"},    {8501, true, true, "85.0"},
      {32767, true, true, "327.7"},  {-32768, true, true, "-327.7"}, {100, true, true, "1.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsTemperatureReading(c.raw, c.present), c.reading) << c.raw;
    if (c.reading) {
      EXPECT_EQ(TemperatureText(c.raw), QString(c.text)) << c.raw;
    }
  }
  EXPECT_DOUBLE_EQ(TemperatureDegrees(2157), 21.57);
  EXPECT_DOUBLE_EQ(TemperatureDegrees(-1250), -12.5);
}

TEST(ControllerDecoders, AnalogScalingIsLinearAndNotClamped) {
  const struct {
    qint16 raw;
    double min, max;
    double value;
  } cases[] = {
      {1023, 0, 100, 100.0},   {0, 0, 100, 0.0},           {512, 0, 100, 51200.0 / 1023.0},
      {2046, 0, 100, 200.0},   {-1023, 0, 100, -100.0},    {0, -40, 60, -40.0},
      {1023, -40, 60, 60.0},   {1023, 100, 0, 0.0},        {0, 100, 0, 100.0},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(ScaleAnalog(c.raw, c.min, c.max).value(), c.value) << c.raw;
  EXPECT_FALSE(ScaleAnalog(512, 0, 0).has_value());
  EXPECT_FALSE(ScaleAnalog(512, 5, 5).has_value());
}

TEST(ControllerDecoders, ScreenCharMapCoversExactlyItsThreeRanges) {
  const struct {
    quint8 code;
    const char* shown;  // UTF-8
  } cases[] = {
      {0x00, ">"}, {0x01, "-"}, {0x02, "#"}, {0x04, "#"}, {0x05, "<"}, {0x06, "\x06"},
      {0x41, "A"}, {0x70, "p"}, {0x9F, "џ"}, {0xA0, "Б"}, {0xA8, "П"}, {0xB4, "г"},
      {0xBC, "м"}, {0xC2, "Ъ"}, {0xC7, "я"}, {0xC8, "И"}, {0xDF, "Я"}, {0xE0, "Д"},
      {0xE6, "Щ"}, {0xE7, "з"}, {0xFF, "я"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DisplayText(QByteArray(1, char(c.code))), QString::fromUtf8(c.shown))
        << std::hex << int(c.code);
  int mapped = 0;
  for (int code = 0; code < 256; ++code) {
    const bool inRanges =
        code <= 0x05 || (code >= 0xA0 && code <= 0xC7) || (code >= 0xE0 && code <= 0xE6);
    EXPECT_EQ(ScreenCharMap(quint8(code)).has_value(), inRanges) << code;
    mapped += ScreenCharMap(quint8(code)).has_value();
  }
  EXPECT_EQ(mapped, 6 + 40 + 7);
  EXPECT_EQ(DisplayText(QByteArray("\xA0\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xA8\xA9\xAA\xAB\xAC\xAD"
                                   "\xAE\xAF\xB0\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xBB"
                                   "\xBC\xBD\xBE\xBF\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7")),
            QString::fromUtf8("БГЁЖЗИЙЛПУФЧШЪЫЭЮЯбвгёжзийклмнптчшЪыьэюя"));
  EXPECT_EQ(DisplayText(QByteArray("\xE0\xE1\xE2\xE3\xE4\xE5\xE6")), QString::fromUtf8("ДЦЩдФЦЩ"));
}

TEST(ControllerDecoders, ScreenLinesComeFromTheirOffsetsThroughTheMap) {
  // The controller's word for "program": П p o г p a м м a in display codes.
  const QByteArray word("\xA8po\xB4pa\xBC\xBC" "a");
  // Offsets 1..64 hold 0xA8 everywhere: none of it may reach a line.
  const auto lines =
      DecodeScreenReply(replies::Screen(QByteArray("No\x00\x05", 4), word, char(0xA8))).value();
  EXPECT_EQ(lines[0], QString::fromUtf8("No><            "));
  EXPECT_EQ(lines[1].size(), 16);
  EXPECT_TRUE(lines[1].startsWith(QString::fromUtf8("Пpoгpaммa")));
  EXPECT_TRUE(lines[1].contains(FromCp1251(ProgramMenuText())));
  EXPECT_EQ(ProgramMenuText(), QByteArray::fromHex("CF706FE37061ECEC61"));
}

TEST(ControllerDecoders, ProgramNumberTextHasTwoDigits) {
  const struct {
    int number;
    const char* text;
  } cases[] = {{1, "01"}, {9, "09"}, {10, "10"}, {32, "32"}};
  for (const auto& c : cases) EXPECT_EQ(ProgramNumberText(c.number), QString(c.text));
}

TEST(ControllerDecoders, ProgramStateShownOnTheListLine) {
  // The display writes В with the Latin B; both spellings, any case, and digits.
  const struct {
    const char* line;
    const char* state;
  } cases[] = {
      {"01  Bкл", "1"},       {"01  Вкл", "1"},      {"32  Bыкл", "0"},    {"03  ВЫКЛ", "0"},
      {"07  Откл", "0"},      {"07  ON", "1"},       {"07  off", "0"},     {"12  2", "2"},
      {"05  Вкл   ", "1"},    {"05", ""},            {"05  ", ""},         {"No Состояние", ""},
      {"05  Вклю", ""},       {"05  ?", ""},         {"", ""},             {"05  300", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProgramStateShown(QString::fromUtf8(c.line)), QString(c.state)) << c.line;
}

}  // namespace
