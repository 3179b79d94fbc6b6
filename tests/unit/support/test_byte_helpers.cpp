// Typed copies out of replies, conversions between the text containers, and the small
// name and file helpers.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <vector>

#include "core/support/assertion.h"
#include "core/support/byte_helpers.h"
#include "support/qt_printers.h"
#include "support/temp_dir.h"

namespace {

TEST(SupportByteHelpers, TypedReadsLowByteFirst) {
  // Positions count bytes from 1. 0x34 0x12 is 0x1234, or 4660, and 0xFF 0xFF is -1 signed but
  // 65535 unsigned.
  const QByteArray reply("\x34\x12\xFF\xFF", 4);
  QVector<qint16> ints(2);
  ReadSmallInts(reply, 1, ints);
  EXPECT_EQ(ints, (QVector<qint16>{4660, -1}));
  QVector<quint16> words(2);
  ReadWords(reply, 1, words);
  EXPECT_EQ(words, (QVector<quint16>{4660, 65535}));
  QVector<quint16> one(1);
  // A read may start in the middle of a word: bytes 2 and 3 are 0x12 and 0xFF, giving 0xFF12.
  ReadWords(reply, 2, one);
  EXPECT_EQ(one, (QVector<quint16>{0xFF12}));
}

TEST(SupportByteHelpers, TypedReadBoundsTable) {
  QByteArray text(33, '\0');
  // The byte at position p holds the value p, so a read from Pos must yield Pos, Pos + 1 and so
  // on.
  for (int i = 0; i < 33; ++i) text[i] = char(i + 1);
  struct TCase {
    int Length, Pos;
    bool Accepted;
  };
  // A read is accepted when Pos is at least 1 and its last byte is within the 33: 32 bytes from 2
  // end at 33, from 3 they would end at 34. An empty read may also start at 34, just past the end,
  // but not at 35.
  const std::vector<TCase> cases = {
      {32, 2, true}, {32, 3, false}, {32, 1, true}, {32, 0, false}, {0, 34, true}, {0, 35, false},
      {0, 0, false}, {0, 1, true},   {33, 1, true}, {34, 1, false}, {1, -5, false}, {1, 33, true},
  };
  for (const TCase& c : cases) {
    // The array's size sets how many bytes are read. The fill 0xEE does not occur in the text, so
    // a partial copy before a refusal would show.
    QVector<quint8> bytes(c.Length, 0xEE);
    if (c.Accepted) {
      EXPECT_NO_THROW(ReadBytesAt(text, c.Pos, bytes)) << c.Length << "@" << c.Pos;
      for (int i = 0; i < c.Length; ++i) EXPECT_EQ(bytes[i], c.Pos + i);
    } else {
      // A plain try block, because the exception's unit is checked as well as its type.
      try {
        ReadBytesAt(text, c.Pos, bytes);
        ADD_FAILURE() << c.Length << "@" << c.Pos << " accepted";
      } catch (const TAssertionFailure& e) {
        EXPECT_EQ(e.Unit(), kUnitSystem);
      }
      EXPECT_EQ(bytes, QVector<quint8>(c.Length, 0xEE));  // nothing copied
    }
  }
  QVector<qint16> ints(17);
  EXPECT_THROW(ReadSmallInts(text, 1, ints), TAssertionFailure);  // 34 bytes of 33
  // Bounds are counted in bytes, not elements: 16 words take 32 bytes, which fit from position 2
  // but not from 3.
  QVector<quint16> words(16);
  EXPECT_NO_THROW(ReadWords(text, 2, words));
  EXPECT_THROW(ReadWords(text, 3, words), TAssertionFailure);
}

TEST(SupportByteHelpers, WriteWideAt) {
  QString target = "hello";
  // Position 6 is just past the five letters, so the text is appended.
  WriteWideAt("!", target, 6);
  EXPECT_EQ(target, "hello!");
  WriteWideAt("J", target, 1);
  EXPECT_EQ(target, "Jello!");
  // Writing overwrites from the position and lengthens the target when needed: "lo!" is replaced
  // and one more character added.
  WriteWideAt("p me", target, 4);
  EXPECT_EQ(target, "Jelp me");
  WriteWideAt("", target, 99);  // empty text: nothing, no check
  EXPECT_EQ(target, "Jelp me");
  // The target has 7 characters, so 8 is the last position allowed; 9 would leave a gap.
  EXPECT_THROW(WriteWideAt("x", target, 9), TAssertionFailure);
  EXPECT_THROW(WriteWideAt("x", target, 0), TAssertionFailure);
  EXPECT_EQ(target, "Jelp me");
  QString empty;
  WriteWideAt("ab", empty, 1);
  EXPECT_EQ(empty, "ab");
}

TEST(SupportByteHelpers, ConversionsBetweenContainers) {
  QByteArray bytes;
  // Two bytes for each UTF-16 unit, low byte first: п is U+043F and becomes 3F 04.
  WideToBytes(QString::fromUtf8("Aп"), bytes);
  EXPECT_EQ(bytes, QByteArray("A\0\x3F\x04", 4));
  QByteArray longer("123456", 6);
  WideToBytes("A", longer);
  // The literal is split because "\0" followed directly by digits would be read as a longer octal
  // escape.
  EXPECT_EQ(longer, QByteArray("A\0" "3456", 6));  // never shortened
  QString wide;
  BytesToWide(QByteArray("A\0B\0C", 5), wide);
  EXPECT_EQ(wide, "AB");  // the odd byte is ignored
  QString kept = "xyz";
  // Empty input leaves the target as it was instead of clearing it.
  BytesToWide(QByteArray(), kept);
  EXPECT_EQ(kept, "xyz");

  const QByteArray all = [] {
    QByteArray a;
    for (int b = 0; b < 256; ++b) a.append(char(b));
    return a;
  }();
  EXPECT_EQ(BytesToText(TextToBytes(all)), all);
  EXPECT_EQ(TextToBytes(QByteArray()).size(), 0);
  // The elements are unsigned, so 0xFF compares as 255 and not as -1.
  EXPECT_EQ(TextToBytes("\x01\xFF")[1], 0xFF);

  QString swapped = QString::fromUtf8("Aп");
  // The swap works in place on each unit, 0x0041 becoming 0x4100, and a second swap restores the
  // text.
  SwapByteOrder(swapped);
  EXPECT_EQ(swapped, QString(QChar(0x4100)) + QChar(0x3F04));
  SwapByteOrder(swapped);
  EXPECT_EQ(swapped, QString::fromUtf8("Aп"));
}

TEST(SupportByteHelpers, StreamBytes) {
  QBuffer buffer;
  ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
  EXPECT_TRUE(WriteStreamBytes(buffer, {1, 2, 3}));
  EXPECT_TRUE(WriteStreamBytes(buffer, {}));
  // Offsets count from 0 here, so the next read takes 2 and 3 and leaves the buffer at its end.
  buffer.seek(1);
  QVector<quint8> two(2);
  EXPECT_EQ(ReadStreamBytes(buffer, two), 2);
  EXPECT_EQ(two, (QVector<quint8>{2, 3}));
  QVector<quint8> more(4, 9);
  EXPECT_EQ(ReadStreamBytes(buffer, more), 0);  // at the end: the array stays
  EXPECT_EQ(more, QVector<quint8>(4, 9));
}

TEST(SupportByteHelpers, NamesAndWords) {
  struct TCase {
    QString Path, Base;
  };
  // Only a final ".exe" is cut, in any case; elsewhere in the name it stays. Both slashes and a
  // drive colon end the folder part.
  const std::vector<TCase> names = {
      {"C:\\Programs\\8036.EXE", "8036"}, {"/usr/bin/tarnhof", "tarnhof"},
      {"tool.Exe.bak", "tool.Exe.bak"},  {"D:x.exe", "x"},
      {"/opt/a.b/run.exe", "run"},       {"", ""},
  };
  for (const TCase& c : names) EXPECT_EQ(BaseNameOf(c.Path), c.Base) << c.Path;
  // This is the name of the test program itself, so renaming its build target means changing this
  // text too.
  EXPECT_EQ(ExeBaseName(), "support_unit_tests");

  // Words count from 1. The blank at the end does not start a third word, and a number out of
  // range gives an empty string.
  const QString task = "put day.gif ";
  EXPECT_EQ(NthWord(task, 1), "put");
  EXPECT_EQ(NthWord(task, 2), "day.gif");
  EXPECT_EQ(NthWord(task, 3), "");
  EXPECT_EQ(NthWord(task, 4), "");
  EXPECT_EQ(NthWord(task, 0), "");
  // Leading blanks are skipped, and a run of line breaks and tabs separates just once.
  EXPECT_EQ(NthWord("  get\r\n\tcmd.txt", 2), "cmd.txt");
  for (int n = -1; n <= 3; ++n) EXPECT_EQ(NthWord("", n), "") << n;
}

TEST(SupportByteHelpers, DeleteIgnoresMissingFiles) {
  TInTempDir dir;
  QFile f("gone.txt");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Closed before the delete, since Windows does not normally remove a file that is still open.
  f.close();
  DeleteFileWide("gone.txt");
  EXPECT_FALSE(QFile::exists("gone.txt"));
  DeleteFileWide("gone.txt");
  DeleteFileWide("");
  // The same QFile can be opened again, which recreates the file for the second delete function.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  DeleteFileAnsi("gone.txt");
  EXPECT_FALSE(QFile::exists("gone.txt"));
}

}  // namespace
