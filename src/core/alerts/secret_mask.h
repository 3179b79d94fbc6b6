#pragma once

#include <QString>
#include <QStringList>

// A URL as it may be shown: its user information and its query (where tokens live)
// replaced by "***", its fragment left out: "https://***@ntfy.example.org/house?***".
// A text that is no URL shows as "(url not shown)".
QString MaskUrl(const QString& url);

// The parts of a URL that are secret, in the forms they may appear in a text: the user
// information, the user name and the password alone, the query and each of its values,
// each as written and percent-decoded. Parts shorter than 3 characters are left out (they would mask
// ordinary words).
QStringList UrlSecrets(const QString& url);

// `text` with every occurrence of each secret (3 characters or more) replaced by "***",
// the longest first.
QString MaskSecrets(const QString& text, const QStringList& secrets);
