#include "core/history/history_file.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "core/history/data_lines.h"
#include "core/support/codepage.h"
#include "core/support/runtime.h"

// The file is read in chunks and split as it comes in, so that loading holds no more
// than a chunk of the file (and one line that goes on beyond it) beside the lines held;
// each line is parsed straight from the chunk into the columns of the history.
//
// Why a file with a UTF-8 mark or an XML or HTML declaration needs no decoding: the
// decoding of ReadTextFile keeps every ASCII byte where it is and turns every other
// character into one byte of 128 or above, or '?'. None of those is a letter, digit,
// blank, quote or equals sign of a field, and a value holding one reads as 0 either
// way, so every line gives the same record from the bytes as from the decoded text.
// UTF-16 moves every byte, so it is decoded, unit by unit, as ReadTextFile does.

namespace {

constexpr qint64 kChunkSize = kHistoryReadChunk;
constexpr qint64 kEventEvery = 24;  // lines between two looks at pending events

inline bool HasTimeMark(const char* s, qsizetype n) {
  return std::string_view(s, size_t(n)).find("t=") != std::string_view::npos;
}

// Splits the bytes it is fed into lines and adds every line with "t=" to the history.
class THistoryReader {
 public:
  THistoryReader(TDataLines& lines, TDateTime from) : lines_(lines), from_(from) {}

  void Feed(const char* data, qsizetype n) {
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
        Keep(p, end - p);
        return;
      }
      EndLine(p, brk - p);
      p = brk + 1;
      if (*brk == '\r') {
        if (p < end) {
          if (*p == '\n') ++p;
        } else {
          skipLf_ = true;
        }
      }
    }
  }

  // The last line, when the file does not end with a line break.
  void Finish() {
    if (pending_.isEmpty() && !tooLong_) return;
    EndLine(nullptr, 0);
  }

 private:
  void Keep(const char* s, qsizetype n) {
    if (tooLong_) return;
    if (pending_.size() + n > kLongestHistoryLine) {
      tooLong_ = true;
      QByteArray().swap(pending_);
      return;
    }
    pending_.append(s, n);
  }

  // One whole line: what is pending from earlier pieces, then s[0..n).
  void EndLine(const char* s, qsizetype n) {
    if (!pending_.isEmpty() || tooLong_) {
      Keep(s, n);
      s = pending_.constData();
      n = pending_.size();
    }
    if (!tooLong_ && HasTimeMark(s, n)) lines_.Append(TDataLine(s, n), from_);
    pending_.clear();
    tooLong_ = false;
    if (lineNumber_ % kEventEvery == 0) Pump().ProcessEvents(0);
    ++lineNumber_;
  }

  TDataLines& lines_;
  const TDateTime from_;
  QByteArray pending_;
  bool tooLong_ = false;
  bool skipLf_ = false;
  qint64 lineNumber_ = 0;
};

// Reads the file from `start` to its end into the reader.
void ReadPlain(QFile& file, qint64 start, THistoryReader& reader) {
  if (!file.seek(start)) return;
  QByteArray chunk(kChunkSize, Qt::Uninitialized);
  for (;;) {
    const qint64 got = file.read(chunk.data(), kChunkSize);
    if (got <= 0) break;  // end of file, or a read error: keep what was read
    reader.Feed(chunk.constData(), got);
  }
}

// Reads UTF-16 from `start` to the end, each unit turned into its code page byte as
// ToCp1251 turns a text: a surrogate pair gives one '?'. An odd last byte is no unit.
void ReadUtf16(QFile& file, qint64 start, bool highFirst, THistoryReader& reader) {
  if (!file.seek(start)) return;
  QByteArray raw(kChunkSize, Qt::Uninitialized);
  QByteArray out;
  qsizetype carried = 0;   // bytes at the front of raw left from the piece before
  bool highPending = false;  // the piece before ended with a high surrogate
  for (;;) {
    const qint64 got = file.read(raw.data() + carried, kChunkSize - carried);
    const bool last = got <= 0;
    const qsizetype have = carried + (last ? 0 : qsizetype(got));
    const qsizetype units = have / 2;
    const auto* b = reinterpret_cast<const unsigned char*>(raw.constData());
    out.resize(units + 1);
    qsizetype o = 0;
    for (qsizetype i = 0; i < units; ++i) {
      const char16_t u = char16_t(highFirst ? (b[2 * i] << 8) | b[2 * i + 1] : b[2 * i] | (b[2 * i + 1] << 8));
      if (highPending) {
        highPending = false;
        out[o++] = '?';
        if (QChar::isLowSurrogate(u)) continue;
      }
      if (u < 0x80) out[o++] = char(u);
      else if (QChar::isHighSurrogate(u)) highPending = true;
      else out[o++] = ToCp1251(QChar(u));
    }
    if (last && highPending) out[o++] = '?';
    reader.Feed(out.constData(), o);
    if (last) break;
    carried = have % 2;
    if (carried) raw[0] = raw[have - 1];
  }
}

// Where reading forwards must start so that exactly the lines to hold are read: the
// start of the newest line with "t=" whose time is before `from`, or of the oldest of
// the `most` newest such lines (most > 0), whichever comes later; `begin` when neither
// is found. `held` counts the lines with "t=" from there to the end.
struct TTailStart {
  qint64 Start = 0;
  int Held = 0;
};

class TTailScanner {
 public:
  TTailScanner(QFile& file, qint64 begin, qint64 end, TDateTime from, int most)
      : file_(file), begin_(begin), end_(end), from_(from), most_(most) {}

  TTailStart Find() {
    QByteArray chunk;
    qint64 pos = end_;
    while (pos > begin_) {
      const qint64 chunkStart = std::max(begin_, pos - kChunkSize);
      chunk.resize(pos - chunkStart);
      if (!file_.seek(chunkStart) || file_.read(chunk.data(), chunk.size()) != chunk.size()) return {begin_, held_};
      const char* base = chunk.constData();
      qsizetype scanEnd = chunk.size();
      for (;;) {
        const qsizetype brk = LastBreak(base, scanEnd);
        if (brk < 0) break;
        // The line after the break: its part in this chunk, and the tail when it went
        // on into the chunk after.
        bool found = false;
        if (tail_.isEmpty() && !tailTooLong_) {
          found = Ends(base + brk + 1, scanEnd - brk - 1);
        } else {
          Prepend(base + brk + 1, scanEnd - brk - 1);
          found = tailTooLong_ ? Ends(nullptr, -1) : Ends(tail_.constData(), tail_.size());
          tail_.clear();
          tailTooLong_ = false;
        }
        if (found) return {chunkStart + brk + 1, held_};
        scanEnd = brk;
      }
      Prepend(base, scanEnd);
      pos = chunkStart;
    }
    // The first line of the file.
    if (!tail_.isEmpty() || tailTooLong_) tailTooLong_ ? Ends(nullptr, -1) : Ends(tail_.constData(), tail_.size());
    return {begin_, held_};
  }

 private:
  // The position of the last CR or LF in s[0..n), or -1.
  static qsizetype LastBreak(const char* s, qsizetype n) {
    if (n <= 0) return -1;
    const void* lf = memrchr(s, '\n', size_t(n));
    const qsizetype after = lf ? static_cast<const char*>(lf) - s + 1 : 0;
    const void* cr = memrchr(s + after, '\r', size_t(n - after));
    if (cr) return static_cast<const char*>(cr) - s;
    return lf ? after - 1 : -1;
  }

  void Prepend(const char* s, qsizetype n) {
    if (tailTooLong_ || n <= 0) return;
    if (tail_.size() + n > kLongestHistoryLine) {
      tailTooLong_ = true;
      QByteArray().swap(tail_);
      return;
    }
    tail_.prepend(s, n);
  }

  // One whole line (size -1: one too long to be a history line). True when the held
  // lines start with it.
  bool Ends(const char* s, qsizetype n) {
    if (n <= 0) return false;  // an empty line, or the one between CR and LF
    if (++visited_ % kEventEvery == 0) Pump().ProcessEvents(0);
    if (!HasTimeMark(s, n)) return false;
    ++held_;
    if (most_ > 0 && held_ >= most_) return true;
    return ReadLineTime(s, n) < from_;
  }

  QFile& file_;
  const qint64 begin_;
  const qint64 end_;
  const TDateTime from_;
  const int most_;
  QByteArray tail_;  // the later part of a line that goes on before the chunk read
  bool tailTooLong_ = false;
  int held_ = 0;
  qint64 visited_ = 0;
};

}  // namespace

int LoadHistory(TDataLines& lines, const QString& fileName, QString* problem) {
  const QFileInfo info(fileName);
  if (info.exists() && !info.isFile()) {
    if (problem)
      *problem = QStringLiteral("history %1 not read: %2").arg(fileName, info.isDir() ? QStringLiteral("it is a folder") : QStringLiteral("not a regular file"));
    return 0;
  }
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return 0;  // missing or unreadable: empty

  const int before = lines.Count();
  const qint64 droppedBefore = lines.Dropped();
  const TDateTime from = lines.HeldFrom();
  THistoryReader reader(lines, from);

  char head[3] = {};
  const qint64 headSize = file.read(head, 3);
  const auto byte = [&head](int i) { return static_cast<unsigned char>(head[i]); };
  if (headSize >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
    ReadUtf16(file, 2, byte(0) == 0xFE, reader);
  } else {
    qint64 start = 0;
    if (headSize >= 2 && byte(0) == 0xEF && byte(1) == 0xBB) start = headSize == 3 && byte(2) == 0xBF ? 3 : 2;
    const qint64 size = file.size();
    const bool bounded = from > -std::numeric_limits<TDateTime>::infinity() || lines.MostLines() > 0;
    if (bounded && !file.isSequential() && size - start > kHistorySeekAbove) {
      const TTailStart tail = TTailScanner(file, start, size, from, lines.MostLines()).Find();
      start = tail.Start;
      lines.Reserve(tail.Held);
    }
    ReadPlain(file, start, reader);
  }
  reader.Finish();
  lines.Trim(from);

  // The lines held before that are still held lie in front of the file's lines.
  const qint64 keptBefore = std::max<qint64>(0, before - (lines.Dropped() - droppedBefore));
  return lines.Count() - int(keptBefore);
}
