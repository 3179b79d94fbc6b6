#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "core/alerts/alert_message.h"

// The message as it goes to the mail server (RFC 5322, CR LF line ends): Date, From,
// To, Subject (RFC 2047 encoded words where it is not plain ASCII), Message-ID
// (<tarnhof.UID@the sender's domain>, the message's Uid: the same at every attempt) and a
// plain text UTF-8 body (7bit where it is plain ASCII, else base64). No header line
// takes a line break from the texts, so nothing in a channel name or the page title
// can add a header or a recipient. `now` gives the Date header.
QByteArray MailMessageText(const TAlertMessage& message, const QString& from, const QStringList& to,
                           TDateTime now);

// A header value as RFC 2047 encoded words (UTF-8, base64) where it is not plain
// printable ASCII; `nameLength` is the length of "Subject: " ahead of it on the first
// line. With `fold` the lines are folded so that none is longer than 78 characters (a
// mail header); without, the words stay on one line separated by blanks (an HTTP
// header, which must not be folded).
QByteArray EncodedHeader(const QString& value, int nameLength, bool fold = true);
