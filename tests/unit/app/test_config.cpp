// Reading the configuration: sections and names in any letter case, the first tag of
// a file never being a section, the integer reading of the intervals, the command file
// name, and files that are missing, empty, binary or malformed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <limits>

#include "core/app/config.h"
#include "core/app/config_check.h"
#include "core/app/language.h"
#include "core/doc/xml_doc.h"
#include "support/qt_printers.h"

namespace {

TConfig FromText(const QString& text) { return ReadConfig(TConfigFile::FromText(text)); }

// A value as a finding shows it: at most 40 characters.
QString Shown40(const QString& value) { return value.size() > 40 ? value.left(40) + QChar(0x2026) : value; }

void ExpectDefaults(const TConfig& c) {
  EXPECT_TRUE(c.Title.isEmpty());
  EXPECT_TRUE(c.FtpHost.isEmpty());
  EXPECT_EQ(c.FileIntervalSeconds, 600);
  EXPECT_EQ(c.PlotIntervalSeconds, 3600);
  EXPECT_EQ(c.FtpTimeoutSeconds, 60);
  EXPECT_EQ(c.PageFile, QStringLiteral("tmp.html"));
  EXPECT_EQ(c.CommandFile(), QStringLiteral("tmp.txt"));
  EXPECT_TRUE(c.PhotoFile.isEmpty());
  EXPECT_TRUE(c.Port.isEmpty());
  EXPECT_TRUE(c.PortsFolder.isEmpty());
  for (int i = 1; i <= TConfig::kTempCount; ++i) EXPECT_TRUE(c.TempNames[i].isEmpty()) << i;
  for (int i = 1; i <= TConfig::kAnalogCount; ++i) {
    EXPECT_EQ(c.AnalogMin[i], 0);
    EXPECT_EQ(c.AnalogMax[i], 0);
  }
}

// The window's language and the temperatures' suffix, each with its default.
TEST(AppConfig, LanguageAndDegrees) {
  const QString system = ChooseLanguage(QString(), QLocale::system());
  const struct {
    const char* data;
    QString language;
    bool fromSystem;
    QString degrees;
  } cases[] = {
      {"", system, true, QStringLiteral("гр")},
      {"language=\"ru\" degrees=\"°C\"", "ru", false, QStringLiteral("°C")},
      {"LANGUAGE=\" EN \" Degrees=\" °C \"", "en", false, QStringLiteral("°C")},
      {"language=\"Ru\"", "ru", false, QStringLiteral("гр")},
      {"language=\"de\" degrees=\"\"", system, true, QStringLiteral("гр")},
      {"language=\"\" degrees=\"  \"", system, true, QStringLiteral("гр")},
      {"degrees=\"\t°\nC\"", system, true, QStringLiteral("°C")},  // no line break in a listing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    const TConfig config =
        FromText(QStringLiteral("<?xml?><tarnhof><data %1/></tarnhof>").arg(QString::fromUtf8(c.data)));
    EXPECT_EQ(config.Language, c.language);
    EXPECT_EQ(config.LanguageFromSystem, c.fromSystem);
    EXPECT_EQ(config.Degrees, c.degrees);
  }
  // Without a setting the locale decides: Russian only for Russian.
  EXPECT_EQ(ChooseLanguage(QString(), QLocale(QLocale::Russian, QLocale::Russia)), QStringLiteral("ru"));
  EXPECT_EQ(ChooseLanguage(QStringLiteral("xx"), QLocale(QLocale::Russian, QLocale::Ukraine)), QStringLiteral("ru"));
  EXPECT_EQ(ChooseLanguage(QString(), QLocale(QLocale::German, QLocale::Germany)), QStringLiteral("en"));
  EXPECT_EQ(ChooseLanguage(QString(), QLocale::c()), QStringLiteral("en"));
  EXPECT_EQ(ChooseLanguage(QStringLiteral("en"), QLocale(QLocale::Russian)), QStringLiteral("en"));
}

TEST(AppConfig, FullFileGivesEverySetting) {
  const TConfig c = FromText(QStringLiteral(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n"
      " <data title=\"Haus &amp; Hof\" port=\" /dev/ttyUSB3 \" ports=\"/run/tarnhof\" />\r\n"
      " <temperature T1=\"Kitchen\" T10=\"Boiler\" T32=\"Attic\" />\r\n"
      " <output O1=\"Pump\" O12=\"Light\" />\r\n"
      " <analog A1=\"Pressure\" A1min=\"-1,5\" A1max=\"6.25\" A1suffix=\"bar\" A2=\"Level\""
      " A2min=\"x\" A2max=\"1 000\" />\r\n"
      " <program P1=\"Day\" P32=\"Night\" />\r\n"
      " <ftp host=\"ftp.example.net\" dir=\"www/haus\" file=\"status.htm\" img=\"cam.jpg\""
      " fileinterval=\"300\" plotinterval=\" 1800\" timeout=\"0x1E\" />\r\n</tarnhof>\r\n"));
  EXPECT_EQ(c.Title, QStringLiteral("Haus &amp; Hof"));  // attributes are taken as written
  EXPECT_EQ(c.Port, QStringLiteral("/dev/ttyUSB3"));
  EXPECT_EQ(c.PortsFolder, QStringLiteral("/run/tarnhof"));
  EXPECT_EQ(c.TempNames[1], QStringLiteral("Kitchen"));
  EXPECT_EQ(c.TempNames[10], QStringLiteral("Boiler"));
  EXPECT_EQ(c.TempNames[32], QStringLiteral("Attic"));
  EXPECT_TRUE(c.TempNames[2].isEmpty());
  EXPECT_EQ(c.OutputNames[12], QStringLiteral("Light"));
  EXPECT_EQ(c.AnalogNames[1], QStringLiteral("Pressure"));
  EXPECT_DOUBLE_EQ(c.AnalogMin[1], -1.5);
  EXPECT_DOUBLE_EQ(c.AnalogMax[1], 6.25);
  EXPECT_EQ(c.AnalogSuffix[1], QStringLiteral("bar"));
  EXPECT_EQ(c.AnalogMin[2], 0);  // unreadable
  EXPECT_DOUBLE_EQ(c.AnalogMax[2], 1000);
  EXPECT_EQ(c.ProgramNames[32], QStringLiteral("Night"));
  EXPECT_EQ(c.FtpHost, QStringLiteral("ftp.example.net"));
  EXPECT_EQ(c.FtpDir, QStringLiteral("www/haus"));
  EXPECT_EQ(c.PageFile, QStringLiteral("status.htm"));
  EXPECT_EQ(c.CommandFile(), QStringLiteral("status.txt"));
  EXPECT_EQ(c.PhotoFile, QStringLiteral("cam.jpg"));
  EXPECT_EQ(c.FileIntervalSeconds, 300);
  EXPECT_EQ(c.PlotIntervalSeconds, 1800);
  EXPECT_EQ(c.FtpTimeoutSeconds, 30);
  EXPECT_DOUBLE_EQ(c.FileInterval(), 300.0 / 86400.0);
  EXPECT_DOUBLE_EQ(c.PlotInterval(), 1800.0 / 86400.0);
}

TEST(AppConfig, SectionAndAttributeNamesInAnyLetterCase) {
  const TConfig c = FromText(QStringLiteral(
      "<Config><TEMPERATURE t1=\"Kitchen\" T2=\"Hall\"/><Ftp HOST=\"h\" FileInterval=\"120\"/>"
      "<ANALOG a1MIN=\"2\" A1Suffix=\"V\"/><Data TITLE=\"T\"/></Config>"));
  EXPECT_EQ(c.TempNames[1], QStringLiteral("Kitchen"));
  EXPECT_EQ(c.TempNames[2], QStringLiteral("Hall"));
  EXPECT_EQ(c.FtpHost, QStringLiteral("h"));
  EXPECT_EQ(c.FileIntervalSeconds, 120);
  EXPECT_DOUBLE_EQ(c.AnalogMin[1], 2);
  EXPECT_EQ(c.AnalogSuffix[1], QStringLiteral("V"));
  EXPECT_EQ(c.Title, QStringLiteral("T"));
}

TEST(AppConfig, FirstTagOfTheFileIsNeverASection) {
  // The ftp section stands first: it is not found and its settings keep their defaults;
  // the same section after a declaration is found.
  const TConfig first = FromText(QStringLiteral(
      "<ftp host=\"h\" fileinterval=\"120\" file=\"x.html\"/><temperature T1=\"Kitchen\"/>"));
  EXPECT_TRUE(first.FtpHost.isEmpty());
  EXPECT_EQ(first.FileIntervalSeconds, 600);
  EXPECT_EQ(first.PageFile, QStringLiteral("tmp.html"));
  EXPECT_EQ(first.TempNames[1], QStringLiteral("Kitchen"));

  const TConfig second = FromText(QStringLiteral("<?xml version=\"1.0\"?><ftp host=\"h\" fileinterval=\"120\"/>"));
  EXPECT_EQ(second.FtpHost, QStringLiteral("h"));
  EXPECT_EQ(second.FileIntervalSeconds, 120);
}

TEST(AppConfig, IntervalsAreWholeSecondsOrTheirDefault) {
  // kDefault stands for the setting's own default (600, 3600, 60); a whole number is
  // then kept within the setting's range (IntervalsKeepToTheirRange).
  constexpr qint64 kDefault = -1;
  constexpr qint64 kHuge = std::numeric_limits<qint64>::max();
  const struct {
    const char* text;
    qint64 seconds;
  } cases[] = {
      {"120", 120},      {" 120", 120},     {"0", 0},          {"+30", 30},
      {"$10", 16},       {"0x1E", 30},      {"", kDefault},    {"abc", kDefault},
      {"600.5", kDefault}, {"60.0", kDefault}, {"120 ", kDefault}, {"1e3", kDefault},
      {"-5", -5},        {"99999999999999999999", kHuge},
  };
  for (const auto& c : cases) {
    const TConfig config = FromText(
        QStringLiteral("<x><ftp fileinterval=\"%1\" plotinterval=\"%1\" timeout=\"%1\"/></x>")
            .arg(QString::fromLatin1(c.text)));
    const auto expected = [&](const TSecondsSetting& s) {
      return c.seconds == kDefault ? s.Default : std::clamp(c.seconds, s.Min, s.Max);
    };
    EXPECT_EQ(config.FileIntervalSeconds, expected(kFileIntervalSetting)) << c.text;
    EXPECT_EQ(config.PlotIntervalSeconds, expected(kPlotIntervalSetting)) << c.text;
    EXPECT_EQ(config.FtpTimeoutSeconds, expected(kFtpTimeoutSetting)) << c.text;
  }
}

// Each interval keeps to a range: a value outside it takes the nearer bound and is
// said once, naming the setting.
TEST(AppConfig, IntervalsKeepToTheirRange) {
  const struct {
    const char* setting;
    const char* text;
    qint64 used;
    const char* says;  // after "tarnhof.xml:1: NAME=\"TEXT\": "; empty: nothing said
  } cases[] = {
      {"fileinterval", "0", 10, "below 10 seconds; 10 used"},
      {"fileinterval", "9", 10, "below 10 seconds; 10 used"},
      {"fileinterval", "-5", 10, "below 10 seconds; 10 used"},
      {"fileinterval", "10", 10, ""},
      {"fileinterval", "86400", 86400, ""},
      {"fileinterval", "86401", 86400, "above 86400 seconds (a day); 86400 used"},
      {"fileinterval", "99999999999999999999", 86400, "above 86400 seconds (a day); 86400 used"},
      {"plotinterval", "0", 60, "below 60 seconds (a minute); 60 used"},
      {"plotinterval", "59", 60, "below 60 seconds (a minute); 60 used"},
      {"plotinterval", "60", 60, ""},
      {"plotinterval", "86400", 86400, ""},
      {"plotinterval", "86401", 86400, "above 86400 seconds (a day); 86400 used"},
      {"plotinterval", "9223372036854775807", 86400, "above 86400 seconds (a day); 86400 used"},
      {"timeout", "0", 5, "below 5 seconds; 5 used"},
      {"timeout", "4", 5, "below 5 seconds; 5 used"},
      {"timeout", "5", 5, ""},
      {"timeout", "600", 600, ""},
      {"timeout", "601", 600, "above 600 seconds (10 minutes); 600 used"},
      {"timeout", "-99999999999999999999", 5, "below 5 seconds; 5 used"},
      {"timeout", "ten", 60, "not a whole number of seconds; 60 used"},
  };
  for (const auto& c : cases) {
    const QString setting = QString::fromLatin1(c.setting), value = QString::fromLatin1(c.text);
    const QString text = QStringLiteral("<x><ftp %1=\"%2\"/></x>").arg(setting, value);
    SCOPED_TRACE(text.toStdString());
    const TConfig config = FromText(text);
    const qint64 used = setting == QLatin1String("fileinterval")   ? config.FileIntervalSeconds
                        : setting == QLatin1String("plotinterval") ? config.PlotIntervalSeconds
                                                                   : config.FtpTimeoutSeconds;
    EXPECT_EQ(used, c.used);
    const QStringList said = CheckConfigText(QStringLiteral("tarnhof.xml"), text, TXmlDoc(text)).Findings;
    const QString says = QString::fromLatin1(c.says);
    EXPECT_EQ(said, says.isEmpty() ? QStringList()
                                   : QStringList{QStringLiteral("tarnhof.xml:1: %1=\"%2\": %3")
                                                     .arg(setting, Shown40(value), says)});
  }
}

TEST(AppConfig, CommandFileIsThePageWithTxt) {
  const struct {
    const char* page;
    const char* command;
  } cases[] = {
      {"tmp.html", "tmp.txt"},           {"status.htm", "status.txt"},
      {"index", "index.txt"},            {"a.b.html", "a.b.txt"},
      {"web.v2/index", "web.v2/index.txt"}, {"web.v2/page.html", "web.v2/page.txt"},
      {".hidden", ".txt"},               {"page.", "page.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CommandFileFor(QString::fromLatin1(c.page)), QString::fromLatin1(c.command)) << c.page;
  }
  const TConfig empty = FromText(QStringLiteral("<x><ftp file=\"\"/></x>"));
  EXPECT_EQ(empty.PageFile, QStringLiteral("tmp.html"));
  EXPECT_EQ(empty.CommandFile(), QStringLiteral("tmp.txt"));
}

TEST(AppConfig, PhoneFileByDefaultOffWhenWrittenEmpty) {
  EXPECT_EQ(FromText(QStringLiteral("<x><ftp file=\"index.html\"/></x>")).PhoneFile, QStringLiteral("phone.html"));
  EXPECT_EQ(FromText(QStringLiteral("<x><data/></x>")).PhoneFile, QStringLiteral("phone.html"));
  EXPECT_EQ(FromText(QStringLiteral("<x><ftp phonefile=\"\"/></x>")).PhoneFile, QString());
  EXPECT_EQ(FromText(QStringLiteral("<x><ftp PhoneFile=\" m.htm \"/></x>")).PhoneFile, QStringLiteral("m.htm"));
}

TEST(AppConfig, BadFilesStartWithDefaults) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QByteArray binary;
  for (int i = 0; i < 4096; ++i) binary.append(char((i * 131 + 7) & 0xFF));
  const struct {
    const char* name;
    QByteArray bytes;
    bool create;
  } cases[] = {
      {"missing", {}, false},
      {"empty", {}, true},
      {"binary", binary, true},
      {"unclosed quote", "<?xml?><ftp host=\"h fileinterval=\"5\"/>", true},
      {"no closing bracket", "<?xml?><ftp host=\"h\"", true},
      {"only text", "host=\"h\" fileinterval=\"5\"", true},
      {"zero bytes", QByteArray("<x>\0<ftp host=\"\0\"/>", 20), true},
      {"lone bracket", "<", true},
  };
  for (const auto& c : cases) {
    const QString file = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".xml"));
    if (c.create) {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.bytes);
    }
    SCOPED_TRACE(c.name);
    const TConfig config = ReadConfig(TConfigFile::Load(file));
    ExpectDefaults(config);
  }
}

TEST(AppConfig, EncodingsOfTheFileAreRecognised) {
  QTemporaryDir dir;
  const QString text = QStringLiteral("<?xml version=\"1.0\"?><x><temperature T2=\"Кухня\"/></x>");
  // UTF-8 with a mark, and UTF-16 low byte first: the names arrive as characters.
  QByteArray utf8 = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
  QByteArray utf16("\xFF\xFE");
  for (QChar ch : text) {
    utf16.append(char(ch.unicode() & 0xFF));
    utf16.append(char(ch.unicode() >> 8));
  }
  for (const QByteArray& bytes : {utf8, utf16}) {
    const QString file = dir.filePath(QStringLiteral("c.xml"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    f.close();
    const TConfig c = ReadConfig(TConfigFile::Load(file));
    EXPECT_EQ(c.TempNames[2], QStringLiteral("Кухня"));
  }
}

}  // namespace

TEST(AppConfig, TlsAndCertificateSettings) {
  const struct {
    const char* attributes;
    TFtpTls tls;
    const char* caFile;
    const char* dir;
  } cases[] = {
      {"", TFtpTls::Off, "", ""},
      {"tls=\"\" dir=\"www\"", TFtpTls::Off, "", "www"},
      {"tls=\"Try\"", TFtpTls::Try, "", ""},
      {"tls=\"require\" cafile=\" /etc/tarnhof/ca.pem \"", TFtpTls::Require, "/etc/tarnhof/ca.pem", ""},
      {"tls=\"yes\"", TFtpTls::Require, "", ""},  // unknown: the stricter choice
      {"dir=\"www\r\nDELE x\"", TFtpTls::Off, "", "wwwDELE x"},  // no line break reaches the server
  };
  for (const auto& c : cases) {
    const TConfig config =
        FromText(QStringLiteral("<x><ftp host=\"h:2121\" %1/></x>").arg(QString::fromLatin1(c.attributes)));
    EXPECT_EQ(config.FtpHost, QStringLiteral("h:2121"));
    EXPECT_EQ(config.FtpTls, c.tls) << c.attributes;
    EXPECT_EQ(config.FtpCaFile, QString::fromLatin1(c.caFile)) << c.attributes;
    EXPECT_EQ(config.FtpDir, QString::fromLatin1(c.dir)) << c.attributes;
  }
}

TEST(AppConfig, SftpAndCommandIntervalSettings) {
  const struct {
    const char* attributes;
    TFtpProtocol protocol;
    const char* keyFile;
    const char* knownHosts;
    qint64 commandInterval;
  } cases[] = {
      {"", TFtpProtocol::Ftp, "", "", 60},
      {"protocol=\"FTP\" commandinterval=\"0\"", TFtpProtocol::Ftp, "", "", 0},
      {"protocol=\"sftp\" keyfile=\" /etc/tarnhof/key \" commandinterval=\"5\"", TFtpProtocol::Sftp,
       "/etc/tarnhof/key", "", 5},
      {"protocol=\"ssh\" commandinterval=\"-3\"", TFtpProtocol::Sftp, "", "", 0},  // unknown: the encrypted one
      {"protocol=\"SFTP\" known_hosts=\"~/.ssh/known_hosts\" commandinterval=\"999999\"", TFtpProtocol::Sftp, "",
       "HOME/.ssh/known_hosts", 86400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attributes);
    const TConfig config =
        FromText(QStringLiteral("<x><ftp host=\"h\" hostkey=\" SHA256:abc \" %1/></x>").arg(QString::fromLatin1(c.attributes)));
    EXPECT_EQ(config.FtpProtocol, c.protocol);
    EXPECT_EQ(config.FtpKeyFile, QString::fromLatin1(c.keyFile));
    EXPECT_EQ(config.FtpKnownHosts, QString::fromLatin1(c.knownHosts).replace(QStringLiteral("HOME"), QDir::homePath()));
    EXPECT_EQ(config.FtpHostKey, QStringLiteral("SHA256:abc"));
    EXPECT_EQ(config.CommandIntervalSeconds, c.commandInterval);
  }
}
