#include "core/commands/sign_request.h"

#include <algorithm>

#include "core/commands/command_gate.h"
#include "core/commands/program_wishes.h"
#include "core/support/text_utils.h"

namespace {

// The longest span --expires takes in one number: a thousand years of seconds.
constexpr qint64 kMaxSpanDigits = 11;

}  // namespace

bool ReadExpiresOption(const QString& text, TDateTime now, TDateTime& expires) {
  if (ReadExpiresText(text, expires)) return true;
  if (text.size() < 2 || text.size() > kMaxSpanDigits + 1) return false;
  qint64 count = 0;
  if (!ReadSeqText(text.chopped(1), count)) return false;
  const QChar unit = text.back();
  const double seconds = unit == u's'   ? 1.0
                         : unit == u'm' ? 60.0
                         : unit == u'h' ? 3600.0
                         : unit == u'd' ? 86400.0
                                        : 0.0;
  if (seconds == 0.0) return false;
  expires = now + double(count) * seconds / 86400.0;
  return true;
}

QByteArray SignRequest(const TSignRequest& request, const TCommandGate& gate, TDateTime now, QString& error,
                       QString* warning) {
  const QString& pairs = request.Pairs;
  const TProgramWishes wishes = ParseProgramWishes(pairs);
  if (std::all_of(wishes.begin(), wishes.end(), [](TProgramWish w) { return w == TProgramWish::None; })) {
    error = QStringLiteral("the commands ask nothing of any program: give pairs such as 'P3=\"1\" P5=\"0\"'");
    return QByteArray();
  }
  if (QuotePositions(pairs).size() % 2 != 0) {
    error = QStringLiteral("a value in the commands is never closed");
    return QByteArray();
  }
  for (const char* name : {"sig", "seq", "expires"}) {
    if (pairs.contains(QLatin1String(name) + QLatin1Char('='), Qt::CaseInsensitive) ||
        !GetQuotedValue(pairs, QLatin1String(name)).isEmpty()) {
      error = QStringLiteral("the commands hold %1: the signing sets seq, expires and sig itself")
                  .arg(QLatin1String(name));
      return QByteArray();
    }
  }
  TDateTime expires = now + 1.0;
  if (!request.Expires.isEmpty() && !ReadExpiresOption(request.Expires, now, expires)) {
    error = QStringLiteral("--expires takes a span such as 24h, 90m, 7d or 600s, or a time yyyy-mm-dd_hh:nn, "
                           "not \"%1\"")
                .arg(request.Expires);
    return QByteArray();
  }
  // The file holds the minute: one ending within the current minute counts for none.
  TDateTime written = 0;
  ReadExpiresText(ExpiresText(expires), written);
  if (written <= now) {
    error = QStringLiteral("--expires %1 is not in the future").arg(ExpiresText(expires));
    return QByteArray();
  }
  qint64 seq = gate.NextSeq(now);
  if (!request.Seq.isEmpty()) {
    if (!ReadSeqText(request.Seq, seq) || seq > kMaxCommandSeq) {
      error = QStringLiteral("--seq takes a decimal number from 0 to %1, not \"%2\"").arg(kMaxCommandSeq).arg(request.Seq);
      return QByteArray();
    }
    const qint64 highest = gate.HighestSeq();
    if (warning && highest >= 0 && seq <= highest)
      *warning = QStringLiteral("seq %1 is not above %2, the highest applied in this folder: the program here "
                                "refuses the file unless it is the one applied")
                     .arg(seq)
                     .arg(highest);
  } else if (seq > kMaxCommandSeq) {
    error = QStringLiteral("no seq is left: %1, the highest applied in this folder, is the highest a command file "
                           "may have; remove %2 and the keyseq line of the settings file to start again")
                .arg(gate.HighestSeq())
                .arg(gate.State().FileName());
    return QByteArray();
  }
  const QByteArray file = gate.SignWith(pairs, seq, expires);
  if (file.isEmpty()) error = QStringLiteral("no usable key");
  return file;
}
