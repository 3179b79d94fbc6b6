#pragma once

// Controller replies built byte by byte from values, for the decoder and table tests.

#include <QByteArray>
#include <QtGlobal>
#include <array>
#include <initializer_list>
#include <utility>

namespace replies {

inline void PutInt16(QByteArray& reply, int offset, qint16 value) {
  reply[offset] = char(quint16(value) & 0xFF);
  reply[offset + 1] = char(quint16(value) >> 8);
}

// 0x20, then T1..T32 little-endian; the readings not given are 0.
inline QByteArray Temperatures(std::initializer_list<std::pair<int, qint16>> readings) {
  QByteArray reply(65, '\0');
  reply[0] = 0x20;
  for (const auto& [number, raw] : readings) PutInt16(reply, 2 * number - 1, raw);
  return reply;
}

// 0x20, then one byte per sensor: 255 for the numbers given, `otherByte` for the rest.
inline QByteArray Flags(std::initializer_list<int> present, char otherByte = 0) {
  QByteArray reply(33, otherByte);
  reply[0] = 0x20;
  for (int number : present) reply[number] = char(0xFF);
  return reply;
}

// The 16-bit output word, low byte first.
inline QByteArray Outputs(quint16 word) {
  QByteArray reply(2, '\0');
  reply[0] = char(word & 0xFF);
  reply[1] = char(word >> 8);
  return reply;
}

// 's', four unused bytes (filled with `filler`), A1, A2.
inline QByteArray Analogs(qint16 a1, qint16 a2, char filler = 0) {
  QByteArray reply(9, filler);
  reply[0] = 's';
  PutInt16(reply, 5, a1);
  PutInt16(reply, 7, a2);
  return reply;
}

// 'L', then 32 records of 27 bytes filled with `filler`, byte 25 of record i the state
// of program i.
inline QByteArray Programs(const std::array<quint8, 32>& states, char filler = 0) {
  QByteArray reply(865, filler);
  reply[0] = 'L';
  for (int i = 0; i < 32; ++i) reply[1 + 27 * i + 25] = char(states[size_t(i)]);
  return reply;
}

// 'S', 64 unused bytes (`filler`), then the two 16-code display lines.
inline QByteArray Screen(const QByteArray& line1, const QByteArray& line2, char filler = 0) {
  QByteArray reply(97, filler);
  reply[0] = 'S';
  for (int i = 0; i < 16; ++i) {
    reply[65 + i] = i < line1.size() ? line1[i] : ' ';
    reply[81 + i] = i < line2.size() ? line2[i] : ' ';
  }
  return reply;
}

}  // namespace replies
