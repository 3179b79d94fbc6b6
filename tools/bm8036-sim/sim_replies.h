#pragma once

#include <QByteArray>

#include "sim_values.h"

namespace sim {

// The controller's replies, byte for byte. Multi-byte numbers are little-endian.
inline constexpr int kScreenReplyLength = 97;
inline constexpr int kOutputsReplyLength = 2;
inline constexpr int kFlagsReplyLength = 33;
inline constexpr int kProgramsReplyLength = 865;
inline constexpr int kAnalogsReplyLength = 9;
inline constexpr int kTemperaturesReplyLength = 65;
inline constexpr int kProgramRecordLength = 27;

// "V": three bytes of header, then "Версия " and the version text, in code page 1251.
QByteArray VersionReply(const TValues& values);
// "S": 'S', 64 bytes of display memory the reader skips, then the 16 codes of line 1
// and the 16 codes of line 2.
QByteArray ScreenReply(const QByteArray& line1Codes, const QByteArray& line2Codes);
// "z": the output word, O1 in bit 11 down to O12 in bit 0.
QByteArray OutputsReply(const TValues& values);
// "v": 0x20, then 255 for each sensor present and 0 for each absent one.
QByteArray FlagsReply(const TValues& values);
// "L": 'L', then 32 records of 27 bytes; byte 0 holds the program number, byte 25 the
// state.
QByteArray ProgramsReply(const TValues& values);
// "s": 's', four unused bytes, then the raw words of A1 and A2.
QByteArray AnalogsReply(const TValues& values);
// "t": 0x20, then the 32 raw readings (0 for an absent sensor), signed 16-bit.
QByteArray TemperaturesReply(const TValues& values);

// The request letters the controller answers (the key handshake 'K' included).
bool IsRequestLetter(char c);

}  // namespace sim
