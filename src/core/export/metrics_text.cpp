#include "core/export/metrics_text.h"

#include <cmath>

namespace {

QByteArray Number(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  return QByteArray::number(v, 'g', 15);
}

class TWriter {
 public:
  void Family(const char* name, const char* help) {
    name_ = name;
    text_ += "# HELP " + name_ + ' ' + help + '\n';
    text_ += "# TYPE " + name_ + " gauge\n";
  }
  void Sample(double value) { text_ += name_ + ' ' + Number(value) + '\n'; }
  void Channels(const QList<TExportChannel>& channels, bool withUnit) {
    for (const TExportChannel& c : channels) {
      if (!c.Value) continue;
      QString labels = QStringLiteral("channel=\"") + EscapeLabelValue(c.Id) + QStringLiteral("\",name=\"") +
                       EscapeLabelValue(c.Name) + QLatin1Char('"');
      if (withUnit) labels += QStringLiteral(",unit=\"") + EscapeLabelValue(c.Unit) + QLatin1Char('"');
      text_ += name_ + '{' + labels.toUtf8() + "} " + Number(*c.Value) + '\n';
    }
  }
  QByteArray Text() const { return text_; }

 private:
  QByteArray name_, text_;
};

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
  w.Family("tarnhof_last_upload_timestamp_seconds", "When publishing last uploaded a file successfully.");
  if (state.LastUpload != 0) w.Sample(UnixSeconds(state.LastUpload));
  w.Family("tarnhof_alerts_raised", "How many alerts are raised.");
  w.Sample(double(state.Alerts.size()));
  const bool current = state.ControllerAnswers;
  w.Family("tarnhof_temperature_celsius", "Temperature of a named sensor in degrees Celsius.");
  if (current) w.Channels(state.Temperatures, false);
  w.Family("tarnhof_analog", "Reading of a named analog input in its configured unit.");
  if (current) w.Channels(state.Analogs, true);
  w.Family("tarnhof_output", "State of a named relay output (1 on, 0 off).");
  if (current) w.Channels(state.Outputs, false);
  w.Family("tarnhof_program", "State of a named controller program (1 on, 0 off).");
  if (current) w.Channels(state.Programs, false);
  return w.Text();
}
