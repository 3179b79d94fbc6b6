// Signed command files read from their bytes: where the signature stands, what it must
// look like, what may follow it, and what the signed part must hold; the signature
// itself against a published HMAC-SHA256 vector.
#include <gtest/gtest.h>

#include "core/commands/command_signature.h"
#include "core/support/text_forms.h"

namespace {

// Signed() signs with this key unless a row passes another, and the reading tests verify with it,
// so a different key on either side ends in Mismatch.
const QByteArray kKey = "correct horse battery staple";

// `signedPart` with its signature under `key`, then `tail`.
QByteArray Signed(const QByteArray& signedPart, const QByteArray& tail = "\n", const QByteArray& key = kKey) {
  // The signature covers signedPart byte for byte, including the blank or newline in front of sig,
  // and leaves the tail out. Callers therefore end signedPart with their own separator.
  return signedPart + "sig=\"" + CommandSignature(signedPart, key) + "\"" + tail;
}

// Signed bytes shared by many rows. The final newline belongs to them, so sig starts a line of its
// own.
const QByteArray kBody = "seq=\"1767300000\"\nexpires=\"2027-01-02_18:00\"\nP3=\"1\"\nP5=\"0\"\n";

TEST(CommandSignature, IsTheHmacSha256OfThePublishedVector) {
  // RFC 4231, test case 2.
  EXPECT_EQ(CommandSignature("what do ya want for nothing?", "Jefe"),
            QByteArray("5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
}

TEST(CommandSignature, AGoodFileGivesItsSeqExpiryAndWishes) {
  const TSignedCommand c = ReadSignedCommand(Signed(kBody), kKey);
  ASSERT_EQ(c.Fault, TSignatureFault::None);
  EXPECT_EQ(c.Seq, 1767300000);
  EXPECT_EQ(c.Expires, EncodeDateTime(2027, 1, 2, 18, 0, 0));
  // Wishes counts from zero: P3 is at index 2 and P5 at index 4. P1 is not named in the body, so
  // index 0 stays None.
  EXPECT_EQ(c.Wishes[2], TProgramWish::On);
  EXPECT_EQ(c.Wishes[4], TProgramWish::Off);
  EXPECT_EQ(c.Wishes[0], TProgramWish::None);
}

// Rows that expect OpenValue, Seq or Expires carry a signature that matches their bytes, so only
// the signed content can be at fault.
TEST(CommandSignature, EachFormOfFileReadsAsItShould) {
  using F = TSignatureFault;
  QByteArray altered = Signed(kBody);
  // Offset 4 skips P3=" and lands on the digit. The body now asks for P3 off under the signature
  // made for P3 on.
  altered[altered.indexOf("P3=\"1\"") + 4] = '0';
  QByteArray upper = Signed(kBody);
  // Five is the length of sig=" and 64 the number of hex digits in a SHA-256 result. Only the
  // digits are raised; the name stays lower case, so the signature is still found and its form is
  // what fails.
  const qsizetype digits = upper.lastIndexOf("sig=\"") + 5;
  upper.replace(digits, 64, upper.mid(digits, 64).toUpper());
  const QByteArray sig = Signed(kBody).mid(kBody.size());  // sig="..."\n
  // Rows with NUL bytes give their length, as a plain literal would end at the first NUL. An
  // earlier sig passes only if the last one is taken as the signature. The 19-digit seq would
  // still fit a signed 64-bit number, so it is refused for its length and not for overflow.
  const struct {
    const char* why;
    QByteArray file;
    TSignatureFault fault;
  } cases[] = {
      {"as written by the signing", Signed(kBody), F::None},
      {"nothing after the closing quote", Signed(kBody, ""), F::None},
      {"blanks, tabs and CR LF after it", Signed(kBody, " \t\r\n\r\n  "), F::None},
      {"CR LF lines", Signed("seq=\"7\"\r\nexpires=\"2027-01-02_18:00\"\r\nP3=\"1\"\r\n"), F::None},
      {"all on one line", Signed("P3=\"1\" seq=\"7\" expires=\"2027-01-02_18:00\" "), F::None},
      {"an earlier sig is part of the signed bytes", Signed(kBody + sig), F::None},
      {"the first seq counts, as the pair reader reads", Signed("seq=\"7\" seq=\"x\" " + kBody), F::None},
      {"unsigned", kBody, F::NotSigned},
      {"a sig in capitals is no signature", kBody + sig.toUpper(), F::NotSigned},
      {"UTF-16", QByteArray("\xFF\xFEs\0i\0g\0=\0\"\0", 12), F::NotSigned},
      {"uppercase hex", upper, F::SignatureForm},
      {"63 digits", kBody + "sig=\"" + CommandSignature(kBody, kKey).left(63) + "\"\n", F::SignatureForm},
      {"65 digits", kBody + "sig=\"" + CommandSignature(kBody, kKey) + "0\"\n", F::SignatureForm},
      {"never closed", kBody + "sig=\"" + CommandSignature(kBody, kKey), F::SignatureForm},
      {"blank inside the quotes", kBody + "sig=\" " + CommandSignature(kBody, kKey).left(63) + "\"", F::SignatureForm},
      {"empty", kBody + "sig=\"\"", F::SignatureForm},
      {"a pair after sig", Signed(kBody, "\nP9=\"1\"\n"), F::NotLast},
      {"a NUL after sig", Signed(kBody, QByteArray("\n\0", 2)), F::NotLast},
      {"sig in the middle", Signed("seq=\"7\"\nexpires=\"2027-01-02_18:00\"\n", "\nP3=\"1\"\n"), F::NotLast},
      {"one byte changed", altered, F::Mismatch},
      {"a byte added", " " + Signed(kBody), F::Mismatch},
      {"the wrong key", Signed(kBody, "\n", "correct horse battery stapler"), F::Mismatch},
      {"signed with an open value", Signed("seq=\"7\" expires=\"2027-01-02_18:00\" P3=\"1 "), F::OpenValue},
      {"no seq", Signed("expires=\"2027-01-02_18:00\" P3=\"1\" "), F::Seq},
      {"a negative seq", Signed("seq=\"-7\" expires=\"2027-01-02_18:00\" P3=\"1\" "), F::Seq},
      {"a fraction", Signed("seq=\"7.5\" expires=\"2027-01-02_18:00\" P3=\"1\" "), F::Seq},
      {"a blank in the seq", Signed("seq=\" 7\" expires=\"2027-01-02_18:00\" P3=\"1\" "), F::Seq},
      {"a hex seq", Signed("seq=\"0x7\" expires=\"2027-01-02_18:00\" P3=\"1\" "), F::Seq},
      {"19 digits", Signed("seq=\"1234567890123456789\" expires=\"2027-01-02_18:00\" "), F::Seq},
      {"no expires", Signed("seq=\"7\" P3=\"1\" "), F::Expires},
      {"a blank instead of _", Signed("seq=\"7\" expires=\"2027-01-02 18:00\" "), F::Expires},
      {"with seconds", Signed("seq=\"7\" expires=\"2027-01-02_18:00:00\" "), F::Expires},
      {"short numbers", Signed("seq=\"7\" expires=\"2027-1-2_18:00\" "), F::Expires},
      {"no such day", Signed("seq=\"7\" expires=\"2027-02-30_18:00\" "), F::Expires},
      {"no such hour", Signed("seq=\"7\" expires=\"2027-01-02_24:00\" "), F::Expires},
      {"day.month.year", Signed("seq=\"7\" expires=\"02.01.2027_18:00\" "), F::Expires},
  };
  for (const auto& c : cases) {
    // Compared as int so that a failure prints the two fault numbers beside the row's description.
    EXPECT_EQ(int(ReadSignedCommand(c.file, kKey).Fault), int(c.fault)) << c.why;
  }
}

// What a file asks is read from the signed part alone, as the pair reader reads it.
TEST(CommandSignature, WishesComeFromTheSignedPart) {
  // p3 and P3 name the same program and the first one counts, so P3 ends On despite the later 0.
  // The value "on" is neither 1 nor 0 and asks nothing.
  const TSignedCommand c =
      ReadSignedCommand(Signed("seq=\"1\" expires=\"2030-01-01_00:00\" p3=\"1\" P3=\"0\" P4=\"on\" P32=\"0\"\n"), kKey);
  ASSERT_EQ(c.Fault, TSignatureFault::None);
  EXPECT_EQ(c.Wishes[2], TProgramWish::On);
  EXPECT_EQ(c.Wishes[3], TProgramWish::None);
  EXPECT_EQ(c.Wishes[31], TProgramWish::Off);
}

TEST(CommandSignature, SignedFilesReadBack) {
  // Month, day and hour have one digit here, so the text must be padded to 07-09_06:45; the reader
  // refuses short numbers.
  const TDateTime expires = EncodeDateTime(2031, 7, 9, 6, 45, 0);
  const QByteArray file = SignCommandFile("P3=\"1\" P5=\"0\"", 1767300001, expires, kKey);
  // SignCommandFile puts seq and expires in front of the wishes and adds the newline before sig,
  // so all three are signed.
  EXPECT_TRUE(file.startsWith("seq=\"1767300001\"\nexpires=\"2031-07-09_06:45\"\nP3=\"1\" P5=\"0\"\nsig=\""));
  EXPECT_TRUE(file.endsWith("\"\n"));
  const TSignedCommand c = ReadSignedCommand(file, kKey);
  ASSERT_EQ(c.Fault, TSignatureFault::None);
  EXPECT_EQ(c.Seq, 1767300001);
  // Equality holds because the expiry was given on a whole minute.
  EXPECT_EQ(c.Expires, expires);
  EXPECT_EQ(c.Wishes[2], TProgramWish::On);
  // The expiry is written to the minute, seconds dropped.
  EXPECT_EQ(ExpiresText(expires + 59.0 / 86400), QStringLiteral("2031-07-09_06:45"));
}

// The unequal pairs differ in the last byte, in the first byte, and in length alone.
TEST(CommandSignature, SameBytesComparesWholeArrays) {
  EXPECT_TRUE(SameBytesInConstantTime("abc", "abc"));
  EXPECT_TRUE(SameBytesInConstantTime("", ""));
  EXPECT_FALSE(SameBytesInConstantTime("abc", "abd"));
  EXPECT_FALSE(SameBytesInConstantTime("xbc", "abc"));
  EXPECT_FALSE(SameBytesInConstantTime("abc", "abcd"));
  // The explicit length keeps the NUL in the array; without it both sides would be the single byte
  // a and compare equal.
  EXPECT_FALSE(SameBytesInConstantTime(QByteArray("a\0", 2), "a"));
}

}  // namespace
