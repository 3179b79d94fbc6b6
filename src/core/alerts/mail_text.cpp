#include "core/alerts/mail_text.h"

#include <QDateTime>

#include "core/support/text_forms.h"

namespace {

bool PlainAscii(const QByteArray& bytes) {
  for (char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 127 || (u < 32 && c != '\n')) return false;
  }
  return true;
}

QString OneLine(const QString& text) {
  QString line = text;
  for (QChar& c : line)
    if (c.unicode() < 32 || c.unicode() == 127) c = QLatin1Char(' ');
  return line.trimmed();
}

// The domain of the sender's address, for the Message-ID.
QByteArray DomainOf(const QString& address) {
  const int at = int(address.lastIndexOf(QLatin1Char('@')));
  const QByteArray domain = at >= 0 ? address.mid(at + 1).toUtf8() : QByteArray();
  return domain.isEmpty() ? QByteArrayLiteral("tarnhof.invalid") : domain;
}

}  // namespace

QByteArray EncodedHeader(const QString& value, int nameLength, bool fold) {
  const QByteArray utf8 = OneLine(value).toUtf8();
  bool plain = PlainAscii(utf8) && !utf8.contains("=?");
  if (plain && (!fold || nameLength + utf8.size() <= 78)) return utf8;
  if (plain) {
    // Folded at blanks.
    QByteArray out;
    int lineLength = nameLength;
    for (const QByteArray& word : utf8.split(' ')) {
      if (!out.isEmpty() && lineLength + 1 + word.size() > 78) {
        out += "\r\n";
        lineLength = 0;
      }
      if (!out.isEmpty()) {
        out += ' ';
        ++lineLength;
      }
      out += word;
      lineLength += int(word.size());
    }
    return out;
  }
  // Encoded words of at most 75 characters ("=?UTF-8?B?" + base64 + "?="), each line
  // of at most 78 with what stands before the word, cut between characters, never
  // inside one.
  QByteArray out;
  const QString text = OneLine(value);
  QByteArray chunk;
  const auto room = [&] {
    const int lineStart = out.isEmpty() ? nameLength : 1;
    return std::min(45, 3 * ((78 - lineStart - 12) / 4));
  };
  const auto flush = [&] {
    if (chunk.isEmpty()) return;
    if (!out.isEmpty()) out += fold ? "\r\n " : " ";
    out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
    chunk.clear();
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QByteArray piece = text.mid(i, n).toUtf8();
    if (chunk.size() + piece.size() > room()) flush();
    chunk += piece;
    i += n - 1;
  }
  flush();
  return out;
}

QByteArray MailMessageText(const TAlertMessage& message, const QString& from, const QStringList& to,
                           TDateTime now) {
  QByteArray m;
  const QDateTime date = ToQDateTime(now);
  m += "Date: " + date.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
  m += "From: " + OneLine(from).toUtf8() + "\r\n";
  QStringList recipients;
  for (const QString& address : to) recipients << OneLine(address);
  m += "To: " + recipients.join(QStringLiteral(", ")).toUtf8() + "\r\n";
  m += "Subject: " + EncodedHeader(AlertSubject(message), 9) + "\r\n";
  // The same for every attempt of the message, so that a server that took it without
  // its answer reaching us (a timeout) and got it again can tell.
  const QString uid = IsAlertMessageUid(message.Uid) ? message.Uid : NewAlertMessageUid();
  m += "Message-ID: <tarnhof." + uid.toLatin1() + '@' + DomainOf(from) + ">\r\n";
  m += "MIME-Version: 1.0\r\n";
  m += "Content-Type: text/plain; charset=utf-8\r\n";
  const QByteArray body = AlertBody(message).toUtf8();
  bool shortLines = true;
  for (const QByteArray& line : body.split('\n'))
    if (line.size() > 900) shortLines = false;
  if (PlainAscii(body) && shortLines) {
    m += "Content-Transfer-Encoding: 7bit\r\n\r\n";
    QByteArray crlf = body;
    crlf.replace("\n", "\r\n");
    m += crlf + "\r\n";
  } else {
    m += "Content-Transfer-Encoding: base64\r\n\r\n";
    const QByteArray b64 = body.toBase64();
    for (qsizetype i = 0; i < b64.size(); i += 76) m += b64.mid(i, 76) + "\r\n";
  }
  return m;
}
