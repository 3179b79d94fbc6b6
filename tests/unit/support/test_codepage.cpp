#include <gtest/gtest.h>

#include "core/support/codepage.h"

namespace {

TEST(SupportCodePage, EveryByteSurvivesARoundTrip) {
  QByteArray all;
  for (int b = 0; b < 256; ++b) all.append(char(b));
  const QString text = FromCp1251(all);
  ASSERT_EQ(text.size(), 256);
  EXPECT_EQ(ToCp1251(text), all);
}

TEST(SupportCodePage, KnownCharacters) {
  struct Case {
    unsigned char byte;
    char16_t unicode;
  };
  const Case cases[] = {
      {0x00, 0x0000}, {0x41, 0x0041}, {0x80, 0x0402}, {0x88, 0x20AC}, {0xA8, 0x0401}, {0xB0, 0x00B0},
      {0xB9, 0x2116}, {0xC0, 0x0410}, {0xE3, 0x0433}, {0xF0, 0x0440}, {0xFF, 0x044F}, {0x98, 0x0098},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FromCp1251(char(c.byte)).unicode(), c.unicode) << int(c.byte);
    EXPECT_EQ(static_cast<unsigned char>(ToCp1251(QChar(c.unicode))), c.byte) << int(c.byte);
  }
  // The suffix of the controller's temperatures.
  EXPECT_EQ(ToCp1251(QStringLiteral("\u0433\u0440")), QByteArray("\xE3\xF0"));
}

TEST(SupportCodePage, CharactersOutsideBecomeOneQuestionMarkEach) {
  EXPECT_EQ(ToCp1251(QStringLiteral("a\u00E9b\u4E2Dc")), QByteArray("a?b?c"));
  // A character beyond the first plane is one character, not two halves.
  EXPECT_EQ(ToCp1251(QString::fromUcs4(U"x\U0001F600y")), QByteArray("x?y"));
  // A lone half is one '?'.
  QString lone = QStringLiteral("ab");
  lone.insert(1, QChar(char16_t(0xD800)));
  EXPECT_EQ(ToCp1251(lone), QByteArray("a?b"));
}

}  // namespace
