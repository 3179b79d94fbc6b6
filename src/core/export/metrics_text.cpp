#include "core/export/metrics_text.h"

#include <cmath>

#include "core/export/metric_units.h"

namespace {

QByteArray Number(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  return QByteArray::number(v, 'g', 15);
}

QString Label(const char* name, const QString& value) {
  return QLatin1String(name) + QStringLiteral("=\"") + EscapeLabelValue(value) + QLatin1Char('"');
}

class TWriter {
 public:
  void Family(const QByteArray& name, const QByteArray& help, const char* type = "gauge") {
    name_ = name;
    text_ += "# HELP " + name_ + ' ' + help + '\n';
    text_ += "# TYPE " + name_ + ' ' + type + '\n';
  }
  void Sample(double value, const QString& labels = QString()) {
    text_ += name_;
    if (!labels.isEmpty()) text_ += '{' + labels.toUtf8() + '}';
    text_ += ' ' + Number(value) + '\n';
  }
  void Counter(const QByteArray& name, const QByteArray& help, qint64 count) {
    Family(name, help, "counter");
    Sample(double(count));
  }
  // `unit` given: only the channels with a suffix of that unit, their values in it.
  void Channels(const QList<TExportChannel>& channels, const QByteArray* unit = nullptr) {
    for (const TExportChannel& c : channels) {
      if (!c.Value) continue;
      double value = *c.Value;
      if (unit) {
        const TMetricUnit u = MetricUnitFor(c.Unit);
        if (u.Name != *unit) continue;
        value = value * u.Factor + u.Offset;
      }
      Sample(value, Label("channel", c.Id) + QLatin1Char(',') + Label("name", c.Name));
    }
  }
  QByteArray Text() const { return text_; }

 private:
  QByteArray name_, text_;
};

// The analog inputs' families: one for each unit, in the order of the inputs.
void AnalogFamilies(TWriter& w, const QList<TExportChannel>& analogs, bool current) {
  QList<QByteArray> done;
  for (const TExportChannel& c : analogs) {
    const TMetricUnit unit = MetricUnitFor(c.Unit);
    if (done.contains(unit.Name)) continue;
    done << unit.Name;
    const QByteArray name = unit.Name.isEmpty() ? QByteArray("tarnhof_analog") : "tarnhof_analog_" + unit.Name;
    const QString help =
        unit.Name.isEmpty()
            ? QStringLiteral("Reading of a named analog input without a unit suffix.")
            : QStringLiteral("Reading of a named analog input in ") +
                  QString::fromLatin1(unit.Name).replace(QLatin1Char('_'), QLatin1Char(' ')) +
                  QStringLiteral(", converted from or named after its configured suffix.");
    w.Family(name, help.toLatin1());
    if (current) w.Channels(analogs, &unit.Name);
  }
}

}  // namespace

QString EscapeLabelValue(const QString& value) {
  QString out;
  out.reserve(value.size());
  for (const QChar c : value) {
    if (c == u'\\') out += QStringLiteral("\\\\");
    else if (c == u'"') out += QStringLiteral("\\\"");
    else if (c == u'\n') out += QStringLiteral("\\n");
    else out += c;
  }
  return out;
}

QByteArray MetricsText(const TExportState& state) {
  TWriter w;
  w.Family("tarnhof_up", "Whether the controller gave a complete reply at the last poll.");
  w.Sample(state.ControllerAnswers ? 1 : 0);
  w.Family("tarnhof_last_poll_timestamp_seconds", "When the last complete poll of the controller ended.");
  if (state.LastPoll != 0) w.Sample(UnixSeconds(state.LastPoll));
  w.Family("tarnhof_last_upload_timestamp_seconds",
           "When publishing last uploaded a file successfully, kept across restarts.");
  if (state.LastUpload != 0) w.Sample(UnixSeconds(state.LastUpload));
  w.Family("tarnhof_alerts_raised", "How many alerts are raised.");
  w.Sample(double(state.Alerts.size()));
  if (!state.Rules.isEmpty()) {
    w.Family("tarnhof_alert", "Whether the alert of a configured rule is raised (1) or not (0).");
    for (const TExportState::TRule& r : state.Rules) w.Sample(r.Raised ? 1 : 0, Label("rule", r.Key));
  }
  w.Counter("tarnhof_poll_failures_total", "Polls of the controller that were not complete, since the start.",
            state.FailedPolls);
  w.Counter("tarnhof_upload_failures_total", "Uploads to the web server that failed, since the start.",
            state.FailedUploads);
  w.Counter("tarnhof_delivery_failures_total",
            "Attempts to deliver an alert message (mail, webhook) that failed, since the start.", state.FailedDeliveries);
  w.Counter("tarnhof_command_files_refused_total", "Command files refused (signature, expiry, replay), since the start.",
            state.RefusedCommandFiles);
  if (state.MqttConnected) {
    w.Family("tarnhof_mqtt_connected", "Whether the MQTT broker has the program connected.");
    w.Sample(*state.MqttConnected ? 1 : 0);
  }
  w.Family("tarnhof_build_info", "The program's version and the controller's firmware version; always 1.");
  w.Sample(1, Label("version", state.Version) + QLatin1Char(',') + Label("firmware", state.Firmware));
  const bool current = state.ControllerAnswers;
  w.Family("tarnhof_temperature_celsius", "Temperature of a named sensor in degrees Celsius.");
  if (current) w.Channels(state.Temperatures);
  AnalogFamilies(w, state.Analogs, current);
  w.Family("tarnhof_output", "State of a named relay output (1 on, 0 off).");
  if (current) w.Channels(state.Outputs);
  w.Family("tarnhof_program", "State of a named controller program (1 on, 0 off).");
  if (current) w.Channels(state.Programs);
  return w.Text();
}
