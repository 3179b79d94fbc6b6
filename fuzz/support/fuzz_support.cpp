// Every reader of outside text takes a few thousand random and mutated inputs under
// AddressSanitizer and UndefinedBehaviorSanitizer: none may crash, read out of bounds
// or hang, and what cannot be read gives the default or the empty text.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <random>
#include <vector>

#include "core/settings/tagged_setting.h"
#include "core/support/byte_helpers.h"
#include "core/support/setting_encoder.h"
#include "core/support/text_files.h"
#include "core/support/text_forms.h"
#include "core/support/text_utils.h"

namespace {

constexpr int kRounds = 4000;

// Random bytes, or a seed text with bytes changed, inserted, removed, or pieces of
// the syntax the readers look for spliced in.
class TMutator {
 public:
  TMutator(quint32 seed, std::vector<QByteArray> seeds) : rng_(seed), seeds_(std::move(seeds)) {}

  QByteArray Next() {
    if (Pick(4) == 0) return Random(Pick(64));
    QByteArray t = seeds_[Pick(int(seeds_.size()))];
    const int edits = 1 + Pick(6);
    for (int e = 0; e < edits; ++e) {
      const int at = t.isEmpty() ? 0 : Pick(int(t.size()) + 1);
      switch (Pick(5)) {
        case 0:
          if (at < t.size()) t[at] = char(Pick(256));
          break;
        case 1:
          t.insert(at, char(Pick(256)));
          break;
        case 2:
          if (!t.isEmpty()) t.remove(qMin<qsizetype>(at, t.size() - 1), 1 + Pick(4));
          break;
        case 3:
          t.insert(at, kPieces[Pick(int(std::size(kPieces)))]);
          break;
        default:
          t = t.left(at);
          break;
      }
    }
    if (Pick(50) == 0) t = t.repeated(1 + Pick(40));  // past the 255-character cut
    return t;
  }

  QByteArray Random(int n) {
    QByteArray t(n, '\0');
    for (char& c : t) c = char(Pick(256));
    return t;
  }
  int Pick(int n) { return n <= 0 ? 0 : int(rng_() % quint32(n)); }

 private:
  static constexpr const char* kPieces[] = {"=", "\"", "\"\"", "=\"", "\" ", "$", "0x", "x", "e", "E-",
                                            ".", ",", "-", "_", ":", "/", " ", "\r\n", "\t", "9999",
                                            "<?xml", "encoding", "utf-8", "<html", "charset", "\xEF\xBB",
                                            "\xFF\xFE", "\xFE\xFF", "\0", "(", ")"};
  std::mt19937 rng_;
  std::vector<QByteArray> seeds_;
};

TEST(SupportFuzz, NumberReaders) {
  TMutator m(1, {"600", "  -7", "$1F", "0x7FFFFFFFFFFFFFFF", "-9223372036854775808", "21.5", "-0,5",
                 "1 234.5", "1e308", "1e-320", "2.5E+3", "NAN"});
  for (int i = 0; i < kRounds; ++i) {
    const QByteArray t = m.Next();
    const qint64 n = TextToInt(t, -4242);
    if (t.isEmpty()) {
      EXPECT_EQ(n, -4242);
    }
    const double f = TextToFloat(t, -4242.5);
    EXPECT_TRUE(f == -4242.5 || std::isfinite(f)) << t.toHex().toStdString();
    // The wide forms read the same text.
    EXPECT_EQ(TextToInt(QString::fromLatin1(t), -1), TextToInt(QString::fromLatin1(t).toLatin1(), -1));
  }
}

TEST(SupportFuzz, DateReader) {
  TMutator m(2, {"2009-01-31_14:05", "31.01.2009 14:05:09", "01/31/2009", "14:05", "0001-01-01",
                 "9999-12-31 23:59:59", "31.01.09"});
  for (int i = 0; i < kRounds; ++i) {
    const QByteArray t = m.Next();
    const TDateTime d = TextToDateTime(t, -777);
    EXPECT_TRUE(d == -777 || (std::isfinite(d) && d > -700000 && d < 3000000)) << t.toHex().toStdString();
    if (d != -777) {
      // A value read writes as a date and a time without fault.
      EXPECT_EQ(DateToText(d).size(), 10);
      EXPECT_EQ(TimeToText(d).size(), 5);
    }
  }
}

TEST(SupportFuzz, PairReaders) {
  TMutator m(3, {"P1=\"0\"\r\nP2=\"1\"", "<list t=\"2024-05-01_13:05\" T5=\"21.6\" O1=\"1\" />",
                 "a = \"x\"\"y\" b=\"\"", "v=\"open", "xb=\"1\"b=\"2\""});
  const QStringList names = {"P1", "P2", "t", "T5", "a", "b", "v", "", "=", "\""};
  for (int i = 0; i < kRounds; ++i) {
    const QString t = QString::fromLatin1(m.Next());
    const QList<int> quotes = QuotePositions(t);
    for (int q : quotes) ASSERT_TRUE(q >= 1 && q <= t.size());
    for (qsizetype k = 1; k < quotes.size(); ++k) ASSERT_LT(quotes[k - 1], quotes[k]);
    const QString& name = names[m.Pick(int(names.size()))];
    const QString value = GetQuotedValue(t, name);
    EXPECT_LE(value.size(), t.size());
    const QString set = SetQuotedValue(t, name, QStringLiteral("new\"v"));
    EXPECT_GE(set.size(), 1);
    // Without quotes or "=" in the text, a value set reads back.
    if (!t.contains(u'"') && !t.contains(u'=') && (name == "P1" || name == "T5")) {
      EXPECT_EQ(GetQuotedValue(set, name), QStringLiteral("new\"v"));
    }
  }
}

TEST(SupportFuzz, NumberedValueReader) {
  TMutator m(4, {"T12  =  \"21.5\"", "t=\"2024-05-01_13:05\"", "A1=3.25 T1=\"1\"", "T12", "v3=\"1\""});
  for (int i = 0; i < kRounds; ++i) {
    const QByteArray t = m.Next();
    const int start = m.Pick(int(t.size()) + 3) - 1;
    const TNumberedValue v = ReadNumberedValue(t, start);
    EXPECT_GE(v.Number, -1);
    EXPECT_TRUE(v.Value.isEmpty() || t.contains(v.Value));
  }
}

TEST(SupportFuzz, TextUtilities) {
  TMutator m(5, {"a<b>c<d", "debug2024-05-01(0).log", "put day.gif ", "a,,b,"});
  for (int i = 0; i < kRounds; ++i) {
    const QString t = QString::fromLatin1(m.Next());
    const QString marks = QString::fromLatin1(m.Random(1 + m.Pick(2)));
    EXPECT_LE(ReplaceSpans(t, marks.left(1), marks.mid(1), QStringLiteral(" ")).size(), t.size() + 1 + t.size());
    const QString collapsed = CollapseBlanks(t);
    EXPECT_FALSE(collapsed.contains(QStringLiteral("  ")));
    NthWord(t, m.Pick(6) - 1);
    SplitText(t, marks.at(0));
    BytePosIgnoreCase(m.Random(m.Pick(4)), t.toLatin1());
  }
}

TEST(SupportFuzz, SettingDecoder) {
  SeedRandom(6);
  std::vector<QByteArray> seeds;
  for (const char* v : {"042user", "042pa55", "000", "", "123\xFF\x00x"}) seeds.push_back(EncodeSetting(v));
  TMutator m(6, seeds);
  for (int i = 0; i < kRounds; ++i) {
    const QByteArray t = m.Next();
    const QByteArray d = DecodeSetting(t);
    EXPECT_LE(d.size(), t.size());
    const QString tagged = DecodeWithTag(QString::fromLatin1(t), "042");
    EXPECT_LE(tagged.size(), t.size());
    // Any value encodes and decodes to itself.
    const QByteArray value = m.Random(m.Pick(40));
    EXPECT_EQ(DecodeSetting(EncodeSetting(value)), value);
  }
}

TEST(SupportFuzz, TextFileReader) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString name = dir.filePath("f.txt");
  TMutator m(7, {"\xEF\xBB\xBF\xD0\xBF", "\xFF\xFE" "A\0", "\xFE\xFF\0A", "<?xml encoding=\"utf-8\"?>\xD0",
                 "<html charset=utf-8>\xEF", "plain \xEF\xF0"});
  for (int i = 0; i < 2000; ++i) {
    const QByteArray bytes = m.Next();
    {
      QFile f(name);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(bytes);
    }
    const TTextFile got = ReadTextFile(name);
    ASSERT_GE(got.Kind, 0);
    ASSERT_LE(got.Kind, 4);
    EXPECT_LE(got.Text.size(), bytes.size());
    if (got.Kind == 0) {
      EXPECT_EQ(got.Text.size(), bytes.size());
    }
  }
}

}  // namespace
