// The configuration check: each mistake a newcomer makes in tarnhof.xml is said once,
// naming the file and the line, and the sound configurations say nothing; files that
// cannot be read say why; start-up shows the findings in a message and the trace.
#include <gtest/gtest.h>

#include <vector>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "core/app/config.h"
#include "core/app/config_check.h"
#include "core/app/config_names.h"
#include "core/app/config_report.h"
#include "core/settings/folder_settings.h"
#include "core/settings/tagged_setting.h"
#include "core/doc/xml_doc.h"
#include "support/file_bytes.h"
#include "support/qt_printers.h"
#include "support/program_finder.h"
#include "unit/app/app_rig.h"

namespace {

QStringList Findings(const QString& text) {
  const TXmlDoc doc(text);
  return CheckConfigText(QStringLiteral("tarnhof.xml"), text, doc).Findings;
}

// A file whose sections start on line 3.
QString Config(const char* sections) {
  return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n") + QString::fromUtf8(sections) +
         QStringLiteral("</tarnhof>\r\n");
}

QString Joined(const QStringList& list) { return list.join(QStringLiteral("\n")); }

TEST(ConfigCheck, EachMistakeSaysWhatAndWhere) {
  const struct {
    const char* what;
    QString text;
    QStringList says;
  } cases[] = {
      {"misspelt setting", Config(" <data title=\"Haus\" prot=\"/dev/ttyUSB0\" />\r\n"),
       {"tarnhof.xml:3: prot: unknown setting in data; did you mean port?"}},
      {"misspelt section", Config(" <data title=\"Haus\" />\r\n <temprature T1=\"Kitchen\" />\r\n"),
       {"tarnhof.xml:4: temprature: unknown section; did you mean temperature?"}},
      {"section far from any", Config(" <weather T1=\"x\" />\r\n"),
       {"tarnhof.xml:3: weather: unknown section; the sections are data, temperature, output, analog, program, "
        "ftp, alerts, mail, webhook and mqtt"}},
      {"misspelt alert condition", Config(" <alerts T2belwo=\"3\" p3Expcet=\"1\" controler=\"10\" />\r\n"),
       {"tarnhof.xml:3: T2belwo: unknown setting in alerts; did you mean T2below?",
        "tarnhof.xml:3: p3Expcet: unknown setting in alerts; did you mean P3expect?",
        "tarnhof.xml:3: controler: unknown setting in alerts; did you mean controller?"}},
      {"alert on a channel that is not there", Config(" <alerts T33below=\"3\" O2below=\"1\" />\r\n"),
       {"tarnhof.xml:3: T33below: unknown setting in alerts", "tarnhof.xml:3: O2below: unknown setting in alerts"}},
      {"mail setting misspelt", Config(" <mail host=\"smtp.example.org\" form=\"a@example.org\" />\r\n"),
       {"tarnhof.xml:3: form: unknown setting in mail; did you mean from?"}},
      {"a setting written as a section", Config(" <host name=\"ftp.example.org\" />\r\n"),
       {"tarnhof.xml:3: host: unknown section; host is a setting of the ftp section"}},
      {"unknown language", Config(" <data language=\"de\" degrees=\"°C\" />\r\n"),
       {"tarnhof.xml:3: language=\"de\": neither \"en\" nor \"ru\"; the system's language used"}},
      {"setting far from any", Config(" <data colour=\"red\" />\r\n"),
       {"tarnhof.xml:3: colour: unknown setting in data"}},
      {"setting of another section", Config(" <data host=\"ftp.example.org\" />\r\n"),
       {"tarnhof.xml:3: host: unknown setting in data; it belongs in the ftp section"}},
      {"the FTP port", Config(" <ftp host=\"h\" port=\"2121\" />\r\n"),
       {"tarnhof.xml:3: port: unknown setting in ftp; the FTP server's port goes with the host: "
        "host=\"name:2121\""}},
      {"channel out of range", Config(" <temperature T1=\"a\" T33=\"b\" />\r\n <analog A3min=\"1\" />\r\n"),
       {"tarnhof.xml:3: T33: unknown setting in temperature; the channels are T1 to T32",
        "tarnhof.xml:4: A3min: unknown setting in analog; the inputs are A1 and A2"}},
      {"channel with a leading zero", Config(" <output O01=\"Pump\" />\r\n"),
       {"tarnhof.xml:3: O01: unknown setting in output; did you mean O1?"}},
      {"not a number of seconds", Config(" <ftp fileinterval=\"ten\" />\r\n"),
       {"tarnhof.xml:3: fileinterval=\"ten\": not a whole number of seconds; 600 used"}},
      {"fraction of seconds", Config(" <ftp\r\n   plotinterval=\"600.5\" />\r\n"),
       {"tarnhof.xml:4: plotinterval=\"600.5\": not a whole number of seconds; 3600 used"}},
      {"phone page in a folder", Config(" <ftp phonefile=\"m/phone.html\" />\r\n"),
       {"tarnhof.xml:3: phonefile=\"m/phone.html\": a file name without a folder is needed (the phone page lies "
        "beside the status page); no phone page written"}},
      {"range of an analog input", Config(" <analog A1=\"P\" A1min=\"low\" A1max=\"6,5\" A2max=\"\" />\r\n"),
       {"tarnhof.xml:3: A1min=\"low\": not a number; 0 used"}},
      {"unknown tls", Config(" <ftp host=\"h\" tls=\"no\" />\r\n"),
       {"tarnhof.xml:3: tls=\"no\": neither \"try\" nor \"require\"; require used"}},
      {"line break in a folder", Config(" <ftp dir=\"www\r\nDELE x\" />\r\n"),
       {"tarnhof.xml:3: dir: control characters in the value are left out"}},
      {"a setting twice", Config(" <temperature T1=\"Kitchen\" t1=\"Hall\" />\r\n"),
       {"tarnhof.xml:3: t1 given twice in temperature; the first value is used"}},
      {"a section twice", Config(" <ftp host=\"a\" />\r\n <ftp timeout=\"30\" />\r\n"),
       {"tarnhof.xml:4: a second ftp section is not read; only the first (line 3) is"}},
      {"value without quotes", Config(" <data port=/dev/ttyUSB0 title=\"Haus\" />\r\n <ftp host=ftp.example.org/>\r\n"),
       {"tarnhof.xml:3: port=/dev/ttyUSB0: the value needs double quotes (port=\"/dev/ttyUSB0\"); not read",
        "tarnhof.xml:4: host=ftp.example.org: the value needs double quotes (host=\"ftp.example.org\"); not read"}},
      {"another word for a setting", Config(" <ftp password=\"x\" folder=\"www\" />\r\n"),
       {"tarnhof.xml:3: password: unknown setting in ftp; did you mean pw?",
        "tarnhof.xml:3: folder: unknown setting in ftp; did you mean dir?"}},
      {"a password never shows", Config(" <ftp host=\"h\" pw=s3cr3t />\r\n <ftp> Passwd = 's3cr3t' </ftp>\r\n"),
       {"tarnhof.xml:3: pw=********: the value needs double quotes (pw=\"********\"); not read",
        "tarnhof.xml:4: text outside the tags is not read: \"Passwd = \"********\"\"",
        "tarnhof.xml:4: a second ftp section is not read; only the first (line 3) is"}},
      {"the signing key never shows", Config(" <ftp host=\"h\" key=0123456789abcdef0123 />\r\n"),
       {"tarnhof.xml:3: key=********: the value needs double quotes (key=\"********\"); not read"}},
      {"value in single quotes", Config(" <data title='Lake house' ports=\"ports\" />\r\n"),
       {"tarnhof.xml:3: title='Lake house': the value needs double quotes (title=\"Lake house\"); not read"}},
      {"first tag is a section",
       QStringLiteral("<data title=\"Haus\" port=\"/dev/ttyUSB0\" />\r\n<ftp host=\"h\" />\r\n"),
       {"tarnhof.xml:1: data: the first tag of the file is never read as a section, so its settings are not used; "
        "begin the file with <?xml version=\"1.0\" encoding=\"utf-8\"?>"}},
      {"stray quote to the end",
       Config(" <data title='Bob\"s house' ports=\"ports\" />\r\n <temperature T1=\"Kitchen\" />\r\n"
              " <ftp host=\"h\" />\r\n"),
       {"tarnhof.xml:3: a stray double quote: reading stopped at line 3 (<data), not read: data, temperature, ftp"}},
      {"stray quote on a later line",
       Config(" <data\r\n   title=\"Bob\"s house\" />\r\n <ftp host=\"h\" />\r\n"),
       {"tarnhof.xml:4: a stray double quote: reading stopped at line 3 (<data), not read: data, ftp"}},
      {"two stray quotes",
       Config(" <data title=\"a\"b\" />\r\n <temperature T1=\"x\" />\r\n <output O1=\"y\"z\" />\r\n"
              " <ftp host=\"h\" />\r\n"),
       {"tarnhof.xml:3: a stray double quote: the data tag runs on to line 5, not read: temperature, output"}},
      {"tag without its end", Config(" <ftp host=\"h\" fileinterval=\"60\"\r\n <temperature T1=\"x\" />\r\n"),
       {"tarnhof.xml:3: <ftp is never closed with \">\": not read: ftp"}},
      {"unknown tag without its end", Config(" <foo a=\"1\"\r\n <data title=\"Haus\" />\r\n"),
       {"tarnhof.xml:3: <foo is never closed with \">\": it is not read"}},
      {"last tag without its end",
       QStringLiteral("<?xml version=\"1.0\"?>\r\n<tarnhof>\r\n <data title=\"Haus\" />\r\n <ftp host=\"h\"\r\n"),
       {"tarnhof.xml:4: <ftp is never closed with \">\": not read: ftp"}},
      {"comment without its end", Config(" <data title=\"Haus\" />\r\n <!-- old: <ftp host=\"h\" />\r\n"),
       {"tarnhof.xml:4: <!-- is never closed with \"-->\": not read: ftp"}},
      {"text outside the tags", Config(" <ftp> host=\"h\" </ftp>\r\n"),
       {"tarnhof.xml:3: text outside the tags is not read: \"host=\"h\"\""}},
      {"only text", QStringLiteral("host=\"h\" fileinterval=\"5\""),
       {"tarnhof.xml:1: text outside the tags is not read: \"host=\"h\" fileinterval=\"5\"\""}},
      {"empty", QStringLiteral(" \r\n"), {"tarnhof.xml: empty; defaults used"}},
      {"binary", QStringLiteral("<x>\r\n<ftp host=\"") + QChar(0) + QStringLiteral("\"/>"),
       {"tarnhof.xml:2: binary bytes (0x00): not a configuration text"}},
      {"several, by line",
       Config(" <ftp timeout=\"0\" fileinterval=\"ten\" />\r\n <data prot=\"x\" />\r\n <temprature />\r\n"),
       {"tarnhof.xml:3: timeout=\"0\": below 5 seconds; 5 used",
        "tarnhof.xml:3: fileinterval=\"ten\": not a whole number of seconds; 600 used",
        "tarnhof.xml:4: prot: unknown setting in data; did you mean port?",
        "tarnhof.xml:5: temprature: unknown section; did you mean temperature?"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Joined(Findings(c.text)), Joined(c.says));
  }
}

// What the check finds changes nothing of what is read: the same settings as from the
// text without the check, mistakes and all.
TEST(ConfigCheck, ReadingStaysAsItWas) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("tarnhof.xml"));
  const QString text = Config(" <data title='Bob\"s house' ports=\"ports\" />\r\n <temperature T1=\"Kitchen\" />\r\n");
  ASSERT_TRUE(WriteBytes(file, text.toUtf8()));
  QString problem;
  const TConfigFile loaded = TConfigFile::Load(file, &problem);
  EXPECT_EQ(problem, loaded.Findings().join(QStringLiteral("\r\n")));
  EXPECT_EQ(loaded.Findings().size(), 1);
  const TConfig a = ReadConfig(loaded), b = ReadConfig(TConfigFile::FromText(text));
  EXPECT_EQ(a.Title, b.Title);
  EXPECT_EQ(a.PortsFolder, b.PortsFolder);
  EXPECT_EQ(a.TempNames[1], b.TempNames[1]);
  EXPECT_TRUE(a.TempNames[1].isEmpty());  // swallowed by the stray quote, as ever
}

// The configurations the package, the demo, the README and the tests run on.
TEST(ConfigCheck, SoundConfigurationsSayNothing) {
  QStringList texts;
  for (const char* file : {"packaging/tarnhof.xml", "tests/data/doc/tarnhof.xml", "fuzz/libfuzzer/config/corpus/test",
                           "fuzz/libfuzzer/config/corpus/readme"}) {
    QFile f(SourceFile(QString::fromLatin1(file)));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
    texts << QString::fromUtf8(f.readAll());
  }
  // The demo's configuration, with its placeholders filled in as the demo does.
  QFile demo(SourceFile(QStringLiteral("tools/demo/demo.py")));
  ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
  const QRegularExpression config(QStringLiteral("CONFIG = \"\"\"(.*?)\"\"\""),
                                  QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch m = config.match(QString::fromUtf8(demo.readAll()));
  ASSERT_TRUE(m.hasMatch());
  texts << m.captured(1).replace(QStringLiteral("{port}"), QStringLiteral("2121")).replace(QStringLiteral("{password}"),
                                                                                          QStringLiteral("x"));
  // The test rig's file around the sections of the start-up and cycle tests.
  for (const char* sections :
       {" <temperature T1=\"Kitchen\" T5=\"Boiler\" />\r\n <output O2=\"Pump\" />\r\n"
        " <analog A2=\"Pressure\" A2min=\"-1\" A2max=\"6,5\" A2suffix=\"bar\" />\r\n <program P3=\"Night\" />\r\n"
        " <ftp file=\"status.htm\" img=\"cam.jpg\" dir=\"www\" timeout=\"30\" />",
        "<temperature T1=\"Kitchen\" /><ftp host=\"ftp.example.net\" />",
        "<ftp file=\"web/tmp.html\" fileinterval=\"60\" />",
        "<temperature T8=\"Hall\" T17=\"Cellar\" /><ftp plotinterval=\"3600\" fileinterval=\"10\" />"}) {
    texts << QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n"
                            " <data title=\"Haus\" ports=\"ports\" />\r\n") +
                 QString::fromUtf8(sections) + QStringLiteral("\r\n</tarnhof>\r\n");
  }
  texts << QStringLiteral("<Config><TEMPERATURE t1=\"Kitchen\" T2=\"Hall\"/><Ftp HOST=\"h\" FileInterval=\"120\"/>"
                          "<ANALOG a1MIN=\"2\" A1Suffix=\"V\"/><Data TITLE=\"T\"/></Config>")
        << QStringLiteral("<?xml?><tarnhof><data language=\" ru \" degrees=\"°C\"/></tarnhof>")
        << QStringLiteral("<?xml version=\"1.0\"?><ftp host=\"h\" fileinterval=\"60\"/>")
        << QStringLiteral("<x><ftp host=\"h:2121\" tls=\"Try\" cafile=\" /etc/tarnhof/ca.pem \" dir=\"www\"/></x>")
        << QStringLiteral("<?xml version=\"1.0\"?>\r\n<tarnhof>\r\n <data ports=\"ports\" />\r\n"
                          " <ftp host=\"127.0.0.1\" user=\"anna\" pw=\"a \"\"quoted\"\" pw\" />\r\n</tarnhof>\r\n")
        << QStringLiteral("<?xml version=\"1.0\"?>\r\n<tarnhof>\r\n <data url=\"https://example.org/h.html\" />\r\n"
                          " <alerts T2below=\"3\" t2Hysteresis=\"1\" T5below=\"40\" T5for=\"1800\" A1above=\"2.8\""
                          " T1stale=\"30\" P3expect=\"1\" P3for=\"600\" O12expect=\"0\" T32above=\"90\""
                          " controller=\"10\" publishing=\"120\" diskmb=\"50\" remind=\"24\" />\r\n"
                          " <mail host=\"smtp.example.org:587\" tls=\"require\" cafile=\"ca.pem\" from=\"h@example.org\""
                          " to=\"me@example.org\" user=\"h\" pw=\"x\" timeout=\"30\" />\r\n"
                          " <webhook url=\"https://ntfy.example.org/house\" format=\"text\" cafile=\"\" timeout=\"20\" />\r\n"
                          "</tarnhof>\r\n");
  for (const QString& text : texts) EXPECT_EQ(Joined(Findings(text)), QString()) << text.toStdString();
}

TEST(ConfigCheck, FilesThatCannotBeReadSayWhy) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString folder = dir.path();
  const auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
  ASSERT_TRUE(QDir().mkdir(path("folder.xml")));
  ASSERT_EQ(mkfifo(QFile::encodeName(path("fifo.xml")).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), path("device.xml")));
  ASSERT_TRUE(QFile::link(path("gone"), path("dangling.xml")));
  ASSERT_TRUE(WriteBytes(path("huge.xml"), QByteArray(int(TConfigFile::kMaxBytes) + 1, ' ')));
  ASSERT_TRUE(WriteBytes(path("binary.xml"), QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10)));
  const struct {
    const char* name;
    QString says;
  } cases[] = {
      {"missing.xml", QStringLiteral("missing.xml: not found in %1; defaults used").arg(folder)},
      {"dangling.xml",
       QStringLiteral("dangling.xml: a link to %1, which does not exist; defaults used").arg(path("gone"))},
      {"folder.xml", QStringLiteral("folder.xml: a folder, not a file; defaults used")},
      {"fifo.xml", QStringLiteral("fifo.xml: a named pipe (FIFO), not a file; defaults used")},
      {"device.xml", QStringLiteral("device.xml: a device, not a file; defaults used")},
      {"huge.xml",
       QStringLiteral("configuration %1 too large (1048577 bytes, at most 1048576): not read, defaults used")
           .arg(path("huge.xml"))},
      {"binary.xml", QStringLiteral("binary.xml:1: binary bytes (0x7F): not a configuration text")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QString problem;
    const TConfigFile file = TConfigFile::Load(path(c.name), &problem);
    EXPECT_EQ(problem, c.says);
    EXPECT_TRUE(file.Unreadable());
    EXPECT_EQ(ReadConfig(file).FileIntervalSeconds, 600);
  }
  // No permission: only a user other than root is kept out by the mode.
  if (geteuid() != 0) {
    ASSERT_TRUE(WriteBytes(path("closed.xml"), "<?xml?><data title=\"x\"/>"));
    ASSERT_EQ(chmod(QFile::encodeName(path("closed.xml")).constData(), 0), 0);
    QString problem;
    EXPECT_TRUE(TConfigFile::Load(path("closed.xml"), &problem).Unreadable());
    EXPECT_EQ(problem, QStringLiteral("closed.xml: cannot be read (Permission denied); defaults used"));
  }
}

TEST(ConfigCheck, NearestNameByEditDistance) {
  EXPECT_EQ(NameDistance(u"prot", u"port"), 1);  // a swap of neighbours is one edit
  EXPECT_EQ(NameDistance(u"Temprature", u"temperature"), 1);
  EXPECT_EQ(NameDistance(u"", u"ftp"), 3);
  EXPECT_EQ(NameDistance(u"kitten", u"sitting"), 3);
  const QStringList data{QStringLiteral("title"), QStringLiteral("port"), QStringLiteral("ports")};
  EXPECT_EQ(NearestName(QStringLiteral("prot"), data), QStringLiteral("port"));
  EXPECT_EQ(NearestName(QStringLiteral("titel"), data), QStringLiteral("title"));
  EXPECT_EQ(NearestName(QStringLiteral("PORTS"), data), QStringLiteral("ports"));
  EXPECT_EQ(NearestName(QStringLiteral("pt"), data), QString());       // two edits for a short name: too far
  EXPECT_EQ(NearestName(QStringLiteral("colour"), data), QString());
  EXPECT_EQ(NearestName(QString(200, u'p'), data), QString());
}

// A hostile file gives a bounded list: the first findings and a count of the rest.
TEST(ConfigCheck, ManyFindingsAreCut) {
  QString sections;
  for (int i = 0; i < 5000; ++i) sections += QStringLiteral(" <data x%1=\"1\" />\r\n").arg(i);
  const QStringList found = Findings(QStringLiteral("<?xml?>\r\n") + sections);
  ASSERT_EQ(found.size(), kMaxConfigFindings + 1);
  EXPECT_EQ(found[0], QStringLiteral("tarnhof.xml:2: x0: unknown setting in data"));
  EXPECT_EQ(found[1], QStringLiteral("tarnhof.xml:3: a second data section is not read; only the first (line 2) is"));
  EXPECT_EQ(found.last(), QStringLiteral("tarnhof.xml: 4970 more findings not shown"));
}

// Start-up says each finding once: one message with all of them, one trace entry
// each (the status bar and, without a window, standard error).
TEST(ConfigCheck, StartUpShowsTheFindings) {
  TAppRig rig;
  rig.WriteConfig(QStringLiteral(" <ftp fileinterval=\"ten\" timeout=\"0\" />"), QStringLiteral("prot=\"x\" "));
  TMainCore& core = rig.Start();
  const QStringList expected{
      QStringLiteral("tarnhof.xml:3: prot: unknown setting in data; did you mean port?"),
      QStringLiteral("tarnhof.xml:4: fileinterval=\"ten\": not a whole number of seconds; 600 used"),
      QStringLiteral("tarnhof.xml:4: timeout=\"0\": below 5 seconds; 5 used")};
  EXPECT_EQ(rig.messages.Shown(), QStringList{expected.join(QStringLiteral("\r\n"))});
  EXPECT_EQ(rig.view.Texts(), expected);
  EXPECT_DOUBLE_EQ(core.FileInterval, 600.0 / 86400);
  EXPECT_DOUBLE_EQ(core.FtpTimeout, 5.0 / 86400);
  rig.Tick(10);
  EXPECT_EQ(rig.view.Texts().filter(QStringLiteral("tarnhof.xml:")).size(), 3);  // not again

  // A sound file says nothing.
  TAppRig sound;
  sound.WriteConfig(QStringLiteral(" <ftp fileinterval=\"60\" />"));
  sound.Start();
  EXPECT_TRUE(sound.messages.Shown().isEmpty());
  EXPECT_TRUE(sound.view.Texts().isEmpty());
}

// The listing of --check-config: each setting as start-up takes it, the credentials
// by where they would come from, the password never.
TEST(ConfigCheck, ReportListsTheSettingsWithThePasswordMasked) {
  const QString secret = QStringLiteral("s3cr3t-pw");
  const QByteArray tag = MachineTag(42);
  TMemoryStore store;
  store.values[QStringLiteral("host")] = QStringLiteral("ftp.example.org");
  store.values[QStringLiteral("user")] = EncodeWithTag(QStringLiteral("anna"), tag);
  store.values[QStringLiteral("pw")] = EncodeWithTag(secret, tag);
  const auto report = [&](const char* ftp, const QByteArray& machine) {
    const TConfigFile file = TConfigFile::FromText(
        QStringLiteral(
            "<?xml?><tarnhof><data title=\"Haus\" ports=\"ports\"/><temperature T1=\"Kitchen\" T5=\"Boiler\"/>"
            "<analog A2=\"Level\" A2min=\"0\" A2max=\"1,5\" A2suffix=\"m\"/>") +
        QString::fromUtf8(ftp) + QStringLiteral("</tarnhof>"));
    const TConfigReport r = ConfigReport(QStringLiteral("/srv/haus/tarnhof.xml"), file, &store, machine);
    EXPECT_EQ(r.ExitCode, kConfigSound);
    EXPECT_FALSE(r.Text.contains(secret)) << r.Text.toStdString();
    return r.Text;
  };
  const QString stored = report("<ftp host=\"ftp.example.org\" timeout=\"30\"/>", tag);
  // A host without a key: the one warning, and no mistake.
  for (const char* line : {"Configuration check of /srv/haus/tarnhof.xml\nwarning: commands not signed: ",
                           "\nNo mistakes found.\n1 warning: works as written, but see what it says.\n\n"
                           "Settings in effect:\n",
                           "  title         Haus\n",
                           "  port          (none: the controller is searched on the links com0 to com99 in ports)\n",
                           "  degrees       гр\n", "  temperature   T1=Kitchen, T5=Boiler\n", "  output        (none named)\n",
                           "  analog        A2=Level (0 to 1.5 m)\n", "  host          ftp.example.org\n",
                           "  user          anna (stored for this user)\n",
                           "  pw            ******** (stored for this user)\n", "  timeout       30 s\n",
                           "  file          tmp.html (command file tmp.txt)\n", "  phonefile     phone.html\n",
                           "  tls           off\n"})
    EXPECT_TRUE(stored.contains(QString::fromUtf8(line))) << line << "\n" << stored.toStdString();
  // Another machine's or another host's credentials are not used: they are asked for.
  for (const QString& text : {report("<ftp host=\"ftp.example.org\"/>", MachineTag(7)),
                              report("<ftp host=\"ftp.example.net\"/>", tag)}) {
    EXPECT_TRUE(text.contains(QStringLiteral("  user          (not set: asked for at start)\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("  pw            (not set: asked for at start)\n"))) << text.toStdString();
  }
  const QString given = report("<ftp host=\"ftp.example.org\" user=\"bert\" pw=\"s3cr3t-pw\"/>", tag);
  EXPECT_TRUE(given.contains(QStringLiteral("  user          bert (from tarnhof.xml)\n"))) << given.toStdString();
  EXPECT_TRUE(given.contains(QStringLiteral("  pw            ******** (from tarnhof.xml)\n"))) << given.toStdString();
  EXPECT_EQ(store.writes, 0);
}

// The window's language in the report: the setting's, or the system's, said so.
TEST(ConfigCheck, ReportNamesTheLanguageAndTheDegrees) {
  const auto report = [](const char* data) {
    return ConfigReport(QStringLiteral("tarnhof.xml"),
                        TConfigFile::FromText(QStringLiteral("<?xml?><tarnhof><data %1/></tarnhof>").arg(QString::fromUtf8(data))),
                        nullptr, QByteArray())
        .Text;
  };
  const QString russian = report("language=\"ru\" degrees=\"°C\"");
  EXPECT_TRUE(russian.contains(QStringLiteral("  language      ru: the window in Russian\n"))) << russian.toStdString();
  EXPECT_TRUE(russian.contains(QStringLiteral("  degrees       °C\n"))) << russian.toStdString();
  const QString english = report("language=\"en\"");
  EXPECT_TRUE(english.contains(QStringLiteral("  language      en: the window in English\n"))) << english.toStdString();
  const QString system = report("");
  EXPECT_TRUE(system.contains(QStringLiteral(" (the system's): the window in "))) << system.toStdString();
  EXPECT_TRUE(system.contains(QStringLiteral("  degrees       гр\n"))) << system.toStdString();
}

// The alerts in the report: the rules in effect (the built-in ones too), a refused
// rule, the mail delivery with its password masked, the webhook with its URL's user
// part and query masked.
TEST(ConfigCheck, ReportListsTheAlertsWithTheMailPasswordAndTheWebhookSecretsMasked) {
  TMemoryStore store;
  const QByteArray tag = MachineTag(42);
  const TConfigFile file = TConfigFile::FromText(QStringLiteral(
      "<?xml?><tarnhof><data title=\"Haus\" url=\"https://example.org/h.html\"/><temperature T2=\"Cellar\"/>"
      "<alerts T2below=\"3\" T5below=\"40\" T5for=\"1800\" T9below=\"cold\"/>"
      "<mail host=\"smtp.example.org:587\" tls=\"require\" from=\"h@example.org\" to=\"me@example.org\" "
      "user=\"house\" pw=\"Mq9-mail-secret\"/>"
      "<webhook url=\"https://anna:Hk4-hook-secret@ntfy.example.org/house?auth=Tk7-token-secret\" format=\"text\"/>"
      "</tarnhof>"));
  const TConfigReport report = ConfigReport(QStringLiteral("/srv/haus/tarnhof.xml"), file, &store, tag);
  const QString& text = report.Text;
  // The refused rule is a mistake of the file, said with the others above the list.
  EXPECT_EQ(report.ExitCode, kConfigFindings);
  for (const char* line :
       {"  url           https://example.org/h.html\n",
        "  alerts        Cellar (T2) below 3, T5 below 40 (for 1800 s), controller not answering (10 min), "
        "under 50 MB free on the disk\n",
        "\nalert rule T9below=\"cold\" refused: \"cold\" is not a number\n1 finding.\n",
        "  mail          mail to me@example.org via smtp.example.org:587\n", "  mail tls      require\n",
        "  mail user     house (from tarnhof.xml)\n", "  mail pw       ******** (from tarnhof.xml)\n",
        "  webhook       https://***@ntfy.example.org/house?*** (text)\n"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n" << text.toStdString();
  for (const char* secret : {"Mq9-mail-secret", "Hk4-hook-secret", "Tk7-token-secret"})
    EXPECT_FALSE(text.contains(QString::fromUtf8(secret))) << secret;
  EXPECT_EQ(store.writes, 0);
}

// The publishing settings in the listing: the protocol and what SFTP uses instead of
// the password and TLS, the command key by where it comes from (never itself), the
// command interval and the metrics file.
TEST(ConfigCheck, ReportListsTheSftpTheKeyAndTheMetricsSettings) {
  const QString key = QStringLiteral("k3y-Zq8w-Rt5v-Xm2p");
  const QByteArray tag = MachineTag(42);
  const struct {
    const char* what;
    QString ftp;
    QString storedKey;
    std::vector<const char*> says;
  } cases[] = {
      {"sftp with a key file",
       QStringLiteral("<ftp host=\"h.example.org\" user=\"anna\" protocol=\"sftp\" keyfile=\"/home/anna/id\" "
                      "hostkey=\"SHA256:abc\" commandinterval=\"120\" key=\"%1\"/>")
           .arg(key),
       QString(),
       {"  protocol      sftp\n", "  keyfile       /home/anna/id\n", "  hostkey       SHA256:abc\n",
        "  pw            (not used: the keyfile logs in)\n", "  tls           (not used: sftp encrypts)\n",
        "  commandinterval 120 s\n", "  key           ******** (from tarnhof.xml)\n",
        "  metricsfile   /var/lib/node_exporter/tarnhof.prom\n"}},
      {"ftp with a stored key", QStringLiteral("<ftp host=\"h.example.org\" user=\"anna\" tls=\"require\"/>"), key,
       {"  protocol      ftp\n", "  pw            (not set: asked for at start)\n", "  tls           require\n",
        "  commandinterval 60 s\n", "  key           ******** (stored for this user)\n"}},
      {"no key", QStringLiteral("<ftp host=\"h.example.org\" user=\"anna\"/>"), QString(),
       {"  key           (none: commands are not signed)\n"}},
      {"key off", QStringLiteral("<ftp host=\"h.example.org\" user=\"anna\" key=\"off\"/>"), key,
       {"  key           off (commands are not signed)\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryStore store;
    if (!c.storedKey.isEmpty()) store.values[QStringLiteral("key")] = EncodeWithTag(c.storedKey, tag);
    const TConfigFile file = TConfigFile::FromText(
        QStringLiteral("<?xml?><tarnhof><data metricsfile=\"/var/lib/node_exporter/tarnhof.prom\"/>") + c.ftp +
        QStringLiteral("</tarnhof>"));
    const QString text = ConfigReport(QStringLiteral("/srv/haus/tarnhof.xml"), file, &store, tag).Text;
    for (const char* line : c.says) EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(key)) << text.toStdString();
    EXPECT_EQ(store.writes, 0);
  }
}

// A settings file from before the values were kept per folder: the report counts its
// values for the folder that a start would give them to (no host of its own yet, the
// same host), and not for another; it moves nothing.
TEST(ConfigCheck, ReportCountsAnOlderStoreAsTheStartWouldTakeItOver) {
  const QByteArray tag = MachineTag(42);
  TMemoryStore file;
  file.values[QStringLiteral("host")] = QStringLiteral("ftp.example.org");
  file.values[QStringLiteral("user")] = EncodeWithTag(QStringLiteral("anna"), tag);
  file.values[QStringLiteral("pw")] = EncodeWithTag(QStringLiteral("s3cr3t-pw"), tag);
  file.values[QStringLiteral("mqtthost")] = QStringLiteral("broker.example.org");
  file.values[QStringLiteral("mqttpw")] = EncodeWithTag(QStringLiteral("Qm4-mqtt-secret"), tag);
  TFolderSettings house(file, QStringLiteral("/srv/haus"));
  TFolderSettings trial(file, QStringLiteral("/home/anna/trial"));
  file.values[trial.Group() + QStringLiteral("/host")] = QStringLiteral("ftp.example.net");
  const TConfigFile config = TConfigFile::FromText(QStringLiteral(
      "<?xml?><tarnhof><data title=\"Haus\"/><ftp host=\"ftp.example.org\"/>"
      "<mqtt host=\"broker.example.org\" user=\"house\"/></tarnhof>"));
  const int writes = file.writes;
  const QString taken = ConfigReport(QStringLiteral("/srv/haus/tarnhof.xml"), config, &house, tag).Text;
  for (const char* line : {"  user          anna (stored for this user)\n", "  pw            ******** (stored for this user)\n",
                           "  mqtt pw       ******** (stored for this user)\n"})
    EXPECT_TRUE(taken.contains(QString::fromUtf8(line))) << line << "\n" << taken.toStdString();
  // A folder that has a host of its own keeps to its own values.
  const QString own = ConfigReport(QStringLiteral("/home/anna/trial/tarnhof.xml"), config, &trial, tag).Text;
  EXPECT_TRUE(own.contains(QStringLiteral("  pw            (not set: asked for at start)\n"))) << own.toStdString();
  EXPECT_TRUE(own.contains(QStringLiteral("  mqtt pw       ******** (stored for this user)\n"))) << own.toStdString();
  EXPECT_EQ(file.writes, writes);
  EXPECT_EQ(file.values.value(QStringLiteral("host")), QStringLiteral("ftp.example.org"));
}

}  // namespace
