// The soak: months of control cycles of the window-free program in this process, one
// cycle per simulated hour, against the unpaced simulator on a pseudo-terminal and a
// loopback pyftpdlib that the FTP worker thread talks to for real. The clock runs with
// real time (the waits for replies and transfers are real) and jumps an hour between
// cycles; the files the cycle writes get the simulated time as their stamps, as a file
// system on that clock would give them. Each hour ends when every changed file is on
// the server. Memory (resident set), open descriptors and threads are printed at the
// end of each simulated month and must stay flat: later months are compared with the
// first, by amount, never by time. Every archive copy on the server holds the picture
// it stands for.
//
// TARNHOF_SOAK_MONTHS (default 1) is the number of calendar months from 1 January
// 2025; `./run soak` runs twelve (8 760 hours).
#include <gtest/gtest.h>
#include <gif_lib.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <cstdio>
#include <malloc.h>
#include <utility>
#include <vector>

#include "core/controller/raw_data.h"
#include "platform/ftp/curl_ftp_link.h"
#include "support/emulation.h"
#include "support/ftp_server.h"
#include "support/sim_process.h"
#include "ui/chart/qt_chart.h"
#include "unit/app/app_rig.h"

namespace {

struct TUsage {
  double rssMb = 0;
  double heapMb = 0;  // of the allocator's heap, the part in use
  int fds = 0;
  int threads = 0;
};

TUsage Usage() {
  TUsage u;
  const QByteArray status = FileBytes(QStringLiteral("/proc/self/status"));
  const QRegularExpression rss(QStringLiteral(R"(VmRSS:\s+(\d+) kB)"));
  u.rssMb = rss.match(QString::fromLatin1(status)).captured(1).toDouble() / 1024.0;
  u.fds = int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
  u.threads = int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
  u.heapMb = double(mallinfo2().uordblks) / (1024.0 * 1024.0);
  return u;
}

bool WholeGif(const QString& file) {
  int error = 0;
  GifFileType* gif = DGifOpenFileName(QFile::encodeName(file).constData(), &error);
  if (!gif) return false;
  const bool ok = DGifSlurp(gif) == GIF_OK && gif->SWidth == 600 && gif->SHeight == 450;
  DGifCloseFile(gif, &error);
  return ok;
}

int SoakMonths() {
  const int months = qEnvironmentVariableIntValue("TARNHOF_SOAK_MONTHS");
  return months >= 1 && months <= 120 ? months : 1;
}

TEST(Soak, MonthsOfHourlyCyclesStayFlatAndLoseNothing) {
  TSimProcess sim({QStringLiteral("--no-pace"), QStringLiteral("--set"), QStringLiteral("T1=21.5"),
                   QStringLiteral("--set"), QStringLiteral("T2=-3.5"), QStringLiteral("--set"), QStringLiteral("A1=512")});
  ASSERT_FALSE(sim.Path().isEmpty());
  TFtpServer server;
  ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
  ASSERT_TRUE(QDir().mkpath(server.Path(QStringLiteral("www"))));
  ASSERT_TRUE(WriteBytes(server.Path(QStringLiteral("www/tmp.txt")), "nothing to do\r\n"));

  const QDate first(2025, 1, 1);
  const QDate end = first.addMonths(SoakMonths());
  TRunningClock clock(FromQDateTime(QDateTime(first, QTime(0, 30))));
  TAppRig rig(&clock, nullptr);
  TQtChart drawing;
  rig.chart = &drawing;
  rig.makeFtp = [](TFtpSettings settings, IFtpLink::ResultHandler handler) {
    settings.PauseMs = 0;  // the pause between tasks spares a real server; here it only costs time
    return MakeCurlFtpLink(settings, std::move(handler));
  };
  ASSERT_TRUE(QFile::link(sim.Path(), QStringLiteral("ports/com5")));
  rig.WriteConfig(QStringLiteral("<temperature T1=\"Kitchen\" T2=\"Outside\" /><analog A1=\"Pressure\" A1min=\"0\" A1max=\"6\" />"
                                 "<ftp host=\"%1\" dir=\"www\" user=\"%2\" pw=\"%3\" fileinterval=\"600\""
                                 " plotinterval=\"3600\" timeout=\"60\" />")
                      .arg(server.Host(), TFtpServer::kUser, TFtpServer::kPassword));
  TMainCore& core = rig.Start();
  const QStringList published{core.YearPicture, core.MonthPicture, core.WeekPicture, core.DayPicture, core.PageFile};

  const auto allPublished = [&] {
    if (core.Ftp->TaskCount() != 0) return false;
    for (const QString& f : published)
      if (core.Publishing->PublishedTime(f) != TMainCore::FileStamp(f)) return false;
    return true;
  };

  QElapsedTimer wall;
  wall.start();
  std::vector<TUsage> months;
  TUsage firstWeek;
  int hours = 0, dayPictures = 0, stuckHours = 0, failures = 0;
  int month = first.month();
  // Each day picture as drawn, with its stamp: the archive named after its hour must
  // come to hold the picture drawn an hour before it.
  std::vector<std::pair<TDateTime, QByteArray>> dayDrawn;
  for (;;) {
    const QDateTime written = QDateTime::currentDateTime().addSecs(-1);
    core.tmMainTimer();
    // What this cycle wrote carries the simulated hour.
    for (const QString& f : published) {
      if (QFileInfo(f).lastModified() >= written) {
        ASSERT_TRUE(SetStamp(f, clock.Now()));
        if (f == core.DayPicture) {
          ++dayPictures;
          dayDrawn.emplace_back(TMainCore::FileStamp(f), QCryptographicHash::hash(FileBytes(f), QCryptographicHash::Md5));
        }
      }
    }
    ++hours;
    QElapsedTimer hour;
    hour.start();
    while (!allPublished() && hour.elapsed() < 30000) {
      core.tmFtpTimer();
      Pump().ProcessEvents(1);
    }
    if (!allPublished()) ++stuckHours;
    // The rig's view records every trace entry and event; what a year of them would
    // cost is the test's, not the program's, so they are looked at and let go hourly.
    for (const QString& text : rig.view.Texts()) {
      static const QRegularExpression failure(QStringLiteral("cannot|fail|no complete|no controller|Timeout"));
      if (failure.match(text).hasMatch() && ++failures <= 3) ADD_FAILURE() << "hour " << hours << ": " << text.toStdString();
    }
    rig.view.traces.clear();
    rig.view.events.clear();

    if (hours == 7 * 24) {
      firstWeek = Usage();
      std::printf("soak week 1 (%d hours): rss %.1f MB (heap in use %.1f MB), fds %d, threads %d\n", hours,
                  firstWeek.rssMb, firstWeek.heapMb, firstWeek.fds, firstWeek.threads);
    }
    clock.JumpSeconds(3600);
    const QDate next = ToQDateTime(clock.Now()).date();
    if (next.month() != month) {
      months.push_back(Usage());
      const TUsage& u = months.back();
      std::printf("soak month %2zu (%d hours, %.0f s): rss %.1f MB (heap in use %.1f MB), fds %d, threads %d\n",
                  months.size(), hours, double(wall.elapsed()) / 1000.0, u.rssMb, u.heapMb, u.fds, u.threads);
      std::fflush(stdout);
      month = next.month();
    }
    if (next >= end) break;
  }

  EXPECT_EQ(stuckHours, 0);
  EXPECT_EQ(failures, 0);
  // The history: a whole line for every hour.
  const QByteArray log = FileBytes(core.LogFileName);
  EXPECT_EQ(CountLines(log), hours);
  EXPECT_TRUE(log.endsWith("\r\n"));
  const QRegularExpression form(QStringLiteral(
      R"(^<list t="\d{4}-\d\d-\d\d_\d\d:\d\d" T1="21\.5" T2="-3\.5" A1="[0-9.]+"( [A-Za-z]\d+="[^"]*")* />$)"));
  int bad = 0;
  for (const QByteArray& line : log.split('\n'))
    if (!line.isEmpty() && !form.match(QString::fromLatin1(line.trimmed())).hasMatch() && ++bad <= 3)
      ADD_FAILURE() << "history line: " << line.toStdString();
  EXPECT_EQ(bad, 0);
  // In memory: every hour, or past the held span its hours and the line before them,
  // with at most an eighth more between two drops from the front.
  const int spanLines = int(TDataLines::kDefaultHeldSpan * 24);
  if (hours <= spanLines) {
    EXPECT_EQ(core.RawData->Lines.Count(), hours);
  } else {
    EXPECT_GE(core.RawData->Lines.Count(), spanLines + 1);
    EXPECT_LE(core.RawData->Lines.Count(), (spanLines + 2) + (spanLines + 2) / 8 + 64);
  }

  // The pictures and the page current (younger than their limits), whole, and on the
  // server as they are here; each hourly day picture replaced the one before, which
  // stays under its hour's name.
  const TDateTime now = clock.Now();
  const struct {
    QString file;
    TDateTime limit;
  } current[] = {{core.YearPicture, TMainCore::kYearPictureLimit},
                 {core.MonthPicture, TMainCore::kMonthPictureLimit},
                 {core.WeekPicture, TMainCore::kWeekPictureLimit},
                 {core.DayPicture, 1.0 / 24},
                 {core.PageFile, 1.0 / 24}};
  for (const auto& c : current) {
    SCOPED_TRACE(c.file.toStdString());
    EXPECT_LE(now - TMainCore::FileStamp(c.file), c.limit + 1.0 / 24);
    EXPECT_EQ(FileBytes(server.Path(QStringLiteral("www/") + c.file)), FileBytes(c.file));
    if (c.file.endsWith(QLatin1String(".gif"))) {
      EXPECT_TRUE(WholeGif(c.file));
    }
  }
  EXPECT_EQ(dayPictures, hours);
  const QStringList dayArchives =
      QDir(server.Path(QStringLiteral("www"))).entryList({QStringLiteral("day_*h.gif")}, QDir::Files);
  EXPECT_EQ(dayArchives.size(), hours - 1);
  // Each upload renamed the copy before it once: a second rename would have put the
  // new picture under the archive name and the old one would be gone.
  int wrongArchives = 0;
  for (size_t i = 1; i < dayDrawn.size(); ++i) {
    const QString archive = TPublishing::ArchiveName(core.DayPicture, dayDrawn[i].first);
    const QByteArray held = QCryptographicHash::hash(FileBytes(server.Path(QStringLiteral("www/") + archive)),
                                                     QCryptographicHash::Md5);
    if (held != dayDrawn[i - 1].second && ++wrongArchives <= 3)
      ADD_FAILURE() << archive.toStdString() << " does not hold the picture drawn an hour before it";
  }
  EXPECT_EQ(wrongArchives, 0);
  EXPECT_TRUE(QDir(server.Path(QStringLiteral("www"))).entryList({QStringLiteral("*_tmp_*")}, QDir::Files).isEmpty());

  // Flat: no later month above the first (a soak of one month: above its first week)
  // by more than the history it has gained (under a kilobyte a line in memory) and a
  // few megabytes of slack for the allocator; descriptors and threads as then.
  ASSERT_FALSE(months.empty());
  // Under qemu-user the resident set is mostly the emulator's own (its translated
  // code and tables grow with what has run, not with what the program holds), so
  // there the heap in use stands for the program's memory.
  const bool emulated = UnderQemuUser();
  if (emulated) std::printf("soak: under qemu-user, memory is judged by the heap in use, not the resident set\n");
  const auto memory = [emulated](const TUsage& u) { return emulated ? u.heapMb : u.rssMb; };
  const TUsage& base = months.size() > 1 ? months.front() : firstWeek;
  for (size_t m = months.size() > 1 ? 1 : 0; m < months.size(); ++m) {
    SCOPED_TRACE("month " + std::to_string(m + 1));
    EXPECT_LE(memory(months[m]), memory(base) + 4.0 + 0.001 * hours);
    EXPECT_LE(months[m].fds, base.fds + 2);
    EXPECT_LE(months[m].threads, base.threads + 1);
  }
  std::printf("soak: %d hours in %.0f s of wall time, %d history lines, %lld day archives on the server\n", hours,
              double(wall.elapsed()) / 1000.0, CountLines(log), (long long)dayArchives.size());
}

}  // namespace
