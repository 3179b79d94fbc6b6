#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "core/mqtt/mqtt_settings.h"
#include "core/mqtt/mqtt_snapshot.h"

// Home Assistant's MQTT discovery: one retained config message per entity, at
// `<discovery>/<component>/<node>/<object>/config`, every entity under one device
// (identifiers "tarnhof_<node>") with the controller's firmware and the page's address.
// Each has a unique_id "tarnhof_<node>_<object>", the availability topic
// `<topic>/status` and a value_template into the JSON of its state topic.
//   temperatures: sensor, device_class temperature, °C, state_class measurement
//   analog inputs: sensor, their suffix as unit, state_class measurement
//   outputs: binary_sensor; programs: switch with command_topic `<topic>/P<n>/set`
//   alert rules: binary_sensor, device_class problem, state from `<topic>/alerts`
struct TDiscoveryConfig {
  QString Topic;
  QByteArray Payload;
};

QList<TDiscoveryConfig> DiscoveryConfigs(const TMqttSettings& settings, const TMqttSnapshot& snapshot,
                                         const QString& pageUrl);

// The component and object of a config topic of this node ("sensor/t1"), or empty
// when `topic` is not `<discovery>/<component>/<node>/<object>/config`.
QString DiscoveryObject(const TMqttSettings& settings, const QString& topic);
