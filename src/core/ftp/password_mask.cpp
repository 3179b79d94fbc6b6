#include "core/ftp/password_mask.h"

namespace {

const QString kMask = QStringLiteral("***");
constexpr int kShortPassword = 2;

bool IsWordChar(QChar c) { return c.isLetterOrNumber(); }

// Every line's rest after a "PASS " that starts a word.
QString MaskPassLines(const QString& text) {
  static const QString word = QStringLiteral("PASS ");
  QString out;
  int from = 0;
  for (;;) {
    int at = text.indexOf(word, from, Qt::CaseInsensitive);
    while (at > 0 && IsWordChar(text[at - 1])) at = text.indexOf(word, at + 1, Qt::CaseInsensitive);
    if (at < 0) break;
    const int start = at + int(word.size());
    int end = start;
    while (end < text.size() && text[end] != QLatin1Char('\r') && text[end] != QLatin1Char('\n')) ++end;
    out += text.mid(from, start - from);
    if (end > start) out += kMask;
    from = end;
  }
  return out + text.mid(from);
}

QString MaskWholeWords(const QString& text, const QString& password) {
  QString out;
  int from = 0, searchFrom = 0;
  for (;;) {
    const int at = text.indexOf(password, searchFrom, Qt::CaseInsensitive);
    if (at < 0) break;
    const int end = at + int(password.size());
    const bool alone = (at == 0 || !IsWordChar(text[at - 1])) && (end == text.size() || !IsWordChar(text[end]));
    if (!alone) {
      searchFrom = at + 1;
      continue;
    }
    out += text.mid(from, at - from) + kMask;
    from = searchFrom = end;
  }
  return out + text.mid(from);
}

}  // namespace

QString MaskPassword(const QString& text, const QString& password) {
  QString masked = MaskPassLines(text);
  if (password.isEmpty()) return masked;
  if (password.size() > kShortPassword) return masked.replace(password, kMask, Qt::CaseInsensitive);
  return MaskWholeWords(masked, password);
}
