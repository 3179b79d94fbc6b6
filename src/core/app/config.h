#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <memory>

#include "core/alerts/delivery_settings.h"
#include "core/alerts/section_attributes.h"
#include "core/ftp/ftp_link.h"
#include "core/mqtt/mqtt_settings.h"
#include "core/support/datetime.h"

class TXmlDoc;
class TXmlTag;

// The configuration file (tarnhof.xml beside the working folder): one element per
// section, each setting an attribute of the section's start tag, names in any letter
// case. The first tag of the file is never found as a section, so the file begins
// with a declaration or a root tag ahead of the sections. A missing file, section or
// attribute reads as the empty text and its default applies.
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <tarnhof>
//    <data title="Haus am See" port="/dev/serial/by-id/usb-FTDI-if00-port0"
//          url="https://example.org/house/index.html" language="ru" degrees="°C"
//          metricsfile="/var/lib/prometheus/node-exporter/tarnhof.prom" />
//    <temperature T1="Kitchen" T5="Boiler" />
//    <output O1="Pump" />
//    <analog A1="Pressure" A1min="0" A1max="6" A1suffix="bar" />
//    <program P3="Night setback" />
//    <ftp host="ftp.example.net" dir="www" file="index.html" img="cam.jpg" phonefile="phone.html"
//         fileinterval="600" plotinterval="3600" timeout="60" tls="require" />
//    <alerts T2below="3" T2hysteresis="1" controller="10" />
//    <mail host="smtp.example.org:587" tls="require" from="house@example.org" to="me@example.org" />
//    <webhook url="https://ntfy.example.org/house" format="text" />
//    <mqtt host="broker.lan" node="haus" />
//   </tarnhof>

// The document of the configuration file while start-up reads it: from reading the
// file to the moment start-up has taken what it needs (the credentials are looked up
// in the ftp section while it lives).
class TConfigFile {
 public:
  // Reads the file with the encoding detection of the text files; a missing or
  // unreadable file gives an empty document.
  // A file over kMaxBytes is not read (a configuration is a few kilobytes; a huge one
  // is a wrong or hostile file, and its reading would hold gigabytes): the defaults
  // then apply.
  // The file is checked on the way (config_check.h); what the check finds changes
  // nothing of what is read. `problem` receives the findings, CR LF between them,
  // and stays empty for a sound file.
  static constexpr qint64 kMaxBytes = qint64(1) << 20;
  static TConfigFile Load(const QString& fileName, QString* problem = nullptr);
  // The document of a text; nothing is checked.
  static TConfigFile FromText(const QString& text);

  TConfigFile(TConfigFile&&) noexcept;
  TConfigFile& operator=(TConfigFile&&) noexcept;
  ~TConfigFile();

  // The start tag of the section, or null when there is none (or it is the first tag).
  const TXmlTag* Section(const QString& name) const;
  // The attribute of the section, empty when the section or the attribute is missing.
  QString Value(const QString& section, const QString& name) const;

  // What the check found while Load read the file, one line each:
  // "tarnhof.xml:3: prot: unknown setting in data; did you mean port?".
  const QStringList& Findings() const { return findings_; }
  // Load could not read the file as a configuration (missing, not a regular file, not
  // readable, too large, or binary bytes): the defaults apply.
  bool Unreadable() const { return unreadable_; }

 private:
  TConfigFile();
  std::unique_ptr<TXmlDoc> doc_;
  QStringList findings_;
  bool unreadable_ = false;
};

// An interval setting of the ftp section: whole seconds, kept within [Min, Max]. A
// value outside the range takes the nearer bound; one that is not a whole number
// (or empty) takes the default.
struct TSecondsSetting {
  const char* Name;
  qint64 Default;
  qint64 Min;
  qint64 Max;
};
// At least 10 s: the page's refresh time, and a shorter one puts the visitors'
// browsers into a reload loop. At most a day, so that a missing page comes back.
inline constexpr TSecondsSetting kFileIntervalSetting{"fileinterval", 600, 10, 86400};
// At least a minute between two history lines, at most a day.
inline constexpr TSecondsSetting kPlotIntervalSetting{"plotinterval", 3600, 60, 86400};
// Long enough for an upload on a slow line, short enough that a hung transfer ends.
inline constexpr TSecondsSetting kFtpTimeoutSetting{"timeout", 60, 5, 600};
// How often at least the command file is fetched besides with every page upload; 0:
// only with the page. At most a day.
inline constexpr TSecondsSetting kCommandIntervalSetting{"commandinterval", 60, 0, 86400};

struct TSecondsReading {
  enum TKind {
    Unset,     // the empty text: the default
    Whole,     // within the range
    NotWhole,  // not a whole number: the default
    Below,     // below Min (negative numbers too): Min
    Above,     // above Max (numbers beyond 64 bits too): Max
  };
  TKind Kind = Unset;
  qint64 Seconds = 0;
};
// The integer reading of the text forms ("120", " 120", "$10", "0x1E"), kept within
// the setting's range.
TSecondsReading ReadSeconds(const QString& text, const TSecondsSetting& setting);

// Every setting of the configuration file with its default applied, except the FTP
// user name and password and the key of signed commands: those are obtained with the
// settings store and never kept here (see TMainCore::FormCreate, ObtainCommandKey).
struct TConfig {
  static constexpr int kTempCount = 32;
  static constexpr int kOutputCount = 12;
  static constexpr int kAnalogCount = 2;
  static constexpr int kProgramCount = 32;

  static constexpr qint64 kDefaultFileInterval = kFileIntervalSetting.Default;  // seconds
  static constexpr qint64 kDefaultPlotInterval = kPlotIntervalSetting.Default;  // seconds
  static constexpr qint64 kDefaultFtpTimeout = kFtpTimeoutSetting.Default;      // seconds

  // data
  QString Title;       // the window caption and the page title; may be empty
  QString Port;        // one serial device (a path); when set it is the only candidate
  QString PortsFolder; // a folder of links com0..com99 to devices, instead of the map
  QString PageUrl;     // url: where the status page is seen on the web; may be empty
  // metricsfile: the Prometheus metrics rewritten after every poll, for node_exporter's
  // textfile collector ("~/" stands for the home folder); empty: none.
  QString MetricsFile;
  // language: the window's, its dialogs' and its messages' ("en" or "ru"), as chosen by
  // the setting or, without one, by the system's locale (LanguageFromSystem then).
  QString Language = QStringLiteral("en");
  bool LanguageFromSystem = true;
  // degrees: shown after every temperature in the window and on the status page; the
  // controller's own "гр" unless set ("°C" is the other common choice). Only what
  // people read: status.json, metrics and MQTT give temperatures in °C whatever it is.
  static inline const QString kDefaultDegrees = QStringLiteral("гр");
  QString Degrees = kDefaultDegrees;

  // Channel names by number (index 0 unused); empty means not configured.
  std::array<QString, kTempCount + 1> TempNames;
  std::array<QString, kOutputCount + 1> OutputNames;
  std::array<QString, kAnalogCount + 1> AnalogNames;
  std::array<double, kAnalogCount + 1> AnalogMin{};
  std::array<double, kAnalogCount + 1> AnalogMax{};
  std::array<QString, kAnalogCount + 1> AnalogSuffix;
  std::array<QString, kProgramCount + 1> ProgramNames;

  // ftp
  QString FtpHost;  // empty: no FTP exchange; "name:port" names another port
  QString FtpDir;
  TFtpTls FtpTls = TFtpTls::Off;  // tls: "", "try" or "require" (any other value: require)
  QString FtpCaFile;              // cafile: certificates trusted instead of the system's
  QString PageFile = QStringLiteral("tmp.html");
  QString PhotoFile;  // empty: no photo
  // phonefile: the name of the page for phones, in the page's folder; written empty
  // (phonefile=""), no phone page. Missing: "phone.html".
  QString PhoneFile = QStringLiteral("phone.html");
  qint64 FileIntervalSeconds = kDefaultFileInterval;
  qint64 PlotIntervalSeconds = kDefaultPlotInterval;
  qint64 FtpTimeoutSeconds = kDefaultFtpTimeout;
  qint64 CommandIntervalSeconds = kCommandIntervalSetting.Default;
  // protocol: "" or "ftp", "sftp" (any other value: sftp, the one that encrypts).
  TFtpProtocol FtpProtocol = TFtpProtocol::Ftp;
  // SFTP: keyfile (a private key, instead of the password), hostkey (the server's
  // SHA256 fingerprints) and known_hosts (an OpenSSH known_hosts file); "~/" at the
  // start of a file name stands for the home folder. The key's passphrase is a
  // credential like the password and is not kept here.
  QString FtpKeyFile;
  QString FtpHostKey;
  QString FtpKnownHosts;

  // alerts, mail, webhook: the rules' settings as written (ParseAlertRules reads them
  // with the channel names), the deliveries without the mail credentials, and what
  // makes a delivery unusable (one line each, for start-up to show).
  TAttributeList AlertAttributes;
  TMailSettings Mail;
  TWebhookSettings Webhook;
  QStringList DeliveryProblems;
  // mqtt: the broker and the topics, without the credentials (obtained like the FTP
  // ones); its problems go into DeliveryProblems too.
  TMqttSettings Mqtt;

  // The intervals as spans of days, the unit of the program's date-time values.
  TDateTime FileInterval() const { return double(FileIntervalSeconds) / 86400.0; }
  TDateTime PlotInterval() const { return double(PlotIntervalSeconds) / 86400.0; }
  TDateTime FtpTimeout() const { return double(FtpTimeoutSeconds) / 86400.0; }
  TDateTime CommandInterval() const { return double(CommandIntervalSeconds) / 86400.0; }
  // The command file of the page: PageFile with its extension replaced by ".txt".
  QString CommandFile() const;
};

// Reads every setting of the document (see TConfig for the defaults).
TConfig ReadConfig(const TConfigFile& file);

// name with its extension (from the last point of the file name on) replaced by
// ".txt", or ".txt" appended when the file name has none: "status.htm" -> "status.txt",
// "index" -> "index.txt". A point in a folder name is not an extension.
QString CommandFileFor(const QString& pageFile);

