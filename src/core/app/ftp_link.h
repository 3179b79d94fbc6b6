#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "core/support/datetime.h"

// The FTP worker as start-up and the FTP timer see it. The FTP module implements it;
// until then no transfer runs. The password is handed over here and kept by the
// worker only; it is never traced or written anywhere.
struct TFtpSettings {
  QString Host;  // empty: the worker is created but never transfers
  QString Dir;
  QString User;
  QString Password;
  TDateTime Timeout = 60.0 / 86400.0;  // one task at most, days
};

class IFtpLink {
 public:
  // command ("put", "get"), file name, argument (the archive name of an upload),
  // result ("ok" or an error text). Called on the main thread.
  using ResultHandler = std::function<void(const QString& command, const QString& file,
                                           const QString& argument, const QString& result)>;
  virtual ~IFtpLink() = default;
  // Collects a finished task (which calls the result handler) and starts the next one.
  virtual void Tick() {}
  // Tasks queued and not yet finished.
  virtual int TaskCount() const { return 0; }
};

using FtpLinkFactory =
    std::function<std::unique_ptr<IFtpLink>(const TFtpSettings&, IFtpLink::ResultHandler)>;
