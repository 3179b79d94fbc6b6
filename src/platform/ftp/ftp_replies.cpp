#include "platform/ftp/ftp_replies.h"

namespace {

// The code of a reply line: three digits, then a blank (the last line) or a hyphen
// (more lines follow). -1 when the line does not start so.
int CodeOf(const QString& line, QChar& separator) {
  if (line.size() < 3) return -1;
  for (int i = 0; i < 3; ++i)
    if (!line[i].isDigit()) return -1;
  separator = line.size() > 3 ? line[3] : QLatin1Char(' ');
  return line.left(3).toInt();
}

}  // namespace

void TFtpReplies::Received(const char* data, size_t size) {
  partial_.append(data, qsizetype(size));
  qsizetype end;
  while ((end = partial_.indexOf('\n')) >= 0) {
    QByteArray line = partial_.left(end);
    partial_.remove(0, end + 1);
    if (line.endsWith('\r')) line.chop(1);
    Line(QString::fromUtf8(line));
  }
}

void TFtpReplies::Line(const QString& line) {
  QChar separator;
  const int code = CodeOf(line, separator);
  if (open_.isEmpty()) {
    if (code < 0) return;  // noise between replies
    openCode_ = code;
  }
  open_ << line;
  // A reply is complete with a line of its code and a blank; a line that does not
  // carry a code at all is a complete reply of its own when nothing is open.
  const bool lastLine = code == openCode_ && separator != QLatin1Char('-');
  if (!lastLine) return;
  last_ = open_;
  lastCode_ = openCode_;
  open_.clear();
  if (lastCode_ == 230) loggedIn_ = true;
  if (!awaiting_.isEmpty()) {
    replyTo_[awaiting_] = last_;
    awaiting_.clear();
  }
}

void TFtpReplies::Sent(const char* data, size_t size) {
  const QByteArray line(data, qsizetype(size));
  const qsizetype blank = line.indexOf(' ');
  awaiting_ = QString::fromLatin1(line.left(blank < 0 ? line.size() : blank)).trimmed().toUpper();
  lastSent_ = awaiting_;
}

QString TFtpReplies::Last() const {
  QString text;
  for (const QString& line : last_) text += line + QStringLiteral("\r\n");
  return text;
}

QString TFtpReplies::ReplyTo(const QString& word, int& code) const {
  const QStringList reply = replyTo_.value(word);
  code = 0;
  if (reply.isEmpty()) return QString();
  QChar separator;
  code = CodeOf(reply.first(), separator);
  return reply.first().mid(4);
}
