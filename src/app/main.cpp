// tarnhof: the home controller. With a window by default; --headless runs without one
// (and without a display: the charts are drawn on Qt's offscreen platform), writing its
// messages and trace to standard error.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include "app/check_config.h"
#include "app/test_alert_run.h"
#include "app/sign_command_main.h"
#include "app/credential_command.h"
#include "core/app/command_line.h"
#include "core/app/config.h"
#include "core/app/main_core.h"
#include "core/serial/comm_port.h"
#include "core/settings/tagged_setting.h"
#include "core/support/byte_helpers.h"
#include "core/support/runtime.h"
#include "core/support/activity_log.h"
#include "core/support/scaled_clock.h"
#include "core/support/text_forms.h"
#include "core/support/version.h"
#include "platform/files/folder_lock.h"
#include "platform/files/posix_file_entries.h"
#include "platform/files/runtime_folder.h"
#include "platform/ftp/curl_ftp_link.h"
#include "platform/machine/free_memory.h"
#include "platform/mail/alert_deliveries.h"
#include "platform/mqtt/mosquitto_link.h"
#include "platform/machine/machine_id.h"
#include "platform/process/core_dumps.h"
#include "platform/serial/posix_port_system.h"
#include "platform/settings/working_folder_store.h"
#include "platform/signals/signal_watcher.h"
#include "platform/terminal/console_view.h"
#include "platform/terminal/credential_prompt.h"
#include "ui/chart/qt_chart.h"
#include "ui/language/window_language.h"
#include "ui/main_window/main_form.h"
#include "ui/main_window/input_dialogs.h"
#include "ui/messages/window_messages.h"

namespace {

void Print(FILE* stream, const QString& text) {
  const QByteArray bytes = text.toUtf8();
  std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
  std::fflush(stream);
}

QStringList Arguments(int argc, char** argv) {
  QStringList list;
  for (int i = 1; i < argc; ++i) list << QString::fromLocal8Bit(argv[i]);
  return list;
}

bool HasDisplay() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// Without a window Qt's own warnings (the offscreen platform's, for one) go to the
// log like every other line: stamped, one line each.
void ConsoleQtMessage(QtMsgType, const QMessageLogContext&, const QString& text) {
  WriteConsoleLine(QStringLiteral("qt: ") + text);
}

// One program per working folder: two would take turns on the port, and both would
// append to the history and publish. False, said why, when another one works here.
bool KeepOthersOut(const TFolderLock& lock, const QString& program, const QString& name) {
  const QString folder = QDir::currentPath();
  if (lock.State() == TFolderLock::TState::Busy) {
    const QString pid = lock.HolderPid() > 0 ? QStringLiteral(" (pid %1)").arg(lock.HolderPid()) : QString();
    Print(stderr, QStringLiteral("%1: another %2%3 works in %4; end that one first (the service: systemctl stop %2)\n")
                      .arg(program, name, pid, folder));
    return false;
  }
  if (lock.State() == TFolderLock::TState::Unavailable)
    Print(stderr, QStringLiteral("%1: %2; another %3 in %4 is not kept out\n").arg(program, lock.Error(), name, folder));
  return true;
}

// A run that finds it cannot work once it is under way (the configured port is held
// by another tarnhof): said on standard error, the run ends as on a signal, exit 1.
struct TFatalEnd {
  QString program;
  int code = 0;
  std::function<void()> stop;  // set by the run once its core or window exists
  void End(const QString& text) {
    if (code != 0) return;
    code = 1;
    Print(stderr, program + QStringLiteral(": ") + text + QLatin1Char('\n'));
    if (stop) stop();
  }
};

// Everything the program is built from but its view: one wiring for both runs.
TMainServices ProgramServices(const TCommandLine& line, ISettingsStore& store, IChartLink& chart,
                              TFatalEnd& fatal) {
  TMainServices services;
  services.BaseName = ExeBaseName();
  services.MainIntervalMs = CycleTimerMs(line);
  services.FtpIntervalMs = TickTimerMs(line);
  services.MakePortSystem = [&fatal](const TConfig& config) -> std::unique_ptr<IPortSystem> {
    TPortOptions options{config.PortsFolder, config.Port};
    // Where the UUCP lock files go: /run/lock, or the folder TARNHOF_LOCK_DIR names (a
    // system whose serial programs lock elsewhere, or a test's own folder).
    if (const QByteArray folder = qgetenv("TARNHOF_LOCK_DIR"); !folder.isEmpty()) options.lockFolder = folder;
    auto ports = std::make_unique<TPosixPortSystem>(options);
    ports->OnHeldByOther = [&fatal](const QString& text) { fatal.End(text); };
    return ports;
  };
  services.Settings = &store;
  services.MachineTag = [] { return MachineTag(VolumeSerial()); };
  services.Chart = &chart;
  services.MakeFtp = MakeCurlFtpLink;
  services.MakeAlertDeliveries = MakeAlertDeliveries;
  services.MakeMqttLink = []() -> std::unique_ptr<IMqttLink> { return std::make_unique<TMosquittoLink>(); };
  return services;
}

// The run without a window: trace and messages on standard error, credentials asked
// at the terminal, a signal closes the program.
int RunHeadless(TMainServices services, TSignalWatcher& signalWatcher, TFatalEnd& fatal) {
  TConsoleView view;
  services.View = &view;
  const QString configFile = services.BaseName + QStringLiteral(".xml");
  const int cancelFd = signalWatcher.PendingFd();
  services.AskCredential = [configFile, cancelFd](const QString& name, const QString& caption, bool hidden) {
    return AskCredentialAtTerminal(name, caption, hidden, configFile, cancelFd);
  };
  TMainCore core(std::move(services));
  fatal.stop = [&core] {
    core.FormCloseQuery();
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
  };
  QObject::connect(&signalWatcher, &TSignalWatcher::Received, [&core](int number) {
    const char* name = number == SIGINT ? "SIGINT" : number == SIGTERM ? "SIGTERM" : "SIGHUP";
    WriteConsoleLine(QStringLiteral("%1 received: closing").arg(QLatin1String(name)));
    core.FormCloseQuery();
    // Queued, so that a signal during start-up ends the loop as soon as it runs.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
  });
  WriteConsoleLine(QStringLiteral("tarnhof %1 running without a window in %2")
                       .arg(QLatin1String(kTarnhofVersion), QDir::currentPath()));
  core.FormCreate();
  ReleaseFreeMemory();
  if (!core.Closing) QCoreApplication::exec();
  core.FormDestroy();
  fatal.stop = nullptr;
  WriteConsoleLine(QStringLiteral("tarnhof ended"));
  return fatal.code;
}

// The settings as they stand, read but never changed.
class TReadOnlySettings final : public ISettingsStore {
 public:
  explicit TReadOnlySettings(ISettingsStore& store) : store_(store) {}
  QString ReadSetting(const QString& name) override { return store_.ReadSetting(name); }
  bool WriteSetting(const QString&, const QString&) override { return true; }

 private:
  ISettingsStore& store_;
};

// --picture: start-up as for a run (configuration, history, chart), the one picture,
// and the end; no controller, no uploads, nobody asked, nothing stored.
int WritePicture(TMainServices services, const QString& period) {
  TConsoleView view;
  services.View = &view;
  TReadOnlySettings settings(*services.Settings);
  services.Settings = &settings;
  // Nothing leaves the machine: no upload, no broker, no alert delivery.
  services.MakeFtp = nullptr;
  services.MakeMqttLink = nullptr;
  services.MakeAlertDeliveries = nullptr;
  services.RunTimers = false;
  TMainCore core(std::move(services));
  core.FormCreate();
  const QString& picture = period == QLatin1String("day")     ? core.DayPicture
                           : period == QLatin1String("week")  ? core.WeekPicture
                           : period == QLatin1String("month") ? core.MonthPicture
                                                              : core.YearPicture;
  const bool written = core.PlotClick(picture);
  core.FormDestroy();
  return written ? 0 : 1;
}

// The run with the window: messages in small windows, credentials in a dialog, the
// chart shown as it is drawn, a signal closes the window.
int RunWindow(TMainServices services, TSignalWatcher& signalWatcher, TQtChart& chart, TFatalEnd& fatal) {
  // The language comes first: the window is made in it. Start-up reads the file again
  // and reports what it finds there.
  const QString language = ReadConfig(TConfigFile::Load(services.BaseName + QStringLiteral(".xml"))).Language;
  if (!UseWindowLanguage(language))
    Print(stderr, QStringLiteral("tarnhof: the translation into %1 cannot be loaded; the window speaks English\n")
                      .arg(language));
  TWindowMessages messages;
  ScopedServices installed(nullptr, nullptr, &messages);
  TMainForm* formPtr = nullptr;
  services.AskCredential = [&formPtr](const QString&, const QString& caption, bool hidden) {
    return AskCredentialInDialog(formPtr, caption, hidden);
  };
  TMainForm form(std::move(services), &chart);
  formPtr = &form;
  fatal.stop = [&form] {
    form.Core().FormCloseQuery();
    QMetaObject::invokeMethod(&form, &QWidget::close, Qt::QueuedConnection);
  };
  // The loop ends with the window (once the operation under way has returned), even
  // while a message window still shows.
  QObject::connect(&form, &TMainForm::Closed, [] { QCoreApplication::exit(0); });
  QObject::connect(&signalWatcher, &TSignalWatcher::Received, &form, [&form](int) {
    QMetaObject::invokeMethod(&form, &QWidget::close, Qt::QueuedConnection);
  });
  form.FormCreate();
  ReleaseFreeMemory();
  if (!form.Core().Closing) {
    form.show();
    QCoreApplication::exec();
  }
  form.FormDestroy();
  fatal.stop = nullptr;
  return fatal.code;
}

}  // namespace

int main(int argc, char** argv) {
  TurnOffCoreDumps();  // a dump would hold the FTP password
  // Every file the program writes is checked for links that someone else planted.
  TPosixFileEntries fileEntries;
  ScopedFileEntries installedEntries(&fileEntries);
  // The options are read before Qt sees them.
  const QString program = BaseNameOf(QString::fromLocal8Bit(argv[0]));
  const TCommandLine line = ParseCommandLine(Arguments(argc, argv));
  if (!line.Error.isEmpty()) {
    Print(stderr, program + QStringLiteral(": ") + line.Error + QStringLiteral("\nTry ") + program +
                      QStringLiteral(" --help\n"));
    return 2;
  }
  if (line.Help) {
    Print(stdout, CommandLineHelp(program));
    return 0;
  }
  if (line.Version) {
    Print(stdout, QStringLiteral("tarnhof %1\n").arg(QLatin1String(kTarnhofVersion)));
    return 0;
  }
  if (!line.Dir.isEmpty() && !QDir::setCurrent(line.Dir)) {
    Print(stderr, program + QStringLiteral(": cannot change to the folder ") + line.Dir + QLatin1Char('\n'));
    return 2;
  }
  if (line.CheckConfig) return RunCheckConfig(ExeBaseName());
  if (line.TestAlert) return RunTestAlert(ExeBaseName());
  if (line.SignCommand) return RunSignCommand(program, line);
  if (line.SetCredentials || line.ForgetCredentials) return RunCredentialCommand(line, HasDisplay(), argv);
  if (!line.Headless && line.Picture.isEmpty() && !HasDisplay()) {
    Print(stderr, program + QStringLiteral(": no display to show the window on; run ") + program +
                      QStringLiteral(" --headless to work without one\n"));
    return 2;
  }

  // One picture only reads the history and replaces its file whole: it runs beside a
  // tarnhof working in the folder and takes no lock.
  std::optional<TFolderLock> folderLock;
  if (line.Picture.isEmpty()) {
    folderLock.emplace(ExeBaseName() + QStringLiteral(".lock"));
    if (!KeepOthersOut(*folderLock, program, ExeBaseName())) return 1;
  }
  ProvideRuntimeFolder(ExeBaseName());

  // The charts need a QApplication; without a window it runs on the offscreen
  // platform unless the environment names one.
  const bool headless = line.Headless || !line.Picture.isEmpty();
  if (headless && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (headless) qInstallMessageHandler(ConsoleQtMessage);
  int qtArgc = 1;  // Qt takes its settings from the environment (QT_QPA_PLATFORM ...)
  QApplication app(qtArgc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Tarnhof"));
  // The elapsed-time clock counts from here; the activity log takes its name now.
  SecondsSinceStart();
  ProgramLog();

  // Tests only (--clock-rate): the whole run on a faster clock.
  std::unique_ptr<TScaledClock> scaledClock;
  std::unique_ptr<ScopedServices> scaledServices;
  if (line.ClockRate != 1) {
    scaledClock = std::make_unique<TScaledClock>(line.ClockRate);
    scaledServices = std::make_unique<ScopedServices>(scaledClock.get(), nullptr, nullptr);
  }

  TSignalWatcher signalWatcher({SIGINT, SIGTERM, SIGHUP});
  TWorkingFolderStore settings(ExeBaseName());
  TQtChart chart;
  TFatalEnd fatal;
  fatal.program = program;
  TMainServices services = ProgramServices(line, settings.Folder, chart, fatal);
  if (!line.Picture.isEmpty()) return WritePicture(std::move(services), line.Picture);
  return line.Headless ? RunHeadless(std::move(services), signalWatcher, fatal)
                       : RunWindow(std::move(services), signalWatcher, chart, fatal);
}
