/*
 * Turns bytes from the line into planned replies and operator commands into one-line answers,
 * doing no I/O itself. Receive builds the correct reply from the current values, lets PlanReply
 * distort it by the current fault, and hands key codes to the menu, which may change those same
 * values. Command edits the values and the fault, so a change shows in the next reply built, not
 * in plans already returned.
 */
#include "sim_device.h"

#include "sim_display.h"
#include "sim_replies.h"

namespace sim {

TDevice::TDevice(TValues v, TFault f) : values(std::move(v)), fault(std::move(f)) {}

std::array<QByteArray, 2> TDevice::DisplayCodes() const {
  const auto lines = menu.Lines(values);
  return {sim::DisplayCodes(lines[0]), sim::DisplayCodes(lines[1])};
}

std::array<QString, 2> TDevice::DisplayLines() const {
  const auto codes = DisplayCodes();
  return {DisplayText(codes[0]), DisplayText(codes[1])};
}

QByteArray TDevice::Reply(char request) const {
  switch (request) {
    case 'V': return VersionReply(values);
    case 'S': {
      const auto codes = DisplayCodes();
      return ScreenReply(codes[0], codes[1]);
    }
    case 'z': return OutputsReply(values);
    case 'v': return FlagsReply(values);
    case 'L': return ProgramsReply(values);
    case 's': return AnalogsReply(values);
    case 't': return TemperaturesReply(values);
    case 'K': return QByteArray("K");
    default: return QByteArray();
  }
}

std::vector<TReplyPlan> TDevice::Receive(const QByteArray& bytes, qint64 nowMs) {
  std::vector<TReplyPlan> plans;
  for (const char b : bytes) {
    ++stats.bytesIn;
    // While a key code is awaited the byte is taken as one whatever its value, even if it is also
    // a request letter. After a handshake at 1000 ms the deadline is 1750: a byte at 1750 is still
    // a key code, one at 1751 is not.
    if (awaitingKey_ && nowMs <= keyDeadline_) {
      awaitingKey_ = false;
      ++stats.keys;
      menu.Press(quint8(b), values);
      continue;
    }
    // A byte after the deadline ends the wait and is then examined as a request itself.
    awaitingKey_ = false;
    if (!IsRequestLetter(b)) continue;
    ++stats.requests;
    TReplyPlan plan = PlanReply(Reply(b), b, fault, rng_);
    // The controller waits for a key code only once it has answered the handshake.
    if (b == 'K' && !plan.bytes.isEmpty()) {
      // A silent or short fault empties the one-byte "K" reply, so no wait starts. The deadline
      // counts from the arrival of the request, not from when the reply is written out.
      awaitingKey_ = true;
      keyDeadline_ = nowMs + kKeyCodeWaitMs;
    }
    if (!plan.bytes.isEmpty()) plans.push_back(std::move(plan));
  }
  return plans;
}

QString TDevice::Command(const QString& rawLine, bool& quit) {
  const QString line = rawLine.trimmed();
  const int space = line.indexOf(QLatin1Char(' '));
  const QString verb = (space < 0 ? line : line.left(space)).toLower();
  const QString rest = space < 0 ? QString() : line.mid(space + 1).trimmed();
  if (verb == QLatin1String("set")) {
    QString error;
    return SetAssignment(values, rest, &error) ? QStringLiteral("ok")
                                               : QStringLiteral("error ") + error;
  }
  if (verb == QLatin1String("fault")) {
    QString error;
    const auto parsed = ParseFault(rest, &error);
    if (!parsed) return QStringLiteral("error ") + error;
    // Assigned only after the whole text has parsed, so a rejected command leaves the old fault in
    // force.
    fault = *parsed;
    return QStringLiteral("ok");
  }
  if (verb == QLatin1String("get")) {
    if (rest.compare(QLatin1String("DISPLAY"), Qt::CaseInsensitive) == 0) {
      auto lines = DisplayLines();
      for (auto& l : lines) {
        while (l.endsWith(QLatin1Char(' '))) l.chop(1);
      }
      return lines[0] + QLatin1Char('|') + lines[1];
    }
    if (rest.compare(QLatin1String("FAULT"), Qt::CaseInsensitive) == 0) return FaultText(fault);
    const auto value = GetValue(values, rest);
    return value ? *value : QStringLiteral("error unknown value name: ") + rest;
  }
  if (verb == QLatin1String("stats")) {
    return QStringLiteral("requests=%1 bytes_in=%2 bytes_out=%3 keys=%4")
        .arg(stats.requests)
        .arg(stats.bytesIn)
        .arg(stats.bytesOut)
        .arg(stats.keys);
  }
  if (verb == QLatin1String("quit")) {
    quit = true;
    return QStringLiteral("bye");
  }
  return QStringLiteral("error unknown command: ") + verb;
}

}  // namespace sim
