// The reply decoders of the seven tables fed as the port wait feeds them: the bytes
// arrive in pieces, and after each piece the reply gathered so far is offered to the
// table's decoder, until it accepts. Input: byte 0 picks the table, byte 1 says which
// temperature sensors are present (bit i % 8 for sensor i), then pieces, each a length
// byte and that many bytes.
//
// Held: a reply is accepted exactly when it has its table's length and first byte (the
// version: at least 2 bytes holding the version mark); a refused reply leaves every
// value as it was; an accepted one gives every value its table's form.

#include <QRegularExpression>
#include <memory>

#include "core/controller/decoders.h"
#include "core/controller/raw_data.h"
#include "core/support/codepage.h"
#include "fuzz_check.h"
#include "support/no_ports.h"

namespace {

struct TShape {
  TPoints TRawData::*table;
  int length;     // exact length; 0: at least 2, with the version mark
  int firstByte;  // -1: any
};

const TShape kShapes[] = {
    {&TRawData::Version, 0, -1},       {&TRawData::Screen, kScreenReplyLength, 'S'},
    {&TRawData::Outputs, kOutputsReplyLength, -1}, {&TRawData::Flags, kFlagsReplyLength, 0x20},
    {&TRawData::Programs, kProgramsReplyLength, 'L'}, {&TRawData::Analogs, kAnalogsReplyLength, 's'},
    {&TRawData::Temperatures, kTemperaturesReplyLength, 0x20},
};

bool InShape(const TShape& shape, const QByteArray& reply) {
  if (shape.length == 0) return reply.size() >= 2 && reply.contains(VersionMark());
  return reply.size() == shape.length && (shape.firstByte < 0 || reply.at(0) == char(shape.firstByte));
}

QStringList Values(const TPoints& table) {
  QStringList values;
  for (int i = 0; i < table.Count(); ++i) values << table.Item(i)->Value;
  return values;
}

void CheckForm(const TRawData& data, const TPoints& table, const QByteArray& reply) {
  static const QRegularExpression oneDecimal(QStringLiteral("^-?\\d+\\.\\d$"));
  static const QRegularExpression byteNumber(QStringLiteral("^(0|[1-9]\\d{0,2})$"));
  for (int i = 0; i < table.Count(); ++i) {
    const QString& value = table.Item(i)->Value;
    const QString what = table.Item(i)->Identifier() + QStringLiteral(" = ") + value;
    if (&table == &data.Outputs || &table == &data.Flags) {
      FUZZ_CHECK(value == QLatin1String("0") || value == QLatin1String("1"), what);
    } else if (&table == &data.Programs) {
      FUZZ_CHECK(byteNumber.match(value).hasMatch() && value.toInt() <= 255, what);
    } else if (&table == &data.Temperatures) {
      FUZZ_CHECK(value == QLatin1String("NoData") || oneDecimal.match(value).hasMatch(), what);
      FUZZ_CHECK(value == QLatin1String("NoData") || data.Flags.Item(i)->Value == QLatin1String("1"), what);
    } else if (&table == &data.Analogs) {
      FUZZ_CHECK(oneDecimal.match(value).hasMatch(), what);
    } else if (&table == &data.Screen) {
      FUZZ_CHECK(value.size() == kScreenLineLength, what);
    } else {
      FUZZ_CHECK(value == FromCp1251(reply.mid(3)), what);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size < 2) return 0;
  static TNoPorts ports;  // the decoders never touch a port
  auto data = std::make_unique<TRawData>(ports);
  data->Analogs[0]->RangeMax = 100;
  data->Analogs[1]->RangeMin = -40;
  data->Analogs[1]->RangeMax = 60;
  for (int i = 0; i < data->Flags.Count(); ++i)
    data->Flags[i]->Value = (bytes[1] >> (i % 8)) & 1 ? QStringLiteral("1") : QStringLiteral("0");
  const TShape& shape = kShapes[bytes[0] % std::size(kShapes)];
  TPoints& table = (*data).*shape.table;

  QByteArray reply;
  std::size_t at = 2;
  while (at < size) {
    const std::size_t length = std::min<std::size_t>(bytes[at], size - at - 1);
    reply.append(reinterpret_cast<const char*>(bytes + at + 1), qsizetype(length));
    at += 1 + length;
    const QStringList before = Values(table);
    const bool accepted = table.Decoder(reply);
    const QString what = QStringLiteral("table %1, reply of %2 bytes: %3")
                             .arg(QLatin1Char(table.RequestLetter))
                             .arg(reply.size())
                             .arg(QString::fromLatin1(reply.left(40).toHex()));
    FUZZ_CHECK(accepted == InShape(shape, reply), what);
    if (accepted) {
      CheckForm(*data, table, reply);
      break;  // the wait ends with the first accepted reply
    }
    FUZZ_CHECK(Values(table) == before, what);
  }
  return 0;
}
