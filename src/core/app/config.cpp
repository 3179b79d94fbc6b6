#include "core/app/config.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

#include "core/app/config_check.h"
#include "core/app/config_probe.h"
#include "core/app/language.h"
#include "core/doc/xml_doc.h"
#include "core/support/text_files.h"
#include "core/support/text_forms.h"
#include "core/support/text_utils.h"

namespace {

const QString kData = QStringLiteral("data");
const QString kTemperature = QStringLiteral("temperature");
const QString kOutput = QStringLiteral("output");
const QString kAnalog = QStringLiteral("analog");
const QString kProgram = QStringLiteral("program");
const QString kFtp = QStringLiteral("ftp");

QString Numbered(char letter, int number) { return QLatin1Char(letter) + IntToText(number); }

// A host or folder name never holds control characters; one that came in with a damaged file
// (a zero byte, a line break) must not reach the FTP layer, where a zero would cut
// the name short and a line break would start a second command.
QString WithoutControls(const QString& text) {
  QString clean;
  clean.reserve(text.size());
  for (QChar c : text) {
    if (c.unicode() >= 32 && c.unicode() != 127) clean.append(c);
  }
  return clean;
}

// An unknown value asks for more protection, not less: whoever wrote "yes" or "TLS"
// wanted the connection encrypted.
TFtpTls ReadTls(const QString& text) {
  const QString value = text.trimmed();
  if (value.isEmpty()) return TFtpTls::Off;
  if (value.compare(QLatin1String("try"), Qt::CaseInsensitive) == 0) return TFtpTls::Try;
  return TFtpTls::Require;
}

TFtpProtocol ReadProtocol(const QString& text) {
  const QString value = text.trimmed();
  if (value.isEmpty() || value.compare(QLatin1String("ftp"), Qt::CaseInsensitive) == 0) return TFtpProtocol::Ftp;
  return TFtpProtocol::Sftp;
}

QString WithHome(const QString& fileName) {
  const QString name = fileName.trimmed();
  if (name.startsWith(QLatin1String("~/"))) return QDir::homePath() + name.mid(1);
  return name;
}

}  // namespace

TConfigFile::TConfigFile() = default;
TConfigFile::TConfigFile(TConfigFile&&) noexcept = default;
TConfigFile& TConfigFile::operator=(TConfigFile&&) noexcept = default;
TConfigFile::~TConfigFile() = default;

TConfigFile TConfigFile::FromText(const QString& text) {
  TConfigFile file;
  file.doc_ = std::make_unique<TXmlDoc>(text);
  return file;
}

TConfigFile TConfigFile::Load(const QString& fileName, QString* problem) {
  TConfigFile file;
  const QString refused = ProbeConfigFile(fileName, kMaxBytes);
  if (!refused.isEmpty()) {
    file = FromText(QString());
    file.findings_ << refused;
    file.unreadable_ = true;
  } else {
    const QString text = ReadTextFile(fileName).Text;
    file = FromText(text);
    const TConfigCheck check = CheckConfigText(QFileInfo(fileName).fileName(), text, *file.doc_);
    file.findings_ = check.Findings;
    file.unreadable_ = check.Unreadable;
  }
  if (problem) *problem = file.findings_.join(QStringLiteral("\r\n"));
  return file;
}

const TXmlTag* TConfigFile::Section(const QString& name) const {
  return doc_ ? doc_->FindTag(name) : nullptr;
}

QString TConfigFile::Value(const QString& section, const QString& name) const {
  return Attribute(Section(section), name);
}

QString CommandFileFor(const QString& pageFile) {
  const int slash = pageFile.lastIndexOf(QLatin1Char('/'));
  const int point = pageFile.lastIndexOf(QLatin1Char('.'));
  if (point > slash) return pageFile.left(point) + QStringLiteral(".txt");
  return pageFile + QStringLiteral(".txt");
}

QString TConfig::CommandFile() const { return CommandFileFor(PageFile); }

TSecondsReading ReadSeconds(const QString& text, const TSecondsSetting& setting) {
  if (text.isEmpty()) return {TSecondsReading::Unset, setting.Default};
  // Two defaults tell a number that happens to equal one of them from no number.
  const qint64 first = TextToInt(text, 0);
  const bool whole = first == TextToInt(text, 1);
  if (!whole) {
    // Digits that do not fit 64 bits are still a number, and far out of range.
    static const QRegularExpression digits(QStringLiteral("^\\s*([+-]?)\\d+$"));
    const QRegularExpressionMatch match = digits.match(text);
    if (!match.hasMatch()) return {TSecondsReading::NotWhole, setting.Default};
    if (match.captured(1) == QLatin1String("-")) return {TSecondsReading::Below, setting.Min};
    return {TSecondsReading::Above, setting.Max};
  }
  if (first < setting.Min) return {TSecondsReading::Below, setting.Min};
  if (first > setting.Max) return {TSecondsReading::Above, setting.Max};
  return {TSecondsReading::Whole, first};
}

TConfig ReadConfig(const TConfigFile& file) {
  TConfig c;
  c.Title = file.Value(kData, QStringLiteral("title"));
  c.Port = file.Value(kData, QStringLiteral("port")).trimmed();
  c.PortsFolder = file.Value(kData, QStringLiteral("ports")).trimmed();
  c.PageUrl = WithoutControls(file.Value(kData, QStringLiteral("url"))).trimmed();
  c.MetricsFile = WithHome(WithoutControls(file.Value(kData, QStringLiteral("metricsfile"))));
  const QString language = file.Value(kData, QStringLiteral("language"));
  c.LanguageFromSystem = !IsLanguageSetting(language);
  c.Language = ChooseLanguage(language, QLocale::system());
  // A line break or a tag in the suffix would break the listings; blanks around it
  // are the listings' own.
  const QString degrees = WithoutControls(file.Value(kData, QStringLiteral("degrees"))).trimmed();
  if (!degrees.isEmpty()) c.Degrees = degrees;

  const TXmlTag* temperature = file.Section(kTemperature);
  for (int i = 1; i <= TConfig::kTempCount; ++i) c.TempNames[i] = Attribute(temperature, Numbered('T', i));
  const TXmlTag* output = file.Section(kOutput);
  for (int i = 1; i <= TConfig::kOutputCount; ++i) c.OutputNames[i] = Attribute(output, Numbered('O', i));
  const TXmlTag* analog = file.Section(kAnalog);
  for (int i = 1; i <= TConfig::kAnalogCount; ++i) {
    const QString id = Numbered('A', i);
    c.AnalogNames[i] = Attribute(analog, id);
    c.AnalogMin[i] = TextToFloat(Attribute(analog, id + QStringLiteral("min")), 0);
    c.AnalogMax[i] = TextToFloat(Attribute(analog, id + QStringLiteral("max")), 0);
    c.AnalogSuffix[i] = Attribute(analog, id + QStringLiteral("suffix"));
  }
  const TXmlTag* program = file.Section(kProgram);
  for (int i = 1; i <= TConfig::kProgramCount; ++i) c.ProgramNames[i] = Attribute(program, Numbered('P', i));

  const TXmlTag* ftp = file.Section(kFtp);
  c.FtpHost = WithoutControls(Attribute(ftp, QStringLiteral("host")));
  const auto seconds = [ftp](const TSecondsSetting& setting) {
    return ReadSeconds(Attribute(ftp, QLatin1String(setting.Name)), setting).Seconds;
  };
  c.FileIntervalSeconds = seconds(kFileIntervalSetting);
  c.PlotIntervalSeconds = seconds(kPlotIntervalSetting);
  c.FtpTimeoutSeconds = seconds(kFtpTimeoutSetting);
  c.CommandIntervalSeconds = seconds(kCommandIntervalSetting);
  c.FtpProtocol = ReadProtocol(Attribute(ftp, QStringLiteral("protocol")));
  c.FtpKeyFile = WithHome(Attribute(ftp, QStringLiteral("keyfile")));
  c.FtpHostKey = Attribute(ftp, QStringLiteral("hostkey")).trimmed();
  c.FtpKnownHosts = WithHome(Attribute(ftp, QStringLiteral("known_hosts")));
  c.FtpDir = WithoutControls(Attribute(ftp, QStringLiteral("dir")));
  c.FtpTls = ReadTls(Attribute(ftp, QStringLiteral("tls")));
  c.FtpCaFile = Attribute(ftp, QStringLiteral("cafile")).trimmed();
  c.PageFile = Attribute(ftp, QStringLiteral("file"));
  if (c.PageFile.isEmpty()) c.PageFile = QStringLiteral("tmp.html");
  c.PhotoFile = Attribute(ftp, QStringLiteral("img"));
  // Written empty, it switches the phone page off; missing, the default stays.
  for (const auto& pair : SectionAttributes(ftp))
    if (pair.first.compare(QLatin1String("phonefile"), Qt::CaseInsensitive) == 0)
      c.PhoneFile = WithoutControls(pair.second).trimmed();

  c.AlertAttributes = SectionAttributes(file.Section(QStringLiteral("alerts")));
  const TXmlTag* mail = file.Section(QStringLiteral("mail"));
  c.Mail = ReadMailSettings([mail](const QString& name) { return Attribute(mail, name); }, &c.DeliveryProblems);
  const TXmlTag* webhook = file.Section(QStringLiteral("webhook"));
  c.Webhook =
      ReadWebhookSettings([webhook](const QString& name) { return Attribute(webhook, name); }, &c.DeliveryProblems);
  // A missing attribute reads as the null text, a written empty one as the empty
  // text: discovery="" switches discovery off, no discovery keeps the default.
  const TAttributeList mqtt = SectionAttributes(file.Section(QStringLiteral("mqtt")));
  c.Mqtt = ReadMqttSettings(
      [&mqtt](const QString& name) {
        for (const auto& pair : mqtt)
          if (pair.first.compare(name, Qt::CaseInsensitive) == 0) return pair.second.isNull() ? QStringLiteral("") : pair.second;
        return QString();
      },
      QSysInfo::machineHostName(), &c.DeliveryProblems);
  return c;
}
