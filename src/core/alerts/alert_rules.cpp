#include "core/alerts/alert_rules.h"

#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <optional>

#include "core/support/text_forms.h"

namespace {

struct TTable {
  QChar Letter;
  int Count;
  const char* Kind;  // for messages: "temperature"
};
const TTable kTables[] = {{u'T', 32, "temperature"}, {u'A', 2, "analog input"}, {u'O', 12, "output"},
                          {u'P', 32, "program"}};

const QStringList kConditions{QStringLiteral("below"), QStringLiteral("above"), QStringLiteral("stale"),
                              QStringLiteral("expect"), QStringLiteral("hysteresis"), QStringLiteral("for")};

// What one channel's settings say; filled while the attributes are read.
struct TChannelRules {
  std::optional<double> Below, Above, Stale, Expect, Hysteresis, For;
  QString HysteresisSetting, ForSetting;  // as written, for the messages
};

QString Number(double value) { return QString::number(value, 'g', 12); }

QString Setting(const QString& name, const QString& value) {
  return name + QStringLiteral("=\"") + value + QLatin1Char('"');
}

// A number written in the configuration; none for anything else, a fraction in a whole
// number's place included.
std::optional<double> ReadNumber(const QString& text) {
  const double v = TextToFloat(text.trimmed(), std::nan(""));
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

bool IsOff(const QString& text) {
  return text.trimmed().compare(QLatin1String("off"), Qt::CaseInsensitive) == 0;
}

int TableOf(QChar letter) {
  for (int i = 0; i < 4; ++i)
    if (kTables[i].Letter == letter) return i;
  return -1;
}

QString TableList() {
  return QStringLiteral("temperatures T1..T32, analog inputs A1 and A2, outputs O1..O12, programs P1..P32");
}

QString Article(const QString& noun) {
  return (noun.startsWith(QLatin1Char('o')) || noun.startsWith(QLatin1Char('a')) ? QStringLiteral("an ")
                                                                                 : QStringLiteral("a ")) +
         noun;
}

QString StateWord(double state) {
  if (state == 1) return QStringLiteral("on");
  if (state == 0) return QStringLiteral("off");
  return Number(state);
}

}  // namespace

QString AlertChannelName(const QString& id, const TAlertChannelNames& channels) {
  const QString name = channels.Names.value(id).trimmed();
  return name.isEmpty() ? id : name + QStringLiteral(" (") + id + QLatin1Char(')');
}

TAlertRuleSet ParseAlertRules(const TAttributeList& attributes, const TAlertChannelNames& channels,
                              bool publishing) {
  TAlertRuleSet set;
  static const QRegularExpression channelSetting(QStringLiteral("^([A-Za-z])(\\d+)([A-Za-z]+)$"));
  // Channel settings by canonical identifier, in table order once sorted.
  QMap<QString, TChannelRules> byChannel;
  std::optional<double> controller = TAlertRuleSet::kDefaultControllerMinutes;
  std::optional<double> publishingMinutes = TAlertRuleSet::kDefaultPublishingMinutes;
  std::optional<double> diskMb = TAlertRuleSet::kDefaultDiskMb;
  QSet<QString> seen;

  const auto refuse = [&](const QString& name, const QString& value, const QString& why) {
    set.Problems << QStringLiteral("alert rule ") + Setting(name, value) + QStringLiteral(" refused: ") + why;
  };
  const auto notNumber = [&](const QString& name, const QString& value, const QString& what) {
    refuse(name, value, QLatin1Char('"') + value + QStringLiteral("\" is not ") + what);
  };

  for (const auto& [name, value] : attributes) {
    const QString lower = name.toLower();
    if (seen.contains(lower)) {
      refuse(name, value, QStringLiteral("given twice; the first one counts"));
      continue;
    }
    seen.insert(lower);

    // Settings of the whole house.
    if (lower == QLatin1String("controller") || lower == QLatin1String("publishing") ||
        lower == QLatin1String("diskmb") || lower == QLatin1String("remind")) {
      std::optional<double>* target = lower == QLatin1String("controller")   ? &controller
                                      : lower == QLatin1String("publishing") ? &publishingMinutes
                                      : lower == QLatin1String("diskmb")     ? &diskMb
                                                                             : nullptr;
      if (value.trimmed().isEmpty()) continue;  // the default
      std::optional<double> v = IsOff(value) ? std::optional<double>(0) : ReadNumber(value);
      if (!v || *v < 0) {
        notNumber(name, value, QStringLiteral("a number of ") +
                                   (lower == QLatin1String("diskmb")   ? QStringLiteral("megabytes")
                                    : lower == QLatin1String("remind") ? QStringLiteral("hours")
                                                                       : QStringLiteral("minutes")) +
                                   QStringLiteral(" (or off)"));
        continue;
      }
      if (target) {
        *target = *v > 0 ? v : std::nullopt;
      } else {
        set.RemindHours = *v;
      }
      continue;
    }

    const QRegularExpressionMatch m = channelSetting.match(name);
    if (!m.hasMatch()) {
      refuse(name, value,
             QStringLiteral("unknown rule (a channel followed by below, above, hysteresis, for, stale or "
                            "expect, or controller, publishing, diskmb, remind)"));
      continue;
    }
    const QChar letter = m.captured(1).at(0).toUpper();
    const QString digits = m.captured(2);
    const QString condition = m.captured(3).toLower();
    const int table = TableOf(letter);
    const int number = digits.toInt();
    const QString id = QString(letter) + digits;
    if (table < 0 || digits.startsWith(QLatin1Char('0')) || number < 1 || number > kTables[table].Count) {
      refuse(name, value, QStringLiteral("there is no channel ") + id + QStringLiteral(" (") + TableList() +
                              QLatin1Char(')'));
      continue;
    }
    if (!kConditions.contains(condition)) {
      refuse(name, value, QStringLiteral("unknown condition \"") + m.captured(3) +
                              QStringLiteral("\" (below, above, hysteresis, for, stale, expect)"));
      continue;
    }
    const bool measured = letter == u'T' || letter == u'A';
    const QString kind = QString::fromLatin1(kTables[table].Kind);
    if (!measured && condition != QLatin1String("expect") && condition != QLatin1String("for")) {
      refuse(name, value, id + QStringLiteral(" is ") + Article(kind) + QStringLiteral(": ") + condition +
                              QStringLiteral(" is for temperatures and analog inputs; ") + Article(kind) +
                              QStringLiteral(" takes expect and for"));
      continue;
    }
    if (measured && condition == QLatin1String("expect")) {
      refuse(name, value, id + QStringLiteral(" is a measured value: it takes below, above or stale"));
      continue;
    }
    const std::optional<double> v = ReadNumber(value);
    TChannelRules& rules = byChannel[id];
    if (condition == QLatin1String("below") || condition == QLatin1String("above")) {
      if (!v) {
        notNumber(name, value, QStringLiteral("a number"));
        continue;
      }
      (condition == QLatin1String("below") ? rules.Below : rules.Above) = v;
    } else if (condition == QLatin1String("hysteresis")) {
      if (!v || *v < 0) {
        notNumber(name, value, QStringLiteral("a number of 0 or more; the limits of ") + id +
                                   QStringLiteral(" work without hysteresis"));
        continue;
      }
      rules.Hysteresis = v;
      rules.HysteresisSetting = Setting(name, value);
    } else if (condition == QLatin1String("for")) {
      const qint64 seconds = TextToInt(value.trimmed(), -1);
      if (seconds < 0) {
        notNumber(name, value, QStringLiteral("a whole number of seconds; the rules of ") + id +
                                   QStringLiteral(" are raised at once"));
        continue;
      }
      rules.For = double(seconds);
      rules.ForSetting = Setting(name, value);
    } else if (condition == QLatin1String("stale")) {
      if (!v || *v < 0) {
        notNumber(name, value, QStringLiteral("a number of minutes"));
        continue;
      }
      rules.Stale = v;
    } else {  // expect
      const qint64 state = TextToInt(value.trimmed(), -1);
      if (state < 0) {
        notNumber(name, value, QStringLiteral("a state (1 on, 0 off)"));
        continue;
      }
      rules.Expect = double(state);
    }
  }

  // Channel rules in table order, then by number.
  for (const TTable& t : kTables) {
    for (int n = 1; n <= t.Count; ++n) {
      const QString id = QString(t.Letter) + QString::number(n);
      const auto it = byChannel.constFind(id);
      if (it == byChannel.constEnd()) continue;
      const TChannelRules& c = *it;
      const QString who = AlertChannelName(id, channels);
      const QString unit = t.Letter == u'T' ? QStringLiteral("°C")
                           : t.Letter == u'A' ? channels.Units.value(id).trimmed()
                                              : QString();
      const auto add = [&](TAlertKind kind, const QString& key, double limit, const QString& text,
                           const QString& limitText) {
        TAlertRule r;
        r.Key = id + key;
        r.Kind = kind;
        r.Channel = id;
        r.Index = n - 1;
        r.Limit = limit;
        r.Text = who + QLatin1Char(' ') + text;
        r.LimitText = limitText;
        if (kind == TAlertKind::Below || kind == TAlertKind::Above) r.Unit = unit;
        if (kind == TAlertKind::Below || kind == TAlertKind::Above) r.Hysteresis = c.Hysteresis.value_or(0);
        if (kind != TAlertKind::Stale) r.ForSeconds = c.For.value_or(0);
        if (kind == TAlertKind::Stale) r.ForSeconds = limit * 60;
        set.Rules << r;
      };
      if (c.Below) add(TAlertKind::Below, QStringLiteral("below"), *c.Below, QStringLiteral("below ") + Number(*c.Below), Number(*c.Below));
      if (c.Above) add(TAlertKind::Above, QStringLiteral("above"), *c.Above, QStringLiteral("above ") + Number(*c.Above), Number(*c.Above));
      if (c.Stale)
        add(TAlertKind::Stale, QStringLiteral("stale"), *c.Stale, QStringLiteral("gives no value"),
            Number(*c.Stale) + QStringLiteral(" min"));
      if (c.Expect)
        add(TAlertKind::Expect, QStringLiteral("expect"), *c.Expect, QStringLiteral("not ") + StateWord(*c.Expect),
            StateWord(*c.Expect));
      if (c.Hysteresis && !c.Below && !c.Above)
        set.Problems << QStringLiteral("alert rule ") + c.HysteresisSetting + QStringLiteral(" has no effect: ") +
                            id + QStringLiteral(" has no below or above rule");
      if (c.For && !c.Below && !c.Above && !c.Expect)
        set.Problems << QStringLiteral("alert rule ") + c.ForSetting + QStringLiteral(" has no effect: ") + id +
                            QStringLiteral(" has no below, above or expect rule");
    }
  }

  const auto addHouse = [&](TAlertKind kind, const QString& key, double limit, const QString& text,
                            const QString& limitText, const QString& unit) {
    TAlertRule r;
    r.Key = key;
    r.Kind = kind;
    r.Limit = limit;
    r.Text = text;
    r.LimitText = limitText;
    r.Unit = unit;
    set.Rules << r;
  };
  if (controller) {
    addHouse(TAlertKind::Controller, QStringLiteral("controller"), *controller * 60,
             QStringLiteral("controller not answering"), Number(*controller) + QStringLiteral(" min"), QString());
    set.Rules.last().ForSeconds = *controller * 60;
  }
  if (publishingMinutes && publishing)
    addHouse(TAlertKind::Publishing, QStringLiteral("publishing"), *publishingMinutes * 60,
             QStringLiteral("publishing failing"), Number(*publishingMinutes) + QStringLiteral(" min"), QString());
  if (diskMb) {
    addHouse(TAlertKind::Disk, QStringLiteral("diskmb"), *diskMb,
             QStringLiteral("under ") + Number(*diskMb) + QStringLiteral(" MB free on the disk"), Number(*diskMb),
             QStringLiteral("MB"));
    // A disk filling and emptying around the limit (the history's daily growth, a
    // removed temporary file) must not raise and clear every few minutes.
    set.Rules.last().Hysteresis = std::max(1.0, *diskMb / 10);
  }
  return set;
}
