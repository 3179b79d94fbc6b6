#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

// The controller's replies, decoded: bytes in, values out, no state. A reply is the
// byte string as the link delivered it; every byte value, zero included, is data.
// Multi-byte numbers are little-endian. Each decoder accepts only a reply of its exact
// length (at least 2 for the version) and first byte, and returns nothing otherwise.

inline constexpr int kScreenReplyLength = 97;
inline constexpr int kOutputsReplyLength = 2;
inline constexpr int kFlagsReplyLength = 33;
inline constexpr int kProgramsReplyLength = 865;
inline constexpr int kAnalogsReplyLength = 9;
inline constexpr int kTemperaturesReplyLength = 65;
inline constexpr int kProgramRecordLength = 27;

inline constexpr int kOutputCount = 12;
inline constexpr int kSensorCount = 32;
inline constexpr int kProgramCount = 32;
inline constexpr int kAnalogCount = 2;
inline constexpr int kScreenLineLength = 16;

// "Версия" in code page 1251 (C2 E5 F0 F1 E8 FF): every version reply holds it.
QByteArray VersionMark();

// The version text: the reply from its fourth byte on, in code page 1251. Accepted
// when the reply has at least 2 bytes and holds VersionMark().
std::optional<QString> DecodeVersionReply(const QByteArray& reply);

// Display line 1 (offsets 65..80) and line 2 (81..96), 16 characters each, through
// ScreenCharMap and code page 1251. Length 97, byte 0 'S'.
std::optional<std::array<QString, 2>> DecodeScreenReply(const QByteArray& reply);

// O1..O12 from the 16-bit word of bytes 0 and 1: O1 is bit 11, O12 bit 0; bits 12..15
// are not used. Length 2, any bytes.
std::optional<std::array<bool, kOutputCount>> DecodeOutputsReply(const QByteArray& reply);

// Sensor present for T1..T32: byte i is 255. Length 33, byte 0 0x20.
std::optional<std::array<bool, kSensorCount>> DecodeFlagsReply(const QByteArray& reply);

// P1..P32: byte 25 of each 27-byte record from offset 1 (offset 27(i-1)+26). Length
// 865, byte 0 'L'.
std::optional<std::array<quint8, kProgramCount>> DecodeProgramsReply(const QByteArray& reply);

// Raw readings of A1 (offsets 5, 6) and A2 (7, 8), signed 16-bit. Length 9, byte 0 's'.
std::optional<std::array<qint16, kAnalogCount>> DecodeAnalogsReply(const QByteArray& reply);

// Raw readings of T1..T32 in hundredths of a degree, signed 16-bit, T1 at offsets 1
// and 2. Length 65, byte 0 0x20.
std::optional<std::array<qint16, kSensorCount>> DecodeTemperaturesReply(
    const QByteArray& reply);

// A raw temperature means "no reading" when the sensor is absent or it reads 0 or 8500
// (85.00 degrees, the sensor's power-on value).
bool IsTemperatureReading(qint16 raw, bool sensorPresent);
// Degrees Celsius of a raw reading (hundredths), unrounded: 2157 gives 21.57.
double TemperatureDegrees(qint16 raw);
// The reading with one decimal, rounded half away from zero on the exact hundredths,
// "-" kept on a negative reading that rounds to zero: 2157 "21.6", -1250 "-12.5",
// 2125 "21.3", -4 "-0.0".
QString TemperatureText(qint16 raw);

// The physical value of a raw analog reading: rangeMin + (rangeMax - rangeMin) *
// raw / 1023, not clamped. Nothing when the range is not configured (min == max).
std::optional<double> ScaleAnalog(qint16 raw, double rangeMin, double rangeMax);

// The display's character map: the code page 1251 byte that a display code shows as,
// or nothing when the code stands for itself (0x00..0x05 are the symbols > - # # # <,
// 0xA0..0xC7 and 0xE0..0xE6 Cyrillic letters the display keeps apart from ASCII).
std::optional<char> ScreenCharMap(quint8 code);
// Display codes to text: each code through ScreenCharMap, then code page 1251.
QString DisplayText(const QByteArray& codes);

// What line 2 of the display shows on the program menu: CF 70 6F E3 70 61 EC EC 61, in
// code page 1251 "Пpoгpaммa" with Latin p, o and a, as the character map renders the
// controller's word.
QByteArray ProgramMenuText();
// The program number as the program list shows it: "01".."32".
QString ProgramNumberText(int number);
// The state that a program list line ("03  Вкл": the number, then the state) shows, in
// the form of the program table's values: "1" for the display's word for on, "0" for
// its word for off, the number itself for a state shown as digits. Empty when the
// line shows no state this program can read. The display writes some Cyrillic letters
// with their Latin look-alikes ("Bкл"), so both spellings are read.
QString ProgramStateShown(const QString& line);
