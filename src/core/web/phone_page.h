#pragma once

#include <QString>

#include "core/export/export_state.h"
#include "core/support/datetime.h"

// The page for phones, written beside the status page each time that one is: what
// matters first at the top (the raised alerts or "all well", the time of the last
// reading, whether the controller answers), then the readings large, the programs and
// outputs, the four charts at the width of the screen and the photo with its hourly
// archive. One file, its style and script inside, nothing fetched from another host.
//
// Every value is in the markup: the page works without its script and from the file
// system (it then reloads itself every file interval). With the script it reads
// status.json beside it every file interval and updates the values in place; it shows
// the age of the data and marks them stale when status.json has not brought a newer
// reading for three file intervals, or when the controller does not answer.
//
// The elements the script and the browser tests find: #alerts (one <li> a raised
// alert), #allwell, #lastpoll, #age, #controller (class "ok" or "bad"), #stale,
// "v-ID" for each channel's value ("v-T1", "v-O3"), .chart for each chart link,
// #photo for the photo.

// The page's fixed words; a translation gives another set. Texts with %1 take a value.
struct TPhoneTexts {
  QString Lang = QStringLiteral("en");  // the html element's lang
  QString AllWell = QStringLiteral("All well");
  QString Since = QStringLiteral("since");             // "Cellar below 3 since 13:05"
  QString LastReading = QStringLiteral("Last reading");
  QString NoReading = QStringLiteral("none yet");
  QString Age = QStringLiteral("%1 ago");              // "4 min ago"
  QString Seconds = QStringLiteral("%1 s"), Minutes = QStringLiteral("%1 min"),
          Hours = QStringLiteral("%1 h"), Days = QStringLiteral("%1 d");
  QString Answers = QStringLiteral("The controller answers");
  QString Silent = QStringLiteral("No reply from the controller: the values are those of the last reading");
  QString Stale = QStringLiteral("Old data: no newer reading has come for a while");
  QString Readings = QStringLiteral("Readings");
  QString Programs = QStringLiteral("Programs");
  QString Outputs = QStringLiteral("Outputs");
  QString Charts = QStringLiteral("Charts");
  QString Day = QStringLiteral("Day"), Week = QStringLiteral("Week"), Month = QStringLiteral("Month"),
          Year = QStringLiteral("Year");
  QString ChartAlt = QStringLiteral("Chart of the %1, tap for a larger one");  // %1: "day" ...
  QString Photo = QStringLiteral("Photo");
  QString PhotoAlt = QStringLiteral("Photo of %1");    // %1: the photo's file name
  QString NoPhoto = QStringLiteral("no photo of that hour");
  QString HourBack = QStringLiteral("−1 h"), DayBack = QStringLiteral("−24 h"),
          HourOn = QStringLiteral("+1 h"), DayOn = QStringLiteral("+24 h");
  QString On = QStringLiteral("on"), Off = QStringLiteral("off");
  QString NoValue = QStringLiteral("–");              // a channel without a reading
};

// The English words, the page's own language.
const TPhoneTexts& EnglishPhoneTexts();
// The Russian words.
const TPhoneTexts& RussianPhoneTexts();
// The words for a language as the language setting gives it ("en", "ru"); English
// for any other.
const TPhoneTexts& PhoneTextsFor(const QString& language);

// What the phone page shows besides the state that status.json holds too.
struct TPhonePageSettings {
  // How often the program writes the page and status.json: the script's polling
  // interval, and without the script the page's reload. A span in days.
  TDateTime FileInterval = 600.0 / 86400.0;
  // The chart pictures and the photo beside the page, as the status page names them;
  // the photo empty: no photo block. The charts' size gives their aspect.
  QString DayPicture = QStringLiteral("day.gif");
  QString WeekPicture = QStringLiteral("week.gif");
  QString MonthPicture = QStringLiteral("month.gif");
  QString YearPicture = QStringLiteral("year.gif");
  QString PhotoFile;
  int ChartWidth = 600;
  int ChartHeight = 450;
  TPhoneTexts Texts = EnglishPhoneTexts();
};

// The page (to be saved as UTF-8) for the state as status.json gives it (the same TExportState), at `now`.
// Everything from the configuration (the title, the channel names and units, the
// alert texts, the file names) is written as text: &, <, > and " as entities, file
// names in links percent-encoded so that none becomes a scheme such as "javascript:",
// and `<` in the page's inline JSON as \u003c. No credential is part of the state.
QString BuildPhonePage(const TExportState& state, const TPhonePageSettings& settings, TDateTime now);

// The phone page's file for the setting's value: the name in the page's folder
// ("www/index.html", "phone.html" -> "www/phone.html"). Empty for an empty value (no
// phone page) and for a value that names a folder or is not a plain file name.
QString PhonePageFileFor(const QString& pageFile, const QString& name);
