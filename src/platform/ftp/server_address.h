#pragma once

#include <QByteArray>
#include <QString>

// The server a host setting names ("name" or "name:port", "[v6]:port" too) for a
// protocol of libcurl.
struct TServer {
  QByteArray Url;  // "ftp://host[:port]/"; empty when the setting is no host name
  QString Name;    // "ftp.example.org", "::1"
  QString Address; // "ftp.example.org:21", "[::1]:21": as the messages name it
};

// scheme: "ftp", "sftp"; defaultPort: the port the scheme has when the setting names none.
TServer ServerOf(const QString& host, const QString& scheme, int defaultPort);
