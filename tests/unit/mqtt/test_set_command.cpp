#include <gtest/gtest.h>

#include <QList>

#include "core/mqtt/set_command.h"

namespace {

TEST(SetCommand, OnlyExactProgramsAndPayloadsCount) {
  const QString base = QStringLiteral("tarnhof/h");
  struct TCase {
    QString Topic;
    QByteArray Payload;
    bool Valid;
    int Program;
    bool On;
  };
  const QList<TCase> cases = {
      {"tarnhof/h/P1/set", "ON", true, 1, true},
      {"tarnhof/h/P32/set", "OFF", true, 32, false},
      {"tarnhof/h/P7/set", "1", true, 7, true},
      {"tarnhof/h/P7/set", "0", true, 7, false},
      {"tarnhof/h/P0/set", "ON", false, 0, false},
      {"tarnhof/h/P33/set", "ON", false, 0, false},
      {"tarnhof/h/P07/set", "ON", false, 0, false},
      {"tarnhof/h/P100/set", "ON", false, 0, false},
      {"tarnhof/h/T1/set", "ON", false, 0, false},
      {"tarnhof/h/p3/set", "ON", false, 0, false},
      {"tarnhof/h/P3/set", "on", false, 0, false},
      {"tarnhof/h/P3/set", " ON", false, 0, false},
      {"tarnhof/h/P3/set", "", false, 0, false},
      {"tarnhof/h/P3/set", QByteArray("O\0N", 3), false, 0, false},
      {"tarnhof/h/P3/set", QByteArray("\xff\xfe", 2), false, 0, false},
      {"tarnhof/h/P3/set", QByteArray(17, '1'), false, 0, false},
      {"tarnhof/other/P3/set", "ON", false, 0, false},
  };
  for (const TCase& c : cases) {
    const TSetCommand command = ReadSetCommand(base, c.Topic, c.Payload, c.Payload.size());
    EXPECT_EQ(command.Valid, c.Valid) << c.Topic.toStdString() << " " << c.Payload.toStdString();
    if (!c.Valid) {
      EXPECT_FALSE(command.Refusal.isEmpty());
      continue;
    }
    EXPECT_EQ(command.Program, c.Program);
    EXPECT_EQ(command.On, c.On);
  }
  // A payload cut short on the way in is judged by its whole length: 1 MB of "1".
  EXPECT_FALSE(ReadSetCommand(base, "tarnhof/h/P3/set", "1", 1 << 20).Valid);
}

}  // namespace
