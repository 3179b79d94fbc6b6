// What of a server's reply may be traced: the password masked wherever it may stand
// (MaskPassword's rule), and nothing else of the reply lost.
#include <gtest/gtest.h>

#include "core/ftp/password_mask.h"
#include "support/qt_printers.h"

namespace {

TEST(PasswordMask, ThePasswordInAnyCaseAndTheEchoedLoginCommand) {
  const struct {
    const char *password, *text, *masked;
  } cases[] = {
      // Three characters or more: wherever it stands, in any letter case.
      {"Wq7-secret", "530 Password Wq7-secret is wrong.", "530 Password *** is wrong."},
      {"Wq7-secret", "530 Password WQ7-SECRET is wrong.", "530 Password *** is wrong."},
      {"Wq7-secret", "530 Nope:wq7-secretwq7-SECRET!", "530 Nope:******!"},
      {"abc", "530 abcd xabc", "530 ***d x***"},
      // One or two characters: only as a word of its own, in any letter case.
      {"ab", "530 Password AB rejected, ab too.", "530 Password *** rejected, *** too."},
      {"ab", "530 Absent: about tab lab", "530 Absent: about tab lab"},
      {"q", "530 q='Q' quits", "530 ***='***' quits"},
      {"7", "530 Line 17 of 7", "530 Line 17 of ***"},
      {"!", "530 Bad! ! end", "530 Bad! *** end"},
      // The echoed login command: the rest of its line, whatever the password.
      {"xy", "500 Unknown command PASS xyz here\r\n214 Help.\r\n", "500 Unknown command PASS ***\r\n214 Help.\r\n"},
      {"", "500 pass Anything at all", "500 pass ***"},
      {"secret", "530 BYPASS secret", "530 BYPASS ***"},  // a word that ends in PASS is no command
      {"", "500 PASS \r\n", "500 PASS \r\n"},
      // Nothing to mask: the text stays as it was.
      {"Wq7-secret", "550 /www/tmp.txt is not retrievable.\r\n", "550 /www/tmp.txt is not retrievable.\r\n"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.password) + " / " + c.text);
    EXPECT_EQ(MaskPassword(QString::fromLatin1(c.text), QString::fromLatin1(c.password)), QString::fromLatin1(c.masked));
  }
}

}  // namespace
