#pragma once

#include <QByteArray>
#include <QString>

#include "core/alerts/alert_event.h"

// One message about an alert, as the outbox keeps it and the deliveries send it. The
// texts are plain text and carry no secret: the house (the page title), the alert, its
// value and limit, since when, and the page's address when one is configured.
struct TAlertMessage {
  qint64 Id = 0;     // given by the outbox, unique within its file
  // The message's own name, the same for every attempt and across restarts (kept in
  // the outbox): the mail's Message-ID, the webhook's `id` and Idempotency-Key, ntfy's
  // sequence id. A receiver that got a message twice (an answer lost after it was
  // taken) sees the same name twice. 32 hex digits (NewAlertMessageUid).
  QString Uid;
  QString House;     // the page title; "Tarnhof" when it is empty
  QString PageUrl;   // empty: no page address configured
  TAlertEvent Event;
};

// 128 random bits as 32 lower-case hex digits: unique across outbox files, restarts and
// machines, and plain enough for every header and URL.
QString NewAlertMessageUid();
// Whether `uid` has that form (an outbox file from elsewhere may hold anything).
bool IsAlertMessageUid(const QString& uid);
// The house as the texts name it.
QString AlertHouse(const TAlertMessage& message);
// "Haus am See: Cellar (T2) below 3: raised". One line; control characters are blanks.
QString AlertSubject(const TAlertMessage& message);
// Lines separated by "\n":
//   House: Haus am See
//   Alert: Cellar (T2) below 3
//   State: raised at 2024-05-01 13:35
//   Value: 2.5 °C, limit 3 °C
//   Since: 2024-05-01 13:05
//   Page: https://example.org/house/tmp.html
// (Value, Since and Page only where there is one.)
QString AlertBody(const TAlertMessage& message);
// The webhook's JSON body: id (the message's Uid), house, alert, state (raised, cleared, reminder, test), value
// and limit (numbers where they are numbers, else texts, null where there is none),
// unit, since and at (ISO 8601 with the offset from UTC), and title and message (the
// subject and body, the fields Gotify reads).
QByteArray AlertJson(const TAlertMessage& message);
// A date-time as the texts write it: "2024-05-01 13:05".
QString AlertTimeText(TDateTime value);
// A date-time in ISO 8601 with its offset from UTC: "2024-05-01T13:05:00+02:00".
QString AlertIsoTime(TDateTime value);
