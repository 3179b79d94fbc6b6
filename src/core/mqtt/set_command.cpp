#include "core/mqtt/set_command.h"

TSetCommand ReadSetCommand(const QString& base, const QString& topic, const QByteArray& payload,
                           qint64 payloadSize) {
  TSetCommand c;
  const QString prefix = base + QLatin1Char('/');
  const QString suffix = QStringLiteral("/set");
  if (!topic.startsWith(prefix) || !topic.endsWith(suffix) || topic.size() <= prefix.size() + suffix.size()) {
    c.Refusal = QStringLiteral("not a set topic");
    return c;
  }
  const QString name = topic.mid(prefix.size(), topic.size() - prefix.size() - suffix.size());
  bool digits = name.size() >= 2 && name.size() <= 3 && name[0] == u'P' && name[1] != u'0';
  for (qsizetype i = 1; digits && i < name.size(); ++i) digits = name[i] >= u'0' && name[i] <= u'9';
  const int number = digits ? name.mid(1).toInt() : 0;
  if (number < 1 || number > 32) {
    c.Refusal = QStringLiteral("no program of that name (P1 to P32)");
    return c;
  }
  if (payloadSize > TSetCommand::kMaxPayload || payload.size() != payloadSize) {
    c.Refusal = QStringLiteral("payload over %1 bytes").arg(TSetCommand::kMaxPayload);
    return c;
  }
  if (payload == "ON" || payload == "1") c.On = true;
  else if (payload == "OFF" || payload == "0") c.On = false;
  else {
    c.Refusal = QStringLiteral("payload none of ON, OFF, 1, 0");
    return c;
  }
  c.Valid = true;
  c.Program = number;
  return c;
}
