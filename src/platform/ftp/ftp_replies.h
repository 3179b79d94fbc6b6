#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// The server's replies on the control connection as libcurl's debug callback hands
// them over (in pieces of any size). Keeps the last complete reply, whether the login
// went through, and the first reply to a few commands. Of the commands sent only the
// command word is looked at: the arguments (the password among them) are never kept.
class TFtpReplies {
 public:
  // Bytes the server sent (CURLINFO_HEADER_IN).
  void Received(const char* data, size_t size);
  // A command line the client sent (CURLINFO_HEADER_OUT).
  void Sent(const char* data, size_t size);

  // All lines of the last complete reply, each followed by CR LF; empty before one.
  QString Last() const;
  // The three-digit code of the last complete reply, 0 before one.
  int LastCode() const { return lastCode_; }
  bool LoggedIn() const { return loggedIn_; }
  // The word of the last command sent ("RNTO"); empty before one.
  QString LastSent() const { return lastSent_; }
  // The last command sent has had a reply (or none was sent): the last reply is not
  // one to an earlier command.
  bool Answered() const { return awaiting_.isEmpty(); }
  // The first complete reply after the last time the command word was sent
  // ("SIZE", "PWD"), without its code and separator; `code` gets its code.
  QString ReplyTo(const QString& word, int& code) const;

 private:
  void Line(const QString& line);

  QByteArray partial_;
  QStringList open_;
  int openCode_ = 0;
  QStringList last_;
  int lastCode_ = 0;
  bool loggedIn_ = false;
  QString awaiting_;
  QString lastSent_;
  QMap<QString, QStringList> replyTo_;
};
