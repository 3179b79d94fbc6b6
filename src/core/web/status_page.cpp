#include "core/web/status_page.h"

#include <cmath>
#include <limits>

#include "core/controller/raw_data.h"
#include "core/doc/xml_doc.h"
#include "core/support/text_forms.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The head after the title: the style of the paragraphs and the photo navigation
// script. `photoname` and `photoext` are set by the photo script further down, which
// runs while the page loads, before any link can be clicked.
const char16_t* const kHeadScript[] = {
    u"<style type=\"text/css\">",
    u"p {float:left;border:1px solid #E0F0E0;padding:2px;margin:0;}",
    u"</style>",
    u"<script>",
    u" var date=new Date();",
    u" var hour=date.getHours();",
    u" function pic(url) { document.plot.src=url; }",
    u" function nextphoto(dh) { date.setHours(1*hour+dh); showphoto(); }",
    u" function showphoto()",
    u" {year=date.getFullYear();",
    u"  month=date.getMonth()+1; if (month<10) month='0'+month;",
    u"  day=date.getDate();      if   (day<10)   day='0'+day;",
    u"  hour=date.getHours();    if  (hour<10)  hour='0'+hour;",
    u"  photourl=photoname+'_'+year+'-'+month+'-'+day+'_'+hour+'h'+photoext;",
    u"  document.photo.src=photourl;",
    u"  photourl=photourl.substring(photourl.lastIndexOf('/')+1,999);",
    u"  document.photo.alt=photourl;",
    u"  document.getElementById('phototitle').innerHTML=photourl;",
    u" }",
    u"</script>",
};

// What the photo element does when its picture cannot be loaded: show nophoto.gif
// instead. The fallback is taken only while the element does not show it already:
// the web server may lack nophoto.gif as well (this system does not upload it), and a
// fallback that fails would otherwise request itself again and again for as long as
// the page is open. Every later step through the archive gets the fallback anew.
const char16_t kPhotoFallback[] =
    u"if(this.src.slice(-11)!='nophoto.gif')this.src='nophoto.gif';";

// The links under the photo that step through its hourly archive. The two left links
// close their paragraph with "</p >", the two right ones with "</p>"; browsers read
// both alike.
const char16_t* const kPhotoLinks[] = {
    u"<p style=\"float:left;margin:0.5em;\"><a href=\"javascript:nextphoto(-24);\">"
    u" ... -24 час ... </a></p >",
    u"<p style=\"float:left;margin:0.5em;\"><a href=\"javascript:nextphoto(-1);\">"
    u" ... -1 час ... </a></p >",
    u"<p style=\"float:right;margin:0.5em;\"><a href=\"javascript:nextphoto(+24);\">"
    u" ... +24 час ... </a></p>",
    u"<p style=\"float:right;margin:0.5em;\"><a href=\"javascript:nextphoto(+1);\">"
    u" ... +1 час ... </a></p>",
};

// The photo's URL at load time, split into the part before its extension and the
// extension; the archive names are built from the two.
const char16_t* const kPhotoScriptTail[] = {
    u"var photoname=photosrc.substring(0,photosrc.lastIndexOf('.'));",
    u"var photoext=photosrc.substring(photosrc.lastIndexOf('.'),999);",
    u"</script>",
};
const char16_t kPhotoSourceLine[] = u"var photosrc=document.photo.src;";
// Without a photo there is no element named "photo", and reading its source would
// throw on every load; the page then reads an empty source instead. The navigation
// that uses the two values exists only with a photo.
const char16_t kNoPhotoSourceLine[] =
    u"var photosrc=document.photo?document.photo.src:'';";

// The period pictures under the readings, in this order; clicking one shows that period
// in the main picture.
struct TPeriodLink {
  const char16_t* Title;
  QString TPageSettings::*Picture;
};
const TPeriodLink kPeriodLinks[] = {
    {u"День", &TPageSettings::DayPicture},
    {u"Неделя", &TPageSettings::WeekPicture},
    {u"Месяц", &TPageSettings::MonthPicture},
    {u"Год", &TPageSettings::YearPicture},
};

void AddLine(QString& out, const QString& text) {
  out += text;
  out += kCrLf;
}

void AddLines(QString& out, const auto& lines) {
  for (const char16_t* line : lines) AddLine(out, QString::fromUtf16(line));
}

QString Decimal(qint64 value) { return QString::number(value); }

// Names from the configuration go into element text and attribute values: &, <, > and
// the double quote are written as entities, so that a caption such as "Дом & сад" or a
// file name with a quote shows as it is and cannot end its attribute or open a tag.
// Plain names come out unchanged.
QString Escaped(const QString& text) { return text.toHtmlEscaped(); }

// The file interval in whole seconds, rounded half away from zero. Spans beyond what
// a page could sensibly carry are held to the range of a 32-bit count so that the
// conversion stays defined.
qint64 RefreshSeconds(TDateTime span) {
  double seconds = span * 86400.0;
  if (!std::isfinite(seconds)) seconds = 0;
  const double limit = std::numeric_limits<qint32>::max();
  if (seconds > limit) seconds = limit;
  if (seconds < -limit) seconds = -limit;
  return std::llround(seconds);
}

// The banner over everything else: the page's visitor sees first that something needs
// attention. Its own block across the page's width, so the floating pictures begin
// below it.
void AddBanner(QString& page, const TPageSettings& settings, TDateTime now) {
  AddLine(page, QStringLiteral("<div id=\"alerts\" style=\"clear:both;border:2px solid #C00000;"
                               "background:#FFE8E8;color:#800000;padding:4px;margin:0 0 6px 0;\">"));
  AddLine(page, QStringLiteral("<b>Alert</b>"));
  for (const TPageSettings::TAlert& alert : settings.Alerts)
    AddLine(page, QStringLiteral("<br />") + Escaped(alert.Text) + QStringLiteral(" since ") +
                      SinceText(alert.Since, now));
  if (settings.ControllerSilent)
    AddLine(page, QStringLiteral("<br />no reply from the controller since ") +
                      SinceText(settings.SilentSince, now) +
                      QStringLiteral(": the values below are of that time"));
  AddLine(page, QStringLiteral("</div>"));
}

}  // namespace

QString SinceText(TDateTime since, TDateTime now) {
  if (since <= 0) return QStringLiteral("the start");
  const QString time = TimeToText(since);
  return DateOf(since) == DateOf(now) ? time : DateToText(since) + QLatin1Char(' ') + time;
}

QString AssembleStatusPage(const TRawData& data, const TPageSettings& settings,
                           TDateTime now) {
  const QString plotWidth = Decimal(settings.ChartWidth);
  const QString plotHeight = Decimal(settings.ChartHeight);
  const QString smallWidth = Decimal(settings.ChartWidth / 4);
  const QString smallHeight = Decimal(settings.ChartHeight / 4);
  const QString today = DateToText(now);
  const QString clock = TimeToText(now);
  const bool hasPhoto = !settings.PhotoFile.isEmpty();
  const QString photo = Escaped(settings.PhotoFile);

  QString page;
  page.reserve(8192);

  // Head.
  AddLine(page, QStringLiteral("<!DOCTYPE html>"));
  AddLine(page, QStringLiteral("<html lang=\"ru\"> <head>"));
  AddLine(page, QStringLiteral(" <meta http-equiv=\"refresh\" content=\"") +
                    Decimal(RefreshSeconds(settings.FileInterval)) +
                    QStringLiteral("\"/>"));
  AddLine(page, QStringLiteral(" <meta charset=\"utf-8\"/>"));
  AddLine(page, QStringLiteral("<title>") + Escaped(settings.Title) + QStringLiteral("</title>"));
  AddLines(page, kHeadScript);
  AddLine(page, QStringLiteral("<!-- pageinfo date=\"") + today + QStringLiteral("\" -->"));
  AddLine(page, QStringLiteral("</head>"));
  AddLine(page, QStringLiteral("<body>"));
  if (!settings.Alerts.isEmpty() || settings.ControllerSilent) AddBanner(page, settings, now);

  // Main chart: always the week, whatever the main window shows. The division is 600
  // pixels wide whatever the chart size.
  AddLine(page, QStringLiteral("<div style=\"width:600px;float:left;\">"));
  AddLine(page, QStringLiteral("<a href=\"index.html\"><img src=\"") +
                    Escaped(settings.WeekPicture) + QStringLiteral("\" name=\"plot\" "));
  page += QStringLiteral(" width=\"") + plotWidth + QStringLiteral("\" height=\"") +
          plotHeight + QStringLiteral("\"/></a> <br />");

  // Photo block, shown at the chart size. Without a photo the division stays open;
  // browsers close it at the end of the body.
  if (hasPhoto) {
    AddLine(page, QStringLiteral("<img src=\"") + photo +
                      QStringLiteral("\" name=\"photo\" "));
    AddLine(page, QStringLiteral("onerror=\"") + QString::fromUtf16(kPhotoFallback) +
                      QStringLiteral("\" "));
    AddLine(page, QStringLiteral(" width=\"") + plotWidth + QStringLiteral("\" height=\"") +
                      plotHeight + QStringLiteral("\" />"));
    AddLine(page, QStringLiteral("<br /><b>"));
    AddLines(page, kPhotoLinks);
    AddLine(page, QStringLiteral("</b><p style=\"text-align:center;float:none;\" "
                                 "id=\"phototitle\">"));
    AddLine(page, photo + QStringLiteral("</p>"));
    AddLine(page, QStringLiteral("<p style=\"clear:both;\">&nbsp;</p>"));
    AddLine(page, QStringLiteral("</div>"));
    AddLine(page, QString());
  }

  // Photo script, always.
  AddLine(page, QStringLiteral("<script>"));
  AddLine(page, QString::fromUtf16(hasPhoto ? kPhotoSourceLine : kNoPhotoSourceLine));
  AddLines(page, kPhotoScriptTail);

  // Readings. Each listing puts a line break before every channel it lists.
  // Without replies the values are those of the last one: they carry its time, greyed,
  // and never the time of now.
  if (settings.ControllerSilent) {
    const TDateTime last = data.LastDataTime;
    AddLine(page, QStringLiteral("<p id=\"stale\" style=\"color:#808080;\">") +
                      (last > 0 ? DateToText(last) + QLatin1Char(' ') + TimeToText(last) +
                                      QStringLiteral(" (last reply)")
                                : QStringLiteral("no reply yet")));
  } else {
    AddLine(page, QStringLiteral("<p>") + today + QLatin1Char(' ') + clock);
  }
  AddLine(page, data.Temperatures.RenderHtml());
  AddLine(page, data.Analogs.RenderHtml() + QStringLiteral("<br />"));
  AddLine(page, data.Outputs.RenderHtml());
  AddLine(page, data.Programs.RenderHtml());
  AddLine(page, QStringLiteral("</p>"));

  // Period pictures; the last one closes its paragraph after a blank.
  for (const TPeriodLink& link : kPeriodLinks) {
    const QString picture = Escaped(settings.*link.Picture);
    const bool last = &link == &kPeriodLinks[std::size(kPeriodLinks) - 1];
    AddLine(page, QStringLiteral("<p><a title=\"") + QString::fromUtf16(link.Title) +
                      QStringLiteral("\" href=\"javascript:pic('") + picture +
                      QStringLiteral("')\"><img src=\"") + picture +
                      QStringLiteral("\" width=\"") + smallWidth +
                      QStringLiteral("\" height=\"") + smallHeight +
                      (last ? QStringLiteral("\"/></a> </p>") : QStringLiteral("\"/></a></p>")));
  }
  page += QStringLiteral("</body></html>");
  return page;
}

QString BuildStatusPage(const TRawData& data, const TPageSettings& settings,
                        TDateTime now) {
  TXmlDoc doc(AssembleStatusPage(data, settings, now));
  doc.Tidy();
  return doc.WriteText();
}
