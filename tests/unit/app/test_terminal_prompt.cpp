// The terminal prompt of a run without a window, on a real pseudo-terminal: a hidden
// answer is not echoed and the echo comes back afterwards, a visible one is echoed, a
// signal byte cancels a waiting prompt, and an input that is no terminal is never read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <thread>

#include "platform/terminal/credential_prompt.h"
#include "platform/terminal/terminal_prompt.h"

namespace {

class TPty {
 public:
  TPty() { ok = ::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0; }
  ~TPty() {
    if (master >= 0) ::close(master);
    if (slave >= 0) ::close(slave);
  }
  bool Echoes() const {
    termios t{};
    return ::tcgetattr(slave, &t) == 0 && (t.c_lflag & ECHO) != 0;
  }
  int master = -1, slave = -1;
  bool ok = false;
};

// What the terminal shows, read from the master side until `mark` appears or `ms` pass.
QByteArray ReadUntil(int fd, const QByteArray& mark, int ms) {
  QByteArray seen;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms && (mark.isEmpty() || !seen.contains(mark))) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) seen.append(buf, int(n));
  }
  return seen;
}

struct TAnswer {
  TPromptResult result = TPromptResult::NoTerminal;
  QString text;
};

TEST(AppTerminalPrompt, HiddenAnswerIsNotEchoedAndEchoIsRestored) {
  TPty pty;
  ASSERT_TRUE(pty.ok);
  ASSERT_TRUE(pty.Echoes());
  TAnswer a;
  std::thread asker([&] { a.result = PromptLine(QStringLiteral("Input pw:"), true, a.text, pty.slave, pty.slave); });
  QByteArray shown = ReadUntil(pty.master, "Input pw:", 5000);
  ASSERT_EQ(::write(pty.master, "s3cr et\n", 8), 8);
  asker.join();
  shown += ReadUntil(pty.master, QByteArray(), 200);
  EXPECT_EQ(a.result, TPromptResult::Answered);
  EXPECT_EQ(a.text, QStringLiteral("s3cr et"));
  EXPECT_FALSE(shown.contains("s3cr")) << shown.toStdString();
  EXPECT_TRUE(pty.Echoes());

  // A visible answer (the user name) is echoed as typed.
  std::thread user([&] { a.result = PromptLine(QStringLiteral("Input user:"), false, a.text, pty.slave, pty.slave); });
  shown = ReadUntil(pty.master, "Input user:", 5000);
  ASSERT_EQ(::write(pty.master, "anna\n", 5), 5);
  user.join();
  shown += ReadUntil(pty.master, "anna", 1000);
  EXPECT_EQ(a.text, QStringLiteral("anna"));
  EXPECT_TRUE(shown.contains("anna"));
}

TEST(AppTerminalPrompt, SignalByteCancelsAWaitingPrompt) {
  TPty pty;
  ASSERT_TRUE(pty.ok);
  int cancel[2];
  ASSERT_EQ(::pipe(cancel), 0);
  TAnswer a;
  std::thread asker([&] {
    a.result = PromptLine(QStringLiteral("Input pw:"), true, a.text, pty.slave, pty.slave, cancel[0]);
  });
  ReadUntil(pty.master, "Input pw:", 5000);
  ASSERT_EQ(::write(pty.master, "half", 4), 4);  // typed, never finished
  ASSERT_EQ(::write(cancel[1], "\x0f", 1), 1);
  asker.join();
  EXPECT_EQ(a.result, TPromptResult::Cancelled);
  EXPECT_TRUE(a.text.isEmpty());
  EXPECT_TRUE(pty.Echoes());
  ::close(cancel[0]);
  ::close(cancel[1]);
}

TEST(AppTerminalPrompt, NoTerminalIsNeverRead) {
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  ASSERT_EQ(::write(in[1], "typed\n", 6), 6);
  QString answer = QStringLiteral("old");
  EXPECT_EQ(PromptLine(QStringLiteral("Input pw:"), true, answer, in[0], in[1]), TPromptResult::NoTerminal);
  EXPECT_TRUE(answer.isEmpty());
  char buf[8];
  EXPECT_EQ(::read(in[0], buf, sizeof buf), 6);  // still there
  ::close(in[0]);
  ::close(in[1]);

  const QString text = CredentialNotAskedText(QStringLiteral("pw"), QStringLiteral("tarnhof.xml"));
  EXPECT_TRUE(text.contains(QStringLiteral("FTP password")));
  EXPECT_TRUE(text.contains(QStringLiteral("pw attribute of the ftp section in tarnhof.xml")));
  EXPECT_TRUE(text.contains(QStringLiteral(" --set-credentials at a terminal")));
}

}  // namespace
