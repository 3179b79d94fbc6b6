#pragma once

#include <memory>
#include <vector>

#include "core/alerts/delivery.h"
#include "core/alerts/delivery_settings.h"

// Mail through libcurl's SMTP, named "mail". Every attempt runs on a thread of its own.
std::unique_ptr<IAlertDelivery> MakeMailDelivery(const TMailSettings& settings);
// The webhook's HTTP(S) POST through libcurl, named "webhook".
std::unique_ptr<IAlertDelivery> MakeWebhookDelivery(const TWebhookSettings& settings);
// Those of the two that are configured, mail first (TAlertSetup::Deliveries).
std::vector<std::unique_ptr<IAlertDelivery>> MakeAlertDeliveries(const TMailSettings& mail,
                                                                 const TWebhookSettings& webhook);
