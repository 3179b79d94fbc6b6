// The reply decoders under random replies, with the address and undefined-behaviour
// sanitizers: what comes over the serial line is outside input. A reply is accepted
// exactly when it has its table's length and first byte, and then every value has its
// table's form; a refused reply changes nothing.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <random>
#include <vector>

#include "core/controller/decoders.h"
#include "core/controller/raw_data.h"
#include "core/support/codepage.h"
#include "platform/serial/posix_port_system.h"

namespace {

struct TShape {
  TPoints* table;
  int length;      // exact length; 0: at least 2 (the version)
  int firstByte;   // -1: any
};

QStringList Values(const TPoints& table) {
  QStringList values;
  for (int i = 0; i < table.Count(); ++i) values << table.Item(i)->Value;
  return values;
}

TEST(ControllerFuzz, RandomRepliesAreAcceptedOnlyInShapeAndDecodeToTheirForms) {
  QTemporaryDir folder;  // no ports: the decoders need no controller
  TPosixPortSystem ports(TPortOptions{folder.path(), QString()});
  TRawData data(ports);
  data.Analogs[0]->RangeMax = 100;
  data.Analogs[1]->RangeMin = -40;
  data.Analogs[1]->RangeMax = 60;
  const std::vector<TShape> shapes = {
      {&data.Version, 0, -1},      {&data.Screen, 97, 'S'},   {&data.Outputs, 2, -1},
      {&data.Flags, 33, 0x20},     {&data.Programs, 865, 'L'}, {&data.Analogs, 9, 's'},
      {&data.Temperatures, 65, 0x20},
  };
  const QRegularExpression oneDecimal("^-?\\d+\\.\\d$");
  const QRegularExpression bit("^[01]$");
  const QRegularExpression byteNumber("^(0|[1-9]\\d{0,2})$");
  const QByteArray mark = VersionMark();

  std::mt19937 rng(8036);
  auto below = [&rng](int n) { return int(rng() % unsigned(n)); };
  int accepted = 0;
  for (int round = 0; round < 4000; ++round) {
    const TShape& shape = shapes[size_t(below(int(shapes.size())))];
    int length;
    switch (below(3)) {
      case 0: length = shape.length == 0 ? 2 + below(40) : shape.length; break;
      case 1: length = std::max(0, (shape.length == 0 ? 8 : shape.length) - 2 + below(5)); break;
      default: length = below(1000); break;
    }
    QByteArray reply(length, '\0');
    for (char& b : reply) b = char(below(256));
    if (length > 0 && shape.firstByte >= 0 && below(4) != 0) reply[0] = char(shape.firstByte);
    if (shape.length == 0 && length >= mark.size() && below(2) == 0)
      reply.replace(below(length - mark.size() + 1), mark.size(), mark);
    for (int i = 0; i < data.Flags.Count(); ++i)
      data.Flags[i]->Value = below(3) == 0 ? "0" : "1";

    const bool inShape =
        shape.length == 0
            ? length >= 2 && reply.contains(mark)
            : length == shape.length && (shape.firstByte < 0 || reply.at(0) == char(shape.firstByte));
    const QStringList before = Values(*shape.table);
    SCOPED_TRACE(testing::Message() << shape.table->RequestLetter << " length " << length);
    ASSERT_EQ(shape.table->Decoder(reply), inShape);
    const QStringList after = Values(*shape.table);
    if (!inShape) {
      ASSERT_EQ(after, before);
      continue;
    }
    ++accepted;
    for (int i = 0; i < after.size(); ++i) {
      const QString& value = after[i];
      const TPoints* table = shape.table;
      if (table == &data.Outputs || table == &data.Flags) {
        ASSERT_TRUE(bit.match(value).hasMatch()) << i;
      } else if (table == &data.Programs) {
        ASSERT_TRUE(byteNumber.match(value).hasMatch()) << i;
        ASSERT_LE(value.toInt(), 255);
      } else if (table == &data.Temperatures) {
        ASSERT_TRUE(value == "NoData" || oneDecimal.match(value).hasMatch()) << i;
      } else if (table == &data.Analogs) {
        ASSERT_TRUE(oneDecimal.match(value).hasMatch()) << i;
      } else if (table == &data.Screen) {
        ASSERT_EQ(value.size(), 16) << i;
      } else {
        ASSERT_EQ(value, FromCp1251(reply.mid(3)));
      }
    }
  }
  EXPECT_GT(accepted, 500);  // the shapes were hit often enough to mean something
}

}  // namespace
