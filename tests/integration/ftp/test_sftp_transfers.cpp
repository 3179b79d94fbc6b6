// The FTP queue with its libcurl workers over SFTP against OpenSSH's sshd on 127.0.0.1
// (tests/support/sftp_server.h): what each command leaves on the server and in the
// working folder, the logins, the host key check and the result texts.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "core/ftp/ftp.h"
#include "platform/ftp/ftp_thread.h"
#include "support/qt_printers.h"
#include "support/sftp_server.h"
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

#define START_SERVER(server)                                               \
  TSftpServer server;                                                      \
  if (!server.Error().isEmpty()) GTEST_SKIP() << server.Error().toStdString()

// A queue with the program's workers over SFTP, logged in with the server's key and
// its host key listed; the real clock.
class SftpRun {
 public:
  explicit SftpRun(const TSftpServer& server) {
    settings.Protocol = TFtpProtocol::Sftp;
    settings.Host = server.Host();
    settings.User = TSftpServer::kUser;
    settings.KeyFile = server.KeyFile();
    settings.HostKey = server.Fingerprint();
    settings.PauseMs = 20;
  }
  ~SftpRun() { ftp.reset(); }

  TFtp& Ftp() {
    if (!ftp) {
      ftp = std::make_unique<TFtp>(
          settings, [this](const QString&, const QString&, const QString&, const QString& r) { results << r; },
          &TFtpThread::Start);
      ftp->SetNoticeHandler([this](const QString& text) { notes << text; });
    }
    return *ftp;
  }

  // One task to its end; its result text.
  QString Run(const QString& command, const QString& file, const QString& argument = QString()) {
    const qsizetype before = results.size();
    Ftp().AddTask(command, file, argument);
    QElapsedTimer t;
    t.start();
    while (results.size() == before && t.elapsed() < 30000) {
      Ftp().Tick();
      QThread::msleep(5);
    }
    return results.size() > before ? results.back() : QStringLiteral("(no result)");
  }

  TInTempDir dir;
  TFtpSettings settings;
  std::unique_ptr<TFtp> ftp;
  QStringList results, notes;
};

TEST(SftpTransfers, PutReplacesTheFileAndKeepsTheOldOneUnderItsArchiveName) {
  START_SERVER(server);
  const struct {
    QString dir;  // "" the start folder; "/" at the start: from the root
    QString archive;
  } cases[] = {
      {QString(), QStringLiteral("day_2024-05-01_13h.gif")},
      {QStringLiteral("www/house"), QString()},
      {server.Path(QStringLiteral("abs")) + QLatin1Char('/'), QStringLiteral("day_2024-05-01_14h.gif")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir.toStdString());
    const QString folder = c.dir.startsWith(QLatin1Char('/')) ? c.dir : server.Path(c.dir);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString remote = QDir(folder).filePath(QStringLiteral("day.gif"));
    Write(remote, "the old picture");
    SftpRun run(server);
    run.settings.Dir = c.dir;
    Write(QStringLiteral("day.gif"), QByteArray(200 * 1024, 'n'));

    // The old file is in the way of the rename in every case: OpenSSH renames no
    // file over another (and, with an archive, that one is already there the second time).
    EXPECT_EQ(run.Run(QStringLiteral("put"), QStringLiteral("day.gif"), c.archive), QStringLiteral("ok"));
    EXPECT_EQ(Bytes(remote), QByteArray(200 * 1024, 'n'));
    Write(QStringLiteral("day.gif"), "the newest picture");
    EXPECT_EQ(run.Run(QStringLiteral("put"), QStringLiteral("day.gif"), c.archive), QStringLiteral("ok"));
    EXPECT_EQ(Bytes(remote), QByteArray("the newest picture"));
    QStringList expected{QStringLiteral("day.gif")};
    if (!c.archive.isEmpty()) {
      // The archive name of the hour holds the file the last upload replaced.
      EXPECT_EQ(Bytes(QDir(folder).filePath(c.archive)), QByteArray(200 * 1024, 'n'));
      expected << c.archive;
    }
    expected.sort();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expected);  // no _tmp_ or _old_ left
    if (c.archive.isEmpty()) {
      ASSERT_EQ(run.notes.size(), 2);  // TFtp hands every note on; publishing says each once
      EXPECT_TRUE(run.notes[0].contains(QStringLiteral("renames no file over another"))) << run.notes[0];
    }
  }
}

TEST(SftpTransfers, TheCommandFileIsFetchedAndTheOtherCommandsWork) {
  START_SERVER(server);
  SftpRun run(server);
  run.settings.Dir = QStringLiteral("www");
  ASSERT_TRUE(QDir().mkpath(server.Path(QStringLiteral("www"))));
  Write(server.Path(QStringLiteral("www/tmp.txt")), "P3=\"1\"");
  Write(QStringLiteral("tmp.txt"), "old");

  EXPECT_EQ(run.Run(QStringLiteral("get"), QStringLiteral("tmp.txt"), QStringLiteral("65536")), QStringLiteral("ok"));
  EXPECT_EQ(Bytes(QStringLiteral("tmp.txt")), QByteArray("P3=\"1\""));
  // Too large: the local file stays; missing: a 550 as publishing knows it from FTP.
  Write(server.Path(QStringLiteral("www/tmp.txt")), QByteArray(70000, 'x'));
  EXPECT_EQ(run.Run(QStringLiteral("get"), QStringLiteral("tmp.txt"), QStringLiteral("65536")),
            QStringLiteral("File too large"));
  EXPECT_EQ(Bytes(QStringLiteral("tmp.txt")), QByteArray("P3=\"1\""));
  ASSERT_TRUE(QFile::remove(server.Path(QStringLiteral("www/tmp.txt"))));
  const QString missing = run.Run(QStringLiteral("get"), QStringLiteral("tmp.txt"), QStringLiteral("65536"));
  EXPECT_TRUE(missing.startsWith(QStringLiteral("550 "))) << missing;
  EXPECT_EQ(Bytes(QStringLiteral("tmp.txt")), QByteArray("P3=\"1\""));
  EXPECT_FALSE(QFile::exists(QStringLiteral("tmp_tmp_.txt")));

  // ren, del, nul (only an empty file goes), names with blanks and quotes.
  Write(server.Path(QStringLiteral("www/a \"b\".txt")), "a");
  EXPECT_EQ(run.Run(QStringLiteral("ren"), QStringLiteral("a \"b\".txt"), QStringLiteral("c\\d.txt")),
            QStringLiteral("ok"));
  EXPECT_EQ(Bytes(server.Path(QStringLiteral("www/c\\d.txt"))), QByteArray("a"));
  EXPECT_EQ(run.Run(QStringLiteral("nul"), QStringLiteral("c\\d.txt")), QStringLiteral("ok"));
  EXPECT_TRUE(QFile::exists(server.Path(QStringLiteral("www/c\\d.txt"))));
  Write(server.Path(QStringLiteral("www/empty.txt")), QByteArray());
  EXPECT_EQ(run.Run(QStringLiteral("nul"), QStringLiteral("empty.txt")), QStringLiteral("ok"));
  EXPECT_FALSE(QFile::exists(server.Path(QStringLiteral("www/empty.txt"))));
  EXPECT_EQ(run.Run(QStringLiteral("del"), QStringLiteral("c\\d.txt")), QStringLiteral("ok"));
  EXPECT_EQ(QDir(server.Path(QStringLiteral("www"))).entryList(QDir::Files), QStringList());
}

TEST(SftpTransfers, KeyLoginsWithAndWithoutPassphrase) {
  START_SERVER(server);
  const struct {
    const char* name;
    bool locked;
    QString passphrase;
    bool taken;
  } cases[] = {
      {"key", false, QString(), true},
      {"locked key and its passphrase", true, TSftpServer::kPassphrase, true},
      {"locked key, wrong passphrase", true, QStringLiteral("not-the-phrase-123"), false},
      {"locked key, no passphrase", true, QString(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SftpRun run(server);
    run.settings.KeyFile = c.locked ? server.LockedKeyFile() : server.KeyFile();
    run.settings.KeyPassphrase = c.passphrase;
    Write(QStringLiteral("page.html"), "page");
    const QString result = run.Run(QStringLiteral("put"), QStringLiteral("page.html"));
    if (c.taken) {
      EXPECT_EQ(result, QStringLiteral("ok"));
    } else {
      EXPECT_EQ(result, QStringLiteral("530 login to %1 refused: the key of keyfile is not taken for this user, or "
                                       "its passphrase is wrong\r\n")
                            .arg(server.Host()));
    }
    EXPECT_TRUE(c.passphrase.isEmpty() || !result.contains(c.passphrase));
  }
  SftpRun run(server);
  run.settings.KeyFile = server.Path(QStringLiteral("no_such_key"));
  Write(QStringLiteral("page.html"), "page");
  EXPECT_EQ(run.Run(QStringLiteral("put"), QStringLiteral("page.html")),
            QStringLiteral("cannot read keyfile %1: no such file").arg(run.settings.KeyFile));
}

TEST(SftpTransfers, PasswordLoginAndAWrongPasswordSaidInOneLine) {
  START_SERVER(server);
  if (!server.PasswordLogin()) GTEST_SKIP() << server.PasswordProblem().toStdString();
  SftpRun run(server);
  run.settings.KeyFile.clear();
  run.settings.Password = TSftpServer::kPassword;
  Write(QStringLiteral("page.html"), "page");
  EXPECT_EQ(run.Run(QStringLiteral("put"), QStringLiteral("page.html")), QStringLiteral("ok"));
  EXPECT_EQ(Bytes(server.Path(QStringLiteral("page.html"))), QByteArray("page"));

  SftpRun wrong(server);
  wrong.settings.KeyFile.clear();
  wrong.settings.Password = QStringLiteral("Wrong-pass-5511");
  Write(QStringLiteral("page.html"), "page");
  const QString result = wrong.Run(QStringLiteral("put"), QStringLiteral("page.html"));
  EXPECT_EQ(result, QStringLiteral("530 login to %1 refused: user name or password wrong\r\n").arg(server.Host()));
  EXPECT_TRUE(wrong.notes.isEmpty());
  EXPECT_FALSE(server.Log().contains("Wrong-pass-5511"));
}

TEST(SftpTransfers, AnUnknownOrChangedHostKeyIsRefusedWithTheFingerprintOffered) {
  START_SERVER(server);
  const QString fp = server.Fingerprint();
  ASSERT_TRUE(fp.startsWith(QStringLiteral("SHA256:"))) << fp;
  const QString other = QStringLiteral("SHA256:K7Gtk/3lBzvjrlRsZuUJA4HyyYvZMyomVaGp00SLhHM");
  const QByteArray otherLine = QStringLiteral("[127.0.0.1]:%1 ssh-ed25519 "
                                              "AAAAC3NzaC1lZDI1NTE5AAAAIPy0GTVuXONvJFqdqS3t4zLEY2JPZCPoXSfINDPby9mm\n")
                                   .arg(server.Port())
                                   .toLatin1();
  const QString unknown = QStringLiteral("host key of %1 unknown: the server offers ED25519 %2; once you know it is "
                                         "the server's key, put it in hostkey")
                              .arg(server.Host(), fp);
  const auto changed = [&](const char* where, const char* pinned) {
    return QStringLiteral("host key of %1 does not match %2: the server offers ED25519 %3, where %2 pins %4; if the "
                          "server's key was changed and you know %3 is the new one, put it in hostkey")
        .arg(server.Host(), QLatin1String(where), fp, QLatin1String(pinned));
  };
  const struct {
    const char* name;
    QString hostKey;
    const char* knownHosts;  // null: no file set; "good": this server's line; "other": another key
    QString result;
  } cases[] = {
      {"nothing set", QString(), nullptr, unknown},
      {"another fingerprint", other, nullptr, changed("hostkey", "a key of a type not given")},
      {"this one", fp, nullptr, QStringLiteral("ok")},
      {"this one without its prefix, among others", other + QStringLiteral(", ") + fp.mid(7) + QLatin1Char('='),
       nullptr, QStringLiteral("ok")},
      {"known_hosts without the host", QString(), "", unknown},
      {"known_hosts with another key", QString(), "other", changed("known_hosts", "an ED25519 key")},
      {"known_hosts with this key", QString(), "good", QStringLiteral("ok")},
      {"known_hosts with another key, hostkey this one", fp, "other", QStringLiteral("ok")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SftpRun run(server);
    run.settings.HostKey = c.hostKey;
    QByteArray known;
    if (c.knownHosts) {
      known = QByteArray("example.org ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIPy0GTVuXONvJFqdqS3t4zLEY2JPZCPoXSfINDPby9mm\n");
      if (QByteArray(c.knownHosts) == "good") known += server.KnownHostsLine();
      if (QByteArray(c.knownHosts) == "other") known += otherLine;
      run.settings.KnownHosts = QDir::current().filePath(QStringLiteral("known_hosts"));
      Write(run.settings.KnownHosts, known);
    }
    Write(QStringLiteral("page.html"), "page");
    EXPECT_EQ(run.Run(QStringLiteral("put"), QStringLiteral("page.html")), c.result);
    EXPECT_EQ(QFile::exists(server.Path(QStringLiteral("page.html"))), c.result == QLatin1String("ok"));
    QFile::remove(server.Path(QStringLiteral("page.html")));
    // Nothing is added to the operator's file.
    EXPECT_TRUE(!c.knownHosts || Bytes(run.settings.KnownHosts) == known);
  }
}

// The known_hosts file as OpenSSH reads it, against sshd with an ECDSA and an ED25519
// host key (libssh2 asks for ECDSA first): an entry for another port, or a bare name
// for a port other than 22, names no key for the server; hashed entries follow the
// same rule; a @revoked key is refused whatever else lists it (no other key of the
// server is tried then), and its line does not keep the other lines from being read; the type of the key the file lists is
// asked for, so an ED25519 entry is taken although the server would offer ECDSA.
TEST(SftpTransfers, KnownHostsIsReadAsOpenSshReadsIt) {
  TSftpServer server({QStringLiteral("ecdsa"), QStringLiteral("ed25519")});
  if (!server.Error().isEmpty()) GTEST_SKIP() << server.Error().toStdString();
  const QByteArray ed = server.PublicKey(QStringLiteral("ed25519")), ecdsa = server.PublicKey(QStringLiteral("ecdsa"));
  ASSERT_FALSE(ed.isEmpty());
  ASSERT_FALSE(ecdsa.isEmpty());
  const QByteArray here = QStringLiteral("[127.0.0.1]:%1").arg(server.Port()).toLatin1();
  const QByteArray otherEd = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIPy0GTVuXONvJFqdqS3t4zLEY2JPZCPoXSfINDPby9mm";
  const QString ok = QStringLiteral("ok");
  const QString unknown = QStringLiteral("host key of %1 unknown: the server offers ").arg(server.Host());
  const QString revoked = QStringLiteral("host key of %1 refused: the server offers %2, which known_hosts marks "
                                         "@revoked")
                              .arg(server.Host());
  const struct {
    const char* name;
    QByteArray lines;
    bool hashed;  // the names hashed by ssh-keygen -H
    QString result;  // the result starts with it
  } cases[] = {
      {"the ED25519 key for [host]:port", here + ' ' + ed + '\n', false, ok},
      {"the ECDSA key for [host]:port", here + ' ' + ecdsa + '\n', false, ok},
      {"a bare host for a port other than 22", "127.0.0.1 " + ed + "\n127.0.0.1 " + ecdsa + '\n', false, unknown},
      {"another port", "[127.0.0.1]:22 " + ed + '\n', false, unknown},
      {"hashed [host]:port", here + ' ' + ed + '\n', true, ok},
      {"hashed bare host", "127.0.0.1 " + ed + '\n', true, unknown},
      {"a wildcard", "[127.0.0.?]:" + QByteArray::number(server.Port()) + ' ' + ed + '\n', false, ok},
      {"a negated pattern", "[127.0.0.1]:*,!" + here + ' ' + ed + '\n', false, unknown},
      {"a revoked ECDSA key before the ED25519 entry", "@revoked * " + ecdsa + '\n' + here + ' ' + ed + '\n', false,
       ok},
      {"the ED25519 key revoked", here + ' ' + ed + "\n@revoked " + here + ' ' + ed + '\n', false,
       revoked.arg(QStringLiteral("ED25519 ") + server.Fingerprint(QStringLiteral("ed25519")))},
      {"the ECDSA key revoked and listed", here + ' ' + ecdsa + "\n@revoked * " + ecdsa + '\n', false,
       revoked.arg(QStringLiteral("ECDSA ") + server.Fingerprint(QStringLiteral("ecdsa")))},
      {"another ED25519 key", here + ' ' + otherEd + '\n', false,
       QStringLiteral("host key of %1 does not match known_hosts: the server offers ED25519 %2, where known_hosts "
                      "pins an ED25519 key")
           .arg(server.Host(), server.Fingerprint(QStringLiteral("ed25519")))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SftpRun run(server);
    run.settings.HostKey.clear();
    run.settings.KnownHosts = QDir::current().filePath(QStringLiteral("known_hosts"));
    Write(run.settings.KnownHosts, "# the operator's file\nexample.org " + otherEd + "\n\n" + c.lines);
    if (c.hashed) {
      QProcess keygen;
      keygen.start(QStringLiteral("ssh-keygen"), {QStringLiteral("-H"), QStringLiteral("-f"), run.settings.KnownHosts});
      ASSERT_TRUE(keygen.waitForFinished(30000) && keygen.exitCode() == 0);
      ASSERT_FALSE(Bytes(run.settings.KnownHosts).contains("127.0.0.1"));
    }
    Write(QStringLiteral("page.html"), "page");
    const QString result = run.Run(QStringLiteral("put"), QStringLiteral("page.html"));
    EXPECT_TRUE(result.startsWith(c.result)) << result.toStdString();
    EXPECT_EQ(QFile::exists(server.Path(QStringLiteral("page.html"))), c.result == ok);
    QFile::remove(server.Path(QStringLiteral("page.html")));
  }
}

// A hostkey fingerprint of a key the server does not offer first is found all the same
// (an RSA key only where the server signs with ssh-rsa: Debian 12's libssh2 knows no
// rsa-sha2, and OpenSSH takes ssh-rsa no more)
// (with its type named beside it as ssh-keygen -l prints it, at once); a refusal names
// the types offered and the type pinned.
TEST(SftpTransfers, AHostKeyOfAnyTypeTheServerHoldsIsTakenAndARefusalNamesTheTypes) {
  TSftpServer server({QStringLiteral("ecdsa"), QStringLiteral("ed25519")});
  if (!server.Error().isEmpty()) GTEST_SKIP() << server.Error().toStdString();
  const QString ed = server.Fingerprint(QStringLiteral("ed25519")), ecdsa = server.Fingerprint(QStringLiteral("ecdsa"));
  const QString other = QStringLiteral("SHA256:K7Gtk/3lBzvjrlRsZuUJA4HyyYvZMyomVaGp00SLhHM");
  const struct {
    const char* name;
    QString hostKey;
    QStringList said;  // all in the result; {"ok"}: taken
  } cases[] = {
      {"ED25519", ed, {QStringLiteral("ok")}},
      {"ED25519 as ssh-keygen -l prints it", QStringLiteral("256 %1 root@house (ED25519)").arg(ed), {QStringLiteral("ok")}},
      {"ECDSA", ecdsa, {QStringLiteral("ok")}},
      {"another ED25519 key",
       QStringLiteral("ssh-ed25519 ") + other,
       {QStringLiteral("does not match hostkey: the server offers "), QStringLiteral("ED25519 ") + ed,
        QStringLiteral("ECDSA ") + ecdsa, QStringLiteral("where hostkey pins an ED25519 key")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SftpRun run(server);
    run.settings.HostKey = c.hostKey;
    Write(QStringLiteral("page.html"), "page");
    // Twice: the second task asks for the type the first was taken with.
    for (int i = 0; i < 2; ++i) {
      const QString result = run.Run(QStringLiteral("put"), QStringLiteral("page.html"));
      if (c.said == QStringList{QStringLiteral("ok")}) {
        EXPECT_EQ(result, QStringLiteral("ok"));
      } else {
        for (const QString& part : c.said) EXPECT_TRUE(result.contains(part)) << result.toStdString();
      }
    }
    EXPECT_EQ(QFile::exists(server.Path(QStringLiteral("page.html"))), c.said == QStringList{QStringLiteral("ok")});
    QFile::remove(server.Path(QStringLiteral("page.html")));
  }
}

}  // namespace
