// Stored credentials per working folder, through the real program: two folders of one
// user (one settings file) with different FTP hosts, a host change in one of them, and
// a settings file written before the values were kept per folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "support/headless_program.h"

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

}  // namespace
