// The FTP queue with its libcurl workers against a real server (pyftpdlib on
// 127.0.0.1, tests/support/ftp_server.h): what each command leaves on the server and
// in the working folder, the result texts, the faults, TLS and the timeout.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include "core/ftp/ftp.h"
#include "support/ftp_server.h"
#include "platform/ftp/ftp_thread.h"
#include "support/qt_printers.h"
#include "support/temp_dir.h"

namespace {

QByteArray Bytes(const QString& name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& name, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(name).absolutePath());
  QFile f(name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << name.toStdString();
  ASSERT_EQ(f.write(bytes), bytes.size());
}

// Compares file contents without printing them.
::testing::AssertionResult SameBytes(const QByteArray& a, const QByteArray& b) {
  if (a == b) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a.size() << " bytes differ from " << b.size() << " bytes";
}

QByteArray Noise(int size) {
  QByteArray b(size, Qt::Uninitialized);
  for (char& c : b) c = char(QRandomGenerator::global()->bounded(256));
  return b;
}

struct TResult {
  QString Command, File, Argument, Text;
};

// A queue with the program's workers, in a fresh working folder; the real clock.
class FtpRun {
 public:
  explicit FtpRun(const QString& host, const QString& password = TFtpServer::kPassword) {
    settings.Host = host;
    settings.User = TFtpServer::kUser;
    settings.Password = password;
    settings.PauseMs = 20;
  }
  ~FtpRun() { ftp.reset(); }

  TFtp& Ftp() {
    if (!ftp)
      ftp = std::make_unique<TFtp>(
          settings,
          [this](const QString& c, const QString& f, const QString& a, const QString& r) {
            results.push_back({c, f, a, r});
          },
          &TFtpThread::Start);
    return *ftp;
  }

  // Ticks until `count` results are in or `ms` have passed.
  bool WaitResults(int count, int ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (int(results.size()) < count && t.elapsed() < ms) {
      Ftp().Tick();
      QThread::msleep(5);
    }
    return int(results.size()) >= count;
  }

  // One task to its end; its result text.
  QString Run(const QString& command, const QString& file, const QString& argument = QString()) {
    const int before = int(results.size());
    Ftp().AddTask(command, file, argument);
    if (!WaitResults(before + 1)) return QStringLiteral("(no result)");
    return results.back().Text;
  }

  TInTempDir dir;
  TFtpSettings settings;
  std::unique_ptr<TFtp> ftp;
  std::vector<TResult> results;
};

bool WaitNoWorkerThreads(int ms) {
  QElapsedTimer t;
  t.start();
  while (TFtpThread::Running() > 0 && t.elapsed() < ms) QThread::msleep(10);
  return TFtpThread::Running() == 0;
}

TEST(FtpTransfers, PutReplacesTheFileAndKeepsTheOldOneUnderItsArchiveName) {
  TFtpServer server;
  ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
  const struct {
    QString dir, archive;
  } cases[] = {
      {QString(), QStringLiteral("day_2024-05-01_13h.gif")},  // the folder change sent with an empty Dir
      {QStringLiteral("www/house"), QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir.toStdString());
    ASSERT_TRUE(QDir().mkpath(server.Path(c.dir)));
    const QString remote = QDir(server.Path(c.dir)).filePath(QStringLiteral("day.gif"));
    Write(remote, "the old picture");
    FtpRun run(server.Host());
    run.settings.Dir = c.dir;
    const QByteArray picture = Noise(300 * 1024);
    Write(QStringLiteral("day.gif"), picture);

    EXPECT_EQ(run.Run(QStringLiteral("put"), QStringLiteral("day.gif"), c.archive), QStringLiteral("ok"));
    EXPECT_TRUE(SameBytes(Bytes(remote), picture));
    QStringList expected{QStringLiteral("day.gif")};
    if (!c.archive.isEmpty()) {
      EXPECT_TRUE(SameBytes(Bytes(QDir(server.Path(c.dir)).filePath(c.archive)), QByteArray("the old picture")));
      expected << c.archive;
    }
    expected.sort();
    EXPECT_EQ(QDir(server.Path(c.dir)).entryList(QDir::Files, QDir::Name), expected);  // no day_tmp_.gif
  }
}

TEST(FtpTransfers, GetReplacesTheLocalFileOnlyWhenTheDownloadSucceeds) {
  TFtpServer server;
  ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
  Write(server.Path(QStringLiteral("tmp.txt")), "P1=\"1\"");
  Write(server.Path(QStringLiteral("empty.txt")), "");
  FtpRun run(server.Host());
  Write(QStringLiteral("tmp.txt"), "P1=\"0\" and an older, longer text");
  Write(QStringLiteral("tmp_tmp_.txt"), "left by an earlier run");
  Write(QStringLiteral("empty.txt"), "local");
  Write(QStringLiteral("missing.txt"), "keep me");

  EXPECT_EQ(run.Run(QStringLiteral("get"), QStringLiteral("tmp.txt")), QStringLiteral("ok"));
  EXPECT_TRUE(SameBytes(Bytes(QStringLiteral("tmp.txt")), QByteArray("P1=\"1\"")));
  EXPECT_EQ(run.Run(QStringLiteral("get"), QStringLiteral("empty.txt")), QStringLiteral("ok"));
  EXPECT_TRUE(QFile::exists(QStringLiteral("empty.txt")));
  EXPECT_TRUE(SameBytes(Bytes(QStringLiteral("empty.txt")), QByteArray()));

  // A file the server does not have: its reply, and the local file as it was.
  const QString reply = run.Run(QStringLiteral("get"), QStringLiteral("missing.txt"));
  EXPECT_TRUE(reply.startsWith(QStringLiteral("550 "))) << reply.toStdString();
  EXPECT_TRUE(reply.endsWith(QStringLiteral("\r\n")));
  EXPECT_EQ(reply.count(QStringLiteral("\r\n")), 1);
  EXPECT_TRUE(SameBytes(Bytes(QStringLiteral("missing.txt")), QByteArray("keep me")));
  EXPECT_EQ(QDir().entryList(QDir::Files, QDir::Name),
            (QStringList{QStringLiteral("empty.txt"), QStringLiteral("missing.txt"), QStringLiteral("tmp.txt")}));
}

TEST(FtpTransfers, RenDelAndNulOnTheServer) {
  TFtpServer server;
  ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
  Write(server.Path(QStringLiteral("www/ten.txt")), "0123456789");
  Write(server.Path(QStringLiteral("www/empty.txt")), "");
  Write(server.Path(QStringLiteral("www/old.txt")), "old");
  Write(server.Path(QStringLiteral("empty.txt")), "");  // the same name outside the folder
  FtpRun run(server.Host());
  run.settings.Dir = QStringLiteral("www");
  const struct {
    QString command, file, argument, result;
    QStringList left;  // the folder's files afterwards
  } steps[] = {
      {QStringLiteral("nul"), QStringLiteral("ten.txt"), QString(), QStringLiteral("ok"),
       {QStringLiteral("empty.txt"), QStringLiteral("old.txt"), QStringLiteral("ten.txt")}},
      {QStringLiteral("nul"), QStringLiteral("empty.txt"), QString(), QStringLiteral("ok"),
       {QStringLiteral("old.txt"), QStringLiteral("ten.txt")}},
      {QStringLiteral("nul"), QStringLiteral("gone.txt"), QString(), QStringLiteral("ok"),  // the size query failed
       {QStringLiteral("old.txt"), QStringLiteral("ten.txt")}},
      {QStringLiteral("ren"), QStringLiteral("ten.txt"), QStringLiteral("new.txt"), QStringLiteral("ok"),
       {QStringLiteral("new.txt"), QStringLiteral("old.txt")}},
      {QStringLiteral("del"), QStringLiteral("old.txt"), QString(), QStringLiteral("ok"), {QStringLiteral("new.txt")}},
      {QStringLiteral("del"), QStringLiteral("old.txt"), QString(), QStringLiteral("550 "), {QStringLiteral("new.txt")}},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE((s.command + QLatin1Char(' ') + s.file).toStdString());
    const QString result = run.Run(s.command, s.file, s.argument);
    if (s.result == QLatin1String("ok"))
      EXPECT_EQ(result, s.result);
    else
      EXPECT_TRUE(result.startsWith(s.result) && result.endsWith(QStringLiteral("\r\n"))) << result.toStdString();
    EXPECT_EQ(QDir(server.Path(QStringLiteral("www"))).entryList(QDir::Files, QDir::Name), s.left);
  }
  EXPECT_TRUE(SameBytes(Bytes(server.Path(QStringLiteral("www/new.txt"))), QByteArray("0123456789")));
  EXPECT_TRUE(QFile::exists(server.Path(QStringLiteral("empty.txt"))));
}

TEST(FtpTransfers, ResultsWithoutConnecting) {
  TFtpServer server;
  ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
  const struct {
    QString host, command, file, result;
  } cases[] = {
      {server.Host(), QStringLiteral("cp"), QStringLiteral("a.txt"), QStringLiteral("Wrong Command")},
      {server.Host(), QStringLiteral("PUT"), QStringLiteral("a.txt"), QStringLiteral("Wrong Command")},
      {server.Host(), QStringLiteral("del"), QStringLiteral("a.txt\rDELE b.txt"), QStringLiteral("Wrong Command")},
      {server.Host(), QStringLiteral("put"), QStringLiteral("nothere.txt"), QStringLiteral("File not found")},
      {server.Host(), QStringLiteral("put"), QStringLiteral("."), QStringLiteral("File not found")},  // a folder
      {QString(), QStringLiteral("get"), QStringLiteral("a.txt"), QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.command + QLatin1Char(' ') + c.file).toStdString());
    FtpRun run(c.host);
    Write(QStringLiteral("a.txt"), "local");
    EXPECT_EQ(run.Run(c.command, c.file), c.result);
    EXPECT_TRUE(SameBytes(Bytes(QStringLiteral("a.txt")), QByteArray("local")));
  }
  EXPECT_EQ(server.Sessions(), 0) << server.Log().toStdString();
}

TEST(FtpTransfers, FailuresGiveTheServersReplyOrTheirOwnText) {
  TFtpServer plain, refusing({QStringLiteral("refuse")}), dropping({QStringLiteral("drop")}),
      full({QStringLiteral("full")});
  for (const TFtpServer* s : {&plain, &refusing, &dropping, &full})
    ASSERT_TRUE(s->Error().isEmpty()) << s->Error().toStdString();
  // A port that nothing listens on: a server started and ended.
  int closedPort = 0;
  {
    TFtpServer gone;
    closedPort = gone.Port();
  }
  const QString wrongPassword = QStringLiteral("not-the-Wq7-password");
  const struct {
    const TFtpServer* server;
    QString host, password, command, result;
  } cases[] = {
      {&plain, plain.Host(), wrongPassword, QStringLiteral("put"), QStringLiteral("530 Authentication failed.\r\n")},
      {nullptr, QStringLiteral("127.0.0.1:%1").arg(closedPort), TFtpServer::kPassword, QStringLiteral("put"),
       QStringLiteral("No connection")},
      {nullptr, QStringLiteral("no host/name"), TFtpServer::kPassword, QStringLiteral("put"),
       QStringLiteral("No connection")},
      {&refusing, refusing.Host(), TFtpServer::kPassword, QStringLiteral("put"),
       QStringLiteral("421-Service not available.\r\n421 Closing control connection.\r\n")},
      {&dropping, dropping.Host(), TFtpServer::kPassword, QStringLiteral("put"), QStringLiteral("Error")},
      {&full, full.Host(), TFtpServer::kPassword, QStringLiteral("put"),
       QStringLiteral("452 No space left on device; transfer aborted.\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result.toStdString());
    if (c.server) Write(c.server->Path(QStringLiteral("cam.jpg")), "the old photo");
    FtpRun run(c.host, c.password);
    Write(QStringLiteral("cam.jpg"), Noise(256 * 1024));
    const QString result = run.Run(c.command, QStringLiteral("cam.jpg"), QStringLiteral("cam_2024-05-01_09h.jpg"));
    EXPECT_EQ(result, c.result);
    EXPECT_FALSE(result.contains(c.password));
    // The old photo stays where it was, under its own name.
    if (c.server) {
      EXPECT_TRUE(SameBytes(Bytes(c.server->Path(QStringLiteral("cam.jpg"))), QByteArray("the old photo")));
    }
  }
  EXPECT_TRUE(WaitNoWorkerThreads(5000));
}

TEST(FtpTransfers, ATaskPastItsTimeoutIsReportedAndTheNextOneStarts) {
  TFtpServer server({QStringLiteral("slow"), 30});
  ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
  Write(server.Path(QStringLiteral("slow.txt")), "x");
  Write(server.Path(QStringLiteral("other.txt")), "x");
  FtpRun run(server.Host());
  run.settings.Timeout = 1.5 * kOneSecond;
  QElapsedTimer t;
  t.start();
  run.Ftp().AddTask(QStringLiteral("del"), QStringLiteral("slow.txt"), QString());
  run.Ftp().AddTask(QStringLiteral("del"), QStringLiteral("other.txt"), QString());
  ASSERT_TRUE(run.WaitResults(1));
  EXPECT_GE(t.elapsed(), 1500);
  EXPECT_EQ(run.results[0].File, QStringLiteral("slow.txt"));
  EXPECT_EQ(run.results[0].Text, QStringLiteral("Timeout"));
  EXPECT_EQ(run.Ftp().TaskCount(), 1);  // the next one runs while the abandoned one ends
  ASSERT_TRUE(run.WaitResults(2));
  EXPECT_EQ(run.results[1].Text, QStringLiteral("ok"));
  EXPECT_LT(t.elapsed(), 6000);
  EXPECT_FALSE(QFile::exists(server.Path(QStringLiteral("other.txt"))));
  // The abandoned transfer was aborted: its thread is gone long before the server's answer.
  EXPECT_TRUE(WaitNoWorkerThreads(3000));
  EXPECT_TRUE(QFile::exists(server.Path(QStringLiteral("slow.txt"))));
}

TEST(FtpTransfers, DestructionWaitsForARunningTransferOnlyWhileItRuns) {
  const struct {
    double serverDelay;
    int pauseMs;
    qint64 minMs, maxMs;
  } cases[] = {
      {0, 3000, 0, 1000},      // only the pause is left: no wait
      {1.2, 1000, 700, 3500},  // the transfer ends 0.9 s later: the wait ends with it
      // A transfer that does not end: 5 s on the program's clock (which this timer may
      // see a few milliseconds shorter), then abandoned.
      {30, 1000, 4900, 7000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serverDelay);
    TFtpServer server({QStringLiteral("slow"), c.serverDelay});
    ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
    Write(server.Path(QStringLiteral("slow.txt")), "x");
    FtpRun run(server.Host());
    run.settings.PauseMs = c.pauseMs;
    run.Ftp().AddTask(QStringLiteral("del"), QStringLiteral("slow.txt"), QString());
    run.Ftp().AddTask(QStringLiteral("del"), QStringLiteral("queued.txt"), QString());
    if (c.serverDelay == 0) {
      QElapsedTimer w;
      w.start();
      while (QFile::exists(server.Path(QStringLiteral("slow.txt"))) && w.elapsed() < 5000) QThread::msleep(10);
      QThread::msleep(100);
    } else {
      QThread::msleep(300);
    }
    QElapsedTimer t;
    t.start();
    run.ftp.reset();
    EXPECT_GE(t.elapsed(), c.minMs);
    EXPECT_LE(t.elapsed(), c.maxMs);
    EXPECT_TRUE(run.results.empty());  // nothing reported after the end
    EXPECT_TRUE(WaitNoWorkerThreads(3000));
  }
}

TEST(FtpTransfers, TlsIsRequiredOrTriedAndTheCertificateChecked) {
  TInTempDir certs;
  const QString cert = certs.Path(QStringLiteral("cert.pem")), key = certs.Path(QStringLiteral("key.pem"));
  ASSERT_TRUE(TFtpServer::MakeCertificate(cert, key));
  TFtpServer plain, tls({QString(), 0, cert, key});
  ASSERT_TRUE(plain.Error().isEmpty()) << plain.Error().toStdString();
  ASSERT_TRUE(tls.Error().isEmpty()) << tls.Error().toStdString();
  const struct {
    const TFtpServer* server;
    TFtpTls mode;
    QString caFile, result;
  } cases[] = {
      {&plain, TFtpTls::Require, QString(), QStringLiteral("500 ")},  // the server's answer to AUTH TLS
      {&plain, TFtpTls::Try, QString(), QStringLiteral("ok")},
      {&tls, TFtpTls::Require, cert, QStringLiteral("ok")},
      {&tls, TFtpTls::Try, cert, QStringLiteral("ok")},
      {&tls, TFtpTls::Require, QString(), QStringLiteral("No connection")},  // a certificate nobody trusts
      {&tls, TFtpTls::Off, QString(), QStringLiteral("550 SSL/TLS required on the control channel.\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result.toStdString() + " " + std::to_string(int(c.mode)));
    FtpRun run(c.server->Host());
    run.settings.Tls = c.mode;
    run.settings.CaFile = c.caFile;
    Write(QStringLiteral("week.gif"), Noise(64 * 1024));
    const QString result = run.Run(QStringLiteral("put"), QStringLiteral("week.gif"));
    EXPECT_TRUE(result.startsWith(c.result)) << result.toStdString();
    if (c.result == QLatin1String("ok")) {
      EXPECT_TRUE(SameBytes(Bytes(c.server->Path(QStringLiteral("week.gif"))), Bytes(QStringLiteral("week.gif"))));
      QFile::remove(QStringLiteral("week.gif"));
      EXPECT_EQ(run.Run(QStringLiteral("get"), QStringLiteral("week.gif")), QStringLiteral("ok"));
      EXPECT_TRUE(SameBytes(Bytes(QStringLiteral("week.gif")), Bytes(c.server->Path(QStringLiteral("week.gif")))));
    }
    QFile::remove(c.server->Path(QStringLiteral("week.gif")));
  }
}

}  // namespace
