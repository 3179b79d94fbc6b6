#include "core/alerts/alert_observation.h"

#include <QStorageInfo>
#include <cmath>

#include "core/controller/raw_data.h"
#include "core/support/text_forms.h"

namespace {

template <size_t N>
void Read(const TPoints& table, bool fresh, std::array<TAlertReading, N>& readings) {
  const int count = std::min(int(N), table.Count());
  for (int i = 0; i < count; ++i) {
    TAlertReading& r = readings[size_t(i)];
    if (!fresh) {
      r = TAlertReading();
      continue;
    }
    const QString& text = table[i]->Value;
    r.Text = text;
    const double v = text.isEmpty() ? std::nan("") : TextToFloat(text, std::nan(""));
    r.State = std::isfinite(v) ? TAlertReading::TState::Value : TAlertReading::TState::NoValue;
    r.Number = std::isfinite(v) ? v : 0;
  }
}

}  // namespace

void ObserveRawData(const TRawData& data, TDateTime tickStart, TAlertObservation& o) {
  o.PollComplete = data.LastDataTime > 0 && data.LastDataTime >= tickStart;
  o.LastPoll = data.LastDataTime;
  Read(data.Temperatures, o.PollComplete, o.Temperatures);
  Read(data.Analogs, o.PollComplete, o.Analogs);
  Read(data.Outputs, o.PollComplete, o.Outputs);
  Read(data.Programs, data.ProgramsTime > 0 && data.ProgramsTime >= tickStart, o.Programs);
}

double FreeDiskMb(const QString& folder) {
  const QStorageInfo info(folder);
  if (!info.isValid() || !info.isReady()) return -1;
  const qint64 bytes = info.bytesAvailable();
  return bytes < 0 ? -1 : double(bytes) / (1024.0 * 1024.0);
}
