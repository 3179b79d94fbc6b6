#pragma once

#include <QList>
#include <QString>
#include <vector>

#include "core/alerts/delivery.h"

// One delivery's answer to the test message.
struct TTestAlertResult {
  QString Delivery;  // Describe() of the delivery
  TDeliveryResult Result;
};

// The message `tarnhof --test-alert` sends: state Test, at Clock().Now().
TAlertMessage TestAlertMessage(const QString& house, const QString& pageUrl);

// Sends `message` through every delivery at once and waits, keeping the event pump
// running, until each has answered or its timeout (and the outbox's grace) has passed.
// One result per delivery, in their order; an attempt given up is Failed ("no answer
// within 60 s") and abandoned.
QList<TTestAlertResult> SendTestAlert(const std::vector<IAlertDelivery*>& deliveries, const TAlertMessage& message);
