#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <random>

namespace sim {

// How the simulated controller misbehaves.
enum class TFaultMode {
  None,     // answers correctly
  Silent,   // does not answer
  Short,    // the reply lacks its last byte
  Long,     // the reply has one byte more
  Garbage,  // the right length, a wrong first byte and random bytes after it
  Drip,     // the right reply, one byte every kDripIntervalMs
  Vanish,   // half the reply, then the device disappears (the program exits with 3)
};

inline constexpr int kDripIntervalMs = 300;

struct TFault {
  TFaultMode mode = TFaultMode::None;
  // The request letters it applies to; empty: every request, the key handshake too.
  QByteArray letters;
  bool Applies(char request) const;
  bool operator==(const TFault&) const = default;
};

// "MODE" or "MODE:LETTERS" (garbage:tz); nothing, with the reason in `error`, for an
// unknown mode or a letter the controller does not answer.
std::optional<TFault> ParseFault(const QString& text, QString* error = nullptr);
QString FaultText(const TFault& fault);

// One reply as it goes out.
struct TReplyPlan {
  QByteArray bytes;
  bool drip = false;
  // Bytes written before the device disappears; -1: it stays.
  int vanishAfter = -1;
};

// The reply to `request` under `fault`. `rng` gives the garbage bytes, so a seeded
// generator makes a run repeatable.
TReplyPlan PlanReply(const QByteArray& reply, char request, const TFault& fault,
                     std::minstd_rand& rng);

}  // namespace sim
