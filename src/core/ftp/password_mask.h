#pragma once

#include <QString>

// A text that came from outside the program (a server's reply, a library's error
// text) as it may be traced or shown: every place where the password may stand in it
// reads "***". A server has no business repeating the password, but some echo the
// command they refuse, and some change its letter case on the way.
//   - The rest of a line after the word "PASS " (any letter case) is masked: that is
//     the login command echoed, whatever the password is.
//   - A password of 3 or more characters is masked wherever it stands, in any letter
//     case.
//   - A password of 1 or 2 characters is masked only where it stands as a word of its
//     own (any letter case): neither the character before it nor the one after it is
//     a letter or digit. Masking every occurrence would turn a reply into noise (a
//     password "a" in every word), and a one- or two-character run inside a longer
//     word does not tell which characters the password has.
// An empty password masks only the PASS lines.
QString MaskPassword(const QString& text, const QString& password);
