// Publishing one cycle's files (the page, four pictures of a 600 x 450 chart's size,
// the command file) to a loopback FTP server with the program's worker, while a 10 ms
// timer runs on the main thread. Prints the longest lateness of that timer (goal:
// under 5 ms, the transfers never run on the main thread) and the process's CPU time
// over the wall time of the whole publishing (goal: under 0.02).
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

#include "core/app/publishing.h"
#include "core/ftp/ftp.h"
#include "support/ftp_server.h"
#include "platform/ftp/ftp_thread.h"

namespace {

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool WriteNoise(const QString& name, int size) {
  QByteArray b(size, Qt::Uninitialized);
  for (char& c : b) c = char(QRandomGenerator::global()->bounded(256));
  QFile f(name);
  return f.open(QIODevice::WriteOnly) && f.write(b) == size;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  TFtpServer server;
  if (!server.Error().isEmpty()) {
    std::fprintf(stderr, "bench_ftp: %s\n", qPrintable(server.Error()));
    return 1;
  }
  QTemporaryDir work;
  QDir::setCurrent(work.path());
  // A 600 x 450 chart saved as GIF is some 10 to 30 KB; the page some 10 KB.
  const struct {
    const char* name;
    int size;
  } files[] = {{"year.gif", 30000}, {"month.gif", 28000}, {"week.gif", 26000}, {"day.gif", 22000},
               {"tmp.html", 12000}};
  for (const auto& f : files)
    if (!WriteNoise(QString::fromLatin1(f.name), f.size)) return 1;
  QFile command(server.Path(QStringLiteral("tmp.txt")));
  if (!command.open(QIODevice::WriteOnly) || command.write("P1=\"1\" P2=\"0\"") < 0) return 1;
  command.close();

  TFtpSettings settings;
  settings.Host = server.Host();
  settings.User = TFtpServer::kUser;
  settings.Password = TFtpServer::kPassword;
  int results = 0, failures = 0;
  std::unique_ptr<TPublishing> publishing;
  TFtp ftp(
      settings,
      [&](const QString& c, const QString& f, const QString& a, const QString& r) {
        ++results;
        if (r != QLatin1String("ok")) ++failures;
        publishing->OnFtpResult(c, f, a, r);
      },
      &TFtpThread::Start);
  const TPublishing::TFiles names{QStringLiteral("year.gif"), QStringLiteral("month.gif"), QStringLiteral("week.gif"),
                                  QStringLiteral("day.gif"),  QString(),                   QStringLiteral("tmp.html"),
                                  QStringLiteral("tmp.txt")};
  publishing = std::make_unique<TPublishing>(&ftp, settings.Host, names, TPublishing::THooks());

  // The program's FTP timer (1 s) and a 10 ms timer that measures how late it runs.
  QTimer ftpTimer, fine;
  ftpTimer.setInterval(1000);
  fine.setInterval(10);
  fine.setTimerType(Qt::PreciseTimer);
  QElapsedTimer wall, sinceTick;
  qint64 longestGapNs = 0;
  QObject::connect(&fine, &QTimer::timeout, [&] {
    longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
    sinceTick.restart();
  });
  QObject::connect(&ftpTimer, &QTimer::timeout, [&] {
    ftp.Tick();
    publishing->Tick();
    if (results >= 6) app.quit();  // five uploads and the command file
  });
  const double cpuStart = CpuSeconds();
  wall.start();
  sinceTick.start();
  fine.start();
  ftpTimer.start();
  QTimer::singleShot(60000, &app, &QCoreApplication::quit);
  app.exec();
  const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
  const double cpu = CpuSeconds() - cpuStart;

  std::printf("ftp publishing: %d transfers (%d failed) in %.1f s wall\n", results, failures, wallSeconds);
  std::printf("longest gap between 10 ms ticks: %.2f ms, %.2f ms late (goal: under 5 ms late)\n",
              double(longestGapNs) / 1e6, double(longestGapNs) / 1e6 - 10);
  std::printf("cpu/wall over the publishing: %.4f (goal: under 0.02)\n", cpu / wallSeconds);
  return results >= 6 && failures == 0 ? 0 : 1;
}
