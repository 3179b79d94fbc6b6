#include "platform/ftp/curl_ftp_link.h"

#include "core/ftp/ftp.h"
#include "platform/ftp/ftp_thread.h"

std::unique_ptr<IFtpLink> MakeCurlFtpLink(const TFtpSettings& settings, IFtpLink::ResultHandler onResult) {
  return std::make_unique<TFtp>(settings, std::move(onResult), &TFtpThread::Start);
}
