#include "core/app/config_report.h"

#include <QFileInfo>

#include "core/alerts/alert_rules.h"
#include "core/app/config_findings.h"
#include "core/commands/command_key.h"
#include "core/alerts/secret_mask.h"
#include "core/settings/folder_settings.h"
#include "core/settings/settings_store.h"
#include "core/settings/tagged_setting.h"
#include "core/support/terminal_text.h"
#include "core/support/text_forms.h"
#include "core/support/text_utils.h"

namespace {

// The stand-in of a password: the same whatever its length.
const QString kMasked = QStringLiteral("********");

QString Line(const QString& label, const QString& value) {
  // A label of 14 characters or more keeps one blank before its value.
  return QStringLiteral("  ") + label.leftJustified(14) + (label.size() >= 14 ? QStringLiteral(" ") : QString()) +
         TerminalLine(value) + QLatin1Char('\n');
}

QString Or(const QString& value, const QString& none) { return value.isEmpty() ? none : value; }

template <size_t N>
QString Names(char letter, const std::array<QString, N>& names) {
  QStringList named;
  for (size_t i = 1; i < N; ++i)
    if (!names[i].isEmpty()) named << QLatin1Char(letter) + IntToText(qint64(i)) + QLatin1Char('=') + names[i];
  return named.isEmpty() ? QStringLiteral("(none named)") : named.join(QStringLiteral(", "));
}

QString Analogs(const TConfig& c) {
  QStringList named;
  for (int i = 1; i <= TConfig::kAnalogCount; ++i) {
    if (c.AnalogNames[i].isEmpty()) continue;
    QString text =
        QStringLiteral("A%1=%2 (%3 to %4").arg(i).arg(c.AnalogNames[i]).arg(c.AnalogMin[i]).arg(c.AnalogMax[i]);
    if (!c.AnalogSuffix[i].isEmpty()) text += QLatin1Char(' ') + c.AnalogSuffix[i];
    named << text + QLatin1Char(')');
  }
  return named.isEmpty() ? QStringLiteral("(none named)") : named.join(QStringLiteral(", "));
}

// Where start-up takes a credential from: the ftp section, else the store when it
// keeps one for this host and machine, else the operator is asked.
QString Credential(const QString& name, const TConfig& c, const TConfigFile& file, const QString& configName,
                   ISettingsStore* store, const QByteArray& machineTag) {
  if (c.FtpHost.isEmpty()) return QStringLiteral("(not used without a host)");
  const bool secret = name == QLatin1String("pw");
  if (secret && !c.FtpKeyFile.isEmpty()) return QStringLiteral("(not used: the keyfile logs in)");
  const QString given = file.Value(QStringLiteral("ftp"), name);
  if (!given.isEmpty()) return (secret ? kMasked : given) + QStringLiteral(" (from ") + configName + QLatin1Char(')');
  // An older store's values count as the folder's when a start would take them over.
  if (store) store = &StoreKeeping(*store, FtpStoredFamily(), c.FtpHost);
  if (store && store->ReadSetting(QStringLiteral("host")) == c.FtpHost) {
    const QString stored = DecodeWithTag(store->ReadSetting(name), machineTag);
    if (!stored.isEmpty()) return (secret ? kMasked : stored) + QStringLiteral(" (stored for this user)");
  }
  return QStringLiteral("(not set: asked for at start)");
}

// Where the key of signed command files comes from, never the key itself; a key
// that is refused is among the findings.
QString CommandKey(const TConfigFile& file, const QString& configName, ISettingsStore* store,
                   const QByteArray& machineTag) {
  const QString given = file.Value(QStringLiteral("ftp"), QLatin1String(kCommandKeySetting)).trimmed();
  const QString word = given.toLower();
  if (word == QLatin1String("off")) return QStringLiteral("off (commands are not signed)");
  const bool stored = store && !DecodeWithTag(store->ReadSetting(QLatin1String(kCommandKeySetting)), machineTag).isEmpty();
  if (!given.isEmpty() && word != QLatin1String("ask"))
    return kMasked + QStringLiteral(" (from ") + configName + QLatin1Char(')');
  if (stored) return kMasked + QStringLiteral(" (stored for this user)");
  if (word == QLatin1String("ask")) return QStringLiteral("(not set: asked for at start)");
  return QStringLiteral("(none: commands are not signed)");
}

QString Seconds(qint64 seconds) { return IntToText(seconds) + QStringLiteral(" s"); }

// The mail credentials as start-up takes them: only with a user in the mail section;
// the password from the section, else the store for this mail host and machine, else
// asked for.
QString MailCredential(bool secret, const TConfig& c, const TConfigFile& file, const QString& configName,
                       ISettingsStore* store, const QByteArray& machineTag) {
  const QString user = file.Value(QStringLiteral("mail"), QStringLiteral("user"));
  if (user.trimmed().isEmpty()) return QStringLiteral("(none: no login)");
  const QString name = secret ? QStringLiteral("pw") : QStringLiteral("user");
  const QString given = file.Value(QStringLiteral("mail"), name);
  if (!given.isEmpty()) return (secret ? kMasked : given) + QStringLiteral(" (from ") + configName + QLatin1Char(')');
  if (store) store = &StoreKeeping(*store, MailStoredFamily(), c.Mail.Host);
  if (store && store->ReadSetting(QStringLiteral("mailhost")) == c.Mail.Host) {
    const QString stored = DecodeWithTag(store->ReadSetting(QStringLiteral("mail") + name), machineTag);
    if (!stored.isEmpty()) return (secret ? kMasked : stored) + QStringLiteral(" (stored for this user)");
  }
  return QStringLiteral("(not set: asked for at start)");
}

// The mqtt credentials, kept as the mail ones under names of their own.
QString MqttCredential(bool secret, const TConfig& c, const TConfigFile& file, const QString& configName,
                       ISettingsStore* store, const QByteArray& machineTag) {
  const QString user = file.Value(QStringLiteral("mqtt"), QStringLiteral("user"));
  if (user.trimmed().isEmpty()) return QStringLiteral("(none: no login)");
  const QString name = secret ? QStringLiteral("pw") : QStringLiteral("user");
  const QString given = file.Value(QStringLiteral("mqtt"), name);
  if (!given.isEmpty()) return (secret ? kMasked : given) + QStringLiteral(" (from ") + configName + QLatin1Char(')');
  if (store) store = &StoreKeeping(*store, MqttStoredFamily(), c.Mqtt.Host);
  if (store && store->ReadSetting(QStringLiteral("mqtthost")) == c.Mqtt.Host) {
    const QString stored = DecodeWithTag(store->ReadSetting(QStringLiteral("mqtt") + name), machineTag);
    if (!stored.isEmpty()) return (secret ? kMasked : stored) + QStringLiteral(" (stored for this user)");
  }
  return QStringLiteral("(not set: asked for at start)");
}

// The rules in effect, as start-up runs them, one a line: "Cellar (T2) below 3", "controller not answering
// (10 min)".
QStringList AlertRules(const TConfig& c) {
  const TAlertRuleSet set = ConfigAlertRules(c);
  QStringList rules;
  for (const TAlertRule& r : set.Rules) {
    QString text = r.Text;
    if (r.Kind == TAlertKind::Controller || r.Kind == TAlertKind::Publishing || r.Kind == TAlertKind::Stale)
      text += QStringLiteral(" (") + r.LimitText + QLatin1Char(')');
    else if (r.ForSeconds > 0)
      text += QStringLiteral(" (for ") + QString::number(r.ForSeconds, 'f', 0) + QStringLiteral(" s)");
    rules << text;
  }
  return rules;
}

}  // namespace

TConfigReport ConfigReport(const QString& path, const TConfigFile& file, ISettingsStore* store,
                           const QByteArray& machineTag) {
  TConfigReport report;
  const QString configName = QFileInfo(path).fileName();
  QString& t = report.Text;
  t += QStringLiteral("Configuration check of ") + TerminalLine(path) + QLatin1Char('\n');
  const TConfig c = ReadConfig(file);
  // The base name of the program in the file's folder: "/srv/haus/tarnhof.xml" ->
  // "/srv/haus/tarnhof".
  const QString baseName = path.endsWith(QLatin1String(".xml")) ? path.chopped(4) : path;
  qsizetype mistakes = 0, warnings = 0;
  for (const TConfigFinding& f : ConfigFindings(file, c, store, machineTag, configName, baseName)) {
    const bool mistake = f.Kind == TConfigFinding::TKind::Mistake;
    (mistake ? mistakes : warnings) += 1;
    t += (mistake ? QString() : QStringLiteral("warning: ")) + TerminalLine(f.Text) + QLatin1Char('\n');
  }
  if (file.Unreadable()) {
    report.ExitCode = kConfigUnreadable;
    t += QStringLiteral("The file cannot be read as a configuration: the defaults below apply.\n");
  } else if (mistakes > 0) {
    report.ExitCode = kConfigFindings;
    t += mistakes == 1 ? QStringLiteral("1 finding.\n") : QStringLiteral("%1 findings.\n").arg(mistakes);
  } else {
    t += QStringLiteral("No mistakes found.\n");
  }
  if (warnings > 0)
    t += (warnings == 1 ? QStringLiteral("1 warning") : QStringLiteral("%1 warnings").arg(warnings)) +
         QStringLiteral(": works as written, but see what it says.\n");

  t += QStringLiteral("\nSettings in effect:\n");
  t += Line(QStringLiteral("title"), Or(c.Title, QStringLiteral("(none)")));
  QString port = c.Port;
  if (port.isEmpty())
    port = c.PortsFolder.isEmpty()
               ? QStringLiteral("(none: the controller is searched on com0 to com99)")
               : QStringLiteral("(none: the controller is searched on the links com0 to com99 in %1)")
                     .arg(c.PortsFolder);
  t += Line(QStringLiteral("port"), port);
  if (!c.Port.isEmpty() && !c.PortsFolder.isEmpty())
    t += Line(QStringLiteral("ports"), c.PortsFolder + QStringLiteral(" (not used: port names the device)"));
  t += Line(QStringLiteral("language"),
            c.Language + (c.LanguageFromSystem ? QStringLiteral(" (the system's)") : QString()) +
                (c.Language == QLatin1String("ru") ? QStringLiteral(": the window in Russian")
                                                    : QStringLiteral(": the window in English")));
  t += Line(QStringLiteral("degrees"), c.Degrees);
  t += Line(QStringLiteral("temperature"), Names('T', c.TempNames));
  t += Line(QStringLiteral("output"), Names('O', c.OutputNames));
  t += Line(QStringLiteral("analog"), Analogs(c));
  t += Line(QStringLiteral("program"), Names('P', c.ProgramNames));
  t += Line(QStringLiteral("metricsfile"), Or(c.MetricsFile, QStringLiteral("(none: no metrics written)")));
  t += Line(QStringLiteral("host"), Or(c.FtpHost, QStringLiteral("(none: nothing is published)")));
  const bool sftp = c.FtpProtocol == TFtpProtocol::Sftp;
  t += Line(QStringLiteral("protocol"), sftp ? QStringLiteral("sftp") : QStringLiteral("ftp"));
  t += Line(QStringLiteral("user"), Credential(QStringLiteral("user"), c, file, configName, store, machineTag));
  t += Line(QStringLiteral("pw"), Credential(QStringLiteral("pw"), c, file, configName, store, machineTag));
  if (sftp) {
    t += Line(QStringLiteral("keyfile"), Or(c.FtpKeyFile, QStringLiteral("(none: the password logs in)")));
    t += Line(QStringLiteral("hostkey"), Or(c.FtpHostKey, QStringLiteral("(none)")));
    t += Line(QStringLiteral("known_hosts"), Or(c.FtpKnownHosts, QStringLiteral("(none)")));
  }
  t += Line(QStringLiteral("dir"), Or(c.FtpDir, QStringLiteral("(the login folder)")));
  t +=
      Line(QStringLiteral("file"), c.PageFile + QStringLiteral(" (command file ") + c.CommandFile() + QLatin1Char(')'));
  t += Line(QStringLiteral("img"), Or(c.PhotoFile, QStringLiteral("(none)")));
  t += Line(QStringLiteral("phonefile"), Or(c.PhoneFile, QStringLiteral("(none: no phone page)")));
  t += Line(QStringLiteral("fileinterval"), Seconds(c.FileIntervalSeconds));
  t += Line(QStringLiteral("plotinterval"), Seconds(c.PlotIntervalSeconds));
  t += Line(QStringLiteral("timeout"), Seconds(c.FtpTimeoutSeconds));
  t += Line(QStringLiteral("commandinterval"), Seconds(c.CommandIntervalSeconds));
  t += Line(QStringLiteral("key"), CommandKey(file, configName, store, machineTag));
  t += Line(QStringLiteral("tls"), sftp                       ? QStringLiteral("(not used: sftp encrypts)")
                                   : c.FtpTls == TFtpTls::Off ? QStringLiteral("off")
                                   : c.FtpTls == TFtpTls::Try ? QStringLiteral("try")
                                                              : QStringLiteral("require"));
  t += Line(QStringLiteral("cafile"), Or(c.FtpCaFile, QStringLiteral("(the system's certificates)")));
  t += Line(QStringLiteral("url"), Or(c.PageUrl, QStringLiteral("(none: messages name no address)")));

  const QStringList rules = AlertRules(c);
  t += Line(QStringLiteral("alerts"), Or(rules.join(QStringLiteral(", ")), QStringLiteral("(none)")));
  t += Line(QStringLiteral("mail"), c.Mail.Configured() ? c.Mail.Describe() : QStringLiteral("(none)"));
  if (c.Mail.Configured()) {
    t += Line(QStringLiteral("mail tls"), c.Mail.Tls == TMailTls::Off   ? QStringLiteral("off")
                                          : c.Mail.Tls == TMailTls::Try ? QStringLiteral("try")
                                                                        : QStringLiteral("require"));
    t += Line(QStringLiteral("mail user"), MailCredential(false, c, file, configName, store, machineTag));
    t += Line(QStringLiteral("mail pw"), MailCredential(true, c, file, configName, store, machineTag));
  }
  t += Line(QStringLiteral("webhook"),
            c.Webhook.Configured()
                ? MaskUrl(c.Webhook.Url) + (c.Webhook.Format == TWebhookSettings::TFormat::Text ? QStringLiteral(" (text)")
                                                                                                 : QStringLiteral(" (json)"))
                : QStringLiteral("(none)"));
  t += Line(QStringLiteral("mqtt"), c.Mqtt.Describe());
  if (c.Mqtt.Configured()) {
    t += Line(QStringLiteral("mqtt user"), MqttCredential(false, c, file, configName, store, machineTag));
    t += Line(QStringLiteral("mqtt pw"), MqttCredential(true, c, file, configName, store, machineTag));
    t += Line(QStringLiteral("mqtt cafile"), Or(c.Mqtt.CaFile, QStringLiteral("(the system's certificates)")));
    t += Line(QStringLiteral("mqtt topic"), c.Mqtt.Topic);
    t += Line(QStringLiteral("discovery"), Or(c.Mqtt.Discovery, QStringLiteral("(off)")));
    t += Line(QStringLiteral("mqtt control"), c.Mqtt.Control ? QStringLiteral("on: set topics switch programs")
                                                             : QStringLiteral("off: programs shown only"));
  }
  return report;
}
