#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Whether a server accepts connections on this port of 127.0.0.1: a server started as
// a child process is up once it does.
inline bool AcceptsOnLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<unsigned short>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// A port of 127.0.0.1 nobody listens on now (the kernel's pick for a socket bound to
// port 0), for a server that cannot be told to take any free one; 0 when none.
inline int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

// Waits up to `ms` until a server started as `process` has named its port in its log
// (the first group of `portLine`) and accepts connections on it. The port, or 0 when
// the process ended or the time passed first.
inline int WaitForLoopbackServer(QProcess& process, const std::function<QByteArray()>& log,
                                 const QRegularExpression& portLine, int ms) {
  int port = 0;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    if (port == 0) {
      const QRegularExpressionMatch m = portLine.match(QString::fromUtf8(log()));
      if (m.hasMatch()) port = m.captured(1).toInt();
    }
    if (port > 0 && AcceptsOnLoopback(port)) return port;
    if (process.waitForFinished(20)) break;
  }
  return 0;
}

// Ends a server started as a child process, if it still runs.
inline void StopLoopbackServer(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.kill();
  process.waitForFinished(3000);
}
