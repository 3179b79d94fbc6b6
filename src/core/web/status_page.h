#pragma once

#include <QList>
#include <QString>

#include "core/support/datetime.h"

class TRawData;

// What the status page shows besides the channel tables. The control cycle fills it
// from the configuration and the main window's caption each time it builds the page.
struct TPageSettings {
  // How often the browser reloads the page: the configured file interval, a span in
  // days (600 s by default). Written into the page in whole seconds, rounded.
  TDateTime FileInterval = 600.0 / 86400.0;
  // The page title: the main window's caption. This and the file names below are
  // written with &, <, > and " as HTML entities.
  QString Title;
  // Size of the chart pictures in pixels; the main picture (and the photo) is shown at
  // this size, the four period pictures at a quarter of each, the remainder dropped.
  int ChartWidth = 600;
  int ChartHeight = 450;
  // File names of the chart pictures, as they lie beside the page on the web server.
  QString DayPicture = QStringLiteral("day.gif");
  QString WeekPicture = QStringLiteral("week.gif");
  QString MonthPicture = QStringLiteral("month.gif");
  QString YearPicture = QStringLiteral("year.gif");
  // File name of the camera photo; empty means the page has no photo block.
  QString PhotoFile;
  // The alerts raised now, for the banner at the top of the body. None: no banner, and
  // the page is exactly the page without alerts.
  struct TAlert {
    QString Text;  // "Cellar (T2) below 3"
    TDateTime Since = 0;
  };
  QList<TAlert> Alerts;
  // While the controller is not answering: the banner says since when (the end of
  // the last complete poll), and the readings are shown as the values of that time,
  // not as current ones.
  bool ControllerSilent = false;
  TDateTime SilentSince = 0;
};

// "hh:nn" for a moment of the day of `now`, "yyyy-mm-dd hh:nn" for one of another day.
QString SinceText(TDateTime since, TDateTime now);

// The page text as assembled line by line (CR LF line breaks), before the layout pass.
// `now` gives the date and time shown on the page. Reads `data` and changes nothing.
QString AssembleStatusPage(const TRawData& data, const TPageSettings& settings,
                           TDateTime now);

// The finished page: the assembled text read as HTML, laid out for a human reader and
// written back. It differs from AssembleStatusPage only in blanks and line breaks.
// The caller saves it with WriteTextFile(name, text, 1) (UTF-8 with a byte-order mark).
QString BuildStatusPage(const TRawData& data, const TPageSettings& settings,
                        TDateTime now);
