/*
 * Reads and prints fault settings and applies them to a finished reply. PlanReply either changes
 * the bytes or only sets drip or vanishAfter, which whoever writes the plan out must carry out.
 */
#include "sim_faults.h"

#include "sim_replies.h"

namespace sim {
namespace {

struct TModeName {
  TFaultMode mode;
  const char* name;
};

// ParseFault and FaultText share this table. A mode without a row here could not be set by name
// and would print as an empty name.
constexpr TModeName kModes[] = {
    {TFaultMode::None, "none"},       {TFaultMode::Silent, "silent"},
    {TFaultMode::Short, "short"},     {TFaultMode::Long, "long"},
    {TFaultMode::Garbage, "garbage"}, {TFaultMode::Drip, "drip"},
    {TFaultMode::Vanish, "vanish"},
};

}  // namespace

bool TFault::Applies(char request) const {
  return mode != TFaultMode::None && (letters.isEmpty() || letters.contains(request));
}

std::optional<TFault> ParseFault(const QString& text, QString* error) {
  const QString trimmed = text.trimmed();
  const int colon = trimmed.indexOf(QLatin1Char(':'));
  const QString modeName = (colon < 0 ? trimmed : trimmed.left(colon)).toLower();
  TFault fault;
  bool known = false;
  for (const auto& m : kModes) {
    if (modeName == QLatin1String(m.name)) {
      fault.mode = m.mode;
      known = true;
    }
  }
  if (!known) {
    if (error) *error = QStringLiteral("unknown fault mode: %1").arg(modeName);
    return std::nullopt;
  }
  if (colon >= 0) {
    // The mode name is lowercased but the letters are not, because 'S' and 's' are different
    // requests.
    const QByteArray letters = trimmed.mid(colon + 1).toLatin1();
    if (letters.isEmpty()) {
      if (error) *error = QStringLiteral("no request letters after ':'");
      return std::nullopt;
    }
    for (const char c : letters) {
      if (!IsRequestLetter(c)) {
        if (error) *error = QStringLiteral("not a request letter: %1").arg(QLatin1Char(c));
        return std::nullopt;
      }
    }
    fault.letters = letters;
  }
  return fault;
}

QString FaultText(const TFault& fault) {
  QString text;
  for (const auto& m : kModes)
    if (m.mode == fault.mode) text = QLatin1String(m.name);
  if (!fault.letters.isEmpty()) text += QLatin1Char(':') + QString::fromLatin1(fault.letters);
  return text;
}

TReplyPlan PlanReply(const QByteArray& reply, char request, const TFault& fault,
                     std::minstd_rand& rng) {
  TReplyPlan plan;
  plan.bytes = reply;
  if (!fault.Applies(request)) return plan;
  switch (fault.mode) {
    case TFaultMode::None:
      break;
    case TFaultMode::Silent:
      plan.bytes.clear();
      break;
    case TFaultMode::Short:
      // The one-byte "K" reply becomes empty here, the same as under a silent fault.
      plan.bytes.chop(1);
      break;
    case TFaultMode::Long:
      plan.bytes.append(plan.bytes.isEmpty() ? '\0' : plan.bytes.back());
      break;
    case TFaultMode::Garbage: {
      // Bytes below 0x80 only, so that no garbage reply can hold the version mark.
      std::uniform_int_distribution<int> byte(0, 0x7F);
      for (auto& b : plan.bytes) b = char(byte(rng));
      // Writing to plan.bytes has detached it from the shared data, so reply[0] is still the
      // correct byte. If the random byte equals it, the next value is taken: 0x4B becomes 0x4C,
      // and 0x7F wraps to 0.
      if (!plan.bytes.isEmpty() && plan.bytes[0] == reply[0])
        plan.bytes[0] = char((reply[0] + 1) & 0x7F);
      break;
    }
    case TFaultMode::Drip:
      plan.drip = true;
      break;
    case TFaultMode::Vanish:
      // Rounded down: 7 bytes give 3, and the one-byte "K" gives 0, which still means vanishing,
      // before anything is written.
      plan.vanishAfter = int(plan.bytes.size() / 2);
      break;
  }
  return plan;
}

}  // namespace sim
