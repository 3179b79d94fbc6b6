// The encoder of stored settings: round trips, the character form, and refusal of
// damaged or foreign texts.
#include <gtest/gtest.h>

#include <QSet>
#include <vector>

#include "core/support/assertion.h"
#include "core/support/setting_encoder.h"
#include "support/qt_printers.h"

namespace {

QByteArray AllBytes() {
  QByteArray all;
  for (int b = 0; b < 256; ++b) all.append(char(b));
  return all;
}

TEST(SupportSettingEncoder, RoundTripsAnyBytes) {
  SeedRandom(1);
  const std::vector<QByteArray> values = {
      QByteArray(), QByteArray(1, '\0'), "042ftpuser", "042p\"w d", AllBytes(),
      QByteArray(1000, '\xFF'), QByteArray("\x03\x01\x02", 3),
  };
  for (const QByteArray& value : values) {
    for (int round = 0; round < 8; ++round) {
      const QByteArray text = EncodeSetting(value);
      ASSERT_GE(text.size(), 3);
      EXPECT_EQ(DecodeSetting(text), value) << text.toStdString();
      // Printable alphabet characters, a "-" after every fifth, never at the end.
      EXPECT_NE(text.back(), '-');
      for (qsizetype i = 0; i < text.size(); ++i) {
        if ((i + 1) % 6 == 0) EXPECT_EQ(text.at(i), '-') << i;
        else EXPECT_TRUE(IsAlphabetChar(text.at(i))) << i;
      }
      // Length: lead count, up to 3 random bytes, the value, the check byte.
      const qsizetype chars = text.size() - text.count('-');
      const qsizetype minChars = (8 * (value.size() + 2) + 5) / 6;
      const qsizetype maxChars = (8 * (value.size() + 5) + 5) / 6;
      EXPECT_GE(chars, minChars);
      EXPECT_LE(chars, maxChars);
    }
  }
}

TEST(SupportSettingEncoder, SameValueLooksDifferentEachTime) {
  SeedRandom(2);
  QSet<QByteArray> texts;
  for (int i = 0; i < 20; ++i) texts.insert(EncodeSetting("secret"));
  EXPECT_GE(texts.size(), 10);
  for (const QByteArray& t : texts) EXPECT_EQ(DecodeSetting(t), "secret");
}

TEST(SupportSettingEncoder, DecodingIgnoresCharactersOutsideTheAlphabet) {
  SeedRandom(3);
  const QByteArray text = EncodeSetting("value");
  QByteArray noisy;
  for (const char c : text) {
    noisy.append(c);
    noisy.append(" \r\n-\t,");
  }
  EXPECT_EQ(DecodeSetting(noisy), "value");
  QByteArray bare = text;
  bare.replace("-", "");
  EXPECT_EQ(DecodeSetting(bare), "value");
}

TEST(SupportSettingEncoder, DamagedTextsGiveEmpty) {
  SeedRandom(4);
  EXPECT_EQ(DecodeSetting(""), "");
  EXPECT_EQ(DecodeSetting("- - -"), "");
  EXPECT_EQ(DecodeSetting("plain text"), "");
  int refused = 0, tried = 0;
  for (int round = 0; round < 50; ++round) {
    const QByteArray value = "042user" + QByteArray::number(round);
    const QByteArray text = EncodeSetting(value);
    // The last group dropped.
    ++tried;
    refused += DecodeSetting(text.left(text.lastIndexOf('-'))) != value;
    // One character changed to another alphabet character.
    for (qsizetype at : {text.size() - 1, text.size() - 3, text.size() / 2}) {
      if (text.at(at) == '-') continue;
      QByteArray edited = text;
      const char c = text.at(at);
      for (char d = 'A'; d <= 'z'; ++d)
        if (d != c && IsAlphabetChar(d)) {
          edited[at] = d;
          break;
        }
      ++tried;
      refused += DecodeSetting(edited) != value;
    }
  }
  // A changed character passes only when it happens to keep the check byte right.
  EXPECT_GE(refused, tried * 9 / 10);
}

TEST(SupportSettingEncoder, LeadCountAboveThreeStaysInTheValue) {
  // Bytes 4, 'a', check('a')... with a lead count of 4 the whole text is the value,
  // whose last byte is taken as the check byte.
  QByteArray bytes;
  bytes.append(char(4));
  bytes.append("ab");
  const QByteArray withCheck = bytes + char(CheckByte(bytes));
  EXPECT_EQ(DecodeSetting(ToAlphabetText(withCheck, '-', 5)), bytes);
  // A lead count of 2 that announces more bytes than there are leaves nothing.
  EXPECT_EQ(DecodeSetting(ToAlphabetText(QByteArray("\x02\x01", 2), '-', 5)), "");
}

TEST(SupportSettingEncoder, CheckByteAddsTheCarryBack) {
  const quint8 start = CheckByte(QByteArray());
  EXPECT_EQ(CheckByte(QByteArray(1, '\0')), start);
  EXPECT_EQ(CheckByte(QByteArray(1, char(255 - start))), 255);
  EXPECT_EQ(CheckByte(QByteArray(1, char(256 - start))), 1);  // 256 - 255
  EXPECT_EQ(CheckByte(QByteArray(1, '\xFF')), start);          // s + 255 - 255
  // The sum is order-free, so a swap of two bytes passes; a changed byte does not.
  EXPECT_EQ(CheckByte("ab"), CheckByte("ba"));
  EXPECT_NE(CheckByte("ab"), CheckByte("ac"));
}

TEST(SupportSettingEncoder, AlphabetTextBitsAndGroups) {
  // 3 bytes are exactly 4 characters; 1 byte is 2 characters (4 zero bits added).
  EXPECT_EQ(ToAlphabetText("abc", '-', 5).size(), 4);
  EXPECT_EQ(ToAlphabetText("a", '-', 5).size(), 2);
  EXPECT_EQ(ToAlphabetText("", '-', 5), "");
  EXPECT_EQ(ToAlphabetText("abcdefghi", '-', 5).count('-'), 2);  // 12 characters
  EXPECT_EQ(ToAlphabetText("abc", '-', 0).count('-'), 0);
  EXPECT_EQ(FromAlphabetText(ToAlphabetText(AllBytes(), ' ', 3)), AllBytes());
  // Trailing bits that make no whole byte are dropped.
  const QByteArray two = ToAlphabetText("xy", '-', 5);  // 3 characters, 18 bits
  EXPECT_EQ(FromAlphabetText(two), "xy");
  EXPECT_EQ(FromAlphabetText(two.left(2)), "x");
  EXPECT_EQ(FromAlphabetText(two.left(1)), "");
}

// Texts stored by an earlier run must still decode: the alphabet, its order, the bit
// order (most significant first, in and out) and the check byte's start value are
// fixed for good. These texts were worked out by hand from those choices.
TEST(SupportSettingEncoder, StoredFormIsFixed) {
  EXPECT_EQ(ToAlphabetText(QByteArray("\x00\x10\x83", 3), '-', 5), "xT0R");  // indices 0 1 2 3
  EXPECT_EQ(ToAlphabetText(QByteArray("\xFF", 1), '-', 5), "h2");             // 111111 110000
  EXPECT_EQ(FromAlphabetText("xT0R"), QByteArray("\x00\x10\x83", 3));
  EXPECT_EQ(CheckByte(QByteArray()), 91);
  EXPECT_EQ(CheckByte("042user"), 178);
  EXPECT_EQ(CheckByte(QByteArray("\x80\x80", 2)), 92);  // 91 + 128 = 219; 219 + 128 - 255
  struct TCase {
    QByteArray Lead, Value, Text;
  };
  const std::vector<TCase> cases = {
      {QByteArray(1, '\0'), "042user", "xRxfO-VDHsi-Yl"},            // no random bytes
      {QByteArray("\x02\xAB\x01", 3), "pw", "xoCTc-XrR"},             // two random bytes
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(ToAlphabetText(c.Lead + c.Value + char(CheckByte(c.Value)), '-', 5), c.Text);
    EXPECT_EQ(DecodeSetting(c.Text), c.Value) << c.Text.toStdString();
  }
}

TEST(SupportSettingEncoder, SeparatorFromTheAlphabetIsAProgrammingError) {
  int alphabet = 0;
  for (int c = 0; c < 256; ++c) {
    if (!IsAlphabetChar(char(c))) continue;
    ++alphabet;
    EXPECT_GE(c, 33);
    EXPECT_LE(c, 126);
    try {
      ToAlphabetText("x", char(c), 5);
      ADD_FAILURE() << "separator " << char(c) << " accepted";
    } catch (const TAssertionFailure& e) {
      EXPECT_EQ(e.Unit(), kUnitText);
      EXPECT_STREQ(e.what(), "Assertion failure (units/UText)");
    }
  }
  EXPECT_EQ(alphabet, 64);
  EXPECT_FALSE(IsAlphabetChar('-'));
  EXPECT_NO_THROW(ToAlphabetText("x", ' ', 5));
}

TEST(SupportSettingEncoder, RandomInRangeEitherOrder) {
  SeedRandom(9);
  QSet<int> seen;
  for (int i = 0; i < 400; ++i) {
    const int a = RandomInRange(0, 3), b = RandomInRange(3, 0);
    ASSERT_TRUE(a >= 0 && a <= 3 && b >= 0 && b <= 3);
    seen.insert(a);
    seen.insert(b);
  }
  EXPECT_EQ(seen.size(), 4);
  EXPECT_EQ(RandomInRange(7, 7), 7);
  const int wide = RandomInRange(std::numeric_limits<int>::max(), std::numeric_limits<int>::min());
  (void)wide;  // the whole range, no overflow (UBSan run)
}

}  // namespace
