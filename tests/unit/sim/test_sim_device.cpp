/*
 * Drives a simulated device without any real port or clock: bytes go in through Receive along with
 * a time in milliseconds, and operator text goes in through Command. Each test builds its own
 * device, so state carries over only between the steps of one test. Later expectations there, such
 * as the counters, depend on the calls before them.
 */
#include <gtest/gtest.h>

#include "core/controller/decoders.h"
#include "sim_device.h"

namespace {

// Fails the test if the command asks to quit, so "quit" itself has to call Command directly.
QString Ask(sim::TDevice& device, const char* line) {
  bool quit = false;
  const QString answer = device.Command(QString::fromUtf8(line), quit);
  EXPECT_FALSE(quit) << line;
  return answer;
}

TEST(SimDevice, AnswersRequestsInOrderAndIgnoresNoise) {
  sim::TDevice device;
  device.values.temperatures[0] = 1234;
  // The explicit length keeps the zero byte from ending the data early. All six bytes count as
  // input, but only three are requests.
  const auto replies = device.Receive(QByteArray("t\x00xz\xFFL", 6), 0);
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0].bytes.size(), 65);
  // Decoding with the controller's own decoder ties the simulated reply format to the real one.
  EXPECT_EQ((*DecodeTemperaturesReply(replies[0].bytes))[0], 1234);
  EXPECT_EQ(replies[1].bytes.size(), 2);
  EXPECT_EQ(replies[2].bytes.size(), 865);
  EXPECT_EQ(device.stats.requests, 3);
  EXPECT_EQ(device.stats.bytesIn, 6);
}

TEST(SimDevice, KeyCodeOnlyRightAfterTheHandshake) {
  sim::TDevice device;
  // The handshake answer and the code in one piece, as a fast client sends them.
  const auto answer = device.Receive("K", 100);
  ASSERT_EQ(answer.size(), 1u);
  EXPECT_EQ(answer[0].bytes, QByteArray("K"));
  // At 50 ms after the handshake the byte is consumed as a key, so nothing is sent back.
  EXPECT_TRUE(device.Receive(QByteArray(1, '\x05'), 150).empty());
  EXPECT_EQ(device.menu.Level(), sim::TMenu::TLevel::Item);
  // A code that comes too late is no key: 'S' then is a request again.
  device.Receive("K", 1000);
  const auto late = device.Receive("S", 1000 + sim::kKeyCodeWaitMs + 1);
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].bytes.size(), 97);
  // 'K' taken as a key code is not a new handshake.
  device.Receive("K", 5000);
  EXPECT_TRUE(device.Receive("K", 5010).empty());
  // Counts 0x05 and the second 'K'; the late 'S' went to requests.
  EXPECT_EQ(device.stats.keys, 2);
}

TEST(SimDevice, OperatorCommands) {
  sim::TDevice device;
  EXPECT_EQ(Ask(device, "set P3=1"), QStringLiteral("ok"));
  EXPECT_EQ(Ask(device, "get P3"), QStringLiteral("1"));
  // An empty answer means a known name without a value, whereas an unknown one like X9 gives an
  // error.
  EXPECT_EQ(Ask(device, "  get   t5 "), QString());
  EXPECT_EQ(Ask(device, "set T5=21.6"), QStringLiteral("ok"));
  EXPECT_EQ(Ask(device, "get T5"), QStringLiteral("21.6"));
  EXPECT_EQ(Ask(device, "set S1=Дача"), QStringLiteral("ok"));
  // The expected text has Latin a and o in place of the Cyrillic look-alikes, so retyping it would
  // break the match.
  EXPECT_EQ(Ask(device, "get DISPLAY"), QStringLiteral("Дaчa|Гoтoв"));
  EXPECT_EQ(Ask(device, "fault short:t"), QStringLiteral("ok"));
  EXPECT_EQ(Ask(device, "get FAULT"), QStringLiteral("short:t"));
  // One byte less than the full 65-byte reply.
  EXPECT_EQ(device.Receive("t", 0)[0].bytes.size(), 64);
  EXPECT_TRUE(Ask(device, "set P3=9999").startsWith(QLatin1String("error ")));
  EXPECT_TRUE(Ask(device, "set nonsense").startsWith(QLatin1String("error ")));
  EXPECT_TRUE(Ask(device, "fault slow").startsWith(QLatin1String("error ")));
  EXPECT_TRUE(Ask(device, "get X9").startsWith(QLatin1String("error ")));
  EXPECT_TRUE(Ask(device, "dance").startsWith(QLatin1String("error ")));
  // The rejected "fault slow" must leave the earlier fault in place.
  EXPECT_EQ(Ask(device, "get FAULT"), QStringLiteral("short:t"));
  device.stats.bytesOut = 64;
  EXPECT_EQ(Ask(device, "stats"), QStringLiteral("requests=1 bytes_in=1 bytes_out=64 keys=0"));
  bool quit = false;
  EXPECT_EQ(device.Command(QStringLiteral("quit"), quit), QStringLiteral("bye"));
  EXPECT_TRUE(quit);
}

}  // namespace
