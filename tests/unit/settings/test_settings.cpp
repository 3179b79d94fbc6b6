// The settings store on a real settings file in a temporary config folder, the
// machine-bound encoding of credentials, and the rule that obtains a credential.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

#include "core/settings/credential_commands.h"
#include "core/settings/folder_settings.h"
#include "core/settings/ftp_credentials.h"
#include "core/settings/obtain_setting.h"
#include "core/settings/tagged_setting.h"
#include "core/support/runtime.h"
#include "core/support/setting_encoder.h"
#include "platform/settings/qsettings_store.h"
#include "support/qt_printers.h"
#include "support/recording_messages.h"

namespace {

int ModeOf(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return int(st.st_mode & 07777);
}

class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    old_ = qgetenv("XDG_CONFIG_HOME");
    hadOld_ = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.path()));
    SeedRandom(5);
  }
  void TearDown() override {
    if (hadOld_)
      qputenv("XDG_CONFIG_HOME", old_);
    else
      qunsetenv("XDG_CONFIG_HOME");
  }
  QString Root() const { return dir_.path(); }

  QTemporaryDir dir_;
  QByteArray old_;
  bool hadOld_ = false;
  TRecordingMessages messages_;
  ScopedServices services_{nullptr, nullptr, &messages_};
};

TEST(SettingsMachineTag, LastThreeDigitsFilledWithZeros) {
  const std::vector<std::pair<quint32, QByteArray>> cases = {
      {0, "000"},     {7, "007"},     {42, "042"},         {100, "100"},
      {999, "999"},   {1000, "000"},  {12345, "345"},      {1234567, "567"},
      {4294967295u, "295"},
  };
  for (const auto& [serial, tag] : cases) EXPECT_EQ(MachineTag(serial), tag) << serial;
}

TEST(SettingsTaggedValue, DecodesOnlyUnderItsOwnTag) {
  SeedRandom(11);
  const std::vector<QString> values = {
      QString(), QStringLiteral("ftpuser"), QStringLiteral("p\"w=d <x> 'y'"),
      QStringLiteral("пароль€"), QString::fromUtf8("密码🙂"), QString(300, QLatin1Char('z')),
  };
  for (const QString& value : values) {
    const QString stored = EncodeWithTag(value, "042");
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(!value.isEmpty() && stored.contains(value));
    EXPECT_EQ(DecodeWithTag(stored, "042"), value);
    EXPECT_EQ(DecodeWithTag(stored, "043"), QString());  // another machine
    // Dropping the last group breaks the check byte (or leaves too little).
    const QString shortened = stored.left(stored.lastIndexOf(QLatin1Char('-')));
    if (!value.isEmpty() && stored.contains(QLatin1Char('-'))) {
      EXPECT_NE(DecodeWithTag(shortened, "042"), value);
    }
  }
  EXPECT_EQ(DecodeWithTag(QString(), "000"), QString());
  EXPECT_EQ(DecodeWithTag(QStringLiteral("not an encoded text"), "000"), QString());
  // The same value stored again looks different (random lead bytes) and reads the same.
  QStringList texts;
  for (int i = 0; i < 8; ++i) texts << EncodeWithTag(QStringLiteral("secret"), "000");
  texts.removeDuplicates();
  EXPECT_GE(texts.size(), 4);
  for (const QString& t : texts) EXPECT_EQ(DecodeWithTag(t, "000"), QStringLiteral("secret"));
}

TEST_F(SettingsStore, StoreReadsBackWhatItWrote) {
  TQSettingsStore store(QStringLiteral("tarnhof"));
  EXPECT_EQ(store.FileName(), Root() + QStringLiteral("/Skarnvik/tarnhof.conf"));
  EXPECT_EQ(store.ReadSetting(QStringLiteral("host")), QString());
  EXPECT_FALSE(QFileInfo::exists(Root() + QStringLiteral("/Skarnvik")));  // reading creates nothing

  const std::vector<std::pair<QString, QString>> values = {
      {"host", "ftp.example.org"}, {"user", "a, b"}, {"pw", "x=\"y\";z#w"},
      {"host", "другой"},          {"user", ""},
  };
  for (const auto& [name, text] : values) {
    EXPECT_TRUE(store.WriteSetting(name, text));
    EXPECT_EQ(TQSettingsStore(QStringLiteral("tarnhof")).ReadSetting(name), text) << name;
  }
  EXPECT_EQ(store.ReadSetting(QStringLiteral("host")), QStringLiteral("другой"));
  EXPECT_EQ(store.ReadSetting(QStringLiteral("missing")), QString());
}

TEST_F(SettingsStore, AnotherExecutableNameSeesNothing) {
  TQSettingsStore first(QStringLiteral("8036"));
  ASSERT_TRUE(first.WriteSetting(QStringLiteral("host"), QStringLiteral("h1")));
  TQSettingsStore second(QStringLiteral("8037"));
  EXPECT_EQ(second.ReadSetting(QStringLiteral("host")), QString());
  ASSERT_TRUE(second.WriteSetting(QStringLiteral("host"), QStringLiteral("h2")));
  EXPECT_EQ(first.ReadSetting(QStringLiteral("host")), QStringLiteral("h1"));
}

TEST_F(SettingsStore, FileIsOwnerOnlyAfterEveryWrite) {
  TQSettingsStore store(QStringLiteral("tarnhof"));
  // A folder and file left open by someone else are closed by the next write.
  ASSERT_TRUE(QDir().mkpath(store.FolderName()));
  QFile f(store.FileName());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[General]\nold=1\n");
  f.close();
  ::chmod(QFile::encodeName(store.FolderName()).constData(), 0755);
  ::chmod(QFile::encodeName(store.FileName()).constData(), 0644);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(store.WriteSetting(QStringLiteral("pw"), QStringLiteral("v%1").arg(i)));
    EXPECT_EQ(ModeOf(store.FileName()), 0600);
    EXPECT_EQ(ModeOf(store.FolderName()), 0700);
  }
  EXPECT_EQ(store.ReadSetting(QStringLiteral("old")), QStringLiteral("1"));
}

TEST_F(SettingsStore, ValueThatIsNotATextReadsEmpty) {
  TQSettingsStore store(QStringLiteral("tarnhof"));
  ASSERT_TRUE(QDir().mkpath(store.FolderName()));
  QFile f(store.FileName());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[General]\nuser=a, b, c\nhost=plain\nsize=@Size(1 2)\n");
  f.close();
  EXPECT_EQ(store.ReadSetting(QStringLiteral("user")), QString());  // a list
  EXPECT_EQ(store.ReadSetting(QStringLiteral("size")), QString());
  EXPECT_EQ(store.ReadSetting(QStringLiteral("host")), QStringLiteral("plain"));
}

TEST_F(SettingsStore, WriteThatCannotBeDoneReportsFailure) {
  // A config folder below a regular file cannot be made, not even by root.
  QFile blocker(Root() + QStringLiteral("/file"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker.fileName()));
  TQSettingsStore store(QStringLiteral("tarnhof"));
  EXPECT_FALSE(store.WriteSetting(QStringLiteral("host"), QStringLiteral("h")));
  EXPECT_EQ(store.ReadSetting(QStringLiteral("host")), QString());

  // ObtainSetting still gives the value, and says which setting was not kept, never
  // what it holds.
  const QByteArray tag = MachineTag(123);
  const QString v = ObtainSetting([](const QString&) { return QStringLiteral("s3cr3t!"); },
                                  QStringLiteral("pw"), kInputFromDialog, store, tag, {});
  EXPECT_EQ(v, QStringLiteral("s3cr3t!"));
  ASSERT_EQ(messages_.Shown().size(), 1);
  EXPECT_TRUE(messages_.Shown()[0].contains(QStringLiteral("\"pw\"")));
  EXPECT_FALSE(messages_.Shown()[0].contains(QStringLiteral("s3cr3t")));
}

// One step of a run: what the configuration holds, what the operator would answer,
// and what must come out.
struct TObtainStep {
  const char* Name;
  QString Setting;                 // "user" or "pw"
  QString Configured;              // the section's attribute; empty when missing
  QString Fallback;                // kInputFromDialog or a value
  std::optional<QString> Answer;   // the operator's answer; none: must not be asked
  QString Expected;
  enum { kStored, kUntouched } Store;  // the stored text afterwards
};

TEST_F(SettingsStore, ObtainSettingAcrossRuns) {
  const QString ask = QLatin1String(kInputFromDialog);
  const std::vector<TObtainStep> steps = {
      {"from the configuration, stored encoded", "user", "alice", ask, {}, "alice",
       TObtainStep::kStored},
      {"then from the store, without asking", "user", "", ask, {}, "alice",
       TObtainStep::kUntouched},
      {"a configuration value is stored again each time", "user", "alice", ask, {}, "alice",
       TObtainStep::kStored},
      {"a new configuration value replaces it", "user", "bob", ask, {}, "bob",
       TObtainStep::kStored},
      {"nothing stored: the fallback", "host2", "", "anon", {}, "anon", TObtainStep::kStored},
      {"nothing stored: the operator is asked", "pw", "", ask, "pa55", "pa55",
       TObtainStep::kStored},
      {"the answer is stored for next time", "pw", "", ask, {}, "pa55", TObtainStep::kUntouched},
  };
  TQSettingsStore store(QStringLiteral("tarnhof"));
  const QByteArray tag = MachineTag(987654);
  for (const TObtainStep& s : steps) {
    SCOPED_TRACE(s.Name);
    const QString before = store.ReadSetting(s.Setting);
    int asked = 0;
    const QString got = ObtainSetting(
        [&](const QString& name) { return name == s.Setting ? s.Configured : QString(); },
        s.Setting, s.Fallback, store, tag,
        [&](const QString& caption, bool hide) {
          ++asked;
          EXPECT_EQ(caption, "Input " + s.Setting + ":");
          EXPECT_EQ(hide, s.Setting == "pw");
          return s.Answer.value_or(QString());
        });
    EXPECT_EQ(got, s.Expected);
    EXPECT_EQ(asked, s.Answer ? 1 : 0);
    const QString after = store.ReadSetting(s.Setting);
    if (s.Store == TObtainStep::kStored) {
      EXPECT_NE(after, before);
      EXPECT_EQ(DecodeWithTag(after, tag), s.Expected);
      EXPECT_FALSE(after.contains(s.Expected));
    } else {
      EXPECT_EQ(after, before);
    }
  }
  // Neither the file nor anything shown holds a credential in the clear.
  QFile f(store.FileName());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray file = f.readAll();
  EXPECT_FALSE(file.contains("pa55"));
  EXPECT_FALSE(file.contains("alice"));
  EXPECT_TRUE(messages_.Shown().isEmpty());
}

TEST_F(SettingsStore, PasswordFromAnotherMachineIsAskedAgainHidden) {
  // The store file copied to another machine: the tag no longer matches.
  TQSettingsStore store(QStringLiteral("tarnhof"));
  const QByteArray first = MachineTag(0x3f1c9a2e), second = MachineTag(0x0a1b2c3d);
  ASSERT_NE(first, second);
  ObtainSetting([](const QString&) { return QStringLiteral("hunter2"); }, QStringLiteral("pw"),
                kInputFromDialog, store, first, {});
  std::vector<std::pair<QString, bool>> asked;
  const QString got = ObtainSettingOrAsk({}, QStringLiteral("pw"), store, second,
                                         [&](const QString& caption, bool hide) {
                                           asked.emplace_back(caption, hide);
                                           return QStringLiteral("n3w-pw");
                                         });
  EXPECT_EQ(got, QStringLiteral("n3w-pw"));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].first, QStringLiteral("Input pw:"));
  EXPECT_TRUE(asked[0].second);
  // Now bound to the second machine, no longer to the first.
  const QString stored = store.ReadSetting(QStringLiteral("pw"));
  EXPECT_EQ(DecodeWithTag(stored, second), QStringLiteral("n3w-pw"));
  EXPECT_EQ(DecodeWithTag(stored, first), QString());
  // The password is never shown, nor in the file in the clear.
  EXPECT_TRUE(messages_.Shown().isEmpty());
  QFile f(store.FileName());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray file = f.readAll();
  EXPECT_FALSE(file.contains("n3w-pw"));
  EXPECT_FALSE(file.contains("hunter2"));
  EXPECT_EQ(ModeOf(store.FileName()), 0600);
}

TEST_F(SettingsStore, MissingValueAskedAndNotGiven) {
  TQSettingsStore store(QStringLiteral("tarnhof"));
  const QByteArray here = MachineTag(42);
  // Stored texts that do not count: made on another machine, damaged, not encoded.
  const std::vector<std::pair<const char*, QString>> unusable = {
      {"another machine", EncodeWithTag(QStringLiteral("old"), MachineTag(43))},
      {"damaged", EncodeWithTag(QStringLiteral("old"), here).chopped(3)},
      {"plain text", QStringLiteral("old")},
  };
  for (const auto& [name, stored] : unusable) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(store.WriteSetting(QStringLiteral("user"), stored));
    // Cancelled, or no way to ask (no window): empty, and the store stays as it was.
    for (const TAskOperator& ask :
         {TAskOperator([](const QString&, bool) { return QString(); }), TAskOperator()}) {
      EXPECT_EQ(ObtainSettingOrAsk({}, QStringLiteral("user"), store, here, ask), QString());
      EXPECT_EQ(store.ReadSetting(QStringLiteral("user")), stored);
    }
    // Answered: the answer replaces the unusable text.
    EXPECT_EQ(ObtainSettingOrAsk({}, QStringLiteral("user"), store, here,
                                 [](const QString&, bool) { return QStringLiteral("new"); }),
              QStringLiteral("new"));
    EXPECT_EQ(DecodeWithTag(store.ReadSetting(QStringLiteral("user")), here),
              QStringLiteral("new"));
  }
  // A machine without identity has the tag 000, and its values read back on it.
  ASSERT_EQ(MachineTag(0), QByteArray("000"));
  ObtainSetting({}, QStringLiteral("user"), QStringLiteral("zero"), store, MachineTag(0), {});
  EXPECT_EQ(ObtainSettingOrAsk({}, QStringLiteral("user"), store, MachineTag(0), {}),
            QStringLiteral("zero"));
}

// --set-credentials and --forget-credentials on a real settings file: what each
// asks, stores, removes and says, for the cases a newcomer runs into.
TEST_F(SettingsStore, SetCredentialsAsksForWhatTheFileDoesNotGiveAndStoresItForTheHost) {
  const QByteArray here = MachineTag(4242);
  const QString host = QStringLiteral("ftp.example.net:2121");
  const struct {
    const char* name;
    QString host;
    bool userInFile, passwordInFile;
    QStringList answers;  // the user's, then the password's; missing: cancelled
    int code;
    QStringList asked;    // the captions, with "hidden" for the password
    TFtpCredentials stored;
    QString says;         // a line that must be said
  } cases[] = {
      {"both asked", host, false, false, {QStringLiteral("anna"), QStringLiteral("n3w secret")}, 0,
       {QStringLiteral("Input user: shown"), QStringLiteral("Input pw: hidden")},
       {QStringLiteral("anna"), QStringLiteral("n3w secret")},
       QStringLiteral("FTP user name and password for ftp.example.net:2121 stored in %1, encoded and bound to this "
                      "machine. A tarnhof waiting after a refused login takes them at once; one whose login works "
                      "uses them from its next start.")},
      {"the user from the file", host, true, false, {QStringLiteral("n3w secret")}, 0,
       {QStringLiteral("Input pw: hidden")}, {QStringLiteral("old-user"), QStringLiteral("n3w secret")},
       QStringLiteral("The FTP user name comes from tarnhof.xml (the user attribute of its ftp section); only the "
                      "password is asked for.")},
      {"the password cancelled", host, false, false, {QStringLiteral("anna")}, 1,
       {QStringLiteral("Input user: shown"), QStringLiteral("Input pw: hidden")},
       {QStringLiteral("old-user"), QStringLiteral("old-pw")},
       QStringLiteral("Nothing stored: the FTP credentials stay as they were.")},
      {"the user cancelled", host, false, false, {}, 1, {QStringLiteral("Input user: shown")},
       {QStringLiteral("old-user"), QStringLiteral("old-pw")},
       QStringLiteral("Nothing stored: the FTP credentials stay as they were.")},
      {"both in the file", host, true, true, {QStringLiteral("x")}, 1, {}, {QStringLiteral("old-user"), QStringLiteral("old-pw")},
       QStringLiteral("tarnhof.xml gives the FTP user name and password itself (the user and pw attributes of its "
                      "ftp section), and those are used: change them there, or take them out to have them asked "
                      "for and stored.")},
      {"no host", QString(), false, false, {QStringLiteral("anna"), QStringLiteral("x")}, 1, {},
       {QStringLiteral("old-user"), QStringLiteral("old-pw")},
       QStringLiteral("tarnhof.xml names no FTP host (the host attribute of its ftp section): the credentials are "
                      "kept for a host, so name it there first, then run tarnhof --set-credentials again.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TQSettingsStore store(QStringLiteral("tarnhof"));
    ASSERT_TRUE(StoreCredentials(store, host, {QStringLiteral("old-user"), QStringLiteral("old-pw")}, here));
    const TCredentialSetup setup{QStringLiteral("tarnhof"), QStringLiteral("tarnhof.xml"), c.host,
                                 c.userInFile,              c.passwordInFile,               here};
    QStringList asked, said, answers = c.answers;
    const TCredentialDialog dialog{[&](const QString&, const QString& caption, bool hidden) {
                                     asked << caption + (hidden ? QStringLiteral(" hidden") : QStringLiteral(" shown"));
                                     return answers.isEmpty() ? QString() : answers.takeFirst();
                                   },
                                   [&](const QString& line) { said << line; }};
    EXPECT_EQ(SetCredentialsCommand(setup, store, dialog), c.code);
    EXPECT_EQ(asked, c.asked);
    EXPECT_TRUE(said.contains(c.says.arg(store.FileName()))) << said.join('\n').toStdString();
    EXPECT_EQ(ReadStoredCredentials(store, host, here), c.stored);
    EXPECT_EQ(ModeOf(store.FileName()), 0600);
    for (const QString& line : said) EXPECT_FALSE(line.contains(QStringLiteral("secret")));
  }
}

TEST_F(SettingsStore, ForgetCredentialsRemovesThemAndSaysWhereTheyWere) {
  const QByteArray here = MachineTag(4242);
  const QString host = QStringLiteral("ftp.example.net");
  TQSettingsStore store(QStringLiteral("tarnhof"));
  QStringList said;
  const TCredentialDialog dialog{{}, [&](const QString& line) { said << line; }};
  TCredentialSetup setup{QStringLiteral("tarnhof"), QStringLiteral("tarnhof.xml"), host, false, false, here};
  // Nothing there yet, not even the file: nothing to remove, and no file made.
  EXPECT_EQ(ForgetCredentialsCommand(setup, store, dialog), 0);
  EXPECT_EQ(said, QStringList{QStringLiteral("No FTP user name or password was stored in %1; nothing removed.")
                                  .arg(store.FileName())});
  EXPECT_FALSE(QFile::exists(store.FileName()));

  ASSERT_TRUE(StoreCredentials(store, host, {QStringLiteral("anna"), QStringLiteral("Wq7-secret")}, here));
  ASSERT_TRUE(store.WriteSetting(QStringLiteral("other"), QStringLiteral("kept")));
  said.clear();
  setup.PasswordInFile = true;
  EXPECT_EQ(ForgetCredentialsCommand(setup, store, dialog), 0);
  EXPECT_EQ(said, (QStringList{QStringLiteral("FTP user name and password removed from %1. A tarnhof running now "
                                              "keeps the ones it has until it ends; the next start asks for them (or "
                                              "run tarnhof --set-credentials).")
                                   .arg(store.FileName()),
                               QStringLiteral("tarnhof.xml still gives the password in its ftp section, and that is "
                                              "used and stored again at every start: take it out there too.")}));
  QFile file(store.FileName());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray left = file.readAll();
  EXPECT_FALSE(left.contains("user=") || left.contains("pw=")) << left.toStdString();
  EXPECT_TRUE(left.contains("host=ftp.example.net") && left.contains("other=kept")) << left.toStdString();
  EXPECT_EQ(ModeOf(store.FileName()), 0600);
  EXPECT_EQ(ReadStoredCredentials(store, host, here), TFtpCredentials());

  // A file that cannot be rewritten: said, and the exit code says it too.
  ASSERT_TRUE(StoreCredentials(store, host, {QStringLiteral("anna"), QStringLiteral("Wq7-secret")}, here));
  ::chmod(QFile::encodeName(store.FolderName()).constData(), 0500);
  ::chmod(QFile::encodeName(store.FileName()).constData(), 0400);
  said.clear();
  const int code = ForgetCredentialsCommand(setup, store, dialog);
  ::chmod(QFile::encodeName(store.FolderName()).constData(), 0700);
  ::chmod(QFile::encodeName(store.FileName()).constData(), 0600);
  if (::geteuid() != 0) {  // root writes whatever the modes say
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(said.value(0).startsWith(QStringLiteral("The FTP credentials could not be removed from ")));
  }
}

// The stored pair counts only for the host it was stored for, and only on this machine.
TEST_F(SettingsStore, StoredCredentialsBelongToTheirHostAndMachine) {
  const QByteArray here = MachineTag(4242);
  TQSettingsStore store(QStringLiteral("tarnhof"));
  ASSERT_TRUE(StoreCredentials(store, QStringLiteral("a.example"), {QStringLiteral("anna"), QStringLiteral("pw1")}, here));
  EXPECT_EQ(ReadStoredCredentials(store, QStringLiteral("a.example"), here),
            (TFtpCredentials{QStringLiteral("anna"), QStringLiteral("pw1")}));
  EXPECT_EQ(ReadStoredCredentials(store, QStringLiteral("b.example"), here), TFtpCredentials());
  EXPECT_EQ(ReadStoredCredentials(store, QStringLiteral("a.example"), MachineTag(4243)), TFtpCredentials());
  // An empty value leaves the stored one.
  ASSERT_TRUE(StoreCredentials(store, QStringLiteral("a.example"), {QString(), QStringLiteral("pw2")}, here));
  EXPECT_EQ(ReadStoredCredentials(store, QStringLiteral("a.example"), here),
            (TFtpCredentials{QStringLiteral("anna"), QStringLiteral("pw2")}));
}

// Two working folders in one user's store: each keeps its own host and credentials;
// the first host of a folder is no change; a real change voids that folder's only.
TEST_F(SettingsStore, FoldersKeepTheirOwnCredentialsInOneFile) {
  const QByteArray tag = MachineTag(4242);
  TQSettingsStore file(QStringLiteral("tarnhof"));
  TFolderSettings house(file, QStringLiteral("/srv/house"));
  TFolderSettings trial(file, QStringLiteral("/home/anna/trial"));
  ASSERT_NE(house.Group(), trial.Group());
  const TFtpCredentials anna{QStringLiteral("anna"), QStringLiteral("pw1")};
  const TFtpCredentials bert{QStringLiteral("bert"), QStringLiteral("pw2")};

  EXPECT_EQ(SettleStoredHost(house, FtpStoredFamily(), QStringLiteral("a.example")), THostCheck::FirstRun);
  ASSERT_TRUE(StoreCredentials(house, QStringLiteral("a.example"), anna, tag));
  EXPECT_EQ(SettleStoredHost(trial, FtpStoredFamily(), QStringLiteral("b.example")), THostCheck::FirstRun);
  ASSERT_TRUE(StoreCredentials(trial, QStringLiteral("b.example"), bert, tag));
  EXPECT_TRUE(messages_.Shown().isEmpty()) << messages_.Shown().join(u'|').toStdString();

  // Each start of either folder finds its own.
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(SettleStoredHost(house, FtpStoredFamily(), QStringLiteral("a.example")), THostCheck::Same);
    EXPECT_EQ(SettleStoredHost(trial, FtpStoredFamily(), QStringLiteral("b.example")), THostCheck::Same);
  }
  EXPECT_EQ(ReadStoredCredentials(house, QStringLiteral("a.example"), tag), anna);
  EXPECT_EQ(ReadStoredCredentials(trial, QStringLiteral("b.example"), tag), bert);
  EXPECT_TRUE(messages_.Shown().isEmpty());
  // Nothing at the top level; the path is kept beside each folder's values.
  EXPECT_TRUE(file.ReadSetting(QStringLiteral("host")).isEmpty());
  EXPECT_EQ(file.ReadSetting(house.Group() + QStringLiteral("/folder")), QStringLiteral("/srv/house"));

  // The house moves to another server: said once, its credentials void, the trial's kept.
  EXPECT_EQ(SettleStoredHost(house, FtpStoredFamily(), QStringLiteral("c.example")), THostCheck::Changed);
  EXPECT_EQ(SettleStoredHost(house, FtpStoredFamily(), QStringLiteral("c.example")), THostCheck::Same);
  EXPECT_EQ(messages_.Shown(), QStringList{QStringLiteral("FTP host changed from a.example to c.example: the "
                                                          "credentials stored for a.example are void")});
  EXPECT_EQ(ReadStoredCredentials(house, QStringLiteral("c.example"), tag), TFtpCredentials());
  EXPECT_EQ(ReadStoredCredentials(trial, QStringLiteral("b.example"), tag), bert);
}

// A store written before the values were kept per folder: the first start of a folder
// whose host matches takes them over (the command key and its marks with the FTP
// login); other folders leave them; once taken they are gone from the top level.
TEST_F(SettingsStore, OlderStoreIsTakenOverByTheFirstFolderOfItsHost) {
  TQSettingsStore file(QStringLiteral("tarnhof"));
  const QList<QPair<QString, QString>> older = {
      {"host", "a.example"},  {"user", "U-enc"},        {"pw", "P-enc"},   {"key", "K-enc"},
      {"keyused", "1"},       {"keyseq", "17 abcd"},    {"commandunsent", "m"},
      {"mailhost", "smtp.x"}, {"mailpw", "M-enc"},
  };
  for (const auto& [name, value] : older) ASSERT_TRUE(file.WriteSetting(name, value));

  // Another host: nothing taken, nothing touched.
  TFolderSettings trial(file, QStringLiteral("/home/anna/trial"));
  EXPECT_EQ(SettleStoredHost(trial, FtpStoredFamily(), QStringLiteral("b.example")), THostCheck::FirstRun);
  for (const auto& [name, value] : older) EXPECT_EQ(file.ReadSetting(name), value) << name.toStdString();
  EXPECT_TRUE(trial.ReadSetting(QStringLiteral("pw")).isEmpty());

  // The house's host: every FTP value is its own now; the mail values wait for a
  // folder with their mail server.
  TFolderSettings house(file, QStringLiteral("/srv/house"));
  EXPECT_EQ(SettleStoredHost(house, FtpStoredFamily(), QStringLiteral("a.example")), THostCheck::FirstRun);
  EXPECT_EQ(SettleStoredHost(house, MailStoredFamily(), QStringLiteral("smtp.other")), THostCheck::FirstRun);
  for (const auto& [name, value] : older) {
    const bool mail = name.startsWith(QLatin1String("mail"));
    EXPECT_EQ(house.ReadSetting(name), mail ? (name == "mailhost" ? QStringLiteral("smtp.other") : QString()) : value)
        << name.toStdString();
    EXPECT_EQ(file.ReadSetting(name), mail ? value : QString()) << name.toStdString();
  }
  EXPECT_TRUE(messages_.Shown().isEmpty()) << messages_.Shown().join(u'|').toStdString();

  // A second folder with the same host finds nothing left to take.
  TFolderSettings copy(file, QStringLiteral("/srv/house-copy"));
  EXPECT_EQ(SettleStoredHost(copy, FtpStoredFamily(), QStringLiteral("a.example")), THostCheck::FirstRun);
  EXPECT_TRUE(copy.ReadSetting(QStringLiteral("pw")).isEmpty());
  EXPECT_EQ(house.ReadSetting(QStringLiteral("pw")), QStringLiteral("P-enc"));
}

// --forget-credentials in a folder that has not started since the store was kept per
// folder forgets the older pair of its host, so the next start cannot take it over.
TEST_F(SettingsStore, ForgetInAFolderForgetsTheOlderPairOfItsHost) {
  TQSettingsStore file(QStringLiteral("tarnhof"));
  for (const auto& [name, value] : {std::pair{"host", "a.example"}, {"user", "U-enc"}, {"pw", "P-enc"}})
    ASSERT_TRUE(file.WriteSetting(QLatin1String(name), QLatin1String(value)));
  TFolderSettings house(file, QStringLiteral("/srv/house"));
  TCredentialSetup setup;
  setup.Program = QStringLiteral("tarnhof");
  setup.ConfigFile = QStringLiteral("tarnhof.xml");
  setup.Host = QStringLiteral("a.example");
  QStringList said;
  TCredentialDialog dialog;
  dialog.Say = [&said](const QString& line) { said << line; };
  EXPECT_EQ(ForgetCredentialsCommand(setup, house, dialog), 0);
  ASSERT_FALSE(said.isEmpty());
  EXPECT_TRUE(said.first().startsWith(QStringLiteral("FTP user name and password removed from"))) << said.first().toStdString();
  for (const char* name : {"user", "pw"}) {
    EXPECT_TRUE(house.ReadSetting(QLatin1String(name)).isEmpty()) << name;
    EXPECT_TRUE(file.ReadSetting(QLatin1String(name)).isEmpty()) << name;
  }
}


// A folder moved or restored under another path is a new folder to the store. Its
// first run says where its credentials were and what to do, when the folder they were
// stored for is gone and kept them for the same host; in every other case it says
// nothing (a copy beside the original, another host, a folder with its own).
TEST_F(SettingsStore, AFolderMovedAwayFromItsCredentialsIsToldWhatToDo) {
  const QByteArray tag = MachineTag(4242);
  TQSettingsStore file(QStringLiteral("tarnhof"));
  const QString gone = QDir(Root()).filePath(QStringLiteral("house-before"));
  const QString kept = QDir(Root()).filePath(QStringLiteral("house-kept"));
  ASSERT_TRUE(QDir().mkpath(kept));
  for (const QString& path : {kept, gone}) {
    TFolderSettings folder(file, path);
    SettleStoredHost(folder, FtpStoredFamily(), QStringLiteral("a.example"));
    ASSERT_TRUE(StoreCredentials(folder, QStringLiteral("a.example"),
                                 {QStringLiteral("anna"), QStringLiteral("pw1")}, tag));
    SettleStoredHost(folder, MailStoredFamily(), QStringLiteral("smtp.example"));
    ASSERT_TRUE(folder.WriteSetting(QStringLiteral("mailpw"), EncodeWithTag(QStringLiteral("m1"), tag)));
  }
  ASSERT_TRUE(messages_.Shown().isEmpty());

  struct TCase {
    const char* name;
    const TStoredFamily& family;
    QString host;
    bool ownSecret;  // the new folder has a secret of its own before its first run
    QString said;    // empty: nothing
  };
  const QString ftpSaid =
      QStringLiteral("No FTP credentials are stored for this folder (%1): those for a.example were stored for the "
                     "folder %2, which is no longer there, and stored credentials are kept per folder path. Put "
                     "the folder back at %2 to use them, or enter them again when asked at start, with tarnhof "
                     "--set-credentials, or as user and pw (key for the command key) in the ftp section.")
          .arg(QStringLiteral("%1"), gone);
  const QString mailSaid =
      QStringLiteral("No Mail credentials are stored for this folder (%1): those for smtp.example were stored for "
                     "the folder %2, which is no longer there, and stored credentials are kept per folder path. "
                     "Put the folder back at %2 to use them, or enter them again when asked at start, or as user "
                     "and pw in the mail section.")
          .arg(QStringLiteral("%1"), gone);
  const std::vector<TCase> cases = {
      {"ftp, same host", FtpStoredFamily(), QStringLiteral("a.example"), false, ftpSaid},
      {"mail, same host", MailStoredFamily(), QStringLiteral("smtp.example"), false, mailSaid},
      {"ftp, another host", FtpStoredFamily(), QStringLiteral("b.example"), false, QString()},
      {"ftp, a login of its own", FtpStoredFamily(), QStringLiteral("a.example"), true, QString()},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case a folder of its own, under a path that has nothing stored yet.
    const QString moved = QDir(Root()).filePath(QStringLiteral("house-now-%1").arg(++n));
    TFolderSettings folder(file, moved);
    if (c.ownSecret) {
      ASSERT_TRUE(folder.WriteSetting(c.family.Secrets.first(), EncodeWithTag(QStringLiteral("bert"), tag)));
    }
    messages_.Clear();
    EXPECT_EQ(SettleStoredHost(folder, c.family, c.host), THostCheck::FirstRun);
    EXPECT_EQ(messages_.Shown(), c.said.isEmpty() ? QStringList() : QStringList{c.said.arg(moved)});
    // Said at the first run only, and nothing moved: the store cannot tell a move from a copy.
    EXPECT_EQ(SettleStoredHost(folder, c.family, c.host), THostCheck::Same);
    EXPECT_EQ(messages_.Shown().size(), c.said.isEmpty() ? 0 : 1);
    if (!c.ownSecret) {
      EXPECT_TRUE(folder.ReadSetting(c.family.Secrets.last()).isEmpty());
    }
  }
  // The folder restored under its old path finds its own again, without a word.
  messages_.Clear();
  TFolderSettings restored(file, gone);
  EXPECT_EQ(SettleStoredHost(restored, FtpStoredFamily(), QStringLiteral("a.example")), THostCheck::Same);
  EXPECT_EQ(ReadStoredCredentials(restored, QStringLiteral("a.example"), tag),
            (TFtpCredentials{QStringLiteral("anna"), QStringLiteral("pw1")}));
  EXPECT_TRUE(messages_.Shown().isEmpty());
}

}  // namespace
