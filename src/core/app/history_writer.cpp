#include "core/app/history_writer.h"

#include <cmath>

#include "core/controller/raw_data.h"
#include "core/support/file_writes.h"
#include "core/support/text_forms.h"
#include "core/support/text_utils.h"

namespace {

const QString kNoData = QStringLiteral("NoData");

}  // namespace

QByteArray ComposeHistoryLine(TRawData& data, TDateTime time) {
  QString attributes = data.Temperatures.RenderAttributes() + data.Analogs.RenderAttributes() +
                       data.Outputs.RenderAttributes() + data.Programs.RenderAttributes();
  for (TPoints* table : {&data.Temperatures, &data.Analogs}) {
    for (int i = 0; i < table->Count(); ++i) {
      TPoint& point = *table->Item(i);
      if (point.SampleCount > 0 && point.Value != kNoData && point.SampleSum != 0) {
        // The sum of n equal readings divided by n can land an ulp beside the reading
        // (21.149999999999995 for 21.15), which would round the other way than the page
        // shows the same reading. Readings have two decimals and an hour holds a few
        // hundred of them, so a true average lies at least 1/36000 from a half: snapping
        // to millionths removes only the noise.
        const double average = std::round(point.SampleSum / point.SampleCount * 1e6) / 1e6;
        attributes = SetQuotedValue(attributes, point.Identifier(), FloatToOneDecimal(0, average).trimmed());
      }
      point.ResetAccumulation();
    }
  }
  const QString line = QStringLiteral("<list t=\"") + DateToText(time) +
                       QLatin1Char('_') + TimeToText(time) + QLatin1Char('"') +
                       attributes + QStringLiteral(" />");
  // Values are decimal numbers and identifiers; anything else would not be ASCII and
  // must not reach the file as bytes of some other code page.
  return line.toLatin1();
}

bool AppendHistoryLine(TRawData& data, TDateTime time, const QString& logFileName, QString* why) {
  const QByteArray line = ComposeHistoryLine(data, time);
  data.Lines.Add(TDataLine(line));
  return AppendFileChecked(logFileName, line + QByteArrayLiteral("\r\n"), true, why);
}
