#include "core/app/config_findings.h"

#include <cmath>

#include <QFileInfo>

#include "core/alerts/delivery_settings.h"
#include "core/app/config.h"
#include "core/commands/command_gate.h"
#include "core/commands/command_key.h"
#include "core/doc/xml_doc.h"
#include "core/export/export_files.h"
#include "core/ftp/login_files.h"
#include "core/mqtt/mqtt_settings.h"
#include "core/settings/settings_store.h"
#include "core/web/phone_page.h"

namespace {

// The store as the check sees it: read through, every write dropped, so that a check
// never stores a key or a mark that only a start should store.
class TReadOnlyStore final : public ISettingsStore {
 public:
  explicit TReadOnlyStore(ISettingsStore* store) : store_(store) {}
  QString ReadSetting(const QString& name) override { return store_ ? store_->ReadSetting(name) : QString(); }
  bool WriteSetting(const QString&, const QString&) override { return true; }

 private:
  ISettingsStore* store_;
};

}  // namespace

TAlertRuleSet ConfigAlertRules(const TConfig& config, QStringList* raised) {
  TAlertChannelNames channels;
  for (int i = 1; i <= TConfig::kTempCount; ++i) channels.Names.insert(QStringLiteral("T%1").arg(i), config.TempNames[i]);
  for (int i = 1; i <= TConfig::kOutputCount; ++i)
    channels.Names.insert(QStringLiteral("O%1").arg(i), config.OutputNames[i]);
  for (int i = 1; i <= TConfig::kAnalogCount; ++i) {
    channels.Names.insert(QStringLiteral("A%1").arg(i), config.AnalogNames[i]);
    channels.Units.insert(QStringLiteral("A%1").arg(i), config.AnalogSuffix[i]);
  }
  for (int i = 1; i <= TConfig::kProgramCount; ++i)
    channels.Names.insert(QStringLiteral("P%1").arg(i), config.ProgramNames[i]);
  TAlertRuleSet set = ParseAlertRules(config.AlertAttributes, channels, !config.FtpHost.isEmpty());
  // The page is uploaded once a file interval: a limit under two of them raises the
  // alert for a single upload that came late or failed once.
  const double shortest = 2.0 * double(config.FileIntervalSeconds);
  for (TAlertRule& rule : set.Rules) {
    if (rule.Kind != TAlertKind::Publishing || rule.Limit >= shortest) continue;
    const QString minutes = QString::number(std::ceil(shortest / 60), 'f', 0);
    if (raised)
      *raised << QStringLiteral("alert rule publishing: %1 is shorter than two file intervals (%2 s each); %3 min used")
                     .arg(rule.LimitText)
                     .arg(config.FileIntervalSeconds)
                     .arg(minutes);
    rule.Limit = std::ceil(shortest / 60) * 60;
    rule.LimitText = minutes + QStringLiteral(" min");
  }
  return set;
}

QList<TConfigFinding> SettingFindings(const TConfigFile& file, const TConfig& config, const TCommandKey& key,
                                      const QStringList& taken) {
  QList<TConfigFinding> found;
  const auto say = [&found](TConfigFinding::TKind kind, const QStringList& texts) {
    for (const QString& text : texts)
      for (const QString& line : text.split(QStringLiteral("\r\n"))) found.append({kind, line});
  };
  constexpr auto kMistake = TConfigFinding::TKind::Mistake;
  constexpr auto kWarning = TConfigFinding::TKind::Warning;

  if (key.State == TCommandKey::TState::Refused) say(kMistake, {key.Problem});
  // Without a host the file comes only from this folder, whose writers own the
  // program anyway.
  if (key.State == TCommandKey::TState::None && !config.FtpHost.isEmpty())
    say(kWarning, {QStringLiteral("commands not signed: whoever can write the command file on the server can "
                                  "switch the programs (a key in the ftp section makes only signed files count)")});
  if (config.FtpTls == TFtpTls::Try && !config.FtpHost.isEmpty() && config.FtpProtocol == TFtpProtocol::Ftp)
    say(kWarning, {QStringLiteral("ftp tls=\"try\": a server that refuses TLS gets the password in clear; "
                                  "tls=\"require\" refuses such a server")});

  // SFTP reads its key file and known_hosts at each connection and would only then say
  // it cannot; a start says it at once, in the same words.
  if (config.FtpProtocol == TFtpProtocol::Sftp && !config.FtpHost.isEmpty())
    if (const QString unreadable = UnreadableLoginFile(config.FtpKeyFile, config.FtpKnownHosts); !unreadable.isEmpty())
      say(kMistake, {unreadable});

  QStringList raised;
  const TAlertRuleSet rules = ConfigAlertRules(config, &raised);
  say(kMistake, rules.Problems + config.DeliveryProblems + raised);
  say(kWarning, DeliveryWarnings(config.Mail, config.Webhook));

  say(kMistake, TExportFiles::SetupFindings(config.PageFile, config.MetricsFile, taken));
  if (QString clash; PhonePageFile(config, taken, &clash).isEmpty() && !clash.isEmpty()) say(kMistake, {clash});

  if (config.Mqtt.Configured()) {
    if (config.Mqtt.Tls == TMqttSettings::TTls::Try)
      say(kWarning, {QStringLiteral("mqtt tls=\"try\": a broker that offers no TLS gets the password in clear; "
                                    "tls=\"require\" refuses such a broker")});
    // A login is made whenever the section names a user (the password may come from
    // the store or be asked for).
    TMqttSettings login = config.Mqtt;
    login.User = Attribute(file.Section(QStringLiteral("mqtt")), QStringLiteral("user")).trimmed();
    if (const QString warning = ControlWarning(login); !warning.isEmpty()) say(kWarning, {warning});
  }
  return found;
}

QString PhonePageFile(const TConfig& config, const QStringList& taken, QString* clash) {
  const QString file = PhonePageFileFor(config.PageFile, config.PhoneFile);
  if (file.isEmpty()) return file;
  const auto same = [&file](const QString& other) {
    return !other.isEmpty() && QFileInfo(other).absoluteFilePath() == QFileInfo(file).absoluteFilePath();
  };
  // The other files the program writes or reads in the folder: the page and what goes
  // beside it, the command file, the photo, the four charts.
  QStringList others = taken;
  others << config.PageFile << TExportFiles::StatusFileFor(config.PageFile) << config.MetricsFile
         << config.CommandFile() << config.PhotoFile << QStringLiteral("day.gif") << QStringLiteral("week.gif")
         << QStringLiteral("month.gif") << QStringLiteral("year.gif");
  for (const QString& other : others) {
    if (!same(other)) continue;
    if (clash)
      *clash = QStringLiteral("phonefile \"%1\" is no file name of its own beside the page: no phone page written")
                   .arg(config.PhoneFile);
    return QString();
  }
  return file;
}

QStringList FilesTakenBy(const QString& baseName) {
  return {baseName + QStringLiteral(".xml"), baseName + QStringLiteral(".log")};
}

QList<TConfigFinding> ConfigFindings(const TConfigFile& file, const TConfig& config, ISettingsStore* store,
                                     const QByteArray& machineTag, const QString& configName,
                                     const QString& baseName) {
  QList<TConfigFinding> found;
  for (const QString& finding : file.Findings()) found.append({TConfigFinding::TKind::Mistake, finding});
  TReadOnlyStore readOnly(store);
  const TXmlTag* ftp = file.Section(QStringLiteral("ftp"));
  TCommandKey key = ObtainCommandKey([ftp](const QString& name) { return Attribute(ftp, name); }, readOnly, machineTag,
                                     TAskOperator(), configName, SeqStateFileFor(baseName));
  found += SettingFindings(file, config, key, FilesTakenBy(baseName));
  key.Wipe();
  return found;
}
