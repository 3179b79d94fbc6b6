#pragma once

#include <QByteArray>
#include <atomic>

#include "core/alerts/delivery.h"
#include "core/alerts/delivery_settings.h"

// Sends one mail (the whole RFC 5322 text, CR LF line ends) on the calling thread over
// a connection of its own: MAIL FROM the sender, RCPT TO each recipient, DATA. TLS by
// STARTTLS as the settings ask (SMTPS on port 465), certificates checked. With a user
// the login is made (the password goes to libcurl as an option of its own and is in no
// result); a refused login is LoginRefused. With tls="try" and a server that offered
// no STARTTLS, the first attempt per server and process whose login went out in clear
// says so at the end of its result text ("delivered: the mail server at ... offers no
// STARTTLS: ..."). `stop` aborts within about a second.
TDeliveryResult SendMail(const TMailSettings& settings, const QByteArray& message, const std::atomic<bool>& stop);
