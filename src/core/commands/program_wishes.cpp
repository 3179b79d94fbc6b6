#include "core/commands/program_wishes.h"

#include <QList>

#include "core/support/text_utils.h"

namespace {

// The text before a value as the pair reader compares it with " NAME = ": upper case,
// "=" set apart by blanks, a blank after each double quote, control characters as
// blanks and every run of blanks made one, with one blank in front. The steps and
// their order are the pair reader's, so that a name reads the same here and there.
QString ComparedHead(const QString& head) {
  QString s = head.toUpper();
  s.replace(QLatin1Char('='), QLatin1String(" = "));
  s = CollapseBlanks(QLatin1Char(' ') + s);
  s.replace(QLatin1Char('"'), QLatin1String("\" "));
  return CollapseBlanks(QLatin1Char(' ') + s);
}

// The position of the program a compared head names (0 for P1), or -1. The name is the
// head's last word before its closing " = ", which must be exactly an identifier: "P"
// and a number 1..32 without leading zeros.
int NamedProgram(const QString& head) {
  static const QString kTail = QStringLiteral(" = ");
  if (!head.endsWith(kTail)) return -1;
  const qsizetype end = head.size() - kTail.size();
  if (end <= 0) return -1;
  const qsizetype start = head.lastIndexOf(QLatin1Char(' '), end - 1) + 1;
  const QStringView name = QStringView(head).mid(start, end - start);
  if (name.size() < 2 || name.size() > 3 || name.front() != u'P' || name.at(1) == u'0') return -1;
  int number = 0;
  for (const QChar c : name.mid(1)) {
    if (c < u'0' || c > u'9') return -1;
    number = number * 10 + (c.unicode() - u'0');
  }
  return number >= 1 && number <= kCommandPrograms ? number - 1 : -1;
}

}  // namespace

TProgramWishes ParseProgramWishes(const QString& text) {
  TProgramWishes wishes;
  wishes.fill(TProgramWish::None);
  std::array<bool, kCommandPrograms> decided{};
  int open = kCommandPrograms;
  const QList<int> quotes = QuotePositions(text);
  // Positions count from 1, as QuotePositions gives them; a pair's head runs from
  // after the previous pair's closing quote to its own opening quote.
  int headStart = 1;
  for (qsizetype k = 0; k + 1 < quotes.size() && open > 0; k += 2) {
    const int opening = quotes.at(k);
    const int closing = quotes.at(k + 1);
    const int program = NamedProgram(ComparedHead(text.mid(headStart - 1, opening - headStart)));
    headStart = closing + 1;
    if (program < 0 || decided[size_t(program)]) continue;
    decided[size_t(program)] = true;
    --open;
    // A doubled quote cannot make "0" or "1": the value is compared as it stands.
    const QStringView value = QStringView(text).mid(opening, closing - opening - 1);
    if (value == u"0") wishes[size_t(program)] = TProgramWish::Off;
    else if (value == u"1") wishes[size_t(program)] = TProgramWish::On;
  }
  return wishes;
}
