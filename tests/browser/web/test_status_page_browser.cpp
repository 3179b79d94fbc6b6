// The written status page in a real browser: headless Chromium loads it from a folder
// that holds what the web server holds beside it (the pictures, the photo), and the
// DOM it builds must show the readings, the pictures and the photo; the page's scripts
// must run without an uncaught error and step through the photo archive. Further down,
// the page as the program itself wrote and published it, served over HTTP.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <csignal>
#include <functional>
#include <memory>

#include "browser/web/chromium.h"
#include "core/controller/raw_data.h"
#include "core/serial/comm_port.h"
#include "core/support/assertion.h"
#include "core/support/text_files.h"
#include "core/support/text_forms.h"
#include "core/web/status_page.h"
#include "support/file_bytes.h"
#include "support/ftp_server.h"
#include "support/http_server.h"
#include "support/no_ports.h"
#include "support/program_finder.h"
#include "support/sim_process.h"

namespace {

// A GIF of one pixel in one colour; the page shows it at the size it asks for.
QByteArray OnePixelGif(quint8 r, quint8 g, quint8 b) {
  QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00", 13);
  gif += char(r);
  gif += char(g);
  gif += char(b);
  gif += QByteArray("\x00\x00\x00"                           // second palette entry
                    ",\x00\x00\x00\x00\x01\x00\x01\x00\x00"  // image descriptor
                    "\x02\x02\x44\x01\x00"                   // LZW data: one pixel
                    ";",
                    3 + 10 + 5 + 1);
  return gif;
}

// Where the screenshots are kept for a person to look at: the build folder, else
// (when it cannot be written) the test's own folder.
QString ScreenshotFolder(const QTemporaryDir& fallback) {
  QDir dir(BuildDir());
  if (!dir.exists()) return fallback.path();
  dir.mkpath(QStringLiteral("browser-shots"));
  return dir.filePath(QStringLiteral("browser-shots"));
}

// The page's console reaches the log; an uncaught script error shows there.
void ExpectNoScriptError(const TBrowserRun& run) {
  for (const QString& line : run.Log.split(QLatin1Char('\n'))) {
    EXPECT_FALSE(line.contains(QStringLiteral("Uncaught"))) << line.toStdString();
  }
}

const char kNoChromium[] =
    "Chromium not found: install the Debian package chromium, or set CHROMIUM to the "
    "browser's program";

const QString kVirtualTime = QStringLiteral("--virtual-time-budget=5000");

class StatusPageBrowserTest : public ::testing::Test {
 protected:
  StatusPageBrowserTest() : data_(ports_) {}

  void SetUp() override {
    const QString program = FindChromium();
    if (program.isEmpty()) {
      GTEST_SKIP() << kNoChromium;
    }
    chromium_ = std::make_unique<TChromium>(program);
    ASSERT_TRUE(dir_.isValid());

    TPoint& hall = *data_.Temperatures.Item(0);
    hall.DisplayName = QStringLiteral("Зал");
    hall.Value = QStringLiteral("21.5");
    hall.Color = 0x000080;
    data_.Temperatures.Item(1)->Value = QStringLiteral("22.0");  // not configured
    TPoint& outside = *data_.Temperatures.Item(2);
    outside.DisplayName = QStringLiteral("Улица");
    outside.Value = QStringLiteral("NoData");
    TPoint& pressure = *data_.Analogs.Item(0);
    pressure.DisplayName = QStringLiteral("Давление");
    pressure.Value = QStringLiteral("1.25");
    pressure.Suffix = QStringLiteral("бар");
    pressure.Color = 0x008000;
    data_.Outputs.Item(0)->Value = QStringLiteral("1");
    TPoint& pump = *data_.Outputs.Item(1);
    pump.DisplayName = QStringLiteral("Насос");
    pump.Value = QStringLiteral("0");
    data_.Programs.Item(9)->Value = QStringLiteral("1");

    settings_.Title = QStringLiteral("Дача у озера");
    now_ = EncodeDateTime(2009, 1, 31, 14, 5, 9);

    const struct {
      const char* name;
      quint8 r, g, b;
    } pictures[] = {
        {"day.gif", 0xC0, 0xDC, 0xC0},  {"week.gif", 0xA6, 0xCA, 0xF0},
        {"month.gif", 0xF0, 0xE0, 0xA0}, {"year.gif", 0xE0, 0xB0, 0xB0},
    };
    for (const auto& p : pictures) {
      ASSERT_TRUE(WriteBytes(Path(QString::fromLatin1(p.name)), OnePixelGif(p.r, p.g, p.b)));
    }
  }

  QString Path(const QString& name) const { return dir_.filePath(name); }
  QString Url(const QString& name) const {
    return QUrl::fromLocalFile(Path(name)).toString();
  }

  // Writes the page as the control cycle does and returns its address.
  QString WritePage(const QString& photo) {
    settings_.PhotoFile = photo;
    EXPECT_TRUE(WriteTextFile(Path(QStringLiteral("tmp.html")),
                              BuildStatusPage(data_, settings_, now_), 1));
    return Url(QStringLiteral("tmp.html"));
  }

  TNoPorts ports_;
  TRawData data_;
  TPageSettings settings_;
  TDateTime now_ = 0;
  QTemporaryDir dir_;
  std::unique_ptr<TChromium> chromium_;
};

int Count(const QString& text, const QString& pattern) {
  int n = 0;
  auto it = QRegularExpression(pattern).globalMatch(text);
  while (it.hasNext()) {
    it.next();
    ++n;
  }
  return n;
}

TEST_F(StatusPageBrowserTest, ShowsReadingsPicturesAndPhoto) {
  struct Case {
    const char* label;
    const char* photo;  // empty: no photo configured
  };
  const Case cases[] = {{"with photo", "photo.jpg"}, {"without photo", ""}};
  const QString shots = ScreenshotFolder(dir_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const QString photo = QString::fromLatin1(c.photo);
    if (!photo.isEmpty()) {
      ASSERT_TRUE(WriteBytes(Path(photo), OnePixelGif(0x40, 0x60, 0x80)));
    }
    const QString url = WritePage(photo);

    const TBrowserRun run = chromium_->Run(url, {kVirtualTime, QStringLiteral("--dump-dom")});
    ASSERT_TRUE(run.Finished) << run.Log.toStdString();
    ASSERT_EQ(0, run.ExitCode) << run.Log.toStdString();
    ExpectNoScriptError(run);
    const QString& dom = run.Dom;
    const QString text = VisibleText(dom);

    EXPECT_TRUE(dom.contains(QStringLiteral("<title>Дача у озера</title>")));
    EXPECT_TRUE(dom.contains(QStringLiteral("http-equiv=\"refresh\" content=\"600\"")));
    // The readings, each channel in its own colour, bold with a series colour.
    for (const char* reading :
         {"2009-01-31 14:05", "T1 = 21.5 гр | Зал", "T3 | Улица", "A1 = 1.25 бар | Давление",
          "O1 = 1 | O2 = 0 | Насос", "P10 = 1 |"}) {
      EXPECT_TRUE(text.contains(QString::fromUtf8(reading))) << reading;
    }
    EXPECT_FALSE(text.contains(QStringLiteral("T2"))) << "a channel neither named nor on";
    EXPECT_TRUE(dom.contains(QStringLiteral("style=\"color:#800000;font-weight:bold;\"")));
    EXPECT_TRUE(dom.contains(QStringLiteral("style=\"color:#000000;\"")));

    // The main picture and the four period pictures.
    EXPECT_EQ(1, Count(dom, QStringLiteral(
                                "<img src=\"week.gif\" name=\"plot\" width=\"600\" height=\"450\">")))
        << dom.toStdString();
    for (const char* period : {"День", "Неделя", "Месяц", "Год"}) {
      EXPECT_TRUE(dom.contains(QStringLiteral("title=\"") + QString::fromUtf8(period) +
                               QStringLiteral("\"")))
          << period;
    }
    for (const char* picture : {"day.gif", "week.gif", "month.gif", "year.gif"}) {
      EXPECT_EQ(1, Count(dom, QStringLiteral("<img src=\"") + QString::fromLatin1(picture) +
                                  QStringLiteral("\" width=\"150\" height=\"112\">")))
          << picture;
    }

    if (photo.isEmpty()) {
      EXPECT_EQ(5, Count(dom, QStringLiteral("<img\\b")));
      EXPECT_EQ(0, Count(dom, QStringLiteral("name=\"photo\"")));
      EXPECT_FALSE(dom.contains(QStringLiteral("id=\"phototitle\"")));
    } else {
      EXPECT_EQ(6, Count(dom, QStringLiteral("<img\\b")));
      EXPECT_EQ(1, Count(dom, QStringLiteral("<img src=\"photo.jpg\" name=\"photo\"")));
      EXPECT_EQ(1, Count(dom, QStringLiteral("id=\"phototitle\">\\s*photo.jpg\\s*</p>")));
      EXPECT_TRUE(text.contains(QStringLiteral("... -24 час ...")));
      EXPECT_TRUE(text.contains(QStringLiteral("... +1 час ...")));
    }

    // A picture of the page for a person to look at.
    const QString shot = QDir(shots).filePath(photo.isEmpty() ? QStringLiteral("page_without_photo.png")
                                                               : QStringLiteral("page_with_photo.png"));
    QFile::remove(shot);
    const TBrowserRun picture = chromium_->Run(
        url, {kVirtualTime, QStringLiteral("--window-size=1280,1100"),
              QStringLiteral("--screenshot=") + shot});
    EXPECT_TRUE(picture.Finished);
    EXPECT_GT(QFile(shot).size(), 1000) << shot.toStdString();
  }
}

// The first row from the top whose pixel in column `x` has this colour; -1 for none.
int FirstRowOf(const QImage& image, int x, QRgb colour) {
  for (int y = 0; y < image.height(); ++y)
    if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return y;
  return -1;
}

// An alert raised: the banner is the first thing a visitor sees, above the main
// picture, and with the controller silent the values are shown as of its last reply.
// None raised: the page is the page without alerts, byte for byte, and the main
// picture is at the top.
TEST_F(StatusPageBrowserTest, ARaisedAlertShowsItsBannerAboveTheCharts) {
  const QString shots = ScreenshotFolder(dir_);
  const QString plainUrl = WritePage(QString());
  const QByteArray plain = FileBytes(Path(QStringLiteral("tmp.html")));

  const QRgb banner = qRgb(0xFF, 0xE8, 0xE8), week = qRgb(0xA6, 0xCA, 0xF0);
  const auto shoot = [&](const QString& url, const QString& name) {
    const QString shot = QDir(shots).filePath(name);
    QFile::remove(shot);
    const TBrowserRun run =
        chromium_->Run(url, {kVirtualTime, QStringLiteral("--window-size=1000,800"), QStringLiteral("--screenshot=") + shot});
    EXPECT_TRUE(run.Finished) << run.Log.toStdString();
    return QImage(shot);
  };
  const QImage plainShot = shoot(plainUrl, QStringLiteral("page_no_alert.png"));
  ASSERT_FALSE(plainShot.isNull());
  EXPECT_EQ(FirstRowOf(plainShot, 300, banner), -1);
  const int plainWeek = FirstRowOf(plainShot, 300, week);
  ASSERT_GE(plainWeek, 0);
  EXPECT_LT(plainWeek, 40) << "the main picture at the top";

  settings_.Alerts = {{QStringLiteral("Keller (T2) below 3"), EncodeDateTime(2009, 1, 31, 3, 10, 0)}};
  settings_.ControllerSilent = true;
  settings_.SilentSince = EncodeDateTime(2009, 1, 31, 13, 40, 0);
  data_.LastDataTime = settings_.SilentSince;
  const QString url = WritePage(QString());
  EXPECT_NE(plain, FileBytes(Path(QStringLiteral("tmp.html"))));
  const TBrowserRun run = chromium_->Run(url, {kVirtualTime, QStringLiteral("--dump-dom")});
  ASSERT_TRUE(run.Finished) << run.Log.toStdString();
  ExpectNoScriptError(run);
  const QString text = VisibleText(run.Dom);
  EXPECT_TRUE(text.contains(QStringLiteral("Alert Keller (T2) below 3 since 03:10"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("no reply from the controller since 13:40"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("2009-01-31 13:40 (last reply)"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("14:05"))) << "the values shown as current";

  const QImage shot = shoot(url, QStringLiteral("page_with_alert.png"));
  ASSERT_FALSE(shot.isNull());
  const int bannerRow = FirstRowOf(shot, 300, banner);
  const int weekRow = FirstRowOf(shot, 300, week);
  ASSERT_GE(bannerRow, 0);
  ASSERT_GE(weekRow, 0);
  EXPECT_LT(bannerRow, weekRow);
  EXPECT_GT(weekRow, plainWeek) << "the pictures moved down under the banner";

  // Cleared: the page is again the page without alerts, byte for byte.
  settings_.Alerts.clear();
  settings_.ControllerSilent = false;
  data_.LastDataTime = 0;
  WritePage(QString());
  EXPECT_EQ(plain.toStdString(), FileBytes(Path(QStringLiteral("tmp.html"))).toStdString());
}

// A photo that is not on the server shows nophoto.gif; when that is missing too, the
// fallback is not retried and the page still settles.
TEST_F(StatusPageBrowserTest, MissingPhotoFallsBackOnce) {
  for (const bool haveFallback : {true, false}) {
    SCOPED_TRACE(haveFallback ? "nophoto.gif present" : "nophoto.gif missing");
    QFile::remove(Path(QStringLiteral("nophoto.gif")));
    if (haveFallback) {
      ASSERT_TRUE(WriteBytes(Path(QStringLiteral("nophoto.gif")), OnePixelGif(0x80, 0x80, 0x80)));
    }
    const QString url = WritePage(QStringLiteral("gone.jpg"));
    const TBrowserRun run =
        chromium_->Run(url, {kVirtualTime, QStringLiteral("--dump-dom")}, 40);
    ASSERT_TRUE(run.Finished) << "the page never settled";
    ExpectNoScriptError(run);
    EXPECT_EQ(1, Count(run.Dom, QStringLiteral("<img src=\"nophoto.gif\" name=\"photo\"")))
        << run.Dom.toStdString();
  }
}

// The scripts, driven from a page that frames the status page: the period pictures
// swap the main picture, and the photo links step through the hourly archive names
// from the hour the page was loaded.
TEST_F(StatusPageBrowserTest, ScriptsSwapPicturesAndStepThroughThePhotoArchive) {
  const char* const probe = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"></head><body><pre id="result"></pre>
<iframe id="page" width="1200" height="900"></iframe>
<script>
function pad(n) { return (n < 10 ? '0' : '') + n; }
function archive(base, ext, d) {
  return base + '_' + d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate()) +
         '_' + pad(d.getHours()) + 'h' + ext;
}
var frame = document.getElementById('page');
frame.onload = function () {
  var out = [], w = frame.contentWindow, doc = w.document;
  try {
    out.push('photoname=' + w.photoname.substring(w.photoname.lastIndexOf('/') + 1));
    out.push('photoext=' + w.photoext);
    ['day.gif', 'month.gif', 'year.gif', 'week.gif'].forEach(function (p) {
      w.pic(p);
      out.push('plot=' + doc.plot.getAttribute('src'));
    });
    if (doc.photo) {
      var d = new Date(w.date.getTime());
      [-1, -24, 24, 1, -1].forEach(function (step) {
        d.setHours(d.getHours() + step);
        w.nextphoto(step);
        var want = archive(w.photoname, w.photoext, d);
        out.push('step ' + step + (doc.photo.src == want ? ' ok' : ' got ' + doc.photo.src + ' want ' + want));
        out.push('caption ' + doc.getElementById('phototitle').innerHTML);
        out.push('alt ' + doc.photo.alt);
      });
    }
  } catch (e) { out.push('error ' + e); }
  document.getElementById('result').textContent = out.join('\n');
};
frame.src = 'tmp.html';
</script></body></html>
)";
  ASSERT_TRUE(WriteBytes(Path(QStringLiteral("probe.html")), QByteArray(probe)));
  ASSERT_TRUE(WriteBytes(Path(QStringLiteral("photo.jpg")), OnePixelGif(0x40, 0x60, 0x80)));
  ASSERT_TRUE(WriteBytes(Path(QStringLiteral("nophoto.gif")), OnePixelGif(0x80, 0x80, 0x80)));

  const QRegularExpression archiveName(
      QStringLiteral("^photo_\\d{4}-\\d\\d-\\d\\d_\\d\\dh\\.jpg$"));
  for (const bool withPhoto : {true, false}) {
    SCOPED_TRACE(withPhoto ? "with photo" : "without photo");
    WritePage(withPhoto ? QStringLiteral("photo.jpg") : QString());
    // The frame's scripts may be reached from the probe only with this flag on file
    // addresses.
    const TBrowserRun run = chromium_->Run(
        Url(QStringLiteral("probe.html")),
        {kVirtualTime, QStringLiteral("--allow-file-access-from-files"), QStringLiteral("--dump-dom")});
    ASSERT_TRUE(run.Finished) << run.Log.toStdString();
    ExpectNoScriptError(run);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("<pre id=\"result\">([^<]*)</pre>")).match(run.Dom);
    ASSERT_TRUE(m.hasMatch()) << run.Dom.toStdString();
    const QStringList lines = m.captured(1).split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 6) << m.captured(1).toStdString();
    EXPECT_EQ(withPhoto ? QStringLiteral("photoname=photo") : QStringLiteral("photoname="), lines[0]);
    EXPECT_EQ(withPhoto ? QStringLiteral("photoext=.jpg") : QStringLiteral("photoext="), lines[1]);
    EXPECT_EQ(QStringLiteral("plot=day.gif"), lines[2]);
    EXPECT_EQ(QStringLiteral("plot=month.gif"), lines[3]);
    EXPECT_EQ(QStringLiteral("plot=year.gif"), lines[4]);
    EXPECT_EQ(QStringLiteral("plot=week.gif"), lines[5]);
    if (!withPhoto) {
      EXPECT_EQ(6, lines.size()) << m.captured(1).toStdString();
      continue;
    }
    ASSERT_EQ(6 + 5 * 3, lines.size()) << m.captured(1).toStdString();
    for (int i = 6; i < lines.size(); i += 3) {
      EXPECT_TRUE(lines[i].endsWith(QStringLiteral(" ok"))) << lines[i].toStdString();
      const QString caption = lines[i + 1].mid(QStringLiteral("caption ").size());
      EXPECT_TRUE(archiveName.match(caption).hasMatch()) << caption.toStdString();
      EXPECT_EQ(QStringLiteral("alt ") + caption, lines[i + 2]);
    }
    // -1 and -24 then +24 and +1 come back to the hour of loading; the last step is
    // one hour before it, as the first.
    EXPECT_EQ(lines[7], lines[19]);
    EXPECT_NE(lines[7], lines[10]);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------
// The page as published: `tarnhof --headless` polls the simulator, draws the four
// pictures from a seeded history and uploads them, the page and a photo that changes
// between cycles to the loopback FTP server; the server's folder is then served over
// HTTP with nophoto.gif beside the page, as the site has it, and Chromium drives the
// page there through tests/browser/web/published_probe.html, which loads it unchanged
// into a frame and clicks its links.

namespace {

// A photo in one colour with a band across it, as JPEG; the size tells the versions
// apart once a browser has decoded one.
QByteArray Photo(int width, int height, QRgb colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  for (int y = height / 3; y < height / 2; ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) line[x] = qRgb(240, 240, 240);
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  return image.save(&buffer, "JPG") ? bytes : QByteArray();
}

// The logical screen of a GIF file, or an invalid size when it is none.
QSize GifSize(const QByteArray& gif) {
  if (gif.size() < 10 || !(gif.startsWith("GIF89a") || gif.startsWith("GIF87a"))) return QSize();
  const auto u16 = [&](int at) { return int(uchar(gif[at])) | int(uchar(gif[at + 1])) << 8; };
  return QSize(u16(6), u16(8));
}

// The name under which the web server keeps a photo replaced at `time`'s hour.
QString ArchiveName(const QDateTime& time) {
  return time.toString(QStringLiteral("'photo_'yyyy-MM-dd_HH'h.jpg'"));
}

class PublishedPageBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString program = FindChromium();
    if (program.isEmpty()) {
      GTEST_SKIP() << kNoChromium;
    }
    chromium_ = std::make_unique<TChromium>(program);
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("ports")));
  }

  void TearDown() override {
    if (tarnhof_.state() != QProcess::NotRunning) Terminate();
  }

  QString Path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

  // Starts tarnhof --headless in the folder, settings kept there, no display.
  void Start() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    tarnhof_.setProcessEnvironment(env);
    tarnhof_.setWorkingDirectory(dir_.path());
    tarnhof_.setStandardInputFile(QProcess::nullDevice());
    tarnhof_.start(FindProgram(QStringLiteral("src/app/tarnhof")),
                   {QStringLiteral("--headless"), QStringLiteral("--cycle-ms"), QStringLiteral("300")});
    ASSERT_TRUE(tarnhof_.waitForStarted(5000));
  }

  // Waits (bounded) until `done` holds while the program runs.
  bool WaitFor(const std::function<bool()>& done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      stderr_ += tarnhof_.readAllStandardError();
      if (done()) return true;
      if (tarnhof_.state() == QProcess::NotRunning) break;
      tarnhof_.waitForReadyRead(100);
    }
    return done();
  }

  // SIGTERM, then the exit code (-1: it had to be killed).
  int Terminate() {
    const qint64 pid = tarnhof_.processId();
    if (pid > 0) ::kill(pid_t(pid), SIGTERM);
    if (!tarnhof_.waitForFinished(15000)) {
      tarnhof_.kill();
      tarnhof_.waitForFinished(3000);
      return -1;
    }
    stderr_ += tarnhof_.readAllStandardError();
    return tarnhof_.exitStatus() == QProcess::NormalExit ? tarnhof_.exitCode() : -2;
  }

  // Puts a new photo in place whole, already bearing its modification time, as a camera
  // program that writes a file and renames it would: the program never sees it half
  // written or with the time of the write.
  bool PutPhoto(const QByteArray& bytes, const QDateTime& stamp) {
    const QString next = Path(QStringLiteral("photo.jpg.next"));
    if (bytes.isEmpty() || !WriteBytes(next, bytes)) return false;
    QFile file(next);
    if (!file.open(QIODevice::ReadWrite) || !file.setFileTime(stamp, QFileDevice::FileModificationTime))
      return false;
    file.close();
    return ::rename(next.toLocal8Bit().constData(), Path(QStringLiteral("photo.jpg")).toLocal8Bit().constData()) == 0;
  }

  QTemporaryDir dir_;
  QProcess tarnhof_;
  QByteArray stderr_;
  std::unique_ptr<TChromium> chromium_;
};

// The lines of the probe's report, keyed by their first word and, for the small
// pictures and clicks, the second.
QStringList ProbeLines(const QString& dom) {
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("<pre id=\"result\">([^<]*)</pre>")).match(dom);
  return m.hasMatch() ? m.captured(1).split(QLatin1Char('\n')) : QStringList();
}

QString Line(const QStringList& lines, const QString& prefix) {
  for (const QString& line : lines)
    if (line.startsWith(prefix + QLatin1Char(' '))) return line.mid(prefix.size() + 1);
  return QString();
}

TEST_F(PublishedPageBrowserTest, ShowsTheProgramsPicturesSwapsThemAndStepsThroughRealArchives) {
  TSimProcess sim({QStringLiteral("--no-pace"), QStringLiteral("--set"), QStringLiteral("T1=21.5"),
                   QStringLiteral("--set"), QStringLiteral("T2=-3.5"), QStringLiteral("--set"),
                   QStringLiteral("O1=1")});
  ASSERT_FALSE(sim.Path().isEmpty());
  ASSERT_TRUE(QFile::link(sim.Path(), Path(QStringLiteral("ports/com5"))));
  TFtpServer ftp;
  ASSERT_TRUE(ftp.Error().isEmpty()) << ftp.Error().toStdString();
  const QDir www(ftp.Path(QStringLiteral("www")));
  ASSERT_TRUE(QDir().mkpath(www.path()));
  ASSERT_TRUE(WriteBytes(www.filePath(QStringLiteral("tmp.txt")), ""));  // no remote command
  ASSERT_TRUE(WriteBytes(Path(QStringLiteral("tarnhof.xml")),
        (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n"
                        " <data title=\"Test house\" ports=\"ports\" />\r\n"
                        " <temperature T1=\"Kitchen\" T2=\"Outside\" />\r\n <output O1=\"Pump\" />\r\n"
                        " <ftp host=\"%1\" dir=\"www\" user=\"%2\" pw=\"%3\" img=\"photo.jpg\"\r\n"
                        "      fileinterval=\"600\" plotinterval=\"3600\" />\r\n</tarnhof>\r\n")
             .arg(ftp.Host(), TFtpServer::kUser, TFtpServer::kPassword))
            .toUtf8()));
  // Forty days of history, so that every period has lines to draw.
  const QDateTime now = QDateTime::currentDateTime();
  QByteArray history;
  for (int h = 40 * 24; h >= 1; --h) {
    history += "<list t=\"" + now.addSecs(-3600 * h).toString(QStringLiteral("yyyy-MM-dd_HH:mm")).toLatin1() +
               "\" T1=\"2" + QByteArray::number(h % 7) + ".5\" T2=\"-" + QByteArray::number(h % 9) +
               ".5\" O1=\"1\" />\r\n";
  }
  ASSERT_TRUE(WriteBytes(Path(QStringLiteral("tarnhof.log")), history));

  // Three photos, taken three, two and one hour ago. Each upload keeps the copy it
  // replaces under the hour of the new photo: the first under two hours ago, the
  // second under one hour ago; the first photo's own upload replaced nothing.
  struct Version {
    QByteArray Bytes;
    QDateTime Stamp;
    QSize Size;
  };
  const Version versions[] = {
      {Photo(320, 240, qRgb(60, 110, 160)), now.addSecs(-3 * 3600), QSize(320, 240)},
      {Photo(400, 300, qRgb(160, 110, 60)), now.addSecs(-2 * 3600), QSize(400, 300)},
      {Photo(480, 360, qRgb(60, 160, 90)), now.addSecs(-1 * 3600), QSize(480, 360)},
  };
  const auto uploaded = [&](const QString& name, const QByteArray& bytes) {
    return FileBytes(www.filePath(name), "\x01") == bytes;
  };
  ASSERT_TRUE(PutPhoto(versions[0].Bytes, versions[0].Stamp));
  Start();
  for (size_t i = 0; i < std::size(versions); ++i) {
    SCOPED_TRACE(i);
    if (i > 0) {
      ASSERT_TRUE(PutPhoto(versions[i].Bytes, versions[i].Stamp));
    }
    ASSERT_TRUE(WaitFor([&] {
      return uploaded(QStringLiteral("photo.jpg"), versions[i].Bytes) &&
             (i == 0 || uploaded(ArchiveName(versions[i].Stamp), versions[i - 1].Bytes));
    })) << stderr_.toStdString() << www.entryList(QDir::Files).join(' ').toStdString();
  }
  const QStringList pictures = {QStringLiteral("day.gif"), QStringLiteral("week.gif"), QStringLiteral("month.gif"),
                                QStringLiteral("year.gif"), QStringLiteral("tmp.html")};
  ASSERT_TRUE(WaitFor([&] {
    for (const QString& f : pictures)
      if (FileBytes(Path(f)).isEmpty() || !uploaded(f, FileBytes(Path(f)))) return false;
    return true;
  })) << stderr_.toStdString();
  ASSERT_EQ(Terminate(), 0) << stderr_.toStdString();
  for (const QString& f : pictures.mid(0, 4))
    EXPECT_EQ(GifSize(FileBytes(www.filePath(f))), QSize(600, 450)) << f.toStdString();
  const QStringList archives = www.entryList({QStringLiteral("photo_*h.jpg")}, QDir::Files, QDir::Name);
  EXPECT_EQ(archives, QStringList({ArchiveName(versions[1].Stamp), ArchiveName(versions[2].Stamp)}));

  // What the site has beside the page, and the probe, out of the published folder.
  ASSERT_TRUE(WriteBytes(www.filePath(QStringLiteral("nophoto.gif")), OnePixelGif(0x80, 0x80, 0x80)));
  ASSERT_TRUE(QFile::copy(SourceFile(QStringLiteral("tests/browser/web/published_probe.html")),
                          ftp.Path(QStringLiteral("probe.html"))));
  THttpServer http(ftp.Root());
  ASSERT_TRUE(http.Error().isEmpty()) << http.Error().toStdString();

  const TBrowserRun run =
      chromium_->Run(http.Url(QStringLiteral("probe.html?www/tmp.html")),
                     {QStringLiteral("--virtual-time-budget=30000"), QStringLiteral("--window-size=1400,1200"),
                      QStringLiteral("--dump-dom")},
                     60);
  ASSERT_TRUE(run.Finished) << run.Log.toStdString();
  ExpectNoScriptError(run);
  const QStringList lines = ProbeLines(run.Dom);
  const QString report = lines.join(QLatin1Char('\n'));
  ASSERT_EQ(lines.value(lines.size() - 1), QStringLiteral("done")) << report.toStdString() << "\n" << run.Log.toStdString();
  EXPECT_FALSE(report.contains(QStringLiteral("\nerror "))) << report.toStdString();

  // The readings of the simulator as the program wrote them.
  EXPECT_EQ(Line(lines, QStringLiteral("title")), QStringLiteral("Test house"));
  const QString text = Line(lines, QStringLiteral("text"));
  for (const char* reading : {"T1 = 21.5 гр | Kitchen", "T2 = -3.5 гр | Outside", "O1 = 1 | Pump"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(reading))) << reading << " in " << text.toStdString();

  // The week chart at full size, the four periods small, each the picture the program
  // drew (600 x 450) and each a different one.
  const QRegularExpression shown(QStringLiteral("^(\\S+) (\\d+x\\d+) shown (\\d+x\\d+) pixels (\\w+)$"));
  const QRegularExpressionMatch plot = shown.match(Line(lines, QStringLiteral("plot")));
  ASSERT_TRUE(plot.hasMatch()) << report.toStdString();
  EXPECT_EQ(plot.captured(1), QStringLiteral("week.gif"));
  EXPECT_EQ(plot.captured(2), QStringLiteral("600x450"));
  EXPECT_EQ(plot.captured(3), QStringLiteral("600x450"));
  const struct {
    const char* title;
    const char* picture;
  } periods[] = {{"День", "day.gif"}, {"Неделя", "week.gif"}, {"Месяц", "month.gif"}, {"Год", "year.gif"}};
  QMap<QString, QString> pixelsOf;  // picture -> digest of its pixels
  for (const auto& p : periods) {
    SCOPED_TRACE(p.picture);
    const QRegularExpressionMatch m =
        shown.match(Line(lines, QStringLiteral("small ") + QString::fromUtf8(p.title)));
    ASSERT_TRUE(m.hasMatch()) << report.toStdString();
    EXPECT_EQ(m.captured(1), QString::fromLatin1(p.picture));
    EXPECT_EQ(m.captured(2), QStringLiteral("600x450"));
    EXPECT_EQ(m.captured(3), QStringLiteral("150x112"));
    pixelsOf.insert(m.captured(1), m.captured(4));
  }
  EXPECT_EQ(QSet<QString>(pixelsOf.begin(), pixelsOf.end()).size(), 4) << report.toStdString();
  EXPECT_EQ(plot.captured(4), pixelsOf.value(QStringLiteral("week.gif")));
  // A click on a small picture shows its period in the main picture, at full size.
  for (const auto& p : periods) {
    SCOPED_TRACE(p.picture);
    const QRegularExpressionMatch m =
        shown.match(Line(lines, QStringLiteral("clicked ") + QString::fromUtf8(p.title) + QStringLiteral(" plot")));
    ASSERT_TRUE(m.hasMatch()) << report.toStdString();
    EXPECT_EQ(m.captured(1), QString::fromLatin1(p.picture));
    EXPECT_EQ(m.captured(3), QStringLiteral("600x450"));
    EXPECT_EQ(m.captured(4), pixelsOf.value(QString::fromLatin1(p.picture)));
  }

  // The photo at the chart size, then the steps through the archive from the hour the
  // page was loaded. Each step asks for the archive name of its hour; one the uploads
  // made shows that photo, any other falls back to nophoto.gif once.
  const QRegularExpression photoLine(QStringLiteral(
      "^(\\S+) (\\d+)x(\\d+) shown (\\d+x\\d+) caption (\\S+) alt (\\S+) errors (\\d+)$"));
  const QRegularExpressionMatch start = QRegularExpression(QStringLiteral("^(\\S+) (\\d+)x(\\d+) shown (\\d+x\\d+) caption (\\S+)$"))
                                            .match(Line(lines, QStringLiteral("photo start")));
  ASSERT_TRUE(start.hasMatch()) << report.toStdString();
  EXPECT_EQ(start.captured(1), QStringLiteral("photo.jpg"));
  EXPECT_EQ(QSize(start.captured(2).toInt(), start.captured(3).toInt()), versions[2].Size);
  EXPECT_EQ(start.captured(4), QStringLiteral("600x450"));
  EXPECT_EQ(start.captured(5), QStringLiteral("photo.jpg"));

  QMap<QString, QSize> onServer;  // archive name -> size of the photo it holds
  for (const QString& name : archives) onServer.insert(name, QImageReader(www.filePath(name)).size());
  const QDateTime loaded = QDateTime::fromMSecsSinceEpoch(Line(lines, QStringLiteral("loaded")).toLongLong());
  ASSERT_TRUE(loaded.isValid() && loaded.toMSecsSinceEpoch() > 0) << report.toStdString();
  int hours = 0, fallbacks = 0;
  QSet<QString> shownArchives;
  const QStringList photoLines = lines.filter(QRegularExpression(QStringLiteral("^photo [-+]?\\d+ ")));
  ASSERT_EQ(photoLines.size(), 6) << report.toStdString();
  for (const QString& line : photoLines) {
    SCOPED_TRACE(line.toStdString());
    const int step = line.section(QLatin1Char(' '), 1, 1).toInt();
    hours += step;
    const QRegularExpressionMatch m = photoLine.match(line.section(QLatin1Char(' '), 2));
    ASSERT_TRUE(m.hasMatch());
    const QString want = ArchiveName(loaded.addSecs(3600 * hours));
    EXPECT_EQ(m.captured(5), want);  // the caption
    EXPECT_EQ(m.captured(6), want);  // the alternative text
    EXPECT_EQ(m.captured(4), QStringLiteral("600x450"));
    const QSize natural(m.captured(2).toInt(), m.captured(3).toInt());
    const QList<int> answers = http.Answers(QStringLiteral("/www/") + want);
    if (onServer.contains(want)) {
      EXPECT_EQ(m.captured(1), want);
      EXPECT_EQ(natural, onServer.value(want));
      EXPECT_EQ(m.captured(7), QStringLiteral("0"));
      EXPECT_TRUE(answers.contains(200)) << http.Log().toStdString();
      shownArchives.insert(want);
    } else {
      EXPECT_EQ(m.captured(1), QStringLiteral("nophoto.gif"));
      EXPECT_EQ(natural, QSize(1, 1));
      EXPECT_EQ(m.captured(7), QStringLiteral("1"));
      EXPECT_EQ(answers, QList<int>({404})) << http.Log().toStdString();
      ++fallbacks;
    }
  }
  // Both archive copies were reached, whatever hour the browser started in (the steps
  // go back three hours), and at least the step a day ahead found none.
  EXPECT_EQ(shownArchives, QSet<QString>(archives.begin(), archives.end()));
  EXPECT_GE(fallbacks, 1);
  EXPECT_TRUE(http.Answers(QStringLiteral("/www/nophoto.gif")).contains(200)) << http.Log().toStdString();
}

}  // namespace
