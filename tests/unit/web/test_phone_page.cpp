// The phone page's markup: every value of a fixture in place, what the top says with
// alerts, with none and with a silent controller, the photo's hourly steps, and names
// from the configuration that try to become markup or script.
#include "core/web/phone_page.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>

#include "core/support/text_forms.h"

namespace {

TDateTime At(int hour, int minute, int day = 1) {
  return FromQDateTime(QDateTime(QDate(2024, 5, day), QTime(hour, minute)));
}

TExportChannel Channel(const char* id, const QString& name, std::optional<double> value, const QString& unit = {}) {
  return TExportChannel{QString::fromLatin1(id), name, value, unit};
}

// A house with a value missing, an output on and a program off, polled a minute ago.
TExportState Fixture() {
  TExportState s;
  s.Title = QStringLiteral("Haus am See");
  s.LastPoll = At(13, 4);
  s.ControllerAnswers = true;
  s.Temperatures = {Channel("T1", QStringLiteral("Kitchen"), 21.5, QStringLiteral("°C")),
                    Channel("T2", QStringLiteral("Outside"), -3.5, QStringLiteral("°C")),
                    Channel("T3", QStringLiteral("Cellar"), std::nullopt, QStringLiteral("°C"))};
  s.Analogs = {Channel("A1", QStringLiteral("Pressure"), 1.25, QStringLiteral("bar"))};
  s.Outputs = {Channel("O1", QStringLiteral("Pump"), 1.0)};
  s.Programs = {Channel("P3", QStringLiteral("Night setback"), 0.0)};
  return s;
}

TPhonePageSettings Settings() {
  TPhonePageSettings p;
  p.PhotoFile = QStringLiteral("cam.jpg");
  return p;
}

const TDateTime kNow = At(13, 5);

// The opening tag of the element with this id, or empty.
QString TagWithId(const QString& page, const QString& id) {
  const QRegularExpression re(QStringLiteral("<[a-z]+[^>]* id=\"%1\"[^>]*>").arg(QRegularExpression::escape(id)));
  return re.match(page).captured(0);
}

// The text of the element with this id up to its first child or end tag.
QString TextOf(const QString& page, const QString& id) {
  const QString tag = TagWithId(page, id);
  if (tag.isEmpty()) return QStringLiteral("(none)");
  const qsizetype from = page.indexOf(tag) + tag.size();
  return page.mid(from, page.indexOf(u'<', from) - from);
}

bool Hidden(const QString& page, const QString& id) { return TagWithId(page, id).contains(QStringLiteral(" hidden")); }

TEST(PhonePage, EveryValueNameAndUnitIsInTheMarkup) {
  const QString page = BuildPhonePage(Fixture(), Settings(), kNow);
  const struct {
    const char* id;
    const char* text;
  } values[] = {{"v-T1", "21.5"}, {"v-T2", "-3.5"}, {"v-T3", "–"}, {"v-A1", "1.25"}, {"v-O1", "on"}, {"v-P3", "off"}};
  for (const auto& v : values) EXPECT_EQ(TextOf(page, QString::fromLatin1(v.id)), QString::fromUtf8(v.text)) << v.id;
  for (const char* text : {"Kitchen", "Outside", "Cellar", "Pressure", "Pump", "Night setback", "°C", "bar"})
    EXPECT_TRUE(page.contains(QString::fromUtf8(text))) << text;
  EXPECT_TRUE(TagWithId(page, QStringLiteral("v-O1")).contains(QStringLiteral("class=\"sw on\"")));
  EXPECT_TRUE(TagWithId(page, QStringLiteral("v-P3")).contains(QStringLiteral("class=\"sw off\"")));
  EXPECT_EQ(TextOf(page, QStringLiteral("lastpoll")), QStringLiteral("2024-05-01 13:04"));
  EXPECT_EQ(TextOf(page, QStringLiteral("controller")), QStringLiteral("The controller answers"));
  EXPECT_TRUE(page.contains(QStringLiteral("<title>Haus am See</title>")));
  // The script's interval and the reading's time, as status.json gives it.
  const QString body = page.mid(page.indexOf(QStringLiteral("<body")), 200);
  EXPECT_TRUE(body.contains(QStringLiteral("data-interval=\"600\""))) << body.toStdString();
  EXPECT_TRUE(body.contains(QStringLiteral("data-polled=\"%1\"")
                                .arg(ToQDateTime(At(13, 4)).toSecsSinceEpoch()))) << body.toStdString();
  // Without the script the page reloads itself every interval.
  EXPECT_TRUE(page.contains(QStringLiteral("<noscript><meta http-equiv=\"refresh\" content=\"600\"></noscript>")));
  // What matters first comes before the readings, the readings before the charts.
  const qsizetype top = page.indexOf(QStringLiteral("id=\"state\"")), readings = page.indexOf(QStringLiteral("id=\"v-T1\"")),
                  charts = page.indexOf(QStringLiteral("class=\"chart\"")), photo = page.indexOf(QStringLiteral("id=\"photo\""));
  EXPECT_TRUE(top > 0 && top < readings && readings < charts && charts < photo);
  // The four charts, each a link to its picture, at the configured aspect.
  for (const char* gif : {"day.gif", "week.gif", "month.gif", "year.gif"})
    EXPECT_TRUE(page.contains(QStringLiteral("<a class=\"chart\" href=\"%1\">").arg(QLatin1String(gif)))) << gif;
  EXPECT_EQ(page.count(QStringLiteral("width=\"600\" height=\"450\"")), 5);
  // Nothing from another host: no absolute URL anywhere.
  EXPECT_FALSE(page.contains(QStringLiteral("http:"))) << page.toStdString();
  EXPECT_FALSE(page.contains(QStringLiteral("https:")));
  EXPECT_FALSE(page.contains(QRegularExpression(QStringLiteral("(src|href)=\"//"))));
}

TEST(PhonePage, TheTopSaysAlertsAllWellOrASilentController) {
  struct Case {
    const char* what;
    std::function<void(TExportState&)> change;
    bool allWell, silent, stale;
    QStringList alerts;
  };
  const Case cases[] = {
      {"all well", [](TExportState&) {}, true, false, false, {}},
      {"two alerts, one of an earlier day",
       [](TExportState& s) {
         s.Alerts = {{QStringLiteral("T3"), QStringLiteral("Cellar (T3) below 3"), TAlertKind::Below, At(12, 40)},
                     {QStringLiteral("publishing"), QStringLiteral("uploads fail"), TAlertKind::Publishing,
                      At(23, 10) - 1.0}};
       },
       false, false, false, {"Cellar (T3) below 3 since 12:40", "uploads fail since 2024-04-30 23:10"}},
      {"controller silent", [](TExportState& s) { s.ControllerAnswers = false; }, true, true, false, {}},
      {"reading older than three intervals",
       [](TExportState& s) { s.LastPoll = kNow - 31 * kOneMinute; }, true, false, true, {}},
      {"no reading yet",
       [](TExportState& s) {
         s.LastPoll = 0;
         s.ControllerAnswers = false;
       },
       true, true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TExportState state = Fixture();
    c.change(state);
    const QString page = BuildPhonePage(state, Settings(), kNow);
    EXPECT_EQ(Hidden(page, QStringLiteral("allwell")), !c.allWell);
    EXPECT_EQ(Hidden(page, QStringLiteral("alerts")), c.alerts.isEmpty());
    QStringList items;
    const QRegularExpression li(QStringLiteral("<li>([^<]*)</li>"));
    const QString list = page.mid(page.indexOf(QStringLiteral("id=\"alerts\"")));
    for (auto m = li.globalMatch(list.left(list.indexOf(QStringLiteral("</ul>")))); m.hasNext();)
      items << m.next().captured(1);
    EXPECT_EQ(items, c.alerts);
    const QString controller = TagWithId(page, QStringLiteral("controller"));
    EXPECT_EQ(controller.contains(QStringLiteral("class=\"bad\"")), c.silent) << controller.toStdString();
    EXPECT_EQ(TextOf(page, QStringLiteral("controller")).startsWith(QStringLiteral("No reply")), c.silent);
    EXPECT_EQ(Hidden(page, QStringLiteral("stale")), !c.stale);
    const bool marked = c.silent || c.stale || !c.alerts.isEmpty();
    EXPECT_EQ(TagWithId(page, QStringLiteral("state")).contains(QStringLiteral("class=\"alert\"")), marked);
    if (state.LastPoll == 0) {
      EXPECT_EQ(TextOf(page, QStringLiteral("lastpoll")), QStringLiteral("none yet"));
    }
  }
}

TEST(PhonePage, PhotoStepsBackLinkTheHourlyArchive) {
  TPhonePageSettings settings = Settings();
  settings.PhotoFile = QStringLiteral("cam.jpg");
  // Just after midnight, a step back of an hour is the day before.
  const QString page = BuildPhonePage(Fixture(), settings, At(0, 20, 2));
  EXPECT_TRUE(page.contains(QStringLiteral("<a href=\"cam_2024-05-01_23h.jpg\" data-step=\"-1\">")));
  EXPECT_TRUE(page.contains(QStringLiteral("<a href=\"cam_2024-05-01_00h.jpg\" data-step=\"-24\">")));
  EXPECT_TRUE(page.contains(QChar(0x2212) + QStringLiteral("24 h</a>")));
  // Forward steps wait for the script.
  EXPECT_TRUE(page.contains(QStringLiteral("data-step=\"1\" hidden>")));
  EXPECT_TRUE(page.contains(QStringLiteral("data-photo=\"cam.jpg\" data-hour=\"2024-05-02T00\"")));
  settings.PhotoFile.clear();
  const QString without = BuildPhonePage(Fixture(), settings, kNow);
  EXPECT_FALSE(without.contains(QStringLiteral("id=\"photo\"")));
  EXPECT_FALSE(without.contains(QStringLiteral("data-step=\"")));
  EXPECT_FALSE(without.contains(QStringLiteral("data-photo=\"")));
}

// Tag names that the page itself writes; a hostile name must add none.
const QSet<QString> kTags = {"html", "head", "meta", "title", "noscript", "style", "body", "header", "h1", "h2",
                             "section", "ul", "li", "p", "span", "main", "a", "img", "nav", "script", "link"};

TEST(PhonePage, HostileNamesStayText) {
  const QString hostile[] = {
      QStringLiteral("</script><script>alert(1)</script>"),
      QStringLiteral("\"><img src=x onerror=alert(2)>"),
      QStringLiteral("' onmouseover='alert(3)"),
      QStringLiteral("<!-- & --> <style>body{display:none}</style>"),
  };
  for (const QString& h : hostile) {
    SCOPED_TRACE(h.toStdString());
    TExportState state = Fixture();
    state.Title = h;
    state.Temperatures[0].Name = h;
    state.Temperatures[0].Unit = h;
    state.Outputs[0].Name = h;
    state.Alerts = {{QStringLiteral("T1"), h, TAlertKind::Below, At(12, 0)}};
    TPhonePageSettings settings = Settings();
    settings.PhotoFile = h;
    settings.DayPicture = QStringLiteral("javascript:alert(4)");
    settings.WeekPicture = QStringLiteral("//elsewhere.example/week.gif");
    settings.Texts.AllWell = h;
    settings.Texts.Silent = h;  // in the markup and in the script's JSON
    settings.Texts.Age = h;
    const QString page = BuildPhonePage(state, settings, kNow);
    // A single quote needs no entity: every attribute value is double-quoted.
    if (h != h.toHtmlEscaped()) {
      EXPECT_FALSE(page.contains(h));
    }
    EXPECT_TRUE(page.contains(h.toHtmlEscaped()));
    // Only the page's own elements and attributes, no handler, no scheme. Attribute
    // values are double-quoted throughout: a tag is its name and name="value" pairs.
    QSet<QString> tags, attributes;
    const QRegularExpression tag(QStringLiteral("<([a-zA-Z][a-zA-Z0-9]*)((?:\\s+[^\\s=>]+(?:=\"[^\"]*\")?)*)\\s*>"));
    const QRegularExpression attribute(QStringLiteral("\\s+([^\\s=>]+)(?:=\"[^\"]*\")?"));
    for (auto m = tag.globalMatch(page); m.hasNext();) {
      const QRegularExpressionMatch t = m.next();
      tags.insert(t.captured(1).toLower());
      for (auto a = attribute.globalMatch(t.captured(2)); a.hasNext();) attributes.insert(a.next().captured(1).toLower());
    }
    EXPECT_EQ(page.count(u'<'), page.count(QRegularExpression(QStringLiteral("<[/!]?[a-zA-Z]"))) +
                                    page.count(QStringLiteral("< ")) + page.count(QStringLiteral("<=")))
        << "a < that starts no tag of the page";
    EXPECT_TRUE(tags.subtract(kTags).isEmpty()) << QStringList(tags.values()).join(u' ').toStdString();
    for (const QString& a : attributes) EXPECT_FALSE(a.startsWith(QStringLiteral("on"))) << a.toStdString();
    EXPECT_FALSE(page.contains(QStringLiteral("=\"javascript:")));
    EXPECT_FALSE(page.contains(QRegularExpression(QStringLiteral("(src|href)=\"//"))));
    EXPECT_TRUE(page.contains(QStringLiteral("href=\"javascript%3Aalert%284%29\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("href=\".//elsewhere.example/week.gif\"")));
    // The two script elements and the style end where the page ends them.
    EXPECT_EQ(page.count(QStringLiteral("</script")), 2);
    EXPECT_EQ(page.count(QStringLiteral("</style")), 1);
    EXPECT_EQ(page.count(QStringLiteral("<!--")), 0);
    // The JSON holds the texts with < > & escaped.
    const qsizetype json = page.indexOf(QStringLiteral("type=\"application/json\">"));
    const QString data = page.mid(json, page.indexOf(QStringLiteral("</script"), json) - json);
    EXPECT_FALSE(data.mid(data.indexOf(u'>') + 1).contains(u'<'));
    if (h.contains(u'<')) {
      EXPECT_TRUE(data.contains(QStringLiteral("\\u003c")));
    }
  }
}

TEST(PhonePage, FileBesideThePageOrNone) {
  const struct {
    const char* page;
    const char* name;
    const char* file;
  } cases[] = {
      {"tmp.html", "phone.html", "phone.html"},     {"www/index.html", "phone.html", "www/phone.html"},
      {"/srv/www/index.html", "m.htm", "/srv/www/m.htm"}, {"tmp.html", "", ""},
      {"tmp.html", "sub/phone.html", ""},           {"tmp.html", "../phone.html", ""},
      {"tmp.html", "..", ""},                       {"tmp.html", "a\\b.html", ""},
      {"tmp.html", "a\tb.html", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PhonePageFileFor(QString::fromLatin1(c.page), QString::fromLatin1(c.name)), QString::fromLatin1(c.file))
        << c.page << " " << c.name;
}

}  // namespace

// The page speaks the language setting's language: its words and its lang, with the
// values and names as they are; an unknown language gives the English page.
TEST(PhonePage, WordsFollowTheLanguageSetting) {
  const struct {
    const char* language;
    const char* lang;
    const char* allWell;
    const char* answers;
  } cases[] = {
      {"en", "en", "All well", "The controller answers"},
      {"ru", "ru", "Всё в порядке", "Контроллер отвечает"},
      {"de", "en", "All well", "The controller answers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    TPhonePageSettings settings = Settings();
    settings.Texts = PhoneTextsFor(QString::fromUtf8(c.language));
    const QString page = BuildPhonePage(Fixture(), settings, kNow);
    EXPECT_TRUE(page.contains(QStringLiteral("<html lang=\"%1\">").arg(QString::fromUtf8(c.lang))));
    EXPECT_EQ(TextOf(page, QStringLiteral("allwell")), QString::fromUtf8(c.allWell));
    EXPECT_EQ(TextOf(page, QStringLiteral("controller")), QString::fromUtf8(c.answers));
  }
  // Every word of the Russian page is its own, none left in English.
  const TPhoneTexts& en = EnglishPhoneTexts();
  const TPhoneTexts& ru = RussianPhoneTexts();
  for (const auto& [english, russian] :
       {std::pair{en.AllWell, ru.AllWell}, std::pair{en.LastReading, ru.LastReading}, std::pair{en.Silent, ru.Silent},
        std::pair{en.Stale, ru.Stale}, std::pair{en.Readings, ru.Readings}, std::pair{en.Programs, ru.Programs},
        std::pair{en.Outputs, ru.Outputs}, std::pair{en.Charts, ru.Charts}, std::pair{en.ChartAlt, ru.ChartAlt},
        std::pair{en.Photo, ru.Photo}, std::pair{en.NoPhoto, ru.NoPhoto}, std::pair{en.On, ru.On},
        std::pair{en.Off, ru.Off}, std::pair{en.Age, ru.Age}})
    EXPECT_NE(english, russian);
}
