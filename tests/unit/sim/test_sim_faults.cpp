/*
 * Checks that a fault set on the simulated controller spoils its replies in a way the decoders
 * notice, and only for the chosen requests. A fault text is parsed into a TFault, PlanReply
 * applies it to a good reply from a TDevice, and the planned bytes go to the matching decoder or
 * are compared with the original. The last test runs a whole device instead, where a withheld
 * answer also changes what the next byte means. The random generators have constant seeds, so a
 * run can be repeated.
 */
#include <gtest/gtest.h>

#include "core/controller/decoders.h"
#include "sim_device.h"
#include "sim_faults.h"

namespace {

// Whether the controller's decoder for `request` accepts the bytes.
bool Accepted(char request, const QByteArray& bytes) {
  // A letter without a case counts as refused, so a refusal proves something only after the good
  // reply to the same letter was accepted.
  switch (request) {
    case 'V': return DecodeVersionReply(bytes).has_value();
    case 'S': return DecodeScreenReply(bytes).has_value();
    case 'z': return DecodeOutputsReply(bytes).has_value();
    case 'v': return DecodeFlagsReply(bytes).has_value();
    case 'L': return DecodeProgramsReply(bytes).has_value();
    case 's': return DecodeAnalogsReply(bytes).has_value();
    case 't': return DecodeTemperaturesReply(bytes).has_value();
    default: return false;
  }
}

sim::TFault Fault(const char* text) {
  QString error;
  const auto fault = sim::ParseFault(QString::fromLatin1(text), &error);
  // gtest's fatal ASSERT macros need a void function, so a bad text is only recorded here and the
  // caller goes on with a default TFault.
  EXPECT_TRUE(fault) << text << ": " << error.toStdString();
  return fault.value_or(sim::TFault{});
}

TEST(SimFaults, ParsesModesAndLetters) {
  EXPECT_EQ(Fault("none").mode, sim::TFaultMode::None);
  EXPECT_EQ(Fault("silent").mode, sim::TFaultMode::Silent);
  EXPECT_EQ(Fault("DRIP").mode, sim::TFaultMode::Drip);
  // Letters after the colon limit the fault to those requests; a bare mode such as "garbage" below
  // also applies to 'K'.
  const sim::TFault shortZ = Fault("short:zt");
  EXPECT_EQ(shortZ.mode, sim::TFaultMode::Short);
  EXPECT_EQ(shortZ.letters, QByteArray("zt"));
  EXPECT_TRUE(shortZ.Applies('z'));
  EXPECT_FALSE(shortZ.Applies('S'));
  EXPECT_TRUE(Fault("garbage").Applies('K'));
  EXPECT_FALSE(Fault("none").Applies('t'));
  EXPECT_EQ(sim::FaultText(shortZ), QStringLiteral("short:zt"));

  // A colon needs at least one letter after it, and one unknown character spoils the whole list:
  // "long:t9" is refused although 't' is valid.
  for (const char* bad : {"", "slow", "short:", "short:x", "long:t9"}) {
    QString error;
    EXPECT_FALSE(sim::ParseFault(QString::fromLatin1(bad), &error)) << bad;
    EXPECT_FALSE(error.isEmpty()) << bad;
  }
}

// Each fault turns a reply into one the controller's decoder refuses (the output word
// has no first byte to check, the version no length), and leaves other letters alone.
TEST(SimFaults, FaultyRepliesAreRefusedByTheDecoders) {
  const sim::TDevice device;
  std::minstd_rand rng(1);
  for (const char* mode : {"silent", "short", "long", "garbage"}) {
    for (const char request : QByteArray("VSvLst")) {
      const QByteArray good = device.Reply(request);
      ASSERT_TRUE(Accepted(request, good)) << request;
      const sim::TReplyPlan plan = sim::PlanReply(good, request, Fault(mode), rng);
      // An empty version, as "silent" leaves it, goes to the refusal branch. In this branch two
      // optionals are compared, so a refused reply counts as different as well.
      if (request == 'V' && plan.bytes.size() >= 2) {
        // The version is free text of any length: a cut or padded one still reads,
        // with a different text.
        EXPECT_NE(DecodeVersionReply(plan.bytes), DecodeVersionReply(good)) << mode;
      } else {
        EXPECT_FALSE(Accepted(request, plan.bytes)) << mode << " " << request;
      }
      // The same mode limited to 'K' must leave this reply alone. The temporary string lives until
      // the whole call is done, so its c_str() stays valid.
      const sim::TReplyPlan other =
          sim::PlanReply(good, request, Fault((std::string(mode) + ":K").c_str()), rng);
      EXPECT_EQ(other.bytes, good) << mode << " " << request;
    }
  }
}

TEST(SimFaults, LengthsAndTimingOfEachMode) {
  const QByteArray good = sim::TDevice().Reply('t');
  std::minstd_rand rng(2);
  // The generator is shared by reference and moves on between calls, so two plans of one mode need
  // not hold the same bytes.
  const auto plan = [&](const char* mode) { return sim::PlanReply(good, 't', Fault(mode), rng); };
  EXPECT_TRUE(plan("silent").bytes.isEmpty());
  EXPECT_EQ(plan("short").bytes, good.left(good.size() - 1));
  EXPECT_EQ(plan("long").bytes.size(), good.size() + 1);
  EXPECT_EQ(plan("long").bytes.left(good.size()), good);
  const auto garbage = plan("garbage");
  EXPECT_EQ(garbage.bytes.size(), good.size());
  EXPECT_NE(garbage.bytes[0], good[0]);
  const auto drip = plan("drip");
  EXPECT_EQ(drip.bytes, good);
  EXPECT_TRUE(drip.drip);
  EXPECT_EQ(drip.vanishAfter, -1);
  const auto vanish = plan("vanish");
  EXPECT_EQ(vanish.bytes, good);
  // The planned bytes stay whole; the point to stop at is carried apart, rounded down for an odd
  // length, and is -1 for drip, which does not stop.
  EXPECT_EQ(vanish.vanishAfter, good.size() / 2);
  EXPECT_FALSE(plan("none").drip);
}

TEST(SimFaults, SilentHandshakeTakesNoKeyCode) {
  sim::TDevice device;
  device.fault = Fault("silent:K");
  EXPECT_TRUE(device.Receive("K", 0).empty());
  // The 5 that follows is no key code, and no request either.
  EXPECT_TRUE(device.Receive("\x05", 10).empty());
  // 5 is the Menu key, so taking it as a key code would raise this count and move the menu out of
  // Idle.
  EXPECT_EQ(device.stats.keys, 0);
  EXPECT_EQ(device.menu.Level(), sim::TMenu::TLevel::Idle);
  // Other requests are still answered.
  ASSERT_EQ(device.Receive("S", 20).size(), 1u);
}

}  // namespace
