#pragma once

#include <QString>

// The firmware's version number as the controller's version reply holds it: the first
// run of digits with its dotted parts ("Версия 1.95" -> "1.95", "v2.1.3 beta" ->
// "2.1.3"). Empty when the reply holds no digit (no reply yet). Integrations give
// the number alone; the window and the page keep the reply as the controller says it.
QString FirmwareNumber(const QString& versionReply);
