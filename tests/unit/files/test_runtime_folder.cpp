#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/runtime_folder.h"
#include "support/qt_printers.h"
#include "support/temp_dir.h"

namespace {

// Each test starts with no runtime folder named and the temporary folder its own;
// the environment comes back afterwards.
class RuntimeFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    hadRuntime_ = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    savedTemp_ = qgetenv("TMPDIR");
    hadTemp_ = qEnvironmentVariableIsSet("TMPDIR");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(QDir::currentPath()));
  }
  void TearDown() override {
    if (hadRuntime_) qputenv("XDG_RUNTIME_DIR", savedRuntime_); else qunsetenv("XDG_RUNTIME_DIR");
    if (hadTemp_) qputenv("TMPDIR", savedTemp_); else qunsetenv("TMPDIR");
  }
  static QString Expected() {
    return QDir::currentPath() + QStringLiteral("/tarnhof-runtime-") + QString::number(getuid());
  }
  static unsigned Mode(const QString& path) {
    struct stat st{};
    return lstat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0u;
  }

  TInTempDir dir_;  // before SetUp changes TMPDIR to it

 private:
  QByteArray savedRuntime_, savedTemp_;
  bool hadRuntime_ = false, hadTemp_ = false;
};

TEST_F(RuntimeFolder, MadeOwnAndPrivateWhenNoneIsNamed) {
  EXPECT_EQ(ProvideRuntimeFolder(QStringLiteral("tarnhof")), Expected());
  EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), Expected());
  EXPECT_EQ(Mode(Expected()), 0700u);
  // The next start takes it again; one left open to others is closed first.
  ASSERT_EQ(chmod(QFile::encodeName(Expected()).constData(), 0755), 0);
  qunsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(ProvideRuntimeFolder(QStringLiteral("tarnhof")), Expected());
  EXPECT_EQ(Mode(Expected()), 0700u);
}

TEST_F(RuntimeFolder, ANamedOneIsLeftAsItIs) {
  qputenv("XDG_RUNTIME_DIR", "/run/user/4711");
  EXPECT_EQ(ProvideRuntimeFolder(QStringLiteral("tarnhof")), QString());
  EXPECT_EQ(qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/run/user/4711"));
  EXPECT_FALSE(QFileInfo::exists(Expected()));
}

// Under the shared temporary folder anyone may have made the name first.
TEST_F(RuntimeFolder, NotTakenThroughALinkOrFromAnotherUser) {
  ASSERT_TRUE(QDir().mkdir(QStringLiteral("mine")));
  ASSERT_EQ(chmod("mine", 0700), 0);
  ASSERT_TRUE(QFile::link(QDir::currentPath() + QStringLiteral("/mine"), Expected()));
  EXPECT_EQ(ProvideRuntimeFolder(QStringLiteral("tarnhof")), QString());
  EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"));
  ASSERT_TRUE(QFile::remove(Expected()));

  if (getuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  ASSERT_TRUE(QDir().mkdir(Expected()));
  ASSERT_EQ(chmod(QFile::encodeName(Expected()).constData(), 0755), 0);
  ASSERT_EQ(chown(QFile::encodeName(Expected()).constData(), 65534, 65534), 0);
  EXPECT_EQ(ProvideRuntimeFolder(QStringLiteral("tarnhof")), QString());
  EXPECT_FALSE(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"));
  EXPECT_EQ(Mode(Expected()), 0755u);  // not someone else's to change
}

}  // namespace
