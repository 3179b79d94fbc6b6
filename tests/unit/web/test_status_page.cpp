// The status page text: the assembled page line by line against a golden text, the
// inserted values, the listings, and the layout pass that may only move blanks and
// line breaks.
#include "core/web/status_page.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <set>

#include "core/controller/raw_data.h"
#include "core/serial/comm_port.h"
#include "core/support/assertion.h"
#include "core/support/text_files.h"
#include "core/support/text_forms.h"
#include "support/no_ports.h"

using namespace Qt::StringLiterals;

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString Joined(const QStringList& lines) { return lines.join(kCrLf); }

// Compares two texts line by line (lines end at CR LF), so that a failure names the
// first line that differs instead of printing two pages.
void ExpectSameLines(const QString& expected, const QString& actual) {
  const QStringList want = expected.split(kCrLf);
  const QStringList got = actual.split(kCrLf);
  const qsizetype n = std::min(want.size(), got.size());
  for (qsizetype i = 0; i < n; ++i) {
    ASSERT_EQ(want[i].toStdString(), got[i].toStdString()) << "line " << i + 1;
  }
  ASSERT_EQ(want.size(), got.size()) << "number of lines";
  // CR or LF alone would pass the split unnoticed.
  EXPECT_EQ(expected.toStdString(), actual.toStdString());
}

bool IsLayoutBlank(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

QString WithoutBlanks(QString text) {
  text.removeIf(IsLayoutBlank);
  return text;
}

// Where in WithoutBlanks(text) a run of blanks or line breaks stood. A layout pass may
// add such places, and take away one that touches a tag (text is trimmed at its tags);
// it must never join two words.
std::set<qsizetype> BlankPlaces(const QString& text) {
  std::set<qsizetype> places;
  qsizetype solid = 0;
  for (QChar c : text) {
    if (IsLayoutBlank(c))
      places.insert(solid);
    else
      ++solid;
  }
  return places;
}

void SetChannel(TPoints& table, int number, const QString& name, const QString& value,
                qint32 color = -1) {
  TPoint& p = *table.Item(number - 1);
  p.DisplayName = name;
  p.Value = value;
  p.Color = color;
}

class StatusPageTest : public ::testing::Test {
 protected:
  StatusPageTest() : data_(ports_) {
    settings_.Title = QStringLiteral("Дача у озера");
    now_ = EncodeDateTime(2009, 1, 31, 14, 5, 9);
  }

  // A house with readings in every table: named and unnamed channels, on and off, one
  // sensor without data, channels with and without a series colour.
  void FillReadings() {
    SetChannel(data_.Temperatures, 1, QStringLiteral("Зал"), QStringLiteral("21.5"),
               0x000080);
    SetChannel(data_.Temperatures, 2, QString(), QStringLiteral("22.0"));  // not configured
    SetChannel(data_.Temperatures, 3, QStringLiteral("Улица"), QStringLiteral("NoData"));
    data_.Analogs.Item(0)->Suffix = QStringLiteral("бар");
    SetChannel(data_.Analogs, 1, QStringLiteral("Давление"), QStringLiteral("1.25"),
               0x008000);
    SetChannel(data_.Outputs, 1, QString(), QStringLiteral("1"));  // unnamed, on
    SetChannel(data_.Outputs, 2, QStringLiteral("Насос"), QStringLiteral("0"));
    SetChannel(data_.Outputs, 3, QString(), QStringLiteral("0"));  // unnamed, off
    SetChannel(data_.Programs, 3, QStringLiteral("Полив"), QStringLiteral("0"));
    SetChannel(data_.Programs, 10, QString(), QStringLiteral("1"));
  }

  QString Assemble() const { return AssembleStatusPage(data_, settings_, now_); }
  QString Build() const { return BuildStatusPage(data_, settings_, now_); }

  TNoPorts ports_;
  TRawData data_;
  TPageSettings settings_;
  TDateTime now_ = 0;
};

// Lines 1 to 30 of every page made at 2009-01-31 14:05 for the title above.
const QStringList kHead = {
    u"<!DOCTYPE html>"_s,
    u"<html lang=\"ru\"> <head>"_s,
    u" <meta http-equiv=\"refresh\" content=\"600\"/>"_s,
    u" <meta charset=\"utf-8\"/>"_s,
    u"<title>Дача у озера</title>"_s,
    u"<style type=\"text/css\">"_s,
    u"p {float:left;border:1px solid #E0F0E0;padding:2px;margin:0;}"_s,
    u"</style>"_s,
    u"<script>"_s,
    u" var date=new Date();"_s,
    u" var hour=date.getHours();"_s,
    u" function pic(url) { document.plot.src=url; }"_s,
    u" function nextphoto(dh) { date.setHours(1*hour+dh); showphoto(); }"_s,
    u" function showphoto()"_s,
    u" {year=date.getFullYear();"_s,
    u"  month=date.getMonth()+1; if (month<10) month='0'+month;"_s,
    u"  day=date.getDate();      if   (day<10)   day='0'+day;"_s,
    u"  hour=date.getHours();    if  (hour<10)  hour='0'+hour;"_s,
    u"  photourl=photoname+'_'+year+'-'+month+'-'+day+'_'+hour+'h'+photoext;"_s,
    u"  document.photo.src=photourl;"_s,
    u"  photourl=photourl.substring(photourl.lastIndexOf('/')+1,999);"_s,
    u"  document.photo.alt=photourl;"_s,
    u"  document.getElementById('phototitle').innerHTML=photourl;"_s,
    u" }"_s,
    u"</script>"_s,
    u"<!-- pageinfo date=\"2009-01-31\" -->"_s,
    u"</head>"_s,
    u"<body>"_s,
    u"<div style=\"width:600px;float:left;\">"_s,
    u"<a href=\"index.html\"><img src=\"week.gif\" name=\"plot\" "_s,
};

// The readings of FillReadings and the period pictures, to the end of the page.
const QStringList kReadingsAndPictures = {
    u"<p>2009-01-31 14:05"_s,
    u""_s,
    u"<br />T1<span style=\"color:#800000;font-weight:bold;\"> = 21.5 гр | Зал </span>"_s,
    u"<br />T3<span style=\"color:#000000;\"> | Улица </span>"_s,
    u""_s,
    u"<br />A1<span style=\"color:#008000;font-weight:bold;\"> = 1.25 бар | Давление </span><br />"_s,
    u""_s,
    u"<br />O1<span style=\"color:#000000;\"> = 1  |  </span>"_s,
    u"<br />O2<span style=\"color:#000000;\"> = 0  | Насос </span>"_s,
    u""_s,
    u"<br />P3<span style=\"color:#000000;\"> = 0  | Полив </span>"_s,
    u"<br />P10<span style=\"color:#000000;\"> = 1  |  </span>"_s,
    u"</p>"_s,
    u"<p><a title=\"День\" href=\"javascript:pic('day.gif')\"><img src=\"day.gif\" width=\"150\" height=\"112\"/></a></p>"_s,
    u"<p><a title=\"Неделя\" href=\"javascript:pic('week.gif')\"><img src=\"week.gif\" width=\"150\" height=\"112\"/></a></p>"_s,
    u"<p><a title=\"Месяц\" href=\"javascript:pic('month.gif')\"><img src=\"month.gif\" width=\"150\" height=\"112\"/></a></p>"_s,
    u"<p><a title=\"Год\" href=\"javascript:pic('year.gif')\"><img src=\"year.gif\" width=\"150\" height=\"112\"/></a> </p>"_s,
    u"</body></html>"_s,
};

TEST_F(StatusPageTest, AssemblesThePageWithAPhotoLineByLine) {
  FillReadings();
  settings_.PhotoFile = QStringLiteral("cam/photo.jpg");
  QStringList golden = kHead;
  golden += QStringList{
      u" width=\"600\" height=\"450\"/></a> <br /><img src=\"cam/photo.jpg\" name=\"photo\" "_s,
      u"onerror=\"if(this.src.slice(-11)!='nophoto.gif')this.src='nophoto.gif';\" "_s,
      u" width=\"600\" height=\"450\" />"_s,
      u"<br /><b>"_s,
      u"<p style=\"float:left;margin:0.5em;\"><a href=\"javascript:nextphoto(-24);\"> ... -24 час ... </a></p >"_s,
      u"<p style=\"float:left;margin:0.5em;\"><a href=\"javascript:nextphoto(-1);\"> ... -1 час ... </a></p >"_s,
      u"<p style=\"float:right;margin:0.5em;\"><a href=\"javascript:nextphoto(+24);\"> ... +24 час ... </a></p>"_s,
      u"<p style=\"float:right;margin:0.5em;\"><a href=\"javascript:nextphoto(+1);\"> ... +1 час ... </a></p>"_s,
      u"</b><p style=\"text-align:center;float:none;\" id=\"phototitle\">"_s,
      u"cam/photo.jpg</p>"_s,
      u"<p style=\"clear:both;\">&nbsp;</p>"_s,
      u"</div>"_s,
      u""_s,
      u"<script>"_s,
      u"var photosrc=document.photo.src;"_s,
      u"var photoname=photosrc.substring(0,photosrc.lastIndexOf('.'));"_s,
      u"var photoext=photosrc.substring(photosrc.lastIndexOf('.'),999);"_s,
      u"</script>"_s,
  };
  golden += kReadingsAndPictures;
  ExpectSameLines(Joined(golden), Assemble());
}

// Without a photo: no photo element, no links, no closing tag for the division, both
// scripts all the same; the photo script reads an empty source when there is no photo.
TEST_F(StatusPageTest, AssemblesThePageWithoutAPhotoLineByLine) {
  FillReadings();
  QStringList golden = kHead;
  golden += QStringList{
      u" width=\"600\" height=\"450\"/></a> <br /><script>"_s,
      u"var photosrc=document.photo?document.photo.src:'';"_s,
      u"var photoname=photosrc.substring(0,photosrc.lastIndexOf('.'));"_s,
      u"var photoext=photosrc.substring(photosrc.lastIndexOf('.'),999);"_s,
      u"</script>"_s,
  };
  golden += kReadingsAndPictures;
  const QString page = Assemble();
  ExpectSameLines(Joined(golden), page);
  EXPECT_FALSE(page.contains(u"name=\"photo\""_s));
  EXPECT_FALSE(page.contains(u"javascript:nextphoto"_s));
  EXPECT_FALSE(page.contains(u"</div>"_s));
}

// Empty tables give empty listings; the readings paragraph keeps its frame, with the
// line break after the analog inputs.
TEST_F(StatusPageTest, EmptyTablesGiveAnEmptyReadingsFrame) {
  const QString page = Assemble();
  const QString frame = Joined({u"<p>2009-01-31 14:05"_s, u""_s, u"<br />"_s, u""_s,
                                u""_s, u"</p>"_s, u"<p><a title=\"День\""_s});
  EXPECT_TRUE(page.contains(frame)) << page.toStdString();
}

// The values put into the page: the refresh span rounded to whole seconds, the small
// pictures a quarter of the chart size with the remainder dropped, the picture names
// as configured and the main picture always the week's.
TEST_F(StatusPageTest, InsertsTheConfiguredValues) {
  struct Case {
    double intervalSeconds;
    int width, height;
    const char16_t* refresh;
    const char16_t* plot;
    const char16_t* small;
  };
  const Case cases[] = {
      {600, 600, 450, u"content=\"600\"", u" width=\"600\" height=\"450\"/>",
       u"width=\"150\" height=\"112\"/>"},
      {599.6, 601, 451, u"content=\"600\"", u" width=\"601\" height=\"451\"/>",
       u"width=\"150\" height=\"112\"/>"},
      {30.4, 800, 600, u"content=\"30\"", u" width=\"800\" height=\"600\"/>",
       u"width=\"200\" height=\"150\"/>"},
      {3600, 3, 7, u"content=\"3600\"", u" width=\"3\" height=\"7\"/>",
       u"width=\"0\" height=\"1\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.intervalSeconds);
    settings_.FileInterval = c.intervalSeconds / 86400.0;
    settings_.ChartWidth = c.width;
    settings_.ChartHeight = c.height;
    const QStringList lines = Assemble().split(kCrLf);
    EXPECT_EQ(lines[2], u" <meta http-equiv=\"refresh\" "_s + QString::fromUtf16(c.refresh) +
                            u"/>"_s);
    EXPECT_TRUE(lines[30].startsWith(QString::fromUtf16(c.plot))) << lines[30].toStdString();
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(lines[lines.size() - 5 + i].contains(QString::fromUtf16(c.small)))
          << lines[lines.size() - 5 + i].toStdString();
    }
    // The division around the main picture is 600 pixels wide whatever the chart size.
    EXPECT_EQ(lines[28], u"<div style=\"width:600px;float:left;\">"_s);
  }
}

TEST_F(StatusPageTest, MainPictureIsAlwaysTheWeekAndPeriodsComeInOrder) {
  settings_.DayPicture = QStringLiteral("d1.gif");
  settings_.WeekPicture = QStringLiteral("w1.gif");
  settings_.MonthPicture = QStringLiteral("m1.gif");
  settings_.YearPicture = QStringLiteral("y1.gif");
  const QStringList lines = Assemble().split(kCrLf);
  EXPECT_EQ(lines[29], u"<a href=\"index.html\"><img src=\"w1.gif\" name=\"plot\" "_s);
  const QStringList periods = lines.mid(lines.size() - 5, 4);
  const QStringList expected = {
      u"<p><a title=\"День\" href=\"javascript:pic('d1.gif')\"><img src=\"d1.gif\" width=\"150\" height=\"112\"/></a></p>"_s,
      u"<p><a title=\"Неделя\" href=\"javascript:pic('w1.gif')\"><img src=\"w1.gif\" width=\"150\" height=\"112\"/></a></p>"_s,
      u"<p><a title=\"Месяц\" href=\"javascript:pic('m1.gif')\"><img src=\"m1.gif\" width=\"150\" height=\"112\"/></a></p>"_s,
      u"<p><a title=\"Год\" href=\"javascript:pic('y1.gif')\"><img src=\"y1.gif\" width=\"150\" height=\"112\"/></a> </p>"_s,
  };
  EXPECT_EQ(expected, periods);
}

// Which channels the readings list: a name or the value "1" puts a channel in,
// whatever the table.
TEST_F(StatusPageTest, ListsAChannelOnlyWhenConfiguredOrOn) {
  struct Case {
    TPoints TRawData::*table;
    int number;
    const char16_t* name;
    const char16_t* value;
    bool listed;
  };
  const Case cases[] = {
      {&TRawData::Temperatures, 5, u"", u"21.6", false},
      {&TRawData::Temperatures, 5, u"Кухня", u"21.6", true},
      {&TRawData::Temperatures, 32, u"", u"1", true},
      {&TRawData::Outputs, 12, u"", u"0", false},
      {&TRawData::Outputs, 12, u"", u"1", true},
      {&TRawData::Outputs, 12, u"", u"1.0", false},
      {&TRawData::Programs, 32, u"", u"2", false},
      {&TRawData::Programs, 32, u"Котёл", u"", true},
      {&TRawData::Analogs, 2, u"", u"NoData", false},
      {&TRawData::Analogs, 2, u"Бак", u"NoData", true},
  };
  for (const Case& c : cases) {
    TRawData data(ports_);
    TPoints& table = data.*c.table;
    SetChannel(table, c.number, QString::fromUtf16(c.name), QString::fromUtf16(c.value));
    const QString id = table.Item(c.number - 1)->Identifier();
    SCOPED_TRACE(id.toStdString() + " '" + QString::fromUtf16(c.value).toStdString() + "'");
    const QString page = AssembleStatusPage(data, settings_, now_);
    EXPECT_EQ(c.listed, page.contains(u"<br />"_s + id + u"<span"_s));
  }
}

// The layout pass only moves blanks and line breaks, and it does lay the page out.
TEST_F(StatusPageTest, LayoutPassChangesOnlyBlanksAndLineBreaks) {
  FillReadings();
  for (const QString& photo : {QString(), QStringLiteral("cam/photo.jpg")}) {
    SCOPED_TRACE(photo.toStdString());
    settings_.PhotoFile = photo;
    const QString assembled = Assemble();
    const QString built = Build();
    EXPECT_EQ(WithoutBlanks(assembled).toStdString(), WithoutBlanks(built).toStdString());
    const std::set<qsizetype> builtPlaces = BlankPlaces(built);
    const QString solid = WithoutBlanks(assembled);
    for (qsizetype place : BlankPlaces(assembled)) {
      const bool atTag = (place < solid.size() && solid[place] == u'<') ||
                         (place > 0 && solid[place - 1] == u'>');
      EXPECT_TRUE(atTag || builtPlaces.count(place))
          << "blank taken away before: " << solid.mid(place, 40).toStdString();
    }
    EXPECT_NE(assembled, built);
    EXPECT_TRUE(built.startsWith(u"<!DOCTYPE html>\r\n<html lang=\"ru\">\r\n <head>\r\n"_s))
        << built.left(80).toStdString();
    // The scripts keep their exact text, line breaks and runs of blanks included.
    EXPECT_TRUE(built.contains(u"  day=date.getDate();      if   (day<10)   day='0'+day;\r\n"
                               u"  hour=date.getHours();    if  (hour<10)  hour='0'+hour;"_s));
    EXPECT_TRUE(built.endsWith(u"</html>"_s));
  }
}

// Names from the configuration are written as HTML entities where they would end an
// attribute or open a tag, before and after the layout pass.
TEST_F(StatusPageTest, ConfiguredNamesAreWrittenAsEntities) {
  settings_.Title = u"Дом & \"сад\" <1>"_s;
  settings_.PhotoFile = u"cam/a\"b&c.jpg"_s;
  settings_.DayPicture = u"d<1>.gif"_s;
  const QStringList expected = {
      u"<title>Дом &amp; &quot;сад&quot; &lt;1&gt;</title>"_s,
      u"<img src=\"cam/a&quot;b&amp;c.jpg\" name=\"photo\""_s,
      u"cam/a&quot;b&amp;c.jpg</p>"_s,
      u"href=\"javascript:pic('d&lt;1&gt;.gif')\""_s,
      u"<img src=\"d&lt;1&gt;.gif\""_s,
  };
  const QString assembled = Assemble();
  const QString built = Build();
  for (const QString& piece : expected) {
    EXPECT_TRUE(assembled.contains(piece)) << piece.toStdString();
    EXPECT_TRUE(built.contains(piece)) << piece.toStdString();
  }
  EXPECT_FALSE(built.contains(u"<1>"_s));
}

// Raised alerts put a banner right after the body's start, before the main picture:
// each alert with since when (the time alone for today, the date too for an older
// one), the names as entities. With the controller silent the banner says since when,
// and the readings carry the time of the last reply, greyed, never the time of now.
TEST_F(StatusPageTest, RaisedAlertsPutABannerAboveThePicturesAndSilenceMarksTheValuesStale) {
  FillReadings();
  data_.LastDataTime = EncodeDateTime(2009, 1, 31, 13, 40, 0);
  settings_.Alerts = {{u"Keller <N> (T2) below 3"_s, EncodeDateTime(2009, 1, 31, 3, 10, 0)},
                      {u"publishing failing"_s, EncodeDateTime(2009, 1, 30, 22, 5, 0)}};
  settings_.ControllerSilent = true;
  settings_.SilentSince = data_.LastDataTime;
  const QStringList banner = {
      u"<body>"_s,
      u"<div id=\"alerts\" style=\"clear:both;border:2px solid #C00000;background:#FFE8E8;color:#800000;"
      u"padding:4px;margin:0 0 6px 0;\">"_s,
      u"<b>Alert</b>"_s,
      u"<br />Keller &lt;N&gt; (T2) below 3 since 03:10"_s,
      u"<br />publishing failing since 2009-01-30 22:05"_s,
      u"<br />no reply from the controller since 13:40: the values below are of that time"_s,
      u"</div>"_s,
      u"<div style=\"width:600px;float:left;\">"_s,
  };
  const QString page = Assemble();
  EXPECT_TRUE(page.contains(Joined(banner))) << page.toStdString();
  EXPECT_TRUE(page.contains(u"\r\n<p id=\"stale\" style=\"color:#808080;\">2009-01-31 13:40 (last reply)\r\n"_s))
      << page.toStdString();
  EXPECT_FALSE(page.contains(u"2009-01-31 14:05"_s));
  EXPECT_TRUE(page.contains(u"= 21.5 гр | Зал"_s));
  // The layout pass keeps the banner where it is.
  const QString built = Build();
  EXPECT_LT(built.indexOf(u"id=\"alerts\""_s), built.indexOf(u"name=\"plot\""_s));

  // Alerts without the silence: the readings are current.
  settings_.ControllerSilent = false;
  const QString current = Assemble();
  EXPECT_TRUE(current.contains(u"\r\n<p>2009-01-31 14:05\r\n"_s));
  EXPECT_FALSE(current.contains(u"no reply"_s));
  EXPECT_FALSE(current.contains(u"stale"_s));

  // None raised: not a byte of the banner.
  settings_.Alerts.clear();
  EXPECT_FALSE(Assemble().contains(u"alerts"_s));
}

// The page is saved as UTF-8 through code page 1251: every character of it, the
// Russian texts included, must come back from the file.
TEST_F(StatusPageTest, SurvivesTheTextFileWriter) {
  FillReadings();
  settings_.PhotoFile = QStringLiteral("photo.jpg");
  const QString page = Build();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString name = dir.filePath(QStringLiteral("tmp.html"));
  ASSERT_TRUE(WriteTextFile(name, page, 1));
  const QByteArray bytes = ReadFileRaw(name);
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  EXPECT_TRUE(bytes.contains(QStringLiteral("title=\"Неделя\"").toUtf8()));
  const TTextFile back = ReadTextFile(name);
  EXPECT_EQ(1, back.Kind);
  EXPECT_EQ(page.toStdString(), back.Text.toStdString());
}

}  // namespace
