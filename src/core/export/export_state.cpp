#include "core/export/export_state.h"

#include <QDateTime>
#include <cmath>

#include "core/controller/firmware.h"
#include "core/controller/raw_data.h"
#include "core/support/text_forms.h"
#include "core/support/version.h"

namespace {

enum class TValueForm { Number, OnOff };

QList<TExportChannel> NamedChannels(const TPoints& table, TValueForm form, const QString& fixedUnit) {
  QList<TExportChannel> channels;
  for (int i = 0; i < table.Count(); ++i) {
    const TPoint& p = *table[i];
    if (p.DisplayName.isEmpty()) continue;
    TExportChannel c;
    c.Id = p.Identifier();
    c.Name = p.DisplayName;
    c.Unit = fixedUnit.isNull() ? p.Suffix : fixedUnit;
    const QString text = p.Value.trimmed();
    if (form == TValueForm::OnOff) {
      if (!text.isEmpty()) c.Value = text == QLatin1String("0") ? 0.0 : 1.0;
    } else {
      bool ok = false;
      const double v = text.toDouble(&ok);
      if (ok && std::isfinite(v)) c.Value = v;
    }
    channels << c;
  }
  return channels;
}

}  // namespace

void TakeReadings(const TRawData& data, TExportState& state) {
  // The tables' suffix of the temperatures is the degrees setting's (the controller's
  // "гр" by default), for people: status.json says °C whatever it is.
  state.Temperatures = NamedChannels(data.Temperatures, TValueForm::Number, QStringLiteral("°C"));
  state.Analogs = NamedChannels(data.Analogs, TValueForm::Number, QString());
  state.Outputs = NamedChannels(data.Outputs, TValueForm::OnOff, QStringLiteral(""));
  state.Programs = NamedChannels(data.Programs, TValueForm::OnOff, QStringLiteral(""));
  state.Display[0] = data.Screen[0]->Value;
  state.Display[1] = data.Screen[1]->Value;
  state.Port = data.PortName;
  state.Firmware = FirmwareNumber(data.Version[0]->Value);
  state.LastPoll = data.LastDataTime;
}

double UnixSeconds(TDateTime t) {
  if (t == 0) return 0;
  return double(ToQDateTime(t).toMSecsSinceEpoch()) / 1000.0;
}

TDateTime FromUnixSeconds(double seconds) {
  return FromQDateTime(QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0))));
}

QString ProgramVersion() { return QString::fromLatin1(kTarnhofVersion); }
