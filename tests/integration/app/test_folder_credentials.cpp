// Stored credentials per working folder, through the real program: two folders of one
// user (one settings file) with their own FTP, mail and MQTT servers and command keys,
// a host change in one of them, a folder moved or reached over a link, and a settings
// file written before the values were kept per folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "core/commands/command_signature.h"
#include "support/file_bytes.h"
#include "support/ftp_server.h"
#include "support/headless_program.h"
#include "support/mqtt_broker.h"
#include "support/program_finder.h"
#include "support/sim_process.h"
#include "support/smtp_server.h"

namespace {

class FolderCredentials : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    for (const char* name : {"a/ports", "b/ports", "config"}) ASSERT_TRUE(QDir(root_.path()).mkpath(QLatin1String(name)));
  }

  QString Folder(const char* name) const { return QDir(root_.path()).filePath(QLatin1String(name)); }
  QString SettingsFile() const { return QDir(root_.path()).filePath(QStringLiteral("config/Skarnvik/tarnhof.conf")); }

  // The folder's configuration: an FTP host, and its login when given.
  void Configure(const char* folder, const QString& host, const QString& login = QString()) {
    QFile file(QDir(Folder(folder)).filePath(QStringLiteral("tarnhof.xml")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral("<?xml version=\"1.0\"?>\r\n<tarnhof>\r\n <data ports=\"ports\" />\r\n"
                              " <ftp host=\"%1\" %2/>\r\n</tarnhof>\r\n")
                   .arg(host, login)
                   .toUtf8());
  }

  // One start in the folder, up to the controller's first word (the credentials are
  // settled before it), then SIGTERM; what it said.
  QByteArray Start(const char* folder) {
    THeadlessProgram program;
    program.KeepSettingsIn(QDir(root_.path()).filePath(QStringLiteral("config")));
    EXPECT_TRUE(program.Start(Folder(folder), {QStringLiteral("--cycle-ms"), QStringLiteral("300")}));
    EXPECT_TRUE(program.WaitFor([&] { return program.Trace().contains("controller: "); }, 60000))
        << program.Trace().toStdString();
    EXPECT_EQ(program.Terminate(), 0) << program.Trace().toStdString();
    return program.Trace();
  }

  QTemporaryDir root_;
};

const QString kLoginA = QStringLiteral("user=\"anna\" pw=\"pa\"");
const QString kLoginB = QStringLiteral("user=\"bert\" pw=\"pb\"");

TEST_F(FolderCredentials, TwoFoldersKeepTheirOwnAndAHostChangeVoidsOnlyItsFolders) {
  Configure("a", QStringLiteral("ftp-a.invalid"), kLoginA);
  Configure("b", QStringLiteral("ftp-b.invalid"), kLoginB);
  for (const char* folder : {"a", "b"}) {
    const QByteArray said = Start(folder);
    EXPECT_FALSE(said.toLower().contains("host changed")) << folder << ": " << said.toStdString();  // a first host
  }
  // Without the login in the files, each start finds its own stored one.
  Configure("a", QStringLiteral("ftp-a.invalid"));
  Configure("b", QStringLiteral("ftp-b.invalid"));
  for (const char* folder : {"a", "b", "a"}) {
    const QByteArray said = Start(folder);
    EXPECT_FALSE(said.contains("is not known")) << folder << ": " << said.toStdString();
    EXPECT_FALSE(said.toLower().contains("host changed")) << folder << ": " << said.toStdString();
  }

  // Folder a moves to another server: said once, its login gone, b's kept.
  Configure("a", QStringLiteral("ftp-c.invalid"));
  QByteArray said = Start("a");
  EXPECT_EQ(said.toLower().count("host changed"), 1) << said.toStdString();
  EXPECT_TRUE(said.contains("FTP host changed from ftp-a.invalid to ftp-c.invalid")) << said.toStdString();
  EXPECT_TRUE(said.contains("The FTP password is not known")) << said.toStdString();
  said = Start("a");
  EXPECT_FALSE(said.toLower().contains("host changed")) << said.toStdString();
  said = Start("b");
  EXPECT_FALSE(said.contains("is not known")) << said.toStdString();
  EXPECT_FALSE(said.toLower().contains("host changed")) << said.toStdString();

  // Each folder's path is kept beside its values for whoever reads the file.
  QSettings file(SettingsFile(), QSettings::IniFormat);
  QStringList paths;
  for (const QString& group : file.childGroups()) paths << file.value(group + QStringLiteral("/folder")).toString();
  paths.sort();
  EXPECT_EQ(paths, (QStringList{QDir(Folder("a")).canonicalPath(), QDir(Folder("b")).canonicalPath()}));
}

// A settings file from before: its values at the top level. The first start of the
// folder whose host they were kept for takes them over; another folder leaves them.
TEST_F(FolderCredentials, AnOlderStoreIsCarriedOverToTheFolderOfItsHost) {
  Configure("b", QStringLiteral("ftp-b.invalid"), kLoginB);
  Start("b");
  {
    // The stored login moved to the top level, as an older program kept it.
    QSettings file(SettingsFile(), QSettings::IniFormat);
    ASSERT_EQ(file.childGroups().size(), 1);
    const QString group = file.childGroups().first();
    for (const char* name : {"host", "user", "pw"}) {
      const QString value = file.value(group + QLatin1Char('/') + QLatin1String(name)).toString();
      ASSERT_FALSE(value.isEmpty()) << name;
      file.setValue(QLatin1String(name), value);
    }
    file.remove(group);
    file.sync();
    ASSERT_EQ(file.status(), QSettings::NoError);
  }
  Configure("a", QStringLiteral("ftp-a.invalid"));
  Configure("b", QStringLiteral("ftp-b.invalid"));
  QByteArray said = Start("a");
  EXPECT_TRUE(said.contains("The FTP password is not known")) << said.toStdString();
  said = Start("b");
  EXPECT_FALSE(said.contains("is not known")) << said.toStdString();
  EXPECT_FALSE(said.toLower().contains("host changed")) << said.toStdString();

  QSettings file(SettingsFile(), QSettings::IniFormat);
  for (const char* name : {"host", "user", "pw"}) EXPECT_FALSE(file.contains(QLatin1String(name))) << name;
  said = Start("b");
  EXPECT_FALSE(said.contains("is not known")) << said.toStdString();
}

// A folder moved to another path is a new folder: its first start names the path its
// credentials were stored for and says what to do; put back, it finds them again. A
// link to a folder is that folder.
TEST_F(FolderCredentials, AMovedFolderSaysWhereItsCredentialsAreAndALinkIsTheSameFolder) {
  Configure("a", QStringLiteral("ftp-a.invalid"), kLoginA);
  Start("a");
  Configure("a", QStringLiteral("ftp-a.invalid"));
  ASSERT_TRUE(QFile::link(Folder("a"), Folder("link")));
  QByteArray said = Start("link");
  EXPECT_FALSE(said.contains("is not known")) << said.toStdString();
  EXPECT_FALSE(said.contains("No FTP credentials")) << said.toStdString();

  const QString before = QDir(Folder("a")).canonicalPath();
  ASSERT_TRUE(QDir(root_.path()).rename(QStringLiteral("a"), QStringLiteral("moved")));
  said = Start("moved");
  const QString now = QDir(Folder("moved")).canonicalPath();
  EXPECT_TRUE(said.contains(QStringLiteral("No FTP credentials are stored for this folder (%1): those for ftp-a.invalid "
                                           "were stored for the folder %2, which is no longer there")
                                .arg(now, before)
                                .toUtf8()))
      << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("Put the folder back at %1 to use them").arg(before).toUtf8()))
      << said.toStdString();
  EXPECT_TRUE(said.contains("The FTP password is not known")) << said.toStdString();

  ASSERT_TRUE(QDir(root_.path()).rename(QStringLiteral("moved"), QStringLiteral("a")));
  said = Start("a");
  EXPECT_FALSE(said.contains("is not known")) << said.toStdString();
  EXPECT_FALSE(said.contains("No FTP credentials")) << said.toStdString();
}

// Two houses of one user, each with its own FTP server, mail server, broker and
// command key, all of them given once in the configuration and then taken out of it:
// every later start and command of either folder logs in with its own stored values,
// also after the other folder ran, and the signed seq one folder applied is not the
// other's. None of the secrets is in the settings file in clear.
class TwoHouses : public ::testing::Test {
 protected:
  struct THouse {
    const char* Name;
    QString FtpPassword, MailUser, MailPassword, MqttUser, MqttPassword, Key;
    std::unique_ptr<TFtpServer> Ftp;
    std::unique_ptr<TSmtpServer> Smtp;
    std::unique_ptr<TMqttBroker> Broker;
  };

  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    ASSERT_FALSE(sim_.Path().isEmpty());
    houses_[0] = {"a", QStringLiteral("Pa-ftp-7731"), QStringLiteral("house-a"), QStringLiteral("Ma-mail-4417"),
                  QStringLiteral("node-a"), QStringLiteral("Qa-mqtt-5521"), QStringLiteral("Ka-key_4f9c.e21b-77aQ"),
                  {}, {}, {}};
    houses_[1] = {"b", QStringLiteral("Pb-ftp-8842"), QStringLiteral("house-b"), QStringLiteral("Mb-mail-6638"),
                  QStringLiteral("node-b"), QStringLiteral("Qb-mqtt-9903"), QStringLiteral("Kb-key_9d3e.a55c-13fW"),
                  {}, {}, {}};
    for (THouse& h : houses_) {
      ASSERT_TRUE(QDir(root_.path()).mkpath(QLatin1String(h.Name) + QStringLiteral("/ports")));
      ASSERT_TRUE(QFile::link(sim_.Path(), Path(h, QStringLiteral("ports/com5"))));
      TFtpServer::TOptions ftp;
      ftp.Password = h.FtpPassword;
      h.Ftp = std::make_unique<TFtpServer>(ftp);
      ASSERT_TRUE(h.Ftp->Error().isEmpty()) << h.Ftp->Error().toStdString();
      TSmtpServer::TOptions smtp;
      smtp.User = h.MailUser;
      smtp.Password = h.MailPassword;
      h.Smtp = std::make_unique<TSmtpServer>(smtp);
      ASSERT_TRUE(h.Smtp->Error().isEmpty()) << h.Smtp->Error().toStdString();
      TMqttBroker::TOptions broker;
      broker.User = h.MqttUser;
      broker.Password = h.MqttPassword;
      h.Broker = std::make_unique<TMqttBroker>(broker);
      ASSERT_TRUE(h.Broker->Error().isEmpty()) << h.Broker->Error().toStdString();
    }
  }

  QString Path(const THouse& h, const QString& name) const {
    return QDir(root_.path()).filePath(QLatin1String(h.Name) + QLatin1Char('/') + name);
  }
  QString ConfigHome() const { return QDir(root_.path()).filePath(QStringLiteral("config")); }

  // The house's configuration; with `secrets` its passwords and key are in it.
  void Configure(const THouse& h, bool secrets) {
    const auto secret = [secrets](const char* name, const QString& value) {
      return secrets ? QStringLiteral(" %1=\"%2\"").arg(QLatin1String(name), value) : QString();
    };
    ASSERT_TRUE(WriteBytes(
        Path(h, QStringLiteral("tarnhof.xml")),
        (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n <data ports=\"ports\" />\r\n") +
         QStringLiteral(" <ftp host=\"%1\" user=\"%2\"%3%4 fileinterval=\"600\" />\r\n")
             .arg(h.Ftp->Host(), TFtpServer::kUser, secret("pw", h.FtpPassword), secret("key", h.Key)) +
         QStringLiteral(" <mail host=\"%1\" tls=\"try\" from=\"house@example.org\" to=\"me@example.org\" "
                        "user=\"%2\"%3 />\r\n")
             .arg(h.Smtp->Host(), h.MailUser, secret("pw", h.MailPassword)) +
         QStringLiteral(" <mqtt host=\"%1\" node=\"%2\" user=\"%3\"%4 />\r\n")
             .arg(h.Broker->Host(), QLatin1String(h.Name), h.MqttUser, secret("pw", h.MqttPassword)) +
         QStringLiteral("</tarnhof>\r\n"))
            .toUtf8()));
  }

  // One start of the house: up to its page on its own server and its broker's
  // connection (and `more`, when given), then SIGTERM; what it said.
  QByteArray Start(const THouse& h, const std::function<bool(const QByteArray&)>& more = {}) {
    THeadlessProgram program;
    program.KeepSettingsIn(ConfigHome());
    EXPECT_TRUE(program.Start(Path(h, QString()), {QStringLiteral("--cycle-ms"), QStringLiteral("300")}));
    const QByteArray connected = "mqtt broker " + h.Broker->Host().toUtf8();
    const bool up = program.WaitFor([&] {
      const QByteArray& t = program.Trace();
      return t.contains("put tmp.html ok") && t.contains(connected) && (!more || more(t));
    }, 90000);
    EXPECT_EQ(program.Terminate(), 0) << program.Trace().toStdString();
    EXPECT_TRUE(up) << h.Name << ": " << program.Trace().toStdString();
    const QByteArray& said = program.Trace();
    EXPECT_TRUE(said.contains(connected + " connected")) << said.toStdString();
    // A 530 reply stands as a word of its own: a port such as 45303 holds the digits too.
    for (const char* never : {"is not known", "host changed", "Host changed", "refuses the login", " 530 ",
                              "command key is lost", "No FTP credentials"})
      EXPECT_FALSE(said.contains(never)) << h.Name << ": " << never << "\n" << said.toStdString();
    return said;
  }

  // A command of the program (--test-alert, --sign-command ...) in the house's folder.
  struct TRun {
    int Exit = -1;
    QByteArray Out, Err;
  };
  TRun Command(const THouse& h, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = THeadlessProgram::Environment(Path(h, QString()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), ConfigHome());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(Path(h, QString()));
    p.start(THeadlessProgram::Binary(), args);
    TRun run;
    if (!p.waitForStarted(10000)) return run;
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
      p.kill();
      p.waitForFinished(3000);
      return run;
    }
    run.Exit = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.Out = p.readAllStandardOutput();
    run.Err = p.readAllStandardError();
    return run;
  }

  QTemporaryDir root_;
  TSimProcess sim_{{QStringLiteral("--no-pace"), QStringLiteral("--set"), QStringLiteral("P3=0")}};
  THouse houses_[2];
};

TEST_F(TwoHouses, EachFolderLogsInWithItsOwnStoredCredentialsAndKey) {
  THouse& a = houses_[0];
  THouse& b = houses_[1];
  // The first start of each, every secret in its configuration: stored, no host
  // changed (none was there before).
  for (THouse* h : {&a, &b}) {
    Configure(*h, true);
    Start(*h);
  }
  for (THouse* h : {&a, &b}) Configure(*h, false);

  // House a's command, signed with its stored key (not b's), applied by its program.
  const TRun signedA = Command(a, {QStringLiteral("--sign-command"), QStringLiteral("P3=\"1\"")});
  ASSERT_EQ(signedA.Exit, 0) << signedA.Err.toStdString();
  const TSignedCommand byA = ReadSignedCommand(signedA.Out, a.Key.toUtf8());
  ASSERT_EQ(byA.Fault, TSignatureFault::None) << signedA.Out.toStdString();
  EXPECT_NE(ReadSignedCommand(signedA.Out, b.Key.toUtf8()).Fault, TSignatureFault::None);
  ASSERT_TRUE(WriteBytes(a.Ftp->Path(QStringLiteral("tmp.txt")), signedA.Out));
  const QByteArray counts = QStringLiteral("command file seq %1 counts").arg(byA.Seq).toUtf8();
  Start(a, [&](const QByteArray& said) {
    return said.contains(counts) && sim_.Command(QStringLiteral("get P3")) == QLatin1String("1");
  });

  // House b after a: its own server, broker, mail login and key.
  Start(b);
  const TRun signedB = Command(b, {QStringLiteral("--sign-command"), QStringLiteral("P3=\"0\""), QStringLiteral("--seq"),
                                   QStringLiteral("5")});
  ASSERT_EQ(signedB.Exit, 0) << signedB.Err.toStdString();
  EXPECT_EQ(ReadSignedCommand(signedB.Out, b.Key.toUtf8()).Fault, TSignatureFault::None) << signedB.Out.toStdString();
  // Nothing was applied in b: seq 5 is no replay there.
  EXPECT_FALSE(signedB.Err.contains("is not above")) << signedB.Err.toStdString();

  // House a after b: still its own logins, and the mail login of each by --test-alert.
  const int loginsA = int(a.Ftp->Log().count("' logged in."));
  Start(a);
  EXPECT_GT(a.Ftp->Log().count("' logged in."), loginsA);
  for (THouse* h : {&a, &b}) {
    const TRun alert = Command(*h, {QStringLiteral("--test-alert")});
    EXPECT_EQ(alert.Exit, 0) << h->Name << ": " << alert.Out.toStdString() << alert.Err.toStdString();
    ASSERT_EQ(h->Smtp->Mails().size(), 1) << h->Name << ": " << alert.Out.toStdString() << alert.Err.toStdString();
    EXPECT_TRUE(h->Smtp->Mails().first().Login);
  }
  // The seq a applied is kept in a's part of the store: with the folder's seq file
  // gone, seq 5 is still below it there.
  ASSERT_TRUE(QFile::remove(Path(a, QStringLiteral("tarnhof.seq"))));
  const TRun again = Command(a, {QStringLiteral("--sign-command"), QStringLiteral("P3=\"0\""), QStringLiteral("--seq"),
                                 QStringLiteral("5")});
  EXPECT_EQ(again.Exit, 0) << again.Err.toStdString();
  EXPECT_TRUE(again.Err.contains(QStringLiteral("seq 5 is not above %1").arg(byA.Seq).toUtf8())) << again.Err.toStdString();

  for (THouse* h : {&a, &b}) {
    EXPECT_EQ(h->Ftp->Log().count("failed login"), 0) << h->Ftp->Log().toStdString();
    EXPECT_EQ(h->Broker->Refusals(), 0) << h->Broker->Log().toStdString();
  }
  const QByteArray store = FileBytes(QDir(ConfigHome()).filePath(QStringLiteral("Skarnvik/tarnhof.conf")));
  ASSERT_FALSE(store.isEmpty());
  for (const THouse* h : {&a, &b})
    for (const QString& secret : {h->FtpPassword, h->MailPassword, h->MqttPassword, h->Key})
      EXPECT_FALSE(store.contains(secret.toUtf8())) << secret.toStdString() << "\n" << store.toStdString();
}

}  // namespace
