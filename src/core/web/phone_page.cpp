#include "core/web/phone_page.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <cmath>
#include <limits>

#include "core/support/text_forms.h"

namespace {

// The style: one column on a phone, the readings in a grid of tiles and the charts two
// a row where the screen is wide. Every text is at least the body's 18 px, every link a
// tap target of 48 px or more; light and dark follow the system's choice.
const char kStyle[] = R"CSS(
:root{color-scheme:light dark;--bg:#fff;--fg:#111;--muted:#3d3d3d;--tile:#eef1ef;--line:#c8cdca;
--ok:#0b5d2b;--okbg:#e4f4e9;--bad:#8f0000;--badbg:#fde8e8;--link:#0a4fae}
@media (prefers-color-scheme:dark){:root{--bg:#121413;--fg:#ececec;--muted:#c4c4c4;--tile:#1f2421;
--line:#3e4541;--ok:#8fe0a8;--okbg:#12301c;--bad:#ffb4b4;--badbg:#3b1515;--link:#9cc3ff}}
*{box-sizing:border-box}
html{-webkit-text-size-adjust:100%;text-size-adjust:100%}
body{margin:0 auto;max-width:64rem;padding:0 1rem 2rem;font:18px/1.5 system-ui,sans-serif;
background:var(--bg);color:var(--fg);overflow-wrap:anywhere}
h1{font-size:1.5rem;line-height:1.25;margin:1rem 0 .75rem}
h2{font-size:1.25rem;margin:1.75rem 0 .5rem}
ul{list-style:none;margin:0;padding:0}
p{margin:.25rem 0}
a{color:var(--link)}
img{display:block;max-width:100%;height:auto}
[hidden]{display:none!important}
#state{border:2px solid var(--ok);background:var(--okbg);border-radius:.5rem;padding:.75rem 1rem}
#state.alert{border-color:var(--bad);background:var(--badbg)}
#allwell,.ok{color:var(--ok);font-weight:700}
#age{white-space:nowrap}
#alerts li,.bad,#stale{color:var(--bad);font-weight:700}
.readings{display:grid;grid-template-columns:repeat(auto-fill,minmax(10rem,1fr));gap:.5rem}
.readings li{background:var(--tile);border-radius:.5rem;padding:.5rem .75rem}
.readings .name{display:block;color:var(--muted)}
.value{font-size:2.25rem;font-weight:700;line-height:1.2}
.stale .value{color:var(--muted)}
.switches li{display:flex;justify-content:space-between;gap:1rem;padding:.5rem 0;border-bottom:1px solid var(--line)}
.sw.on{color:var(--ok);font-weight:700}
.charts{display:grid;grid-template-columns:repeat(auto-fit,minmax(min(100%,26rem),1fr));gap:1rem}
.chart{display:block;text-decoration:none;color:var(--fg)}
.chart span{display:block;padding:.25rem 0;font-weight:700}
.steps{display:flex;flex-wrap:wrap;gap:.5rem;margin:.5rem 0}
.steps a{display:inline-flex;align-items:center;justify-content:center;min-width:5rem;min-height:48px;
padding:0 1rem;border:2px solid var(--link);border-radius:.5rem;text-decoration:none;font-weight:700}
)CSS";

// The script: reads status.json beside the page every file interval and puts its values
// into the elements that show them, as text only; marks the data stale after three
// intervals without a newer reading; steps the photo through its hourly archive. The
// archive names are those publishing gives the replaced photos: the photo's name with
// "_yyyy-mm-dd_hhh" before its extension, in the house's time, counted from the hour
// the page was written.
const char kScript[] = R"JS(
(function () {
  "use strict";
  var body = document.body;
  var T = JSON.parse(document.getElementById("texts").textContent);
  var interval = Math.max(1, Number(body.getAttribute("data-interval")) || 600);
  var polled = Number(body.getAttribute("data-polled")) || 0;
  var answers = body.getAttribute("data-answers") === "1";
  var alerts = document.querySelectorAll("#alerts li").length;
  function el(id) { return document.getElementById(id); }
  function put(id, text) { var e = el(id); if (e && e.textContent !== text) e.textContent = text; }
  function when(iso, ref) {
    if (!iso) return "";
    var date = iso.slice(0, 10), time = iso.slice(11, 16);
    return ref && ref.slice(0, 10) === date ? time : date + " " + time;
  }
  function span(s) {
    s = Math.max(0, Math.round(s));
    if (s < 90) return T.seconds.replace("%1", s);
    if (s < 5400) return T.minutes.replace("%1", Math.round(s / 60));
    if (s < 129600) return T.hours.replace("%1", Math.round(s / 3600));
    return T.days.replace("%1", Math.round(s / 86400));
  }
  function mark() {
    var age = polled ? Date.now() / 1000 - polled : Infinity;
    var stale = !(age <= 3 * interval);
    put("age", polled ? T.age.replace("%1", span(age)) : "");
    el("stale").hidden = !stale;
    body.classList.toggle("stale", stale || !answers);
    el("state").className = alerts || stale || !answers ? "alert" : "";
  }
  function channels(list, sw) {
    (list || []).forEach(function (c) {
      var e = el("v-" + c.id);
      if (!e) return;
      var none = c.value === null || c.value === undefined;
      var text = none ? T.noValue : sw ? (c.value ? T.on : T.off) : String(c.value);
      if (e.textContent !== text) e.textContent = text;
      if (sw) e.className = "sw " + (none ? "none" : c.value ? "on" : "off");
    });
  }
  function apply(s) {
    if (!s || s.format !== 1) return;
    channels(s.temperatures, false);
    channels(s.analog, false);
    channels(s.outputs, true);
    channels(s.programs, true);
    var items = (s.alerts || []).map(function (a) {
      var since = when(a.since, s.written);
      return a.text + (since ? " " + T.since + " " + since : "");
    });
    var list = el("alerts");
    var shown = Array.prototype.map.call(list.children, function (li) { return li.textContent; });
    if (items.join("\n") !== shown.join("\n")) {
      list.textContent = "";
      items.forEach(function (text) {
        var li = document.createElement("li");
        li.textContent = text;
        list.appendChild(li);
      });
    }
    alerts = items.length;
    list.hidden = !alerts;
    el("allwell").hidden = !!alerts;
    put("lastpoll", s.lastPoll ? when(s.lastPoll) : T.noReading);
    answers = !!(s.controller && s.controller.answers);
    put("controller", answers ? T.answers : T.silent);
    el("controller").className = answers ? "ok" : "bad";
    polled = Number(s.lastPollTimestamp) || 0;
  }
  function poll() {
    fetch("status.json", { cache: "no-store" })
      .then(function (r) { if (!r.ok) throw new Error(String(r.status)); return r.json(); })
      .then(apply, function () {})
      .then(mark);
  }
  var photo = el("photo");
  if (photo) {
    var src = body.getAttribute("data-photo"), hour = body.getAttribute("data-hour");
    var slash = src.lastIndexOf("/"), dot = src.lastIndexOf(".");
    if (dot <= slash) dot = src.length;
    var base = Date.UTC(+hour.slice(0, 4), +hour.slice(5, 7) - 1, +hour.slice(8, 10), +hour.slice(11, 13));
    var back = 0;
    var two = function (n) { return (n < 10 ? "0" : "") + n; };
    var name = function (url) {
      try { return decodeURIComponent(url.slice(url.lastIndexOf("/") + 1)); } catch (e) { return url; }
    };
    var steps = document.querySelectorAll("[data-step]");
    var show = function (step) {
      back = Math.min(0, back + step);
      var url = src;
      if (back) {
        var t = new Date(base + back * 3600000);
        url = src.slice(0, dot) + "_" + t.getUTCFullYear() + "-" + two(t.getUTCMonth() + 1) + "-" +
              two(t.getUTCDate()) + "_" + two(t.getUTCHours()) + "h" + src.slice(dot);
      }
      photo.src = url;
      el("photolink").href = url;
      put("phototitle", name(url));
      steps.forEach(function (a) { if (Number(a.getAttribute("data-step")) > 0) a.hidden = !back; });
    };
    photo.addEventListener("error", function () { put("phototitle", T.noPhoto); });
    steps.forEach(function (a) {
      a.addEventListener("click", function (e) { e.preventDefault(); show(Number(a.getAttribute("data-step"))); });
    });
  }
  mark();
  if (location.protocol !== "file:") {
    poll();
    setInterval(poll, interval * 1000);
  }
  setInterval(mark, 5000);
})();
)JS";

QString Esc(const QString& text) { return text.toHtmlEscaped(); }

// A file beside the page as a link or picture source: percent-encoded (a colon too, so
// no name becomes a scheme such as "javascript:"), and one that begins with a slash
// kept on the page's host ("//host/x" would leave it).
QString Href(const QString& name) {
  QString url = QString::fromLatin1(QUrl::toPercentEncoding(name, "/"));
  if (url.startsWith(QLatin1Char('/'))) url.prepend(QLatin1Char('.'));
  return url.toHtmlEscaped();
}

// "yyyy-MM-dd HH:mm" of the house's clock; the script writes the same from the ISO form.
QString When(TDateTime t) { return ToQDateTime(t).toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

// The time alone when on the day of `ref`, else the date and time: as the script does.
QString Since(TDateTime since, TDateTime ref) {
  if (since <= 0) return QString();
  const QString a = When(since), b = When(ref);
  return a.left(10) == b.left(10) ? a.mid(11) : a;
}

QString Number(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

// The interval in whole seconds, at least one, held to a 32-bit count.
qint64 IntervalSeconds(TDateTime span) {
  double seconds = span * 86400.0;
  if (!std::isfinite(seconds) || seconds < 1) seconds = 1;
  seconds = std::min(seconds, double(std::numeric_limits<qint32>::max()));
  return std::llround(seconds);
}

// The words the script needs, as JSON inside the page: "<", ">" and "&" as \u escapes,
// so that no text can end the script element.
QString TextsJson(const TPhoneTexts& t) {
  const QJsonObject texts{
      {QStringLiteral("since"), t.Since},     {QStringLiteral("noReading"), t.NoReading},
      {QStringLiteral("age"), t.Age},         {QStringLiteral("seconds"), t.Seconds},
      {QStringLiteral("minutes"), t.Minutes}, {QStringLiteral("hours"), t.Hours},
      {QStringLiteral("days"), t.Days},       {QStringLiteral("answers"), t.Answers},
      {QStringLiteral("silent"), t.Silent},   {QStringLiteral("noPhoto"), t.NoPhoto},
      {QStringLiteral("on"), t.On},           {QStringLiteral("off"), t.Off},
      {QStringLiteral("noValue"), t.NoValue},
  };
  QString json = QString::fromUtf8(QJsonDocument(texts).toJson(QJsonDocument::Compact));
  json.replace(QLatin1Char('<'), QStringLiteral("\\u003c"));
  json.replace(QLatin1Char('>'), QStringLiteral("\\u003e"));
  json.replace(QLatin1Char('&'), QStringLiteral("\\u0026"));
  return json;
}

void AddMeasured(QString& page, const QList<TExportChannel>& channels, const TPhoneTexts& t) {
  for (const TExportChannel& c : channels) {
    page += QStringLiteral("<li><span class=\"name\">") + Esc(c.Name) + QStringLiteral("</span><span class=\"value\" id=\"v-") +
            Esc(c.Id) + QStringLiteral("\">") + (c.Value ? Number(*c.Value) : Esc(t.NoValue)) +
            QStringLiteral("</span> <span class=\"unit\">") + Esc(c.Unit) + QStringLiteral("</span></li>\n");
  }
}

void AddSwitched(QString& page, const QString& heading, const QList<TExportChannel>& channels, const TPhoneTexts& t) {
  if (channels.isEmpty()) return;
  page += QStringLiteral("<h2>") + Esc(heading) + QStringLiteral("</h2>\n<ul class=\"switches\">\n");
  for (const TExportChannel& c : channels) {
    const QString state = !c.Value ? QStringLiteral("none") : *c.Value != 0 ? QStringLiteral("on") : QStringLiteral("off");
    const QString text = !c.Value ? t.NoValue : *c.Value != 0 ? t.On : t.Off;
    page += QStringLiteral("<li><span>") + Esc(c.Name) + QStringLiteral("</span><span class=\"sw ") + state +
            QStringLiteral("\" id=\"v-") + Esc(c.Id) + QStringLiteral("\">") + Esc(text) + QStringLiteral("</span></li>\n");
  }
  page += QStringLiteral("</ul>\n");
}

// The archive name of the photo replaced in the hour of `t`, as publishing names it.
QString ArchiveOf(const QString& file, TDateTime t) {
  const int slash = int(file.lastIndexOf(QLatin1Char('/')));
  int point = int(file.lastIndexOf(QLatin1Char('.')));
  if (point <= slash) point = int(file.size());
  return file.left(point) + ToQDateTime(t).toString(QStringLiteral("_yyyy-MM-dd_HH")) + QLatin1Char('h') + file.mid(point);
}

}  // namespace

const TPhoneTexts& EnglishPhoneTexts() {
  static const TPhoneTexts texts;
  return texts;
}

const TPhoneTexts& RussianPhoneTexts() {
  static const TPhoneTexts texts = [] {
    TPhoneTexts t;
    t.Lang = QStringLiteral("ru");
    t.AllWell = QStringLiteral("Всё в порядке");
    t.Since = QStringLiteral("с");
    t.LastReading = QStringLiteral("Последнее измерение");
    t.NoReading = QStringLiteral("ещё нет");
    t.Age = QStringLiteral("%1 назад");
    t.Seconds = QStringLiteral("%1 с");
    t.Minutes = QStringLiteral("%1 мин");
    t.Hours = QStringLiteral("%1 ч");
    t.Days = QStringLiteral("%1 дн");
    t.Answers = QStringLiteral("Контроллер отвечает");
    t.Silent = QStringLiteral("Контроллер не отвечает: показаны значения последнего измерения");
    t.Stale = QStringLiteral("Данные устарели: новых измерений давно не было");
    t.Readings = QStringLiteral("Показания");
    t.Programs = QStringLiteral("Программы");
    t.Outputs = QStringLiteral("Выходы");
    t.Charts = QStringLiteral("Графики");
    t.Day = QStringLiteral("День");
    t.Week = QStringLiteral("Неделя");
    t.Month = QStringLiteral("Месяц");
    t.Year = QStringLiteral("Год");
    t.ChartAlt = QStringLiteral("График: %1, нажмите, чтобы увеличить");
    t.Photo = QStringLiteral("Фото");
    t.PhotoAlt = QStringLiteral("Фото %1");
    t.NoPhoto = QStringLiteral("нет фото за этот час");
    t.HourBack = QStringLiteral("−1 час");
    t.DayBack = QStringLiteral("−24 час");
    t.HourOn = QStringLiteral("+1 час");
    t.DayOn = QStringLiteral("+24 час");
    t.On = QStringLiteral("вкл");
    t.Off = QStringLiteral("выкл");
    return t;
  }();
  return texts;
}

const TPhoneTexts& PhoneTextsFor(const QString& language) {
  return language == QLatin1String("ru") ? RussianPhoneTexts() : EnglishPhoneTexts();
}

QString BuildPhonePage(const TExportState& state, const TPhonePageSettings& settings, TDateTime now) {
  const TPhoneTexts& t = settings.Texts;
  const qint64 interval = IntervalSeconds(settings.FileInterval);
  const bool stale = state.LastPoll <= 0 || (now - state.LastPoll) * 86400.0 > 3.0 * double(interval);
  const bool alerts = !state.Alerts.isEmpty();
  const bool photo = !settings.PhotoFile.isEmpty();
  const QString photoUrl = Href(settings.PhotoFile);

  QString page;
  page.reserve(16384);
  page += QStringLiteral("<!DOCTYPE html>\n<html lang=\"") + Esc(t.Lang) + QStringLiteral("\">\n<head>\n");
  page += QStringLiteral("<meta charset=\"utf-8\">\n"
                         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                         "<meta name=\"color-scheme\" content=\"light dark\">\n"
                         // No icon: the browser then asks the server for none.
                         "<link rel=\"icon\" href=\"data:,\">\n");
  page += QStringLiteral("<title>") + Esc(state.Title) + QStringLiteral("</title>\n");
  // Without the script the page reloads itself to show newer values.
  page += QStringLiteral("<noscript><meta http-equiv=\"refresh\" content=\"") + QString::number(interval) +
          QStringLiteral("\"></noscript>\n");
  page += QStringLiteral("<style>") + QString::fromUtf8(kStyle) + QStringLiteral("</style>\n</head>\n");
  page += QStringLiteral("<body data-interval=\"") + QString::number(interval) + QStringLiteral("\" data-polled=\"") +
          (state.LastPoll > 0 ? QString::number(ToQDateTime(state.LastPoll).toSecsSinceEpoch()) : QStringLiteral("0")) +
          QStringLiteral("\" data-answers=\"") + (state.ControllerAnswers ? u'1' : u'0') + u'"';
  if (photo)
    page += QStringLiteral(" data-photo=\"") + photoUrl + QStringLiteral("\" data-hour=\"") +
            ToQDateTime(now).toString(QStringLiteral("yyyy-MM-ddTHH")) + u'"';
  page += QStringLiteral(" class=\"") + (stale || !state.ControllerAnswers ? QStringLiteral("stale") : QString()) +
          QStringLiteral("\">\n");
  page += QStringLiteral("<header>\n<h1>") + Esc(state.Title.isEmpty() ? QStringLiteral("Tarnhof") : state.Title) +
          QStringLiteral("</h1>\n");

  // What matters first.
  page += QStringLiteral("<section id=\"state\"") +
          (alerts || stale || !state.ControllerAnswers ? QStringLiteral(" class=\"alert\"") : QString()) +
          QStringLiteral(" aria-live=\"polite\">\n");
  page += QStringLiteral("<ul id=\"alerts\"") + (alerts ? QString() : QStringLiteral(" hidden")) + QStringLiteral(">\n");
  for (const TAlertEngine::TRaised& a : state.Alerts) {
    const QString since = Since(a.Since, now);
    page += QStringLiteral("<li>") + Esc(a.Text + (since.isEmpty() ? QString() : u' ' + t.Since + u' ' + since)) +
            QStringLiteral("</li>\n");
  }
  page += QStringLiteral("</ul>\n<p id=\"allwell\"") + (alerts ? QStringLiteral(" hidden") : QString()) +
          QStringLiteral(">") + Esc(t.AllWell) + QStringLiteral("</p>\n");
  page += QStringLiteral("<p>") + Esc(t.LastReading) + QStringLiteral(": <span id=\"lastpoll\">") +
          (state.LastPoll > 0 ? When(state.LastPoll) : Esc(t.NoReading)) +
          QStringLiteral("</span> <span id=\"age\"></span></p>\n");
  page += QStringLiteral("<p id=\"controller\" class=\"") + (state.ControllerAnswers ? QStringLiteral("ok") : QStringLiteral("bad")) +
          QStringLiteral("\">") + Esc(state.ControllerAnswers ? t.Answers : t.Silent) + QStringLiteral("</p>\n");
  page += QStringLiteral("<p id=\"stale\"") + (stale ? QString() : QStringLiteral(" hidden")) + QStringLiteral(">") +
          Esc(t.Stale) + QStringLiteral("</p>\n</section>\n</header>\n<main>\n");

  // The readings, large.
  if (!state.Temperatures.isEmpty() || !state.Analogs.isEmpty()) {
    page += QStringLiteral("<h2>") + Esc(t.Readings) + QStringLiteral("</h2>\n<ul class=\"readings\">\n");
    AddMeasured(page, state.Temperatures, t);
    AddMeasured(page, state.Analogs, t);
    page += QStringLiteral("</ul>\n");
  }
  AddSwitched(page, t.Programs, state.Programs, t);
  AddSwitched(page, t.Outputs, state.Outputs, t);

  // The charts at the screen's width; a tap opens the picture alone, at its own size.
  struct TChart {
    const QString& Title;
    const QString& File;
  };
  const TChart charts[] = {{t.Day, settings.DayPicture},
                           {t.Week, settings.WeekPicture},
                           {t.Month, settings.MonthPicture},
                           {t.Year, settings.YearPicture}};
  const QString size = QStringLiteral("\" width=\"") + QString::number(std::max(1, settings.ChartWidth)) +
                       QStringLiteral("\" height=\"") + QString::number(std::max(1, settings.ChartHeight)) + u'"';
  page += QStringLiteral("<h2>") + Esc(t.Charts) + QStringLiteral("</h2>\n<ul class=\"charts\">\n");
  bool first = true;
  for (const TChart& c : charts) {
    const QString url = Href(c.File);
    page += QStringLiteral("<li><a class=\"chart\" href=\"") + url + QStringLiteral("\"><span>") + Esc(c.Title) +
            QStringLiteral("</span><img src=\"") + url + QStringLiteral("\" alt=\"") +
            Esc(QString(t.ChartAlt).replace(QStringLiteral("%1"), c.Title.toLower())) + size +
            (first ? QString() : QStringLiteral(" loading=\"lazy\"")) + QStringLiteral("></a></li>\n");
    first = false;
  }
  page += QStringLiteral("</ul>\n");

  // The photo with its hourly steps: the links back work without the script too.
  if (photo) {
    const QString name = settings.PhotoFile.mid(settings.PhotoFile.lastIndexOf(u'/') + 1);
    page += QStringLiteral("<h2>") + Esc(t.Photo) + QStringLiteral("</h2>\n<a id=\"photolink\" class=\"chart\" href=\"") +
            photoUrl + QStringLiteral("\"><img id=\"photo\" src=\"") + photoUrl + QStringLiteral("\" alt=\"") +
            Esc(QString(t.PhotoAlt).replace(QStringLiteral("%1"), name)) + size +
            QStringLiteral(" loading=\"lazy\"></a>\n<p id=\"phototitle\">") + Esc(name) + QStringLiteral("</p>\n");
    struct TStep {
      const QString& Text;
      int Hours;
    };
    const TStep steps[] = {{t.DayBack, -24}, {t.HourBack, -1}, {t.HourOn, 1}, {t.DayOn, 24}};
    page += QStringLiteral("<nav class=\"steps\" aria-label=\"") + Esc(t.Photo) + QStringLiteral("\">\n");
    for (const TStep& s : steps) {
      // Forward steps only once the script has stepped back; the script shows them.
      const QString href = s.Hours < 0 ? Href(ArchiveOf(settings.PhotoFile, now + s.Hours * kOneHour)) : photoUrl;
      page += QStringLiteral("<a href=\"") + href + QStringLiteral("\" data-step=\"") + QString::number(s.Hours) +
              u'"' + (s.Hours > 0 ? QStringLiteral(" hidden") : QString()) + u'>' + Esc(s.Text) +
              QStringLiteral("</a>\n");
    }
    page += QStringLiteral("</nav>\n");
  }
  page += QStringLiteral("</main>\n<script id=\"texts\" type=\"application/json\">") + TextsJson(t) +
          QStringLiteral("</script>\n<script>") + QString::fromUtf8(kScript) + QStringLiteral("</script>\n</body>\n</html>\n");
  return page;
}

QString PhonePageFileFor(const QString& pageFile, const QString& name) {
  if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name == QLatin1String(".") ||
      name == QLatin1String(".."))
    return QString();
  for (const QChar c : name)
    if (c.category() == QChar::Other_Control) return QString();
  return pageFile.left(pageFile.lastIndexOf(u'/') + 1) + name;
}
