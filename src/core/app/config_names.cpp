#include "core/app/config_names.h"

#include <QRegularExpression>
#include <algorithm>
#include <vector>

#include "core/app/config.h"
#include "core/support/text_utils.h"

namespace {

// Names of at most this many characters get a suggestion; the distance of longer ones
// would cost time for nothing a person would have typed.
constexpr qsizetype kLongestSuggested = 64;

const QString kTemperature = QStringLiteral("temperature");
const QString kOutput = QStringLiteral("output");
const QString kAnalog = QStringLiteral("analog");
const QString kProgram = QStringLiteral("program");
const QString kFtp = QStringLiteral("ftp");
const QString kAlerts = QStringLiteral("alerts");

// The sections whose settings are numbered channels, and what their channels are.
struct TNumbered {
  QString Section;
  QChar Letter;
  int Count;
  const char* What;
};
const TNumbered kNumbered[] = {
    {kTemperature, u'T', TConfig::kTempCount, "channels"},
    {kOutput, u'O', TConfig::kOutputCount, "outputs"},
    {kAnalog, u'A', TConfig::kAnalogCount, "inputs"},
    {kProgram, u'P', TConfig::kProgramCount, "programs"},
};

// "the channels are T1 to T32", "the inputs are A1 and A2".
QString RangeText(const TNumbered& n) {
  const QString last = n.Letter + IntToText(n.Count);
  return QStringLiteral("the %1 are %2 %3 %4")
      .arg(QLatin1String(n.What), n.Letter + QStringLiteral("1"),
           n.Count == 2 ? QStringLiteral("and") : QStringLiteral("to"), last);
}

const QStringList kAnalogSuffixes = {QString(), QStringLiteral("min"), QStringLiteral("max"),
                                     QStringLiteral("suffix")};

QStringList NumberedNames(QChar letter, int count, const QStringList& suffixes = {QString()}) {
  QStringList names;
  for (int i = 1; i <= count; ++i)
    for (const QString& suffix : suffixes) names << letter + IntToText(i) + suffix;
  return names;
}

bool SameName(QStringView a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// What people write for a setting, and the setting's name.
struct TAlias {
  const char* Written;
  const char* Meant;
};
const TAlias kAliases[] = {
    {"password", "pw"}, {"passwd", "pw"},   {"pass", "pw"},       {"pwd", "pw"},       {"username", "user"},
    {"login", "user"},  {"server", "host"}, {"hostname", "host"}, {"folder", "dir"},   {"directory", "dir"},
    {"path", "dir"},    {"page", "file"},   {"image", "img"},     {"photo", "img"},    {"picture", "img"},
    {"interval", "fileinterval"}, {"device", "port"}, {"serial", "port"}, {"name", "title"}, {"caption", "title"},
};

}  // namespace

const QList<TConfigSection>& KnownConfigSections() {
  static const QList<TConfigSection> sections = {
      {QStringLiteral("data"), {QStringLiteral("title"), QStringLiteral("port"), QStringLiteral("ports"), QStringLiteral("url"),
        QStringLiteral("metricsfile"), QStringLiteral("language"), QStringLiteral("degrees")}},
      {kTemperature, NumberedNames(u'T', TConfig::kTempCount)},
      {kOutput, NumberedNames(u'O', TConfig::kOutputCount)},
      {kAnalog, NumberedNames(u'A', TConfig::kAnalogCount, kAnalogSuffixes)},
      {kProgram, NumberedNames(u'P', TConfig::kProgramCount)},
      {kFtp,
       {QStringLiteral("host"), QStringLiteral("user"), QStringLiteral("pw"), QLatin1String(kFileIntervalSetting.Name),
        QLatin1String(kPlotIntervalSetting.Name), QLatin1String(kFtpTimeoutSetting.Name), QStringLiteral("dir"),
        QStringLiteral("file"), QStringLiteral("img"), QStringLiteral("tls"), QStringLiteral("cafile"),
        QLatin1String(kCommandIntervalSetting.Name), QStringLiteral("protocol"), QStringLiteral("keyfile"),
        QStringLiteral("passphrase"), QStringLiteral("hostkey"), QStringLiteral("known_hosts"), QStringLiteral("key"),
        QStringLiteral("phonefile")}},
      {kAlerts,
       {QStringLiteral("controller"), QStringLiteral("publishing"), QStringLiteral("diskmb"), QStringLiteral("remind")},
       QStringLiteral("TAOP"),
       {QStringLiteral("below"), QStringLiteral("above"), QStringLiteral("hysteresis"), QStringLiteral("for"),
        QStringLiteral("stale")},
       {QStringLiteral("expect"), QStringLiteral("for")}},
      {QStringLiteral("mail"),
       {QStringLiteral("host"), QStringLiteral("tls"), QStringLiteral("cafile"), QStringLiteral("from"),
        QStringLiteral("to"), QStringLiteral("user"), QStringLiteral("pw"), QStringLiteral("timeout")}},
      {QStringLiteral("webhook"),
       {QStringLiteral("url"), QStringLiteral("format"), QStringLiteral("cafile"), QStringLiteral("timeout")}},
      {QStringLiteral("mqtt"),
       {QStringLiteral("host"), QStringLiteral("tls"), QStringLiteral("cafile"), QStringLiteral("node"),
        QStringLiteral("topic"), QStringLiteral("discovery"), QStringLiteral("user"), QStringLiteral("pw"),
        QStringLiteral("control")},
       QStringLiteral("A"),
       {QStringLiteral("class")}},
  };
  return sections;
}

namespace {

// The channel and the rest of a channel-named setting: "T2below" -> T, 2, "below".
// False for a name of another form or a letter the section does not name.
bool SplitChannelSetting(const TConfigSection& section, QStringView name, QChar& letter, int& number,
                         QString& rest) {
  if (section.ChannelLetters.isEmpty() || name.size() < 2) return false;
  letter = name[0].toUpper();
  if (!section.ChannelLetters.contains(letter)) return false;
  qsizetype end = 1;
  while (end < name.size() && end < 4 && name[end].isDigit()) ++end;
  if (end == 1 || name[1] == u'0') return false;
  number = name.sliced(1, end - 1).toInt();
  rest = name.sliced(end).toString();
  return true;
}

int ChannelCount(QChar letter) {
  for (const TNumbered& n : kNumbered)
    if (n.Letter == letter) return n.Count;
  return 0;
}

const QStringList& ConditionsOf(const TConfigSection& section, QChar letter) {
  return letter == u'T' || letter == u'A' ? section.MeasuredConditions : section.StateConditions;
}

}  // namespace

QStringList SettingCandidates(const TConfigSection& section, const QString& name) {
  QStringList candidates = section.Settings;
  QChar letter;
  int number = 0;
  QString rest;
  if (SplitChannelSetting(section, name, letter, number, rest) && number <= ChannelCount(letter))
    for (const QString& condition : ConditionsOf(section, letter))
      candidates << letter + IntToText(number) + condition;
  return candidates;
}

int NameDistance(QStringView a, QStringView b) {
  const QString x = a.toString().toCaseFolded(), y = b.toString().toCaseFolded();
  const qsizetype n = x.size(), m = y.size();
  // Three rows of the table: the one before the last, the last and the current.
  std::vector<int> two(size_t(m + 1)), one(size_t(m + 1)), row(size_t(m + 1));
  for (qsizetype j = 0; j <= m; ++j) one[size_t(j)] = int(j);
  for (qsizetype i = 1; i <= n; ++i) {
    row[0] = int(i);
    for (qsizetype j = 1; j <= m; ++j) {
      const int cost = x[i - 1] == y[j - 1] ? 0 : 1;
      int best = std::min({one[size_t(j)] + 1, row[size_t(j - 1)] + 1, one[size_t(j - 1)] + cost});
      if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1]) best = std::min(best, two[size_t(j - 2)] + 1);
      row[size_t(j)] = best;
    }
    std::swap(two, one);
    std::swap(one, row);
  }
  return one[size_t(m)];
}

QString NearestName(const QString& name, const QStringList& candidates) {
  if (name.isEmpty() || name.size() > kLongestSuggested) return QString();
  const int limit = name.size() <= 4 ? 1 : 2;
  QString nearest;
  int best = limit + 1;
  for (const QString& candidate : candidates) {
    const int d = NameDistance(name, candidate);
    if (d < best && d < candidate.size()) {
      best = d;
      nearest = candidate;
    }
  }
  return nearest;
}

const TConfigSection* ConfigSectionNamed(QStringView name) {
  for (const TConfigSection& section : KnownConfigSections())
    if (SameName(section.Name, name)) return &section;
  return nullptr;
}

bool ConfigSectionKnows(const TConfigSection& section, QStringView name) {
  if (std::any_of(section.Settings.begin(), section.Settings.end(),
                  [name](const QString& s) { return SameName(s, name); }))
    return true;
  QChar letter;
  int number = 0;
  QString rest;
  if (!SplitChannelSetting(section, name, letter, number, rest) || number > ChannelCount(letter)) return false;
  const QStringList& conditions = ConditionsOf(section, letter);
  return std::any_of(conditions.begin(), conditions.end(), [&rest](const QString& c) { return SameName(c, rest); });
}

QString ChannelRange(const TConfigSection& section, const QString& name) {
  static const QRegularExpression form(QStringLiteral("^([A-Za-z])(\\d{1,9})(min|max|suffix)?$"),
                                       QRegularExpression::CaseInsensitiveOption);
  for (const TNumbered& n : kNumbered) {
    if (n.Section != section.Name) continue;
    const QRegularExpressionMatch m = form.match(name);
    if (!m.hasMatch() || !SameName(m.captured(1), QString(n.Letter))) return QString();
    if (n.Section != kAnalog && !m.captured(3).isEmpty()) return QString();
    const int number = m.captured(2).toInt();
    return number < 1 || number > n.Count ? RangeText(n) : QString();
  }
  return QString();
}

QString SettingMeant(const TConfigSection& section, const QString& name) {
  for (const TAlias& alias : kAliases)
    if (SameName(name, QString::fromLatin1(alias.Written)) &&
        ConfigSectionKnows(section, QString::fromLatin1(alias.Meant)))
      return QString::fromLatin1(alias.Meant);
  return QString();
}
