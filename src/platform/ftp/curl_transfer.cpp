#include "platform/ftp/curl_transfer.h"

#include <cerrno>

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
