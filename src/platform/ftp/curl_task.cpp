#include "platform/ftp/curl_task.h"

#include <QFile>
#include <QUrl>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <curl/curl.h>
#include <memory>
#include <mutex>

#include "core/ftp/password_mask.h"
#include "core/support/runtime.h"
#include "platform/ftp/curl_share.h"
#include "platform/ftp/ftp_replies.h"
#include "platform/ftp/curl_transfer.h"
#include "platform/ftp/server_address.h"
#include "platform/ftp/sftp_task.h"

namespace {

const QString kPut = QStringLiteral("put");
const QString kGet = QStringLiteral("get");
const QString kRen = QStringLiteral("ren");
const QString kDel = QStringLiteral("del");

struct TCallbackData {
  TFtpReplies replies;
  TCurlTransfer transfer;
  // TLS is up on the connection (libcurl hands TLS data to the debug callback as
  // CURLINFO_SSL_DATA_*); PASS went out before it was.
  bool tlsUp = false;
  bool passInClear = false;
  // PASS went out and has no answer yet; also kept when the task ends so.
  std::atomic<bool>* awaitingLogin = nullptr;
  bool PassUnanswered() const { return replies.LastSent() == QLatin1String("PASS") && !replies.Answered(); }
};

int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto* d = static_cast<TCallbackData*>(user);
  if (type == CURLINFO_SSL_DATA_IN || type == CURLINFO_SSL_DATA_OUT) d->tlsUp = true;
  if (type == CURLINFO_HEADER_IN) d->replies.Received(data, size);
  if (type == CURLINFO_HEADER_OUT) {
    d->replies.Sent(data, size);
    if (!d->tlsUp && d->replies.LastSent() == QLatin1String("PASS")) d->passInClear = true;
  }
  if (d->awaitingLogin && (type == CURLINFO_HEADER_IN || type == CURLINFO_HEADER_OUT))
    d->awaitingLogin->store(d->PassUnanswered());
  return 0;
}






// A remote name in a URL: every character but the unreserved ones and "/" encoded,
// so that a ";" or "%" in a name stays part of it.
QByteArray UrlPath(const QString& name) { return QUrl::toPercentEncoding(name, "/"); }

// The folder from a PWD reply: "/www/house" is the current directory (a doubled
// quote stands for one).
QString QuotedPath(const QString& reply) {
  const int open = reply.indexOf(QLatin1Char('"'));
  if (open < 0) return QString();
  QString path;
  for (int i = open + 1; i < reply.size(); ++i) {
    if (reply[i] != QLatin1Char('"')) {
      path += reply[i];
    } else if (i + 1 < reply.size() && reply[i + 1] == QLatin1Char('"')) {
      path += QLatin1Char('"');
      ++i;
    } else {
      return path;
    }
  }
  return QString();
}

class TCurlTask {
 public:
  TCurlTask(const TFtpJob& job, const std::atomic<bool>& stop, QStringList& notes, TCurlShare* share,
            std::atomic<bool>* awaitingLogin)
      : job_(job), notes_(notes), deadline_(job.Connection.Timeout), share_(share) {
    data_.transfer.stop = &stop;
    data_.awaitingLogin = awaitingLogin;
  }
  // The copies of the credentials handed to libcurl are wiped with the task.
  ~TCurlTask() {
    if (handle_) curl_easy_cleanup(handle_);
    password_.fill(' ');
    user_.fill(' ');
  }

  QString Run() {
    const QString result = Steps();
    // Said with every task that logged in so; the operator hears it once (the notes
    // are said once each).
    if (job_.Connection.Tls == TFtpTls::Try && data_.passInClear)
      notes_ << QStringLiteral("the FTP server at %1 offers no TLS: with tls=\"try\" the password was sent in clear; "
                               "tls=\"require\" refuses such a server")
                    .arg(server_.Address);
    return result;
  }

 private:
  QString Steps() {
    server_ = ServerOf(job_.Connection.Host, QStringLiteral("ftp"), 21);
    if (server_.Url.isEmpty())
      return QStringLiteral("cannot connect to ") + job_.Connection.Host + QStringLiteral(": not a host name");
    handle_ = curl_easy_init();
    if (!handle_) return QStringLiteral("cannot connect to ") + server_.Address + QStringLiteral(": no libcurl handle");
    const TFtpTask& t = job_.Task;
    const QString dir = QStringLiteral("CWD ") + job_.Connection.Dir;
    QStringList start{QStringLiteral("TYPE I"), dir};
    if (share_) {
      // A connection taken over is in the folder of the task that left it; Dir is
      // named from the login folder. A server that named no login folder gets a
      // connection of the task's own, as without the share.
      QByteArray entry;
      switch (share_->EntryPath(job_.Connection.User, entry)) {
        case TCurlShare::TEntry::Known:
          start.prepend(QStringLiteral("CWD ") + QString::fromUtf8(entry));
          break;
        case TCurlShare::TEntry::None:
          share_ = nullptr;
          break;
        case TCurlShare::TEntry::Unknown:
          // No connection of this user is known to be in the login folder; one
          // left there by an earlier run of the same user is not taken.
          fresh_ = true;
          break;
      }
    }
    if (t.Command == kPut) return Put(start);
    if (t.Command == kGet) return Get(start);
    if (t.Command == kRen)
      return Commands(start + QStringList{QStringLiteral("RNFR ") + t.FileName, QStringLiteral("RNTO ") + t.Argument});
    if (t.Command == kDel) return Commands(start + QStringList{QStringLiteral("DELE ") + t.FileName});
    return DeleteIfEmpty(start);
  }


  void Prepare(const QByteArray& url) {
    CURL* h = handle_;
    curl_easy_reset(h);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    if (share_) curl_easy_setopt(h, CURLOPT_SHARE, share_->Handle());
    if (share_ && fresh_) curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    errorText_[0] = '\0';
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText_);
    if (!job_.Connection.User.isEmpty()) {
      user_ = job_.Connection.User.toUtf8();
      password_ = job_.Connection.Password.toUtf8();
      curl_easy_setopt(h, CURLOPT_USERNAME, user_.constData());
      curl_easy_setopt(h, CURLOPT_PASSWORD, password_.constData());
    }
    // Every wait of libcurl ends with the task's time: the connect, each reply of
    // the server (also the one after a transfer, and the answer to QUIT when the
    // connection is closed), the whole transfer. Without these a server that keeps
    // back or drips the reply after a transfer holds the connection and its thread
    // for minutes after the task was given up, and with a short timeout they pile up.
    const long left = std::max(deadline_.RemainingMs(), 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, left);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, left);
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, std::max((left + 999) / 1000, 1L));
    curl_easy_setopt(h, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(h, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    const TFtpTls tls = job_.Connection.Tls;
    curl_easy_setopt(h, CURLOPT_USE_SSL,
                     long(tls == TFtpTls::Off ? CURLUSESSL_NONE : tls == TFtpTls::Try ? CURLUSESSL_TRY : CURLUSESSL_ALL));
    curl_easy_setopt(h, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
    if (!job_.Connection.CaFile.isEmpty()) {
      caFile_ = QFile::encodeName(job_.Connection.CaFile);
      curl_easy_setopt(h, CURLOPT_CAINFO, caFile_.constData());
    }
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);  // feeds the debug callback only
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, OnDebug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &data_);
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
    code_ = curl_easy_perform(handle_);
    long error = 0;
    curl_easy_getinfo(handle_, CURLINFO_OS_ERRNO, &error);
    osErrno_ = int(error);
    if (share_) {
      fresh_ = false;  // the task's later steps go on over its connection
      long connects = 0;
      curl_easy_getinfo(handle_, CURLINFO_NUM_CONNECTS, &connects);
      if (connects == 0 && data_.replies.LastCode() != 0) {
        reused_ = true;  // a connection logged in before, which answered
      } else if (connects > 0 && data_.replies.LoggedIn()) {
        const char* entry = nullptr;
        curl_easy_getinfo(handle_, CURLINFO_FTP_ENTRY_PATH, &entry);
        share_->NoteEntryPath(job_.Connection.User, entry);
      }
    }
    return code_ == CURLE_OK;
  }

  // Logged in in this task, or over a connection an earlier task logged in on.
  bool LoggedIn() const { return data_.replies.LoggedIn() || reused_; }

  // The text of the server or of libcurl, as it may be traced.
  QString Outside(const QString& text) const { return MaskPassword(text, job_.Connection.Password); }

  // Why the last perform failed, in libcurl's words: the system's for a refused or
  // unreachable connection ("Connection refused"), libcurl's detail for TLS and
  // timeouts ("SSL certificate problem: self-signed certificate"), else the text of
  // libcurl's code ("Failure when receiving data from the peer"), whose detail is
  // seldom more than noise.
  QString Reason() const {
    if (code_ == CURLE_COULDNT_CONNECT && osErrno_ != 0) return SystemErrorText(osErrno_);
    const QString detail = QString::fromUtf8(errorText_).trimmed();
    const bool detailed = code_ == CURLE_PEER_FAILED_VERIFICATION || code_ == CURLE_SSL_CONNECT_ERROR ||
                          code_ == CURLE_SSL_CACERT_BADFILE || code_ == CURLE_USE_SSL_FAILED ||
                          code_ == CURLE_OPERATION_TIMEDOUT;
    return Outside(detailed && !detail.isEmpty() ? detail : QString::fromUtf8(curl_easy_strerror(code_)));
  }

  // A failed step: the server's reply when it refused the last command; otherwise
  // what failed, naming the server, and why. (A refusal of an earlier command whose
  // failure is ignored, "*DELE", followed by a command without an answer, is no
  // reason.)
  QString Failure() const {
    const TFtpReplies& r = data_.replies;
    // With tls="require" a refused AUTH TLS is a server without TLS, which its bare
    // reply ("500 Command "AUTH" not understood.") does not tell a user.
    if (r.LastSent() == QLatin1String("AUTH") && r.LastCode() >= 400 && r.Answered())
      return QStringLiteral("the FTP server at ") + server_.Address + QStringLiteral(" offers no TLS (") +
             Outside(r.Last()).simplified() +
             QStringLiteral("), which tls=\"require\" needs: turn FTPS on at the server, or set tls=\"try\" to log "
                            "in without it (the password then goes in clear)");
    if (r.LastCode() >= 400 && r.Answered()) return Outside(r.Last());
    // A login whose answer did not come in time is a timeout too, not a connection
    // that failed: the server took the connection and the password.
    if (code_ == CURLE_OPERATION_TIMEDOUT && (LoggedIn() || data_.PassUnanswered())) return FtpResult::Timeout;
    if (code_ == CURLE_PEER_FAILED_VERIFICATION)
      return QStringLiteral("certificate of ") + server_.Name + QStringLiteral(" not trusted: ") + Reason() +
             QStringLiteral(", see cafile");
    if (!LoggedIn()) return QStringLiteral("cannot connect to ") + server_.Address + QStringLiteral(": ") + Reason();
    return QStringLiteral("transfer with ") + server_.Address + QStringLiteral(" failed: ") + Reason();
  }

  QString Commands(const QStringList& lines) {
    Prepare(server_.Url);
    curl_easy_setopt(handle_, CURLOPT_NOBODY, 1L);
    const TList quote = CurlList(lines);
    curl_easy_setopt(handle_, CURLOPT_QUOTE, quote.get());
    return Perform() ? FtpResult::Ok : Failure();
  }

  QString Put(const QStringList& start) {
    const TFtpTask& t = job_.Task;
    const QString temp = TemporaryName(t.FileName);
    TFile local(std::fopen(QFile::encodeName(t.FileName).constData(), "rb"));
    if (!local) return FtpResult::FileNotFound;
    const qint64 size = QFile(t.FileName).size();
    Prepare(server_.Url + UrlPath(temp));
    curl_easy_setopt(handle_, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle_, CURLOPT_READFUNCTION, CurlTransferRead);
    curl_easy_setopt(handle_, CURLOPT_READDATA, local.get());
    curl_easy_setopt(handle_, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
    // The folder in full, for the steps that a refused rename needs.
    const TList quote = CurlList(start + QStringList{QStringLiteral("*PWD")});
    const TList prequote = CurlList({QStringLiteral("*DELE ") + temp});
    QStringList after;
    if (!t.Argument.isEmpty()) after << QStringLiteral("*RNFR ") + t.FileName << QStringLiteral("*RNTO ") + t.Argument;
    after << QStringLiteral("RNFR ") + temp << QStringLiteral("RNTO ") + t.FileName;
    const TList postquote = CurlList(after);
    curl_easy_setopt(handle_, CURLOPT_QUOTE, quote.get());
    curl_easy_setopt(handle_, CURLOPT_PREQUOTE, prequote.get());
    curl_easy_setopt(handle_, CURLOPT_POSTQUOTE, postquote.get());
    if (Perform()) return FtpResult::Ok;
    const TFtpReplies& r = data_.replies;
    // The upload is complete (the renames come only after it) and the last rename,
    // of the new file over the old one, was refused.
    if (r.LastSent() == QLatin1String("RNTO") && r.LastCode() >= 400) return ReplaceAside(temp);
    return Failure();
  }

  // For a server that renames no file over another: the old file is renamed aside,
  // the new one takes its name, then the old one is deleted. When a rename fails, the
  // old file is back under its name: the folder never stays without it (as it would
  // after deleting it first, on a server that refuses every rename).
  QString ReplaceAside(const QString& temp) {
    const TFtpTask& t = job_.Task;
    const QString refused = Failure();
    int code = 0;
    const QString folder = QuotedPath(data_.replies.ReplyTo(QStringLiteral("PWD"), code));
    if (code != 257 || folder.isEmpty()) return refused;
    // Named in full: should libcurl open a new connection, the steps stay in the folder.
    const QString cwd = QStringLiteral("CWD ") + folder;
    const QString aside = AsideName(t.FileName);
    if (Commands({cwd, QStringLiteral("*DELE ") + aside, QStringLiteral("RNFR ") + t.FileName,
                  QStringLiteral("RNTO ") + aside}) != FtpResult::Ok)
      return refused;
    const QString moved = Commands(
        {cwd, QStringLiteral("RNFR ") + temp, QStringLiteral("RNTO ") + t.FileName, QStringLiteral("*DELE ") + aside});
    if (moved != FtpResult::Ok) {
      Commands({cwd, QStringLiteral("RNFR ") + aside, QStringLiteral("RNTO ") + t.FileName});
      return moved;
    }
    notes_ << QStringLiteral("the server at %1 refuses to rename a file over %2: the old %2 is renamed aside "
                             "to %3 and deleted once the new one has its name")
                  .arg(server_.Address, t.FileName, aside);
    return FtpResult::Ok;
  }

  QString Get(const QStringList& start) {
    const TFtpTask& t = job_.Task;
    TCurlDownload download(t.FileName, t.Argument, data_.transfer);
    if (!download.OpenFailure().isEmpty()) return download.OpenFailure();
    Prepare(server_.Url + UrlPath(t.FileName));
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, CurlTransferWrite);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &data_.transfer);
    // A size the server gives stops the download before it starts.
    if (download.Limit() > 0) curl_easy_setopt(handle_, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(download.Limit()));
    const TList quote = CurlList(start);
    curl_easy_setopt(handle_, CURLOPT_QUOTE, quote.get());
    const bool ok = Perform();
    return download.Finish(code_, ok ? QString() : Failure());
  }

  QString DeleteIfEmpty(const QStringList& start) {
    const TFtpTask& t = job_.Task;
    Prepare(server_.Url);
    curl_easy_setopt(handle_, CURLOPT_NOBODY, 1L);
    const TList quote = CurlList(start + QStringList{QStringLiteral("*SIZE ") + t.FileName, QStringLiteral("PWD")});
    curl_easy_setopt(handle_, CURLOPT_QUOTE, quote.get());
    if (!Perform()) return Failure();
    int code = 0;
    const QString size = data_.replies.ReplyTo(QStringLiteral("SIZE"), code).trimmed();
    if (code != 213 || size != QLatin1String("0")) return FtpResult::Ok;
    int pwdCode = 0;
    const QString folder = QuotedPath(data_.replies.ReplyTo(QStringLiteral("PWD"), pwdCode));
    if (pwdCode != 257 || folder.isEmpty()) return FtpResult::Error;
    // The same handle keeps the connection, but should libcurl open a new one the
    // folder is named in full, so the delete never hits a file of another folder.
    return Commands({QStringLiteral("CWD ") + folder, QStringLiteral("DELE ") + t.FileName});
  }

  const TFtpJob& job_;
  QStringList& notes_;
  const TCurlDeadline deadline_;
  TCurlShare* share_;
  bool fresh_ = false;   // the next perform opens a connection of its own
  bool reused_ = false;
  TCallbackData data_;
  CURL* handle_ = nullptr;
  TServer server_;
  QByteArray user_, password_, caFile_;
  char errorText_[CURL_ERROR_SIZE] = {};
  CURLcode code_ = CURLE_OK;
  int osErrno_ = 0;
};

}  // namespace

void InitCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString RunCurlTask(const TFtpJob& job, const std::atomic<bool>& stop, std::atomic<bool>& connected,
                    QStringList& notes, TCurlShare* share, std::atomic<bool>* awaitingLogin) {
  QString result;
  if (ResultWithoutConnecting(job, result)) return result;
  connected = true;
  if (job.Connection.Protocol == TFtpProtocol::Sftp) {
    result = RunSftpTask(job, stop, notes);
  } else {
    TCurlTask task(job, stop, notes, share, awaitingLogin);
    result = task.Run();
  }
  connected = false;
  return result;
}
