#include "platform/ftp/curl_task.h"

#include <QFile>
#include <QUrl>
#include <cstdio>
#include <curl/curl.h>
#include <memory>
#include <mutex>

#include "platform/ftp/ftp_replies.h"

namespace {

const QString kPut = QStringLiteral("put");
const QString kGet = QStringLiteral("get");
const QString kRen = QStringLiteral("ren");
const QString kDel = QStringLiteral("del");

struct TCallbackData {
  TFtpReplies replies;
  const std::atomic<bool>* stop = nullptr;
};

int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto* d = static_cast<TCallbackData*>(user);
  if (type == CURLINFO_HEADER_IN) d->replies.Received(data, size);
  if (type == CURLINFO_HEADER_OUT) d->replies.Sent(data, size);
  return 0;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<TCallbackData*>(user)->stop->load() ? 1 : 0;
}

size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
  return std::fread(buffer, size, count, static_cast<std::FILE*>(user));
}

size_t OnWrite(char* buffer, size_t size, size_t count, void* user) {
  return std::fwrite(buffer, size, count, static_cast<std::FILE*>(user));
}

struct TFileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using TFile = std::unique_ptr<std::FILE, TFileCloser>;

struct TListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using TList = std::unique_ptr<curl_slist, TListFree>;

TList Commands(const QStringList& lines) {
  curl_slist* list = nullptr;
  for (const QString& line : lines) list = curl_slist_append(list, line.toUtf8().constData());
  return TList(list);
}

// "ftp://host[:port]/" for a host setting "name" or "name:port" ("[v6]:port" too);
// empty when the setting is no host name.
QByteArray BaseUrl(const QString& host) {
  QString name = host;
  int port = -1;
  const int colon = host.lastIndexOf(QLatin1Char(':'));
  const bool bracketed = host.startsWith(QLatin1Char('['));
  if (colon > 0 && (bracketed ? host.at(colon - 1) == QLatin1Char(']') : host.indexOf(QLatin1Char(':')) == colon)) {
    bool ok = false;
    port = host.mid(colon + 1).toInt(&ok);
    if (!ok || port <= 0 || port > 65535) return QByteArray();
    name = host.left(colon);
  }
  if (bracketed) name = name.mid(1, name.size() - 2);
  QUrl url;
  url.setScheme(QStringLiteral("ftp"));
  url.setHost(name, QUrl::StrictMode);
  if (port > 0) url.setPort(port);
  url.setPath(QStringLiteral("/"));
  if (!url.isValid() || url.host().isEmpty()) return QByteArray();
  return url.toEncoded();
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
  TCurlTask(const TFtpJob& job, const std::atomic<bool>& stop) : job_(job) { data_.stop = &stop; }
  // The copies of the credentials handed to libcurl are wiped with the task.
  ~TCurlTask() {
    if (handle_) curl_easy_cleanup(handle_);
    password_.fill(' ');
    user_.fill(' ');
  }

  QString Run() {
    base_ = BaseUrl(job_.Connection.Host);
    handle_ = curl_easy_init();
    if (base_.isEmpty() || !handle_) return FtpResult::NoConnection;
    const TFtpTask& t = job_.Task;
    const QString dir = QStringLiteral("CWD ") + job_.Connection.Dir;
    const QStringList start{QStringLiteral("TYPE I"), dir};
    if (t.Command == kPut) return Put(start);
    if (t.Command == kGet) return Get(start);
    if (t.Command == kRen)
      return Commands(start + QStringList{QStringLiteral("RNFR ") + t.FileName, QStringLiteral("RNTO ") + t.Argument});
    if (t.Command == kDel) return Commands(start + QStringList{QStringLiteral("DELE ") + t.FileName});
    return DeleteIfEmpty(start);
  }

 private:
  void Prepare(const QByteArray& url) {
    CURL* h = handle_;
    curl_easy_reset(h);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    if (!job_.Connection.User.isEmpty()) {
      user_ = job_.Connection.User.toUtf8();
      password_ = job_.Connection.Password.toUtf8();
      curl_easy_setopt(h, CURLOPT_USERNAME, user_.constData());
      curl_easy_setopt(h, CURLOPT_PASSWORD, password_.constData());
    }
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
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &data_);
  }

  bool Perform() { return curl_easy_perform(handle_) == CURLE_OK; }

  // A failed step: the server's reply when it refused something, else "Error" once
  // logged in and "No connection" before.
  QString Failure() const {
    const TFtpReplies& r = data_.replies;
    QString text;
    if (r.LastCode() >= 400) {
      text = r.Last();
      // A server has no business repeating the password; should one do it, the
      // result (which is traced and shown) does not carry it on.
      const QString& pw = job_.Connection.Password;
      if (pw.size() >= 3) text.replace(pw, QStringLiteral("***"));
      return text;
    }
    return r.LoggedIn() ? FtpResult::Error : FtpResult::NoConnection;
  }

  QString Commands(const QStringList& lines) {
    Prepare(base_);
    curl_easy_setopt(handle_, CURLOPT_NOBODY, 1L);
    const TList quote = ::Commands(lines);
    curl_easy_setopt(handle_, CURLOPT_QUOTE, quote.get());
    return Perform() ? FtpResult::Ok : Failure();
  }

  QString Put(const QStringList& start) {
    const TFtpTask& t = job_.Task;
    const QString temp = TemporaryName(t.FileName);
    TFile local(std::fopen(QFile::encodeName(t.FileName).constData(), "rb"));
    if (!local) return FtpResult::FileNotFound;
    const qint64 size = QFile(t.FileName).size();
    Prepare(base_ + UrlPath(temp));
    curl_easy_setopt(handle_, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle_, CURLOPT_READFUNCTION, OnRead);
    curl_easy_setopt(handle_, CURLOPT_READDATA, local.get());
    curl_easy_setopt(handle_, CURLOPT_INFILESIZE_LARGE, curl_off_t(size));
    const TList quote = ::Commands(start);
    const TList prequote = ::Commands({QStringLiteral("*DELE ") + temp});
    QStringList after;
    if (!t.Argument.isEmpty())
      after << QStringLiteral("*RNFR ") + t.FileName << QStringLiteral("*RNTO ") + t.Argument;
    else
      after << QStringLiteral("*DELE ") + t.FileName;
    after << QStringLiteral("RNFR ") + temp << QStringLiteral("RNTO ") + t.FileName;
    const TList postquote = ::Commands(after);
    curl_easy_setopt(handle_, CURLOPT_QUOTE, quote.get());
    curl_easy_setopt(handle_, CURLOPT_PREQUOTE, prequote.get());
    curl_easy_setopt(handle_, CURLOPT_POSTQUOTE, postquote.get());
    return Perform() ? FtpResult::Ok : Failure();
  }

  QString Get(const QStringList& start) {
    const TFtpTask& t = job_.Task;
    const QByteArray local = QFile::encodeName(t.FileName);
    const QByteArray temp = QFile::encodeName(TemporaryName(t.FileName));
    std::remove(temp.constData());
    TFile file(std::fopen(temp.constData(), "wbx"));  // a new file: never through a link left there
    if (!file) return FtpResult::Error;
    Prepare(base_ + UrlPath(t.FileName));
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, OnWrite);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, file.get());
    const TList quote = ::Commands(start);
    curl_easy_setopt(handle_, CURLOPT_QUOTE, quote.get());
    const bool ok = Perform();
    const QString failure = ok ? QString() : Failure();
    const bool written = std::fflush(file.get()) == 0 && std::ferror(file.get()) == 0;
    std::fclose(file.release());
    if (ok && written && std::rename(temp.constData(), local.constData()) == 0) return FtpResult::Ok;
    std::remove(temp.constData());
    return ok ? FtpResult::Error : failure;
  }

  QString DeleteIfEmpty(const QStringList& start) {
    const TFtpTask& t = job_.Task;
    Prepare(base_);
    curl_easy_setopt(handle_, CURLOPT_NOBODY, 1L);
    const TList quote = ::Commands(start + QStringList{QStringLiteral("*SIZE ") + t.FileName, QStringLiteral("PWD")});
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
  TCallbackData data_;
  CURL* handle_ = nullptr;
  QByteArray base_, user_, password_, caFile_;
};

}  // namespace

void InitCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString RunCurlTask(const TFtpJob& job, const std::atomic<bool>& stop, std::atomic<bool>& connected) {
  QString result;
  if (ResultWithoutConnecting(job, result)) return result;
  connected = true;
  {
    TCurlTask task(job, stop);
    result = task.Run();
  }
  connected = false;
  return result;
}
