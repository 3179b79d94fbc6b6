#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "core/alerts/alert_message.h"

// How one attempt to deliver a message ended.
struct TDeliveryResult {
  enum class TKind {
    Delivered,     // the server took the message
    Failed,        // not taken; worth trying again later (no connection, a refusal, a timeout)
    LoginRefused,  // the server refused the credentials: trying again soon only hammers it
  };
  TKind Kind = TKind::Failed;
  // What happened, for the trace: "delivered", "cannot connect to smtp.example.org:587:
  // Connection refused", "535 5.7.8 Authentication failed". Never a secret.
  QString Text;

  bool Delivered() const { return Kind == TKind::Delivered; }
};

// One attempt, running off the main thread. The outbox asks Done on the main thread and
// reads Result only after it has seen Done.
class IDeliveryJob {
 public:
  // Only for a job that is done (Abandon otherwise).
  virtual ~IDeliveryJob() = default;
  virtual bool Done() const = 0;
  virtual TDeliveryResult Result() const = 0;
  // The owner gives the job up: its transfer is aborted, its thread ends by itself and
  // frees the job. The caller must not touch the object again.
  virtual void Abandon() = 0;
};

// Called once on the attempt's own thread right after Done has turned true, so that
// the owner collects the result at once instead of at its next look; never from within
// Start, never after Abandon. It only hands the news over (posts it to the owner's
// thread) and returns.
using TDeliveryEnded = std::function<void()>;

// A way the owner hears of alerts (mail, webhook). Start never blocks: the attempt runs
// on a thread of its own with its own connection.
class IAlertDelivery {
 public:
  virtual ~IAlertDelivery() = default;
  // "mail", "webhook": names the delivery in the outbox's file.
  virtual QString Name() const = 0;
  // For the trace, without secrets: "mail to me@example.org via smtp.example.org:587".
  virtual QString Describe() const = 0;
  // The longest an attempt may take (seconds); the outbox gives up on it a little later.
  virtual int TimeoutSeconds() const = 0;
  // `ended` may be empty; a job that ends at once may leave it uncalled (its Done is
  // true when Start returns).
  virtual std::unique_ptr<IDeliveryJob> Start(const TAlertMessage& message, TDeliveryEnded ended) = 0;
};
