#include "platform/ftp/sftp_task.h"

#include "core/ftp/login_files.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <QHash>
#include <QTemporaryFile>
#include <memory>
#include <mutex>

#include "core/ftp/password_mask.h"
#include "core/support/runtime.h"
#include "platform/ftp/curl_transfer.h"
#include "platform/ftp/server_address.h"
#include "platform/ftp/sftp_host_key.h"

namespace {

constexpr int kSshPort = 22;

// How the server's host key fared.
enum class THostKey {
  NotOffered,  // no key came: the connection did not get that far
  Taken,
  Unknown,     // listed nowhere
  Changed,     // the host has another key in the known_hosts file, or hostkey names another
  Revoked,     // known_hosts marks the key @revoked
};

struct TCallbackData {
  TCurlTransfer transfer;
  const TFtpSettings* settings = nullptr;
  const TKnownHosts* knownHosts = nullptr;  // null: no known_hosts file set
  QString hostName;
  int port = kSshPort;
  THostKey hostKey = THostKey::NotOffered;
  QString offered;      // the fingerprint of the key the server offered
  QString offeredType;  // its type ("ssh-ed25519")
  bool knownHostsSaid = false;  // the refusal came from the known_hosts file
};

// The one check of the server's key, before the login: a key known_hosts marks
// @revoked is refused whatever else lists it; then a key hostkey lists, or one the
// known_hosts file lists for the host, is taken. Never "fine, add it": the file is
// the operator's.
int OnHostKey(void* user, int /*keytype*/, const char* key, size_t length) {
  auto* d = static_cast<TCallbackData*>(user);
  const QByteArray blob(key, qsizetype(length));
  d->offered = SshFingerprint(blob);
  d->offeredType = SshKeyType(blob);
  const TKnownHosts::TVerdict known =
      d->knownHosts ? d->knownHosts->Check(d->hostName, d->port, blob) : TKnownHosts::TVerdict::Unknown;
  const bool pinned = !d->settings->HostKey.trimmed().isEmpty();
  d->knownHostsSaid = false;
  if (known == TKnownHosts::TVerdict::Revoked) {
    d->hostKey = THostKey::Revoked;
  } else if (FingerprintListed(d->offered, d->settings->HostKey) || known == TKnownHosts::TVerdict::Listed) {
    d->hostKey = THostKey::Taken;
  } else if (known == TKnownHosts::TVerdict::Other) {
    d->hostKey = THostKey::Changed;
    d->knownHostsSaid = true;
  } else {
    d->hostKey = pinned ? THostKey::Changed : THostKey::Unknown;
    d->knownHostsSaid = !pinned && d->knownHosts;
  }
  return d->hostKey == THostKey::Taken ? CURLKHMATCH_OK : CURLKHMATCH_MISMATCH;
}

// libcurl reads the file of CURLOPT_SSH_KNOWNHOSTS only to prefer the key type of its
// entry for the host in the key exchange; the decision is OnHostKey's alone.
int OnKnownHost(CURL*, const curl_khkey*, const curl_khkey*, curl_khmatch, void* user) {
  return static_cast<TCallbackData*>(user)->hostKey == THostKey::Taken ? CURLKHSTAT_FINE : CURLKHSTAT_REJECT;
}

// A key blob of the type for the file that makes libcurl prefer it: the type is all
// that is read of it.
QByteArray PlaceholderBlob(const QString& type) {
  QByteArray blob;
  const auto put = [&blob](const QByteArray& field) {
    const quint32 n = quint32(field.size());
    blob += char(n >> 24);
    blob += char(n >> 16);
    blob += char(n >> 8);
    blob += char(n);
    blob += field;
  };
  put(type.toLatin1());
  put(QByteArray(32, '\0'));
  return blob;
}

// The key types tried in turn when the pinned key is of a type not known here: every
// one libssh2 can take, the usual servers' favourites first.
const QStringList& EveryKeyType() {
  static const QStringList types{QStringLiteral("ssh-ed25519"), QStringLiteral("ecdsa-sha2-nistp256"),
                                 QStringLiteral("ecdsa-sha2-nistp384"), QStringLiteral("ecdsa-sha2-nistp521"),
                                 QStringLiteral("ssh-rsa")};
  return types;
}

// The key type a server was last taken with, per server and pins, for this process:
// the next task asks for it at once instead of trying the types again.
std::mutex gTakenTypesLock;
QHash<QString, QString> gTakenTypes;

// A path as one argument of libcurl's SFTP commands: in double quotes, with a
// backslash before a double quote or backslash of the name.
QString Quoted(const QString& path) {
  QString quoted = QStringLiteral("\"");
  for (QChar c : path) {
    if (c == QLatin1Char('"') || c == QLatin1Char('\\')) quoted += QLatin1Char('\\');
    quoted += c;
  }
  return quoted + QLatin1Char('"');
}

class TSftpTask {
 public:
  TSftpTask(const TFtpJob& job, const std::atomic<bool>& stop, QStringList& notes)
      : job_(job), notes_(notes), deadline_(job.Connection.Timeout) {
    data_.transfer.stop = &stop;
    data_.settings = &job_.Connection;
    dir_ = job_.Connection.Dir.trimmed();
    while (dir_.size() > 1 && dir_.endsWith(QLatin1Char('/'))) dir_.chop(1);
  }
  ~TSftpTask() {
    if (handle_) curl_easy_cleanup(handle_);
    for (QByteArray* secret : {&password_, &passphrase_, &user_}) secret->fill(' ');
  }

  QString Run() {
    server_ = ServerOf(job_.Connection.Host, QStringLiteral("sftp"), kSshPort);
    if (server_.Url.isEmpty())
      return QStringLiteral("cannot connect to ") + job_.Connection.Host + QStringLiteral(": not a host name");
    const QString unreadable = UnreadableFile();
    if (!unreadable.isEmpty()) return unreadable;
    SetUpHostKeyCheck();
    handle_ = curl_easy_init();
    if (!handle_) return QStringLiteral("cannot connect to ") + server_.Address + QStringLiteral(": no libcurl handle");
    const TFtpTask& t = job_.Task;
    if (t.Command == QLatin1String("put")) return Put();
    if (t.Command == QLatin1String("get")) return Get();
    if (t.Command == QLatin1String("ren"))
      return Commands({QStringLiteral("rename ") + Arg(t.FileName) + QLatin1Char(' ') + Arg(t.Argument)});
    if (t.Command == QLatin1String("del")) return Commands({QStringLiteral("rm ") + Arg(t.FileName)});
    return DeleteIfEmpty();
  }

 private:


  QString UnreadableFile() const {
    return UnreadableLoginFile(job_.Connection.KeyFile, job_.Connection.KnownHosts);
  }

  // What the host key check needs, and the key types to ask for in turn: those the
  // known_hosts file lists for the host and those hostkey names, the one a server
  // was last taken with first.
  void SetUpHostKeyCheck() {
    const TFtpSettings& c = job_.Connection;
    data_.hostName = server_.Name;
    data_.port = server_.Address.mid(server_.Address.lastIndexOf(QLatin1Char(':')) + 1).toInt();
    if (!c.KnownHosts.isEmpty()) {
      QFile file(c.KnownHosts);
      knownHosts_ = TKnownHosts::Parse(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
      data_.knownHosts = &knownHosts_;
    }
    pinnedTypes_ = knownHosts_.TypesFor(data_.hostName, data_.port);
    for (const QString& t : PinnedKeyTypes(c.HostKey))
      if (!pinnedTypes_.contains(t)) pinnedTypes_ << t;
    candidates_ = pinnedTypes_;
    pinsKey_ = server_.Address + QLatin1Char('\n') + c.HostKey + QLatin1Char('\n') + c.KnownHosts;
    {
      const std::lock_guard<std::mutex> guard(gTakenTypesLock);
      const QString taken = gTakenTypes.value(pinsKey_);
      if (!taken.isEmpty()) {
        candidates_.removeAll(taken);
        candidates_.prepend(taken);
      }
    }
    if (!candidates_.isEmpty()) AskForType(candidates_.takeFirst());
    serverChoiceTried_ = askedType_.isEmpty();
  }

  // The next connection prefers keys of `type` (libcurl takes the type of the host's
  // entry in the file of CURLOPT_SSH_KNOWNHOSTS); false when the file cannot be made.
  bool AskForType(const QString& type) {
    if (!forceFile_.isOpen() && !forceFile_.open()) return false;
    const QByteArray line = KnownHostsName(data_.hostName, data_.port).toUtf8() + ' ' + type.toLatin1() + ' ' +
                            PlaceholderBlob(type).toBase64() + '\n';
    if (!forceFile_.resize(0) || !forceFile_.seek(0) || forceFile_.write(line) != line.size() || !forceFile_.flush())
      return false;
    askedType_ = type;
    tried_ << type;
    return true;
  }

  // After a connection whose host key was not taken: whether to connect again asking
  // for another key type. A server may hold keys of several types and offers by
  // default the type the client names first, which need not be the pinned key's. A
  // refused key is not tried again, nor is anything after a revoked key or where
  // nothing pins a key; a type asked for and not offered just moves on.
  bool AskAgain() {
    const THostKey k = data_.hostKey;
    const bool notOffered = k == THostKey::NotOffered && !askedType_.isEmpty() && code_ != CURLE_COULDNT_CONNECT &&
                            code_ != CURLE_OPERATION_TIMEDOUT && code_ != CURLE_ABORTED_BY_CALLBACK &&
                            code_ != CURLE_COULDNT_RESOLVE_HOST;
    if (k == THostKey::Unknown || k == THostKey::Changed) {
      const QString offer = SshTypeLabel(data_.offeredType) + QLatin1Char(' ') + data_.offered;
      if (!offers_.contains(offer)) offers_ << offer;
      refused_ = {data_.hostKey, data_.offered, data_.offeredType, data_.knownHostsSaid};
      if (!tried_.contains(data_.offeredType)) tried_ << data_.offeredType;
    } else if (!notOffered) {
      return false;
    }
    if (k == THostKey::Unknown && pinnedTypes_.isEmpty()) return false;
    if (deadline_.RemainingMs() == 0) return false;
    // Then every other type, for a pinned fingerprint whose type is not known here.
    if (candidates_.isEmpty() && !allTypes_ && !job_.Connection.HostKey.trimmed().isEmpty()) {
      allTypes_ = true;
      for (const QString& t : EveryKeyType())
        if (!tried_.contains(t)) candidates_ << t;
    }
    while (!candidates_.isEmpty()) {
      const QString next = candidates_.takeFirst();
      if (tried_.contains(next)) continue;
      if (!AskForType(next)) return false;
      data_.hostKey = THostKey::NotOffered;
      curl_easy_setopt(handle_, CURLOPT_SSH_KNOWNHOSTS, QFile::encodeName(forceFile_.fileName()).constData());
      curl_easy_setopt(handle_, CURLOPT_SSH_KEYFUNCTION, OnKnownHost);
      curl_easy_setopt(handle_, CURLOPT_SSH_KEYDATA, &data_);
      return true;
    }
    // No pinned type was offered: once more with the server's own choice, so that
    // the refusal can name the key it has.
    if (!serverChoiceTried_ && offers_.isEmpty()) {
      serverChoiceTried_ = true;
      askedType_.clear();
      data_.hostKey = THostKey::NotOffered;
      curl_easy_setopt(handle_, CURLOPT_SSH_KNOWNHOSTS, nullptr);
      curl_easy_setopt(handle_, CURLOPT_SSH_KEYFUNCTION, nullptr);
      return true;
    }
    return false;
  }

  // The path of a name in the folder, as the server resolves it.
  QString PathOf(const QString& name) const {
    if (dir_.isEmpty()) return name;
    if (dir_ == QLatin1String("/")) return dir_ + name;
    return dir_ + QLatin1Char('/') + name;
  }
  // libcurl's SFTP commands hand the path to the server as it is: a relative one is
  // in the start folder, where the URL's "~" is too.
  QString Arg(const QString& name) const { return Quoted(PathOf(name)); }
  QByteArray UrlOf(const QString& name) const {
    const QString path = PathOf(name);
    if (path.startsWith(QLatin1Char('/'))) return server_.Url + QUrl::toPercentEncoding(path.mid(1), "/");
    return server_.Url + "~/" + QUrl::toPercentEncoding(path, "/");
  }
  QByteArray FolderUrl() const {
    QByteArray url = UrlOf(QString());
    if (!url.endsWith('/')) url += '/';
    return url;
  }

  void Prepare(const QByteArray& url) {
    CURL* h = handle_;
    const TFtpSettings& c = job_.Connection;
    curl_easy_reset(h);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "sftp");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    errorText_[0] = '\0';
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText_);
    user_ = c.User.toUtf8();
    curl_easy_setopt(h, CURLOPT_USERNAME, user_.constData());
    if (c.KeyFile.isEmpty()) {
      password_ = c.Password.toUtf8();
      curl_easy_setopt(h, CURLOPT_PASSWORD, password_.constData());
      curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES, long(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
    } else {
      keyFile_ = QFile::encodeName(c.KeyFile);
      passphrase_ = c.KeyPassphrase.toUtf8();
      curl_easy_setopt(h, CURLOPT_SSH_AUTH_TYPES, long(CURLSSH_AUTH_PUBLICKEY));
      curl_easy_setopt(h, CURLOPT_SSH_PRIVATE_KEYFILE, keyFile_.constData());
      // Empty: libssh2 works the public key out of the private one.
      curl_easy_setopt(h, CURLOPT_SSH_PUBLIC_KEYFILE, "");
      if (!passphrase_.isEmpty()) curl_easy_setopt(h, CURLOPT_KEYPASSWD, passphrase_.constData());
    }
    curl_easy_setopt(h, CURLOPT_SSH_HOSTKEYFUNCTION, OnHostKey);
    curl_easy_setopt(h, CURLOPT_SSH_HOSTKEYDATA, &data_);
    if (!askedType_.isEmpty()) {
      curl_easy_setopt(h, CURLOPT_SSH_KNOWNHOSTS, QFile::encodeName(forceFile_.fileName()).constData());
      curl_easy_setopt(h, CURLOPT_SSH_KEYFUNCTION, OnKnownHost);
      curl_easy_setopt(h, CURLOPT_SSH_KEYDATA, &data_);
    }
    const long left = std::max(deadline_.RemainingMs(), 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, left);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, left);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, std::max((left + 999) / 1000, 1L));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, CurlTransferWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &data_.transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, CurlTransferProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &data_.transfer);
  }

  bool Perform() {
    if (deadline_.RemainingMs() == 0) {
      code_ = CURLE_OPERATION_TIMEDOUT;
      osErrno_ = 0;
      return false;
    }
    do {
      code_ = curl_easy_perform(handle_);
      long error = 0;
      curl_easy_getinfo(handle_, CURLINFO_OS_ERRNO, &error);
      osErrno_ = int(error);
    } while (code_ != CURLE_OK && AskAgain());
    if (data_.hostKey == THostKey::Taken && !askedType_.isEmpty()) {
      const std::lock_guard<std::mutex> guard(gTakenTypesLock);
      gTakenTypes.insert(pinsKey_, data_.offeredType);
    }
    // The refusal the operator hears is of a key that was offered, not of a type
    // asked for in vain.
    if (data_.hostKey == THostKey::NotOffered && !offers_.isEmpty()) {
      data_.hostKey = refused_.hostKey;
      data_.offered = refused_.offered;
      data_.offeredType = refused_.offeredType;
      data_.knownHostsSaid = refused_.knownHostsSaid;
    }
    return code_ == CURLE_OK;
  }

  QString Outside(const QString& text) const {
    return MaskPassword(MaskPassword(text, job_.Connection.Password), job_.Connection.KeyPassphrase);
  }

  QString Reason() const {
    if (code_ == CURLE_COULDNT_CONNECT && osErrno_ != 0) return SystemErrorText(osErrno_);
    const QString detail = QString::fromUtf8(errorText_).trimmed();
    return Outside(detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code_)) : detail);
  }

  // The pinned types as the messages name them: "ED25519", "ED25519 or RSA".
  QString PinnedLabels() const {
    QStringList labels;
    for (const QString& t : pinnedTypes_)
      if (!labels.contains(SshTypeLabel(t))) labels << SshTypeLabel(t);
    return labels.join(QStringLiteral(" or "));
  }

  QString HostKeyRefused() const {
    const QString where = data_.knownHostsSaid ? QStringLiteral("known_hosts") : QStringLiteral("hostkey");
    const QString offered = SshTypeLabel(data_.offeredType) + QLatin1Char(' ') + data_.offered;
    const QString offers = offers_.isEmpty() ? offered : offers_.join(QStringLiteral(" and "));
    if (data_.hostKey == THostKey::Revoked)
      return QStringLiteral("host key of %1 refused: the server offers %2, which known_hosts marks @revoked; a "
                            "revoked key is never taken: the server needs a new host key")
          .arg(server_.Address, offered);
    if (data_.hostKey == THostKey::Unknown)
      return QStringLiteral("host key of %1 unknown: the server offers %2; once you know it is the server's key, "
                            "put it in hostkey")
          .arg(server_.Address, offers);
    const QString pinned = pinnedTypes_.isEmpty() ? QStringLiteral("a key of a type not given")
                                                  : QStringLiteral("an %1 key").arg(PinnedLabels());
    return QStringLiteral("host key of %1 does not match %2: the server offers %3, where %2 pins %4; if "
                          "the server's key was changed and you know %5 is the new one, put it in hostkey")
        .arg(server_.Address, where, offers, pinned, data_.offered);
  }

  QString Failure() const {
    const bool keyRefused = data_.hostKey == THostKey::Unknown || data_.hostKey == THostKey::Changed ||
                            data_.hostKey == THostKey::Revoked;
    if (keyRefused) return HostKeyRefused();
    if (code_ == CURLE_LOGIN_DENIED) {
      const QString what = job_.Connection.KeyFile.isEmpty()
                               ? QStringLiteral("user name or password wrong")
                               : QStringLiteral("the key of keyfile is not taken for this user, or its passphrase is wrong");
      return QStringLiteral("530 login to %1 refused: %2\r\n").arg(server_.Address, what);
    }
    if (code_ == CURLE_REMOTE_FILE_NOT_FOUND) return QStringLiteral("550 ") + Reason() + QStringLiteral("\r\n");
    const bool connected = data_.hostKey == THostKey::Taken;
    if (code_ == CURLE_OPERATION_TIMEDOUT && connected) return FtpResult::Timeout;
    if (!connected) return QStringLiteral("cannot connect to ") + server_.Address + QStringLiteral(": ") + Reason();
    return QStringLiteral("transfer with ") + server_.Address + QStringLiteral(" failed: ") + Reason();
  }

  QString Commands(const QStringList& lines) {
    Prepare(FolderUrl());
    curl_easy_setopt(handle_, CURLOPT_NOBODY, 1L);
    const TList quote = CurlList(lines);
    curl_easy_setopt(handle_, CURLOPT_QUOTE, quote.get());
    return Perform() ? FtpResult::Ok : Failure();
  }

  QString Put() {
    const TFtpTask& t = job_.Task;
    const QString temp = TemporaryName(t.FileName);
    TFile local(std::fopen(QFile::encodeName(t.FileName).constData(), "rb"));
    if (!local) return FtpResult::FileNotFound;
    const qint64 size = QFile(t.FileName).size();
    Prepare(UrlOf(temp));
    curl_easy_setopt(handle_, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle_, CURLOPT_READFUNCTION, CurlTransferRead);
    curl_easy_setopt(handle_, CURLOPT_READDATA, local.get());
    curl_easy_setopt(handle_, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
    const TList quote = CurlList({QStringLiteral("*rm ") + Arg(temp)});
    QStringList after;
    if (!t.Argument.isEmpty())
      after << QStringLiteral("*rm ") + Arg(t.Argument)
            << QStringLiteral("*rename ") + Arg(t.FileName) + QLatin1Char(' ') + Arg(t.Argument);
    after << QStringLiteral("rename ") + Arg(temp) + QLatin1Char(' ') + Arg(t.FileName);
    const TList postquote = CurlList(after);
    curl_easy_setopt(handle_, CURLOPT_QUOTE, quote.get());
    curl_easy_setopt(handle_, CURLOPT_POSTQUOTE, postquote.get());
    if (Perform()) return FtpResult::Ok;
    // Of the commands after the upload only the last rename may fail the task: the
    // new file is complete, and the old one is in the way.
    if (code_ == CURLE_QUOTE_ERROR) return ReplaceAside(temp);
    return Failure();
  }

  QString ReplaceAside(const QString& temp) {
    const TFtpTask& t = job_.Task;
    const QString refused = Failure();
    const QString aside = AsideName(t.FileName);
    if (Commands({QStringLiteral("*rm ") + Arg(aside),
                  QStringLiteral("rename ") + Arg(t.FileName) + QLatin1Char(' ') + Arg(aside)}) != FtpResult::Ok)
      return refused;
    const QString moved = Commands({QStringLiteral("rename ") + Arg(temp) + QLatin1Char(' ') + Arg(t.FileName),
                                    QStringLiteral("*rm ") + Arg(aside)});
    if (moved != FtpResult::Ok) {
      Commands({QStringLiteral("rename ") + Arg(aside) + QLatin1Char(' ') + Arg(t.FileName)});
      return moved;
    }
    notes_ << QStringLiteral("the SFTP server at %1 renames no file over another: an old file is renamed aside "
                             "(\"_old_\" in its name) and deleted once the new one has its name")
                  .arg(server_.Address);
    return FtpResult::Ok;
  }

  QString Get() {
    const TFtpTask& t = job_.Task;
    TCurlDownload download(t.FileName, t.Argument, data_.transfer);
    if (!download.OpenFailure().isEmpty()) return download.OpenFailure();
    Prepare(UrlOf(t.FileName));
    if (download.Limit() > 0) curl_easy_setopt(handle_, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(download.Limit()));
    const bool ok = Perform();
    return download.Finish(code_, ok ? QString() : Failure());
  }

  // The first byte, if there is one, ends the download: no more is needed to know.
  QString DeleteIfEmpty() {
    const TFtpTask& t = job_.Task;
    Prepare(UrlOf(t.FileName));
    data_.transfer.limit = 0;
    const bool ok = Perform();
    if (data_.transfer.tooLarge || code_ == CURLE_REMOTE_FILE_NOT_FOUND) return FtpResult::Ok;
    if (!ok) return Failure();
    data_.transfer.limit = -1;
    return Commands({QStringLiteral("rm ") + Arg(t.FileName)});
  }

  const TFtpJob& job_;
  QStringList& notes_;
  const TCurlDeadline deadline_;
  TCallbackData data_;
  CURL* handle_ = nullptr;
  TServer server_;
  QString dir_;
  QByteArray user_, password_, passphrase_, keyFile_;
  TKnownHosts knownHosts_;
  // The key types the pins name; those still to ask for; those asked for or refused.
  QStringList pinnedTypes_, candidates_, tried_;
  bool allTypes_ = false;
  QString askedType_;  // the type the next connection asks for; empty: the server's choice
  QTemporaryFile forceFile_;
  QString pinsKey_;
  QStringList offers_;      // the keys refused so far: "ECDSA SHA256:..."
  bool serverChoiceTried_ = false;
  // The check of the last key refused.
  struct {
    THostKey hostKey = THostKey::NotOffered;
    QString offered, offeredType;
    bool knownHostsSaid = false;
  } refused_;
  char errorText_[CURL_ERROR_SIZE] = {};
  CURLcode code_ = CURLE_OK;
  int osErrno_ = 0;
};

}  // namespace

QString RunSftpTask(const TFtpJob& job, const std::atomic<bool>& stop, QStringList& notes) {
  TSftpTask task(job, stop, notes);
  return task.Run();
}
