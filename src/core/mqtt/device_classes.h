#pragma once

#include <QString>

// Home Assistant's sensor device classes that fit an analog input measured now and
// then (state_class measurement), with the units Home Assistant accepts for each. Its
// MQTT platform refuses a whole sensor config whose unit is not one of its class's,
// or whose class it does not know, so such a class is never sent.

// Whether Home Assistant accepts `unit` (the input's suffix, exactly: units are
// compared letter for letter, "Bar" is not "bar") for `deviceClass`.
bool DeviceClassFits(const QString& deviceClass, const QString& unit);

// Why `deviceClass` cannot be sent for an input with `unit`: an unknown class (with
// the known ones), or the units the class takes. Empty when it fits.
QString DeviceClassProblem(const QString& deviceClass, const QString& unit);
