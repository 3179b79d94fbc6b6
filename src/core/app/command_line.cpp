#include "core/app/command_line.h"

#include "core/support/runtime.h"
#include "core/support/text_forms.h"

namespace {

constexpr int kMinCycleMs = 100;
constexpr int kMaxCycleMs = 24 * 3600 * 1000;
constexpr int kMaxClockRate = 1000;

}  // namespace

TCommandLine ParseCommandLine(const QStringList& arguments) {
  TCommandLine line;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    QString option = arguments[i];
    QString value;
    bool inlineValue = false;
    if (option.startsWith(QLatin1String("--")) && option.contains(QLatin1Char('='))) {
      value = option.mid(option.indexOf(QLatin1Char('=')) + 1);
      option = option.left(option.indexOf(QLatin1Char('=')));
      inlineValue = true;
    }
    const auto takeValue = [&]() -> bool {
      if (inlineValue) return true;
      if (i + 1 >= arguments.size()) {
        line.Error = option + QStringLiteral(" needs a value");
        return false;
      }
      value = arguments[++i];
      return true;
    };
    if (option == QLatin1String("--headless") && !inlineValue) {
      line.Headless = true;
    } else if ((option == QLatin1String("--help") || option == QLatin1String("-h")) && !inlineValue) {
      line.Help = true;
    } else if (option == QLatin1String("--version") && !inlineValue) {
      line.Version = true;
    } else if (option == QLatin1String("--check-config") && !inlineValue) {
      line.CheckConfig = true;
    } else if (option == QLatin1String("--test-alert") && !inlineValue) {
      line.TestAlert = true;
    } else if (option == QLatin1String("--set-credentials") && !inlineValue) {
      line.SetCredentials = true;
    } else if (option == QLatin1String("--forget-credentials") && !inlineValue) {
      line.ForgetCredentials = true;
    } else if (option == QLatin1String("--dir")) {
      if (!takeValue()) return line;
      if (value.isEmpty()) {
        line.Error = QStringLiteral("--dir needs a folder");
        return line;
      }
      line.Dir = value;
    } else if (option == QLatin1String("--cycle-ms")) {
      if (!takeValue()) return line;
      const qint64 ms = TextToInt(value, -1);
      if (ms < kMinCycleMs || ms > kMaxCycleMs) {
        line.Error = QStringLiteral("--cycle-ms takes milliseconds from %1 to %2, not \"%3\"")
                         .arg(kMinCycleMs)
                         .arg(kMaxCycleMs)
                         .arg(value);
        return line;
      }
      line.CycleMs = int(ms);
      line.CycleMsGiven = true;
    } else if (option == QLatin1String("--clock-rate")) {
      if (!takeValue()) return line;
      const qint64 rate = TextToInt(value, -1);
      if (rate < 1 || rate > kMaxClockRate) {
        line.Error = QStringLiteral("--clock-rate takes a factor from 1 to %1, not \"%2\"").arg(kMaxClockRate).arg(value);
        return line;
      }
      line.ClockRate = int(rate);
    } else if (option == QLatin1String("--sign-command") || option == QLatin1String("--expires") ||
               option == QLatin1String("--seq")) {
      if (!takeValue()) return line;
      if (option == QLatin1String("--sign-command")) line.SignCommand = true;
      (option == QLatin1String("--sign-command") ? line.SignPairs
       : option == QLatin1String("--expires")    ? line.SignExpires
                                                 : line.SignSeq) = value;
    } else if (option == QLatin1String("--picture")) {
      if (!takeValue()) return line;
      if (!QStringList{QStringLiteral("day"), QStringLiteral("week"), QStringLiteral("month"), QStringLiteral("year")}
               .contains(value)) {
        line.Error = QStringLiteral("--picture takes day, week, month or year, not \"%1\"").arg(value);
        return line;
      }
      line.Picture = value;
    } else {
      line.Error = QStringLiteral("unknown option \"%1\"").arg(arguments[i]);
      return line;
    }
  }
  if (!line.SignCommand && !(line.SignExpires.isEmpty() && line.SignSeq.isEmpty()))
    line.Error = QStringLiteral("--expires and --seq go with --sign-command");
  if (line.SetCredentials && line.ForgetCredentials)
    line.Error = QStringLiteral("--set-credentials and --forget-credentials go one at a time");
  return line;
}

int CycleTimerMs(const TCommandLine& line) {
  return line.CycleMsGiven ? line.CycleMs : MillisecondsAtRate(line.CycleMs, line.ClockRate);
}

int TickTimerMs(const TCommandLine& line) { return MillisecondsAtRate(1000, line.ClockRate); }

QString CommandLineHelp(const QString& program) {
  return QStringLiteral(
             "Usage: %1 [--headless] [--dir FOLDER] [--cycle-ms MS]\n"
             "       %1 --check-config [--dir FOLDER]\n"
             "       %1 --test-alert [--dir FOLDER]\n"
             "       %1 --set-credentials | --forget-credentials [--dir FOLDER]\n"
             "\n"
             "Tarnhof, the home controller: polls the BM8036 controller every 10 seconds,\n"
             "keeps the history, writes the status page and applies the command file.\n"
             "It reads %1.xml and keeps %1.log in the working folder.\n"
             "\n"
             "Options:\n"
             "  --headless      run without a window and without a display; messages and\n"
             "                  the status trace go to standard error. Ctrl-C or SIGTERM\n"
             "                  end it in order (a second Ctrl-C ends it at once).\n"
             "  --dir FOLDER    run in FOLDER instead of the current folder.\n"
             "  --cycle-ms MS   the control cycle's interval in real milliseconds\n"
             "                  (default 10000; for tests and demonstrations).\n"
             "  --clock-rate N  for testing only: the program's clock runs N times as fast\n"
             "                  (1 to 1000): the control cycle, the schedules and retry\n"
             "                  delays; server timeouts stay real time, waits on the\n"
             "                  controller at most 10 times as fast, so only against the\n"
             "                  simulator (bm8036-sim --no-pace).\n"
             "  --check-config  check %1.xml and print what is wrong in it (naming the\n"
             "                  line), then the settings in effect (the password masked);\n"
             "                  exit code 0: nothing found, 1: something found, 2: the\n"
             "                  file cannot be read. Touches neither the controller nor\n"
             "                  the network.\n"
             "  --test-alert    send one test message through every alert delivery of\n"
             "                  %1.xml (mail, webhook) and say for each whether it\n"
             "                  arrived at the server; exit code 0: all did, 1: one\n"
             "                  failed or none is configured. Leaves the controller and\n"
             "                  the running program alone.\n"
             "  --sign-command 'P3=\"1\" P5=\"0\"' [--expires 24h] [--seq N]\n"
             "                  print a command file signed with the key of the ftp\n"
             "                  section (seq: the Unix time; expires: 24h, 90m, 7d or a\n"
             "                  time yyyy-mm-dd_hh:nn), and exit.\n"
             "  --set-credentials\n"
             "                  ask for the FTP user name and password again (at the\n"
             "                  terminal, or in a window without one), store them for\n"
             "                  this user and machine, and exit.\n"
             "  --forget-credentials\n"
             "                  remove the stored FTP user name and password, say which\n"
             "                  file held them, and exit.\n"
             "  --picture P     write the picture P (day, week, month or year) from the\n"
             "                  history and the configuration, then exit: no window, no\n"
             "                  controller, no upload.\n"
             "  --version       print the version and exit.\n"
             "  -h, --help      print this text and exit.\n"
             "\n"
             "FTP credentials: the user and pw attributes of the ftp section, or asked for\n"
             "once (in a window, or at the terminal with --headless) and then kept for\n"
             "this user and machine; --set-credentials enters them anew.\n")
      .arg(program);
}
