#include "core/controller/decoders.h"

#include <QStringList>

#include <QVector>
#include <cstdlib>

#include "core/support/byte_helpers.h"
#include "core/support/codepage.h"

namespace {

constexpr int kScreenLine1Offset = 65;
constexpr int kScreenLine2Offset = 81;
constexpr int kProgramStateInRecord = 25;
constexpr int kAnalogOffset = 5;
constexpr char kSpaceByte = 0x20;
constexpr qint16 kSensorPowerOnReading = 8500;
constexpr double kAnalogFullScale = 1023.0;

// Display codes 0xA0..0xC7, in code page 1251: БГЁЖЗИЙЛПУФЧШЪЫЭЮЯбвгёжзийклмнптчшЪыьэюя.
// (0xC2 shows as the capital hard sign, as the display's table has it.)
constexpr unsigned char kCyrillicA0[40] = {
    0xC1, 0xC3, 0xA8, 0xC6, 0xC7, 0xC8, 0xC9, 0xCB, 0xCF, 0xD3, 0xD4, 0xD7, 0xD8, 0xDA,
    0xDB, 0xDD, 0xDE, 0xDF, 0xE1, 0xE2, 0xE3, 0xB8, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB,
    0xEC, 0xED, 0xEF, 0xF2, 0xF7, 0xF8, 0xDA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF};
// Display codes 0xE0..0xE6: ДЦЩдФЦЩ.
constexpr unsigned char kCyrillicE0[7] = {0xC4, 0xD6, 0xD9, 0xE4, 0xD4, 0xD6, 0xD9};
// Display codes 0x00..0x05: the arrow and bar symbols.
constexpr char kSymbols00[6] = {'>', '-', '#', '#', '#', '<'};

bool HasShape(const QByteArray& reply, int length, char firstByte) {
  return reply.size() == length && reply.at(0) == firstByte;
}

}  // namespace

QByteArray VersionMark() { return QByteArray("\xC2\xE5\xF0\xF1\xE8\xFF"); }

std::optional<QString> DecodeVersionReply(const QByteArray& reply) {
  if (reply.size() < 2 || !reply.contains(VersionMark())) return std::nullopt;
  return FromCp1251(reply.mid(3));
}

std::optional<std::array<QString, 2>> DecodeScreenReply(const QByteArray& reply) {
  if (!HasShape(reply, kScreenReplyLength, 'S')) return std::nullopt;
  return std::array<QString, 2>{DisplayText(reply.mid(kScreenLine1Offset, kScreenLineLength)),
                                DisplayText(reply.mid(kScreenLine2Offset, kScreenLineLength))};
}

std::optional<std::array<bool, kOutputCount>> DecodeOutputsReply(const QByteArray& reply) {
  if (reply.size() != kOutputsReplyLength) return std::nullopt;
  QVector<quint16> word(1);
  ReadWords(reply, 1, word);
  std::array<bool, kOutputCount> outputs{};
  for (int i = 1; i <= kOutputCount; ++i) outputs[size_t(i - 1)] = (word[0] >> (12 - i)) & 1;
  return outputs;
}

std::optional<std::array<bool, kSensorCount>> DecodeFlagsReply(const QByteArray& reply) {
  if (!HasShape(reply, kFlagsReplyLength, kSpaceByte)) return std::nullopt;
  QVector<quint8> bytes(kSensorCount);
  ReadBytesAt(reply, 2, bytes);
  std::array<bool, kSensorCount> present{};
  for (int i = 0; i < kSensorCount; ++i) present[size_t(i)] = bytes[i] == 255;
  return present;
}

std::optional<std::array<quint8, kProgramCount>> DecodeProgramsReply(const QByteArray& reply) {
  if (!HasShape(reply, kProgramsReplyLength, 'L')) return std::nullopt;
  std::array<quint8, kProgramCount> states{};
  QVector<quint8> state(1);
  for (int i = 0; i < kProgramCount; ++i) {
    // Record i starts at offset 1 + 27i; the reader counts positions from 1.
    ReadBytesAt(reply, 2 + kProgramRecordLength * i + kProgramStateInRecord, state);
    states[size_t(i)] = state[0];
  }
  return states;
}

std::optional<std::array<qint16, kAnalogCount>> DecodeAnalogsReply(const QByteArray& reply) {
  if (!HasShape(reply, kAnalogsReplyLength, 's')) return std::nullopt;
  QVector<qint16> raw(kAnalogCount);
  ReadSmallInts(reply, kAnalogOffset + 1, raw);
  return std::array<qint16, kAnalogCount>{raw[0], raw[1]};
}

std::optional<std::array<qint16, kSensorCount>> DecodeTemperaturesReply(
    const QByteArray& reply) {
  if (!HasShape(reply, kTemperaturesReplyLength, kSpaceByte)) return std::nullopt;
  QVector<qint16> raw(kSensorCount);
  ReadSmallInts(reply, 2, raw);
  std::array<qint16, kSensorCount> readings{};
  for (int i = 0; i < kSensorCount; ++i) readings[size_t(i)] = raw[i];
  return readings;
}

bool IsTemperatureReading(qint16 raw, bool sensorPresent) {
  return sensorPresent && raw != 0 && raw != kSensorPowerOnReading;
}

double TemperatureDegrees(qint16 raw) { return raw / 100.0; }

QString TemperatureText(qint16 raw) {
  // Rounded on the integer hundredths, so that 21.15 gives 21.2 as a decimal reading
  // would, whatever its nearest binary value.
  const int magnitude = std::abs(int(raw));
  const int tenths = (magnitude + 5) / 10;
  return (raw < 0 ? QStringLiteral("-") : QString()) + QString::number(tenths / 10) +
         QLatin1Char('.') + QString::number(tenths % 10);
}

std::optional<double> ScaleAnalog(qint16 raw, double rangeMin, double rangeMax) {
  if (rangeMin == rangeMax) return std::nullopt;
  return rangeMin + (rangeMax - rangeMin) * (raw / kAnalogFullScale);
}

std::optional<char> ScreenCharMap(quint8 code) {
  if (code <= 0x05) return kSymbols00[code];
  if (code >= 0xA0 && code <= 0xC7) return char(kCyrillicA0[code - 0xA0]);
  if (code >= 0xE0 && code <= 0xE6) return char(kCyrillicE0[code - 0xE0]);
  return std::nullopt;
}

QString DisplayText(const QByteArray& codes) {
  QByteArray text(codes.size(), '\0');
  for (int i = 0; i < codes.size(); ++i) {
    const char code = codes.at(i);
    text[i] = ScreenCharMap(quint8(code)).value_or(code);
  }
  return FromCp1251(text);
}

QByteArray ProgramMenuText() { return QByteArray("\xCF\x70\x6F\xE3\x70\x61\xEC\xEC\x61"); }

QString ProgramNumberText(int number) {
  return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

namespace {

// Lower case, with every Cyrillic letter that has a Latin look-alike replaced by it.
QString FoldLookalikes(const QString& text) {
  static const QString cyrillic = QStringLiteral("авекмнорстхуі");
  static const QString latin = QStringLiteral("abekmhopctxyi");
  QString folded = text.toLower();
  for (QChar& c : folded) {
    const qsizetype at = cyrillic.indexOf(c);
    if (at >= 0) c = latin.at(at);
  }
  return folded;
}

}  // namespace

QString ProgramStateShown(const QString& line) {
  const QString text = line.trimmed();
  qsizetype digits = 0;
  while (digits < text.size() && text.at(digits).isDigit() && text.at(digits).unicode() < 0x80) ++digits;
  if (digits == 0) return QString();
  const QString state = FoldLookalikes(text.mid(digits).trimmed());
  if (state.isEmpty()) return QString();
  static const QStringList on = {FoldLookalikes(QStringLiteral("Вкл")), QStringLiteral("on")};
  static const QStringList off = {FoldLookalikes(QStringLiteral("Выкл")), FoldLookalikes(QStringLiteral("Откл")),
                                  QStringLiteral("off")};
  if (on.contains(state)) return QStringLiteral("1");
  if (off.contains(state)) return QStringLiteral("0");
  bool number = false;
  const uint value = state.toUInt(&number);
  if (number && value <= 255) return QString::number(value);
  return QString();
}
