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
#include "platform/ftp/curl_share.h"
#include "platform/ftp/ftp_thread.h"
#include "support/proc_entries.h"
#include "support/qt_printers.h"
#include "support/temp_dir.h"
#include "support/waiting.h"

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
    FtpWorkerFactory start = &TFtpThread::Start;
    if (shared) start = [share = TCurlShare::Make()](const TFtpJob& job) { return TFtpThread::StartSharing(job, share); };
    if (!ftp)
      ftp = std::make_unique<TFtp>(
          settings,
          [this](const QString& c, const QString& f, const QString& a, const QString& r) {
            results.push_back({c, f, a, r});
          },
          start);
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
  // The workers share their connections, as the program's link does (MakeCurlFtpLink).
  bool shared = false;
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
  const QString wrong = QStringLiteral("Wrong Command");
  const struct {
    QString host, command, file, argument, result;
  } cases[] = {
      {server.Host(), QStringLiteral("cp"), QStringLiteral("a.txt"), QString(), wrong},
      {server.Host(), QStringLiteral("PUT"), QStringLiteral("a.txt"), QString(), wrong},
      {server.Host(), QStringLiteral("del"), QStringLiteral("a.txt\rDELE b.txt"), QString(), wrong},
      {server.Host(), QStringLiteral("put"), QStringLiteral("nothere.txt"), QString(), QStringLiteral("File not found")},
      {server.Host(), QStringLiteral("put"), QStringLiteral("."), QString(), QStringLiteral("File not found")},  // a folder
      // A get's argument is its size limit: a positive decimal number or nothing.
      {server.Host(), QStringLiteral("get"), QStringLiteral("a.txt"), QStringLiteral("0"), wrong},
      {server.Host(), QStringLiteral("get"), QStringLiteral("a.txt"), QStringLiteral("64k"), wrong},
      {server.Host(), QStringLiteral("get"), QStringLiteral("a.txt"), QStringLiteral("-5"), wrong},
      {server.Host(), QStringLiteral("get"), QStringLiteral("a.txt"), QStringLiteral("99999999999999999999"), wrong},
      {QString(), QStringLiteral("get"), QStringLiteral("a.txt"), QString(), QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.command + QLatin1Char(' ') + c.file + QLatin1Char(' ') + c.argument).toStdString());
    FtpRun run(c.host);
    Write(QStringLiteral("a.txt"), "local");
    EXPECT_EQ(run.Run(c.command, c.file, c.argument), c.result);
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
  const QString closedHost = QStringLiteral("127.0.0.1:%1").arg(closedPort);
  // A failure without a reply names the server and libcurl's reason; `whole`: the
  // result is exactly the text, else it starts with it (the reason of a broken
  // connection depends on which side of it libcurl noticed first).
  const struct {
    const TFtpServer* server;
    QString host, password, command, result;
    bool whole;
  } cases[] = {
      {&plain, plain.Host(), wrongPassword, QStringLiteral("put"), QStringLiteral("530 Authentication failed.\r\n"),
       true},
      {nullptr, closedHost, TFtpServer::kPassword, QStringLiteral("put"),
       QStringLiteral("cannot connect to %1: Connection refused").arg(closedHost), true},
      {nullptr, QStringLiteral("no host/name"), TFtpServer::kPassword, QStringLiteral("put"),
       QStringLiteral("cannot connect to no host/name: not a host name"), true},
      {&refusing, refusing.Host(), TFtpServer::kPassword, QStringLiteral("put"),
       QStringLiteral("421-Service not available.\r\n421 Closing control connection.\r\n"), true},
      {&dropping, dropping.Host(), TFtpServer::kPassword, QStringLiteral("put"),
       QStringLiteral("transfer with %1 failed: ").arg(dropping.Host()), false},
      {&full, full.Host(), TFtpServer::kPassword, QStringLiteral("put"),
       QStringLiteral("452 No space left on device; transfer aborted.\r\n"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result.toStdString());
    if (c.server) Write(c.server->Path(QStringLiteral("cam.jpg")), "the old photo");
    FtpRun run(c.host, c.password);
    Write(QStringLiteral("cam.jpg"), Noise(256 * 1024));
    const QString result = run.Run(c.command, QStringLiteral("cam.jpg"), QStringLiteral("cam_2024-05-01_09h.jpg"));
    if (c.whole)
      EXPECT_EQ(result, c.result);
    else
      EXPECT_TRUE(result.startsWith(c.result) && result.size() > c.result.size()) << result.toStdString();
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
      // A server without TLS: said so, with its answer to AUTH and the setting to change.
      {&plain, TFtpTls::Require, QString(),
       "the FTP server at " + plain.Host() +
           QStringLiteral(" offers no TLS (500 Command \"AUTH\" not understood.), which tls=\"require\" needs: turn FTPS "
                          "on at the server, or set tls=\"try\" to log in without it (the password then goes in clear)")},
      {&plain, TFtpTls::Try, QString(), QStringLiteral("ok")},
      {&tls, TFtpTls::Require, cert, QStringLiteral("ok")},
      {&tls, TFtpTls::Try, cert, QStringLiteral("ok")},
      // A certificate nobody trusts: said so, with libcurl's reason.
      {&tls, TFtpTls::Require, QString(),
       QStringLiteral("certificate of 127.0.0.1 not trusted: SSL certificate problem: self-signed certificate, see cafile")},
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
    if (c.result.contains(QLatin1String("offers no TLS"))) {
      EXPECT_EQ(result, c.result);
    }
    if (c.result == QLatin1String("ok")) {
      EXPECT_TRUE(SameBytes(Bytes(c.server->Path(QStringLiteral("week.gif"))), Bytes(QStringLiteral("week.gif"))));
      QFile::remove(QStringLiteral("week.gif"));
      EXPECT_EQ(run.Run(QStringLiteral("get"), QStringLiteral("week.gif")), QStringLiteral("ok"));
      EXPECT_TRUE(SameBytes(Bytes(QStringLiteral("week.gif")), Bytes(c.server->Path(QStringLiteral("week.gif")))));
    }
    QFile::remove(c.server->Path(QStringLiteral("week.gif")));
  }
}

// The program's workers share their connections: a series of tasks logs in once, on
// plain FTP and on TLS, and each task works in the configured folder, named from the
// login folder, although the connection it takes over is still in the previous task's
// folder. A server that went away between two passes costs one login more, and the
// task that finds its connection gone gets through.
TEST(FtpTransfers, TasksGoOnOverOneLoginAndReconnectWhenTheServerClosedIt) {
  TInTempDir certs;
  const QString cert = certs.Path(QStringLiteral("cert.pem")), key = certs.Path(QStringLiteral("key.pem"));
  ASSERT_TRUE(TFtpServer::MakeCertificate(cert, key));
  const struct {
    const char* name;
    TFtpServer::TOptions options;
    TFtpTls tls;
  } cases[] = {
      {"plain", {}, TFtpTls::Off},
      {"TLS", {QString(), 0, cert, key}, TFtpTls::Require},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto server = std::make_unique<TFtpServer>(c.options);
    ASSERT_TRUE(server->Error().isEmpty()) << server->Error().toStdString();
    ASSERT_TRUE(QDir().mkpath(server->Path(QStringLiteral("www/house"))));
    FtpRun run(server->Host());
    run.shared = true;
    run.settings.Dir = QStringLiteral("www/house");
    run.settings.Tls = c.tls;
    run.settings.CaFile = c.options.CertFile;
    const QStringList files{QStringLiteral("year.gif"), QStringLiteral("day.gif"), QStringLiteral("tmp.html")};
    for (const QString& f : files) Write(f, Noise(20 * 1024));
    Write(server->Path(QStringLiteral("www/house/tmp.txt")), "P1=\"1\"");
    Write(server->Path(QStringLiteral("www/house/empty.txt")), "");
    // A pass as publishing queues it, and the commands that work on names only.
    for (const QString& f : files) run.Ftp().AddTask(QStringLiteral("put"), f, QString());
    run.Ftp().AddTask(QStringLiteral("get"), QStringLiteral("tmp.txt"), QStringLiteral("65536"));
    run.Ftp().AddTask(QStringLiteral("nul"), QStringLiteral("empty.txt"), QString());
    run.Ftp().AddTask(QStringLiteral("ren"), QStringLiteral("year.gif"), QStringLiteral("year_old.gif"));
    run.Ftp().AddTask(QStringLiteral("del"), QStringLiteral("day.gif"), QString());
    ASSERT_TRUE(run.WaitResults(7, 30000));
    for (const TResult& r : run.results) EXPECT_EQ(r.Text, QStringLiteral("ok")) << r.Command.toStdString() << " " << r.File.toStdString();
    EXPECT_EQ(QDir(server->Path(QStringLiteral("www/house"))).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("tmp.html"), QStringLiteral("tmp.txt"), QStringLiteral("year_old.gif")}));
    EXPECT_EQ(Bytes(QStringLiteral("tmp.txt")), QByteArray("P1=\"1\""));
    EXPECT_EQ(server->Log().count("' logged in."), 1) << server->Log().toStdString();
    EXPECT_EQ(server->Sessions(), 1);

    // The server goes and comes back on its port: the connection in the cache is dead.
    const int port = server->Port();
    server.reset();
    TFtpServer::TOptions again = c.options;
    again.Port = port;
    server = std::make_unique<TFtpServer>(again);
    ASSERT_TRUE(server->Error().isEmpty()) << server->Error().toStdString();
    ASSERT_TRUE(QDir().mkpath(server->Path(QStringLiteral("www/house"))));
    run.results.clear();
    for (const QString& f : files) run.Ftp().AddTask(QStringLiteral("put"), f, QString());
    ASSERT_TRUE(run.WaitResults(3, 30000));
    for (const TResult& r : run.results) EXPECT_EQ(r.Text, QStringLiteral("ok")) << r.File.toStdString();
    for (const QString& f : files)
      EXPECT_TRUE(SameBytes(Bytes(server->Path(QStringLiteral("www/house/") + f)), Bytes(f))) << f.toStdString();
    EXPECT_EQ(server->Log().count("' logged in."), 1) << server->Log().toStdString();
    // Ended with the link: its connection is closed with it.
    run.ftp.reset();
    EXPECT_TRUE(WaitNoWorkerThreads(3000));
    QElapsedTimer t;
    t.start();
    const auto closed = [&] { return server->Log().count("FTP session closed") == server->Log().count("FTP session opened"); };
    while (!closed() && t.elapsed() < 10000) QThread::msleep(20);
    EXPECT_TRUE(closed()) << server->Log().toStdString();
  }
}

TEST(FtpTransfers, AGetWithASizeLimitTakesNoLargerFileAndKeepsTheLocalOne) {
  TFtpServer plain, endless({QStringLiteral("endless")}), huge({QStringLiteral("huge")});
  for (const TFtpServer* s : {&plain, &endless, &huge}) ASSERT_TRUE(s->Error().isEmpty()) << s->Error().toStdString();
  const QByteArray exact = Noise(65536), over = Noise(65537), big = Noise(300 * 1024);
  const struct {
    const TFtpServer* server;
    QByteArray remote;  // the file on the plain server
    QString limit, result;
  } cases[] = {
      {&plain, exact, QStringLiteral("65536"), QStringLiteral("ok")},
      {&plain, over, QStringLiteral("65536"), QStringLiteral("File too large")},  // the size the server gives
      {&plain, big, QString(), QStringLiteral("ok")},                            // no limit
      {&endless, QByteArray(), QStringLiteral("65536"), QStringLiteral("File too large")},  // the bytes that come
      {&huge, QByteArray(), QStringLiteral("65536"), QStringLiteral("File too large")},     // 1 GiB announced
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 bytes, limit %2, %3").arg(c.remote.size()).arg(c.limit, c.result).toStdString());
    Write(c.server->Path(QStringLiteral("tmp.txt")), c.remote);
    FtpRun run(c.server->Host());
    Write(QStringLiteral("tmp.txt"), "P1=\"0\"");
    EXPECT_EQ(run.Run(QStringLiteral("get"), QStringLiteral("tmp.txt"), c.limit), c.result);
    EXPECT_TRUE(SameBytes(Bytes(QStringLiteral("tmp.txt")), c.result == QLatin1String("ok") ? c.remote : "P1=\"0\""));
    EXPECT_EQ(QDir().entryList(QDir::Files), QStringList{QStringLiteral("tmp.txt")});  // no tmp_tmp_.txt
  }
}

// A server that keeps back the reply after a transfer (silent) or never ends it
// (dripping lines of a reply that goes on): each task is reported "Timeout" at its
// timeout, and its connection and thread end with it instead of minutes later, so
// with a short timeout nothing piles up.
TEST(FtpTransfers, ATaskWhoseServerWithholdsTheEndOfATransferEndsWithItsTimeout) {
  constexpr int kTimeoutSeconds = 2;
  // Far below the minute and more that libcurl waits by itself for that reply.
  constexpr int kMarginMs = 15000;
  for (const QString& fault : {QStringLiteral("hold"), QStringLiteral("drip")}) {
    SCOPED_TRACE(fault.toStdString());
    TFtpServer server({fault});
    ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
    Write(server.Path(QStringLiteral("tmp.txt")), "P1=\"1\"");
    Write(server.Path(QStringLiteral("gone.txt")), "x");
    FtpRun run(server.Host());
    run.settings.Timeout = kTimeoutSeconds * kOneSecond;
    // A task without a transfer, which the server answers in full, leaves what stays
    // for the process (libcurl's and the resolver's set-up) before the count.
    ASSERT_EQ(run.Run(QStringLiteral("del"), QStringLiteral("gone.txt")), QStringLiteral("ok"));
    ASSERT_TRUE(WaitNoWorkerThreads(kMarginMs));
    const int threads = CountEntries("/proc/self/task"), fds = CountEntries("/proc/self/fd");

    Write(QStringLiteral("a.gif"), Noise(32 * 1024));
    Write(QStringLiteral("b.gif"), Noise(32 * 1024));
    run.Ftp().AddTask(QStringLiteral("put"), QStringLiteral("a.gif"), QString());
    run.Ftp().AddTask(QStringLiteral("get"), QStringLiteral("tmp.txt"), QString());
    run.Ftp().AddTask(QStringLiteral("put"), QStringLiteral("b.gif"), QString());
    ASSERT_TRUE(run.WaitResults(4, 3 * (kTimeoutSeconds * 1000 + kMarginMs)));
    for (int i = 1; i < 4; ++i) EXPECT_EQ(run.results[size_t(i)].Text, QStringLiteral("Timeout")) << i;
    EXPECT_TRUE(WaitNoWorkerThreads(kTimeoutSeconds * 1000 + kMarginMs)) << TFtpThread::Running();
    EXPECT_TRUE(WaitUntil([&] { return CountEntries("/proc/self/task") <= threads; }, kMarginMs))
        << CountEntries("/proc/self/task") << " threads, " << threads << " before";
    EXPECT_TRUE(WaitUntil([&] { return CountEntries("/proc/self/fd") <= fds; }, kMarginMs))
        << CountEntries("/proc/self/fd") << " descriptors, " << fds << " before";
  }
}

// The new file takes the old one's name in one rename where the server allows it (most
// do). Where it refuses that, the old file is renamed aside first and deleted once the
// new one has its name, and a note says so; where it refuses every rename, the old
// file stays as it was: the folder is never left without it.
TEST(FtpTransfers, APutRenamesOverTheOldFileAndMovesItAsideOnlyWhereThatIsRefused) {
  TFtpServer plain, norename({QStringLiteral("norename")}), nomove({QStringLiteral("nomove")});
  for (const TFtpServer* s : {&plain, &norename, &nomove}) ASSERT_TRUE(s->Error().isEmpty()) << s->Error().toStdString();
  const QString archive = QStringLiteral("day_2024-05-01_13h.gif");
  const struct {
    const TFtpServer* server;
    QString file, argument;
    bool replaced, aside;  // the new file in place; moved aside first (noted)
    QString archived;      // the archive copy afterwards ("" none)
  } cases[] = {
      {&plain, QStringLiteral("tmp.html"), QString(), true, false, QString()},
      {&norename, QStringLiteral("tmp.html"), QString(), true, true, QString()},
      {&nomove, QStringLiteral("tmp.html"), QString(), false, false, QString()},
      // The second upload in an hour: the archive name is taken already.
      {&plain, QStringLiteral("day.gif"), archive, true, false, QStringLiteral("old day.gif")},
      {&norename, QStringLiteral("day.gif"), archive, true, true, QStringLiteral("first day.gif")},
      {&nomove, QStringLiteral("day.gif"), archive, false, false, QStringLiteral("first day.gif")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE((c.file + QLatin1Char(' ') + QString::number(c.server->Port())).toStdString());
    const QString remote = c.server->Path(c.file);
    Write(remote, "old " + c.file.toLatin1());
    if (!c.argument.isEmpty()) Write(c.server->Path(c.argument), "first " + c.file.toLatin1());
    const QByteArray before = c.server->Log();
    FtpRun run(c.server->Host());
    QStringList notes;
    run.Ftp().SetNoticeHandler([&notes](const QString& text) { notes << text; });
    const QByteArray fresh = Noise(20 * 1024);
    Write(c.file, fresh);
    const QString result = run.Run(QStringLiteral("put"), c.file, c.argument);
    if (c.replaced) {
      EXPECT_EQ(result, QStringLiteral("ok"));
      EXPECT_TRUE(SameBytes(Bytes(remote), fresh));
    } else {
      EXPECT_EQ(result, QStringLiteral("550 Renaming not allowed.\r\n"));
      EXPECT_TRUE(SameBytes(Bytes(remote), "old " + c.file.toLatin1()));
    }
    if (!c.archived.isEmpty()) {
      EXPECT_TRUE(SameBytes(Bytes(c.server->Path(c.argument)), c.archived.toLatin1()));
    }
    QStringList left{c.file};
    if (!c.argument.isEmpty()) left << c.argument;
    if (!c.replaced) left << TemporaryName(c.file);  // removed by the next upload of the file
    left.sort();
    EXPECT_EQ(QDir(c.server->Root()).entryList(QDir::Files, QDir::Name), left);  // no _old_ copy
    EXPECT_EQ(notes.size(), c.aside ? 1 : 0) << notes.join(QLatin1Char('|')).toStdString();
    if (c.aside) {
      EXPECT_EQ(notes.value(0), QStringLiteral("the server at %1 refuses to rename a file over %2: the old %2 is "
                                               "renamed aside to %3 and deleted once the new one has its name")
                                    .arg(c.server->Host(), c.file, AsideName(c.file)));
    }
    // Where the server allows the rename, the old file is never deleted.
    if (c.server == &plain) {
      EXPECT_FALSE(c.server->Log().mid(before.size()).contains("DELE /" + c.file.toLatin1() + ' '))
          << c.server->Log().toStdString();
    }
    for (const QString& name : QDir(c.server->Root()).entryList(QDir::Files)) QFile::remove(c.server->Path(name));
  }
}

// A server that repeats the password in its refusal, in another letter case and in
// the PASS line it echoes: the result says neither, also for a password of one or two
// characters.
TEST(FtpTransfers, ThePasswordIsMaskedInWhatTheServerSays) {
  for (const QString& password : {TFtpServer::kPassword, QStringLiteral("ab"), QStringLiteral("q")}) {
    SCOPED_TRACE(password.toStdString());
    TFtpServer server({QStringLiteral("echo"), 30, QString(), QString(), 0, password});
    ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
    FtpRun run(server.Host(), password);
    Write(QStringLiteral("cam.jpg"), "photo");
    EXPECT_EQ(run.Run(QStringLiteral("put"), QStringLiteral("cam.jpg")),
              QStringLiteral("530 Password *** is not valid for PASS ***\r\n"));
  }
}

}  // namespace

// tls="try" against a server without TLS: the login goes out in clear, and each task
// that logged in so says it in a note, which the operator hears once (the notes are
// said once each). A server with TLS gets no such note. A refused login costs one
// login on the server for a whole queue of uploads: the tasks behind it fail with
// the same refusal without connecting, with and without the shared connection.
TEST(FtpTransfers, TlsTriedWithoutTlsSaysThePasswordWentInClearAndARefusalCostsOneLogin) {
  TInTempDir certs;
  const QString cert = certs.Path(QStringLiteral("cert.pem")), key = certs.Path(QStringLiteral("key.pem"));
  ASSERT_TRUE(TFtpServer::MakeCertificate(cert, key));
  TFtpServer plain, tls({QString(), 0, cert, key});
  ASSERT_TRUE(plain.Error().isEmpty()) << plain.Error().toStdString();
  ASSERT_TRUE(tls.Error().isEmpty()) << tls.Error().toStdString();
  const QString inClear = QStringLiteral("the FTP server at %1 offers no TLS: with tls=\"try\" the password was sent in clear")
                              .arg(plain.Host());
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "own connections");
    for (const TFtpServer* server : {&plain, &tls}) {
      FtpRun run(server->Host());
      run.shared = shared;
      run.settings.Tls = TFtpTls::Try;
      run.settings.CaFile = cert;
      QStringList notes;
      run.Ftp().SetNoticeHandler([&](const QString& text) { notes << text; });
      Write(QStringLiteral("day.gif"), Noise(4096));
      ASSERT_EQ(run.Run(QStringLiteral("put"), QStringLiteral("day.gif")), QStringLiteral("ok"));
      ASSERT_EQ(run.Run(QStringLiteral("put"), QStringLiteral("day.gif"), QStringLiteral("day_1.gif")),
                QStringLiteral("ok"));
      if (server == &plain) {
        ASSERT_FALSE(notes.isEmpty());
        EXPECT_TRUE(notes.first().startsWith(inClear)) << notes.first().toStdString();
        EXPECT_EQ(notes.filter(QStringLiteral("in clear")).size(), notes.size());
      } else {
        EXPECT_TRUE(notes.isEmpty()) << notes.join(QLatin1Char('\n')).toStdString();
      }
    }

    // Seven uploads queued at once, the password wrong.
    const int loginsBefore = int(plain.Log().count("failed login"));
    FtpRun run(plain.Host(), QStringLiteral("not-the-Wq7-password"));
    run.shared = shared;
    run.settings.Tls = TFtpTls::Try;
    const QStringList files{QStringLiteral("tmp.html"), QStringLiteral("day.gif"), QStringLiteral("week.gif"),
                            QStringLiteral("month.gif"), QStringLiteral("year.gif"), QStringLiteral("cam.jpg"),
                            QStringLiteral("status.json")};
    for (const QString& f : files) {
      Write(f, Noise(2048));
      run.Ftp().AddTask(QStringLiteral("put"), f, QString());
    }
    ASSERT_TRUE(run.WaitResults(int(files.size()), 60000)) << run.results.size();
    for (const TResult& r : run.results) EXPECT_EQ(r.Text, QStringLiteral("530 Authentication failed.\r\n")) << r.File.toStdString();
    EXPECT_TRUE(WaitNoWorkerThreads(5000));
    EXPECT_EQ(int(plain.Log().count("failed login")) - loginsBefore, 1);
  }
}

// A server that keeps back its refusal of the password longer than the task's timeout
// (pyftpdlib's delay of a failed login; a fast clock that makes the timeout short does
// the same): the task is given up with "Timeout" while its password awaits the answer,
// and the tasks queued behind it fail with it without connecting, instead of sending
// the wrong password once each. A slow answer to another command leaves the queue as
// it was.
TEST(FtpTransfers, ALoginUnansweredAtTheTimeoutFailsTheQueueBehindItWithoutConnecting) {
  TFtpServer::TOptions tarpit;
  tarpit.RefusalDelaySeconds = 30;
  TFtpServer server(tarpit);
  ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
  // The connection that found the server up has been logged.
  ASSERT_TRUE(WaitUntil([&] { return server.Log().contains("session closed"); }, 15000));
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "own connections");
    const int sessionsBefore = server.Sessions();
    FtpRun run(server.Host(), QStringLiteral("not-the-Wq7-password"));
    run.shared = shared;
    run.settings.Timeout = 2.0 / 86400.0;
    const QStringList files{QStringLiteral("tmp.html"), QStringLiteral("day.gif"), QStringLiteral("week.gif"),
                            QStringLiteral("month.gif")};
    for (const QString& f : files) {
      Write(f, Noise(1024));
      run.Ftp().AddTask(QStringLiteral("put"), f, QString());
    }
    ASSERT_TRUE(run.WaitResults(int(files.size()), 30000)) << run.results.size();
    for (const TResult& r : run.results) EXPECT_EQ(r.Text, FtpResult::Timeout) << r.File.toStdString();
    EXPECT_EQ(server.Sessions() - sessionsBefore, 1) << server.Log().toStdString();
    EXPECT_EQ(run.Ftp().TaskCount(), 0);
  }
  // The right password over the same slow server: nothing is held back.
  FtpRun run(server.Host());
  run.settings.Timeout = 10.0 / 86400.0;
  Write(QStringLiteral("day.gif"), Noise(1024));
  EXPECT_EQ(run.Run(QStringLiteral("put"), QStringLiteral("day.gif")), QStringLiteral("ok"));
  EXPECT_TRUE(WaitNoWorkerThreads(40000));
}
