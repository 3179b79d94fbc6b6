#pragma once

#include <QByteArray>
#include <atomic>

#include "core/alerts/delivery.h"
#include "core/alerts/delivery_settings.h"

// What one webhook POST carries.
struct TWebhookRequest {
  QByteArray ContentType;  // "application/json", "text/plain; charset=utf-8"
  QByteArray Body;
  QByteArray Title;        // the Title header (ntfy), already encoded; empty: none
  QByteArray Priority;     // the Priority header (ntfy); empty: none
  // The Idempotency-Key header: the same at every attempt of one message; empty: none.
  QByteArray IdempotencyKey;
  QByteArray SequenceId;   // the X-Sequence-ID header (ntfy); empty: none
};

// Posts the request on the calling thread over a connection of its own (HTTP or
// HTTPS, certificates checked, no redirect followed). A 2xx answer is Delivered, 401
// and 403 are LoginRefused, anything else Failed with the status line. The URL's user
// part, password and query appear in no result. `stop` aborts within about a second.
TDeliveryResult PostWebhook(const TWebhookSettings& settings, const TWebhookRequest& request,
                            const std::atomic<bool>& stop);
