#include "core/history/history_file.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <string_view>

#include "core/history/data_lines.h"
#include "core/support/codepage.h"
#include "core/support/runtime.h"
#include "core/support/text_files.h"

// The file is read in chunks and split as it comes in, so that loading holds no more
// than one chunk of the file beside the parsed lines; each line is copied once, into
// its record. The common file, code page 1251 without any mark or declaration, is used
// byte for byte. A file that may be UTF-8 or UTF-16 (a byte-order mark, or "<?xml" or
// "<html" anywhere in it) is read again through ReadTextFile and taken back to the
// one-byte code page; the lines parsed up to that point are dropped first.

namespace {

constexpr qint64 kChunkSize = kHistoryReadChunk;
constexpr qint64 kEventEvery = 24;  // lines between two looks at pending events

inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }

// True when s holds "<?xml" or "<html", ASCII letters in any case.
bool HasMarkupStart(const char* s, qsizetype n) {
  const char* end = s + n;
  for (const char* p = s; p < end;) {
    const void* found = std::memchr(p, '<', size_t(end - p));
    if (!found) return false;
    const char* lt = static_cast<const char*>(found);
    if (end - lt >= 5) {
      const char a = Lower(lt[1]), b = Lower(lt[2]), c = Lower(lt[3]), d = Lower(lt[4]);
      if ((a == '?' && b == 'x' && c == 'm' && d == 'l') ||
          (a == 'h' && b == 't' && c == 'm' && d == 'l'))
        return true;
    }
    p = lt + 1;
  }
  return false;
}

// The marks that make ReadTextFile decode the file: EF BB (UTF-8, with or without
// the BF that completes it), FF FE and FE FF (UTF-16).
bool HasByteOrderMark(const char* s, qsizetype n) {
  if (n < 2) return false;
  const unsigned char a = static_cast<unsigned char>(s[0]);
  const unsigned char b = static_cast<unsigned char>(s[1]);
  return (a == 0xEF && b == 0xBB) || (a == 0xFF && b == 0xFE) || (a == 0xFE && b == 0xFF);
}

class THistoryReader {
 public:
  THistoryReader(TDataLines& lines, bool watchMarkup) : lines_(lines), watchMarkup_(watchMarkup) {}

  // Splits the next piece of the file into lines. False when a markup declaration
  // turns up (only while watching for one); the reader is then of no further use.
  bool Feed(const char* data, qsizetype n) {
    const char* p = data;
    const char* end = data + n;
    if (skipLf_ && p < end) {
      if (*p == '\n') ++p;
      skipLf_ = false;
    }
    const char* lf = nullptr;  // the next LF at or after p, or end; found once per LF
    while (p < end) {
      if (!lf || lf < p) {
        const void* f = std::memchr(p, '\n', size_t(end - p));
        lf = f ? static_cast<const char*>(f) : end;
      }
      const void* cr = std::memchr(p, '\r', size_t(lf - p));
      const char* brk = cr ? static_cast<const char*>(cr) : lf;
      if (brk == end) {  // the line goes on in the next piece
        pending_.append(p, end - p);
        return true;
      }
      if (!EndLine(p, brk - p)) return false;
      p = brk + 1;
      if (*brk == '\r') {
        if (p < end) {
          if (*p == '\n') ++p;
        } else {
          skipLf_ = true;
        }
      }
    }
    return true;
  }

  // The last line, when the file does not end with a line break.
  bool Finish() {
    if (pending_.isEmpty()) return true;
    return EndLine(nullptr, 0);
  }

 private:
  // One whole line: what is pending from earlier pieces, then s[0..n).
  bool EndLine(const char* s, qsizetype n) {
    QByteArray line;
    if (!pending_.isEmpty()) {
      pending_.append(s, n);
      line.swap(pending_);
      s = line.constData();
      n = line.size();
    }
    if (watchMarkup_ && HasMarkupStart(s, n)) return false;
    if (std::string_view(s, size_t(n)).find("t=") != std::string_view::npos) {
      if (line.isEmpty()) line = QByteArray(s, n);
      lines_.Add(new TDataLine(line));
    }
    if (lineNumber_ % kEventEvery == 0) Pump().ProcessEvents(0);
    ++lineNumber_;
    return true;
  }

  TDataLines& lines_;
  const bool watchMarkup_;
  QByteArray pending_;
  bool skipLf_ = false;
  qint64 lineNumber_ = 0;
};

// Reads the file as it lies, in chunks. False when it has to be decoded instead.
bool LoadPlain(TDataLines& lines, const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return true;  // missing or unreadable: empty
  THistoryReader reader(lines, true);
  QByteArray chunk(kChunkSize, Qt::Uninitialized);
  bool first = true;
  for (;;) {
    const qint64 got = file.read(chunk.data(), kChunkSize);
    if (got <= 0) break;  // end of file, or a read error: keep what was read
    if (first && HasByteOrderMark(chunk.constData(), got)) return false;
    first = false;
    if (!reader.Feed(chunk.constData(), got)) return false;
  }
  return reader.Finish();
}

}  // namespace

int LoadHistory(TDataLines& lines, const QString& fileName, QString* problem) {
  const int before = lines.Count();
  const QFileInfo info(fileName);
  if (info.exists() && !info.isFile()) {
    if (problem)
      *problem = QStringLiteral("history %1 not read: %2").arg(fileName, info.isDir() ? QStringLiteral("it is a folder") : QStringLiteral("not a regular file"));
    return 0;
  }
  if (LoadPlain(lines, fileName)) return lines.Count() - before;

  while (lines.Count() > before) lines.Delete(lines.Count() - 1);
  const QByteArray text = ToCp1251(ReadTextFile(fileName).Text);
  THistoryReader reader(lines, false);
  reader.Feed(text.constData(), text.size());
  reader.Finish();
  return lines.Count() - before;
}
