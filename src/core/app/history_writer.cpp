#include "core/app/history_writer.h"

#include "core/controller/raw_data.h"
#include "core/support/text_files.h"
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
        const double average = point.SampleSum / point.SampleCount;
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

bool AppendHistoryLine(TRawData& data, TDateTime time, const QString& logFileName) {
  const QByteArray line = ComposeHistoryLine(data, time);
  data.Lines.Add(new TDataLine(line));
  return AppendFileBytes(logFileName, line + QByteArrayLiteral("\r\n"));
}
