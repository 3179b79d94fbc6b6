#include "sftp_server.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <unistd.h>

#include "file_bytes.h"
#include "loopback.h"

namespace {

constexpr int kStartMs = 15000;
const QString kSshd = QStringLiteral("/usr/sbin/sshd");
}  // namespace

bool TSftpServer::Run(const QString& program, const QStringList& args, QByteArray* out) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return false;
  if (out) *out = p.readAllStandardOutput();
  return true;
}

TSftpServer::TSftpServer(const QStringList& hostKeyTypes) {
  if (::geteuid() != 0) {
    error_ = QStringLiteral("sshd needs root to log users in; this test runs as another user");
    return;
  }
  if (!QFile::exists(kSshd)) {
    error_ = kSshd + QStringLiteral(" is missing (Debian's openssh-server)");
    return;
  }
  if (!dir_.isValid() || !QDir(dir_.path()).mkdir(QStringLiteral("root"))) {
    error_ = QStringLiteral("no temporary folder");
    return;
  }
  // sshd refuses to start without its privilege separation folder.
  if (!QDir().mkpath(QStringLiteral("/run/sshd"))) {
    error_ = QStringLiteral("cannot make /run/sshd");
    return;
  }
  const QString keygen = QStringLiteral("ssh-keygen");
  const auto makeKey = [&](const QString& name, const QString& passphrase, const QString& type) {
    return Run(keygen, {QStringLiteral("-q"), QStringLiteral("-t"), type, QStringLiteral("-N"), passphrase,
                        QStringLiteral("-C"), name, QStringLiteral("-f"), File(name)});
  };
  const QString ed25519 = QStringLiteral("ed25519");
  if (!makeKey(QStringLiteral("user_key"), QString(), ed25519) ||
      !makeKey(QStringLiteral("locked_key"), kPassphrase, ed25519)) {
    error_ = QStringLiteral("ssh-keygen (Debian's openssh-client) could not make the keys");
    return;
  }
  QString hostKeyLines;
  for (const QString& type : hostKeyTypes) {
    QByteArray listed;
    if (!makeKey(HostKeyName(type), QString(), type) ||
        !Run(keygen, {QStringLiteral("-l"), QStringLiteral("-f"), File(HostKeyName(type) + QStringLiteral(".pub"))},
             &listed)) {
      error_ = QStringLiteral("ssh-keygen could not make or list the %1 host key").arg(type);
      return;
    }
    fingerprints_.insert(type, QString::fromLatin1(listed).section(QLatin1Char(' '), 1, 1));
    hostKeyLines += QStringLiteral("HostKey %1\n").arg(File(HostKeyName(type)));
  }
  types_ = hostKeyTypes;
  fingerprint_ = fingerprints_.value(hostKeyTypes.value(0));
  if (!WriteBytes(File(QStringLiteral("authorized_keys")),
                 FileBytes(File(QStringLiteral("user_key.pub"))) + FileBytes(File(QStringLiteral("locked_key.pub"))))) {
    error_ = QStringLiteral("cannot write authorized_keys");
    return;
  }
  port_ = FreeLoopbackPort();
  const QByteArray config = QStringLiteral(
      "ListenAddress 127.0.0.1\n"
      "%1"
      "PidFile none\n"
      "PermitRootLogin yes\n"
      "AuthorizedKeysFile %2\n"
      "StrictModes no\n"
      "UsePAM no\n"
      "PasswordAuthentication yes\n"
      "KbdInteractiveAuthentication no\n"
      "Subsystem sftp internal-sftp\n"
      "ForceCommand internal-sftp -d %3\n")
                                .arg(hostKeyLines, File(QStringLiteral("authorized_keys")), Root())
                                .toUtf8();
  if (!WriteBytes(File(QStringLiteral("sshd_config")), config)) {
    error_ = QStringLiteral("cannot write sshd_config");
    return;
  }

  // root's password as the test's shadow file has it; bound over /etc/shadow in a
  // mount namespace that only sshd and its children see.
  QByteArray hash;
  if (!Run(QStringLiteral("openssl"), {QStringLiteral("passwd"), QStringLiteral("-6"), kPassword}, &hash)) {
    passwordProblem_ = QStringLiteral("openssl passwd failed");
  } else {
    WriteBytes(File(QStringLiteral("shadow")), "root:" + hash.trimmed() + ":19000:0:99999:7:::\n");
    if (!Run(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("--"), QStringLiteral("/bin/sh"),
                                         QStringLiteral("-c"), QStringLiteral("mount --bind \"$1\" /etc/shadow"),
                                         QStringLiteral("sh"), File(QStringLiteral("shadow"))}))
      passwordProblem_ = QStringLiteral("no mount namespace here (unshare --mount) to give root a password of the "
                                        "test's own; the system's accounts are not changed for a test");
  }
  const QStringList sshd{kSshd, QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-p"), QString::number(port_),
                         QStringLiteral("-f"), File(QStringLiteral("sshd_config"))};
  process_.setStandardErrorFile(File(QStringLiteral("sshd.log")));
  process_.setStandardOutputFile(File(QStringLiteral("sshd.log")), QIODevice::Append);
  if (PasswordLogin()) {
    process_.start(QStringLiteral("unshare"),
                   QStringList{QStringLiteral("--mount"), QStringLiteral("--"), QStringLiteral("/bin/sh"),
                               QStringLiteral("-c"), QStringLiteral("mount --bind \"$1\" /etc/shadow && shift && exec \"$@\""),
                               QStringLiteral("sh"), File(QStringLiteral("shadow"))} +
                       sshd);
  } else {
    process_.start(kSshd, sshd.mid(1));
  }
  if (!process_.waitForStarted(kStartMs)) {
    error_ = QStringLiteral("cannot start sshd: ") + process_.errorString();
    return;
  }
  static const QRegularExpression listening(QStringLiteral(R"(Server listening on 127\.0\.0\.1 port (\d+))"));
  if (WaitForLoopbackServer(process_, [this] { return Log(); }, listening, kStartMs) != port_)
    error_ = QStringLiteral("sshd did not start: ") + QString::fromUtf8(Log());
}

TSftpServer::~TSftpServer() { StopLoopbackServer(process_); }

QString TSftpServer::File(const QString& name) const { return QDir(dir_.path()).filePath(name); }
QString TSftpServer::Host() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
QString TSftpServer::Root() const { return File(QStringLiteral("root")); }
QString TSftpServer::Path(const QString& name) const { return QDir(Root()).filePath(name); }
QString TSftpServer::KeyFile() const { return File(QStringLiteral("user_key")); }
QString TSftpServer::LockedKeyFile() const { return File(QStringLiteral("locked_key")); }
QByteArray TSftpServer::Log() const { return FileBytes(File(QStringLiteral("sshd.log"))); }

QString TSftpServer::HostKeyName(const QString& type) { return QStringLiteral("host_%1_key").arg(type); }

QString TSftpServer::Fingerprint(const QString& type) const { return fingerprints_.value(type); }

QByteArray TSftpServer::PublicKey(const QString& type) const {
  if (!fingerprints_.contains(type)) return QByteArray();
  const QString key = QString::fromLatin1(FileBytes(File(HostKeyName(type) + QStringLiteral(".pub"))));
  return key.section(QLatin1Char(' '), 0, 1).toLatin1();
}

QByteArray TSftpServer::KnownHostsLine() const {
  return QStringLiteral("[127.0.0.1]:%1 ").arg(port_).toLatin1() + PublicKey(types_.value(0)) + '\n';
}
