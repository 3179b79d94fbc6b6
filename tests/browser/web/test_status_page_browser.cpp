// The written status page in a real browser: headless Chromium loads it from a folder
// that holds what the web server holds beside it (the pictures, the photo), and the
// DOM it builds must show the readings, the pictures and the photo; the page's scripts
// must run without an uncaught error and step through the photo archive.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>

#include "browser/web/chromium.h"
#include "core/controller/raw_data.h"
#include "core/serial/comm_port.h"
#include "core/support/assertion.h"
#include "core/support/text_files.h"
#include "core/support/text_forms.h"
#include "core/web/status_page.h"
#include "support/file_bytes.h"
#include "support/no_ports.h"
#include "support/program_finder.h"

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

const QString kVirtualTime = QStringLiteral("--virtual-time-budget=5000");

class StatusPageBrowserTest : public ::testing::Test {
 protected:
  StatusPageBrowserTest() : data_(ports_) {}

  void SetUp() override {
    const QString program = FindChromium();
    if (program.isEmpty()) {
      GTEST_SKIP() << "Chromium not found: install the Debian package chromium, or set "
                      "CHROMIUM to the browser's program";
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

  static void ExpectNoScriptError(const TBrowserRun& run) {
    for (const QString& line : run.Log.split(QLatin1Char('\n'))) {
      EXPECT_FALSE(line.contains(QStringLiteral("Uncaught"))) << line.toStdString();
    }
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
