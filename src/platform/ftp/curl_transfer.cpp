#include "platform/ftp/curl_transfer.h"

#include <QFile>
#include <cerrno>

#include "core/ftp/ftp_task.h"
#include "core/support/runtime.h"
#include "core/support/write_target.h"

int CurlTransferProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<TCurlTransfer*>(user)->stop->load() ? 1 : 0;
}

size_t CurlTransferRead(char* buffer, size_t size, size_t count, void* user) {
  return std::fread(buffer, size, count, static_cast<std::FILE*>(user));
}

size_t CurlTransferWrite(char* buffer, size_t size, size_t count, void* user) {
  auto* d = static_cast<TCurlTransfer*>(user);
  const size_t bytes = size * count;
  if (d->limit >= 0 && d->written + qint64(bytes) > d->limit) {
    d->tooLarge = true;
    return 0;
  }
  d->written += qint64(bytes);
  if (!d->file) return bytes;
  const size_t put = std::fwrite(buffer, 1, bytes, d->file);
  if (put < bytes) d->writeError = errno;
  return put;
}

TList CurlList(const QStringList& lines) {
  curl_slist* list = nullptr;
  for (const QString& line : lines) list = curl_slist_append(list, line.toUtf8().constData());
  return TList(list);
}

TCurlDeadline::TCurlDeadline(TDateTime timeout) {
  const double ms = timeout / kOneSecond * 1000.0;
  constexpr double kLongest = 86400.0 * 1000.0;
  end_ = std::chrono::steady_clock::now() +
         std::chrono::milliseconds(qint64(ms < 1000 ? 1000 : ms > kLongest ? kLongest : ms));
}

long TCurlDeadline::RemainingMs() const {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now()).count();
  return left > 0 ? long(left) : 0;
}

TCurlDownload::TCurlDownload(const QString& fileName, const QString& argument, TCurlTransfer& transfer)
    : fileName_(fileName), transfer_(transfer) {
  // A link for the local file is followed as for every file the program writes
  // (write_target.h): the download then replaces the link's target, and the link stays.
  const TWriteTarget target = ResolveWriteTarget(fileName, false);
  if (target.Path.isEmpty()) {
    openFailure_ = target.Refusal;
    return;
  }
  local_ = QFile::encodeName(target.Path);
  temp_ = QFile::encodeName(TemporaryName(target.Path));
  std::remove(temp_.constData());
  file_.reset(std::fopen(temp_.constData(), "wbx"));
  if (!file_) {
    openFailure_ = LocalFailure(errno);
    return;
  }
  transfer_.file = file_.get();
  transfer_.limit = DownloadLimit(argument);
  transfer_.written = 0;
  transfer_.tooLarge = false;
  transfer_.writeError = 0;
}

TCurlDownload::~TCurlDownload() {
  transfer_.file = nullptr;
  if (file_) {
    file_.reset();
    std::remove(temp_.constData());
  }
}

QString TCurlDownload::LocalFailure(int error) const {
  return QStringLiteral("cannot write ") + TemporaryName(fileName_) + QStringLiteral(" here: ") +
         SystemErrorText(error);
}

QString TCurlDownload::Finish(CURLcode code, const QString& transferFailure) {
  const bool ok = code == CURLE_OK;
  const bool tooLarge = transfer_.tooLarge || code == CURLE_FILESIZE_EXCEEDED;
  QString failure = ok ? QString() : tooLarge ? FtpResult::TooLarge : transferFailure;
  if (!ok && !tooLarge && transfer_.writeError != 0) failure = LocalFailure(transfer_.writeError);
  transfer_.file = nullptr;
  const bool written = std::fflush(file_.get()) == 0 && std::ferror(file_.get()) == 0;
  const int writeError = errno;
  std::fclose(file_.release());
  if (ok && written && std::rename(temp_.constData(), local_.constData()) == 0) return FtpResult::Ok;
  const int replaceError = errno;
  std::remove(temp_.constData());
  if (!ok) return failure;
  if (!written) return LocalFailure(writeError);
  return QStringLiteral("cannot replace ") + fileName_ + QStringLiteral(" here: ") + SystemErrorText(replaceError);
}
