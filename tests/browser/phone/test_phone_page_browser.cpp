// The phone page as the program writes it, in Debian's Chromium: tarnhof --headless on
// the simulator writes the page, the charts and status.json beside a photo; a loopback
// web server serves the folder; phone_check.mjs (Node, puppeteer-core, axe-core and
// Lighthouse from tests/browser/phone/node_modules, which ./run installs) checks the
// layout at 390 x 844 and 1280 x 800, axe-core, Lighthouse's mobile figures and the
// live update from status.json. Screenshots stay in the build tree (browser-shots/).
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>
#include <iostream>

#include "support/file_bytes.h"
#include "support/headless_program.h"
#include "support/http_server.h"
#include "support/program_finder.h"
#include "support/sim_process.h"

namespace {

// A camera-like photo: a sky, a house and a lawn, as a JPEG of some 10 KB.
QByteArray Photo() {
  QImage image(640, 480, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const bool roof = y >= 180 && y < 300 && std::abs(x - 320) < (y - 180);
      const bool wall = y >= 300 && y < 420 && x >= 230 && x < 410;
      line[x] = roof ? qRgb(150, 60, 40) : wall ? qRgb(230, 220, 200) : y < 300 ? qRgb(120, 170, 220 - y / 10)
                                                                               : qRgb(70, 140 - (y - 300) / 6, 60);
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  return image.save(&buffer, "JPG", 70) ? bytes : QByteArray();
}

QString ShotFolder() {
  QDir dir(BuildDir());
  dir.mkpath(QStringLiteral("browser-shots"));
  return dir.filePath(QStringLiteral("browser-shots"));
}

TEST(PhonePageBrowser, WrittenByTheProgramPassesLayoutAxeLighthouseAndUpdatesLive) {
  const QString chromium = qEnvironmentVariable("CHROMIUM", QStandardPaths::findExecutable(QStringLiteral("chromium")));
  const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
  const QString script = SourceFile(QStringLiteral("tests/browser/phone/phone_check.mjs"));
  const QString modules = QFileInfo(script).dir().filePath(QStringLiteral("node_modules/lighthouse"));
  if (chromium.isEmpty() || node.isEmpty())
    GTEST_SKIP() << "Chromium or Node not found: install the Debian packages chromium and nodejs (./run test does)";
  if (!QFileInfo::exists(modules))
    GTEST_SKIP() << "tests/browser/phone/node_modules missing: ./run test installs it (npm ci there)";

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QDir home(dir.path());
  const auto path = [&home](const char* name) { return home.filePath(QString::fromLatin1(name)); };
  ASSERT_TRUE(home.mkpath(QStringLiteral("ports")));
  TSimProcess sim({QStringLiteral("--no-pace"), QStringLiteral("--set"), QStringLiteral("T1=21.5"),
                   QStringLiteral("--set"), QStringLiteral("T2=-3.5"), QStringLiteral("--set"),
                   QStringLiteral("T3=54.0"), QStringLiteral("--set"), QStringLiteral("O1=1")});
  ASSERT_FALSE(sim.Path().isEmpty());
  ASSERT_TRUE(QFile::link(sim.Path(), path("ports/com5")));
  // The shortest file interval, so that the live part waits seconds, not minutes. An
  // alert that is raised at once: the outside is below zero.
  ASSERT_TRUE(WriteBytes(path("tarnhof.xml"),
                         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n"
                         " <data title=\"Haus am See\" ports=\"ports\" />\r\n"
                         " <temperature T1=\"Kitchen\" T2=\"Outside\" T3=\"Boiler\" />\r\n"
                         " <output O1=\"Pump\" O2=\"Heater\" />\r\n <program P1=\"Night setback\" />\r\n"
                         " <ftp file=\"index.html\" img=\"photo.jpg\" fileinterval=\"10\" plotinterval=\"3600\" />\r\n"
                         " <alerts T2below=\"0\" />\r\n</tarnhof>\r\n"));
  // Forty days of history, so that every chart has lines.
  const QDateTime now = QDateTime::currentDateTime();
  QByteArray history;
  for (int h = 40 * 24; h >= 1; --h)
    history += "<list t=\"" + now.addSecs(-3600 * h).toString(QStringLiteral("yyyy-MM-dd_HH:mm")).toLatin1() +
               "\" T1=\"2" + QByteArray::number(h % 7) + ".5\" T2=\"-" + QByteArray::number(h % 9) + ".5\" T3=\"5" +
               QByteArray::number(h % 5) + ".0\" O1=\"" + QByteArray::number(h % 2) + "\" />\r\n";
  ASSERT_TRUE(WriteBytes(path("tarnhof.log"), history));
  const QByteArray photo = Photo();
  ASSERT_FALSE(photo.isEmpty());
  ASSERT_TRUE(WriteBytes(path("photo.jpg"), photo));

  THeadlessProgram tarnhof;
  ASSERT_TRUE(tarnhof.Start(dir.path(), {QStringLiteral("--cycle-ms"), QStringLiteral("300")}));
  const auto ready = [&] {
    for (const char* f : {"day.gif", "week.gif", "month.gif", "year.gif", "index.html", "status.json"})
      if (FileBytes(path(f)).isEmpty()) return false;
    const QByteArray page = FileBytes(path("phone.html"));
    return page.contains("id=\"v-T1\">21.5<") && page.contains("id=\"alerts\">\n<li>");
  };
  ASSERT_TRUE(tarnhof.WaitFor(ready, 120000)) << tarnhof.Said().toStdString();
  // From here on status.json is the test's: the live part rewrites it.
  ASSERT_EQ(tarnhof.Terminate(), 0) << tarnhof.Said().toStdString();
  ASSERT_TRUE(ready());

  THttpServer http(dir.path());
  ASSERT_TRUE(http.Error().isEmpty()) << http.Error().toStdString();
  QProcess check;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("CHROMIUM"), chromium);
  check.setProcessEnvironment(env);
  check.setProcessChannelMode(QProcess::MergedChannels);
  check.setWorkingDirectory(QFileInfo(script).path());
  check.start(node, {script, http.Url(QStringLiteral("phone.html")), dir.path(), ShotFolder()});
  ASSERT_TRUE(check.waitForStarted(10000));
  const bool ended = check.waitForFinished(420000);
  if (!ended) check.kill(), check.waitForFinished(5000);
  const QString said = QString::fromUtf8(check.readAll());
  std::cout << said.toStdString();
  ASSERT_TRUE(ended) << "phone_check.mjs did not end within 7 minutes";
  EXPECT_EQ(check.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(check.exitCode(), 0) << said.toStdString();
}

}  // namespace
