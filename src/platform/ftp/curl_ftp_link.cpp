#include "platform/ftp/curl_ftp_link.h"

#include "core/ftp/ftp.h"
#include "platform/ftp/curl_share.h"
#include "platform/ftp/ftp_thread.h"

std::unique_ptr<IFtpLink> MakeCurlFtpLink(const TFtpSettings& settings, IFtpLink::ResultHandler onResult) {
  // One share for all the link's tasks: a pass logs in once, not once a file.
  std::shared_ptr<TCurlShare> share = TCurlShare::Make();
  return std::make_unique<TFtp>(settings, std::move(onResult),
                                [share](const TFtpJob& job) { return TFtpThread::StartSharing(job, share); });
}
