/*
 * Builds the byte strings the simulated controller answers with, each from values it reads and
 * never changes. Words go out low byte first through AppendWord, and Fit brings display lines to a
 * fixed width, so every reply but the version has a constant length. IsRequestLetter only
 * classifies a letter and builds nothing.
 */
#include "sim_replies.h"

#include "sim_codepage.h"
#include "sim_display.h"

namespace sim {
namespace {

void AppendWord(QByteArray& bytes, quint16 word) {
  bytes.append(char(word & 0xFF));
  bytes.append(char(word >> 8));
}

QByteArray Fit(const QByteArray& codes) {
  QByteArray line = codes.left(kDisplayWidth);
  while (line.size() < kDisplayWidth) line.append(' ');
  return line;
}

}  // namespace

QByteArray VersionReply(const TValues& values) {
  return QByteArray("V: ") + ToCp1251(QStringLiteral("Версия ")) + ToCp1251(values.version);
}

QByteArray ScreenReply(const QByteArray& line1Codes, const QByteArray& line2Codes) {
  QByteArray reply(1, 'S');
  reply.append(QByteArray(64, '\0'));
  reply.append(Fit(line1Codes));
  reply.append(Fit(line2Codes));
  return reply;
}

QByteArray OutputsReply(const TValues& values) {
  quint16 word = 0;
  // O1 is shifted by 11 and O12 by 0: with just these two on, the word is 0x0801, sent as 01 08.
  for (int i = 1; i <= kOutputCount; ++i)
    if (values.outputs[size_t(i - 1)]) word |= quint16(1u << (12 - i));
  QByteArray reply;
  AppendWord(reply, word);
  return reply;
}

QByteArray FlagsReply(const TValues& values) {
  QByteArray reply(1, 0x20);
  // Tests presence, not the reading: a sensor at 0 degrees still gives 0xFF, which tells it from
  // an absent one in TemperaturesReply.
  for (const auto& t : values.temperatures) reply.append(t ? char(0xFF) : '\0');
  return reply;
}

QByteArray ProgramsReply(const TValues& values) {
  QByteArray reply(1, 'L');
  for (int i = 0; i < kProgramCount; ++i) {
    QByteArray record(kProgramRecordLength, '\0');
    record[0] = char(i + 1);
    record[25] = char(values.programs[size_t(i)]);
    reply.append(record);
  }
  return reply;
}

QByteArray AnalogsReply(const TValues& values) {
  QByteArray reply(1, 's');
  reply.append(QByteArray(4, '\0'));
  for (const quint16 raw : values.analogs) AppendWord(reply, raw);
  return reply;
}

QByteArray TemperaturesReply(const TValues& values) {
  QByteArray reply(1, 0x20);
  for (const auto& t : values.temperatures) AppendWord(reply, quint16(t.value_or(0)));
  return reply;
}

bool IsRequestLetter(char c) {
  switch (c) {
    case 'V': case 'S': case 'z': case 'v': case 'L': case 's': case 't': case 'K':
      return true;
    default:
      return false;
  }
}

}  // namespace sim
