#pragma once

#include <memory>

#include "core/ftp/ftp_link.h"

// The program's FTP worker: the task queue with workers on libcurl (FtpLinkFactory),
// whose tasks share their connections (TCurlShare): the tasks of a pass go over one
// login.
std::unique_ptr<IFtpLink> MakeCurlFtpLink(const TFtpSettings& settings, IFtpLink::ResultHandler onResult);
