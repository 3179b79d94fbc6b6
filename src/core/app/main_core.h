#pragma once

#include <QString>
#include <QSet>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

#include "core/alerts/alerts.h"
#include "core/app/config.h"
#include "core/ftp/ftp_link.h"
#include "core/app/main_view.h"
#include "core/app/publishing.h"
#include "core/app/status_trace.h"
#include "core/export/export_files.h"
#include "core/commands/command_key.h"
#include "core/commands/program_wishes.h"
#include "core/mqtt/mqtt_link.h"
#include "core/mqtt/mqtt_publisher.h"
#include "core/plot/chart_link.h"
#include "core/support/datetime.h"

class IPortSystem;
class ISettingsStore;
class TCommandFile;
class TCommandGate;
class TManualControl;
class TRemoteControl;
class TPlotChart;
class TRawData;

// What the running program is built from. Only BaseName and MakePortSystem are
// required; every other service may be left empty.
struct TMainServices {
  // Names the configuration (BaseName + ".xml") and the history (BaseName + ".log"),
  // both in the working folder.
  QString BaseName = QStringLiteral("tarnhof");
  // The window, or the terminal of a run without one. Null: nothing is shown.
  IMainView* View = nullptr;
  // Draws the history chart and saves its pictures. Null: no chart, no pictures.
  IChartLink* Chart = nullptr;
  // Makes the FTP worker at start-up. Empty: no transfers.
  FtpLinkFactory MakeFtp;
  // Makes the serial ports of this machine from the data section's port and ports
  // settings (config.Port, config.PortsFolder).
  std::function<std::unique_ptr<IPortSystem>(const TConfig& config)> MakePortSystem;
  // The per-user store of the FTP host and credentials. Null: nothing is kept
  // between runs.
  ISettingsStore* Settings = nullptr;
  // Asks the operator for a credential: name "user" or "pw", the caption of the input
  // box ("Input pw:"), hidden: the typing must not show (the password). The empty text
  // means cancelled. Empty function: nobody is asked.
  std::function<QString(const QString& name, const QString& caption, bool hidden)> AskCredential;
  // The three-digit tag of this machine that stored credentials carry, worked out
  // anew at each use. Empty function: the tag of a machine without identity ("000").
  std::function<QByteArray()> MachineTag;
  // The control cycle's and the FTP timer's intervals. Tests that call the handlers
  // themselves switch the timers off.
  // Makes the mail and webhook deliveries of the alerts, those of the two that are
  // configured. Empty: alerts show on the page and in the trace only.
  std::function<std::vector<std::unique_ptr<IAlertDelivery>>(const TMailSettings& mail,
                                                             const TWebhookSettings& webhook)>
      MakeAlertDeliveries;
  // Makes the broker connection of the mqtt section. Empty: nothing goes to a broker.
  std::function<std::unique_ptr<IMqttLink>()> MakeMqttLink;
  int MainIntervalMs = 10000;
  int FtpIntervalMs = 1000;
  bool RunTimers = true;
};

// The main window without the window: the state start-up gives it, the control cycle,
// the FTP timer's frame and the orderly end. The window (or a run without one) owns
// one, forwards its handlers to it and shows what it reports through IMainView.
// Main thread only; the waits inside a cycle keep the event pump running, so ticks,
// clicks and the close request arrive in the middle of one (CycleBusy, KeypadBusy and
// Closing keep them apart).
class TMainCore {
 public:
  // Manual control, and the ages at which the pictures are redrawn (days).
  static constexpr TDateTime kManualControlPeriod = kOneMinute;
  static constexpr TDateTime kYearPictureLimit = 7;
  static constexpr TDateTime kMonthPictureLimit = 1;
  static constexpr TDateTime kWeekPictureLimit = 0.5;
  static constexpr TDateTime kDayPictureLimit = 1.0 / 48;
  // A program whose switch found no program list in the controller's menu is left
  // alone this long (or until the command file changes).
  static constexpr TDateTime kNoProgramListPause = kOneHour;
  static constexpr int ChartWidth = 600;
  static constexpr int ChartHeight = 450;

  explicit TMainCore(TMainServices services);
  // FormDestroy, when it has not run.
  ~TMainCore();
  TMainCore(const TMainCore&) = delete;
  TMainCore& operator=(const TMainCore&) = delete;

  // Start-up: the configuration, the data set, the chart's series colours, the FTP
  // credentials, the FTP worker, the history; then the control cycle timer.
  void FormCreate();
  // One control cycle (the 10-second timer).
  void tmMainTimer();
  // The FTP timer (1 second): the busy mark, the trace in the status bar and the FTP
  // worker's tick.
  void tmFtpTimer();
  // The buttons Put and Get (with the file name field's text) and the menu item
  // "Remote control" (see TPublishing).
  void btPutClick(const QString& file) { if (Publishing) Publishing->PutClick(file); }
  void btGetClick(const QString& file) { if (Publishing) Publishing->GetClick(file); }
  void Se1Click() { if (Publishing) Publishing->RemoteControl(); }
  // The period buttons Year, Month, Week and Day and their menu items: that picture is
  // drawn and saved at once (TPlotChart::PlotPeriod); a picture that cannot be written
  // is traced. Nothing is drawn after the close request. True when it was written.
  bool PlotClick(const QString& picture);
  // The close request: work under way skips its remaining steps. Always allows it.
  bool FormCloseQuery();
  // Frees the data set (with its port and history), then the FTP worker. Once.
  void FormDestroy();

  // Adds an entry to the status trace (see TStatusTrace) and tells the view.
  void AddTrace(const QString& text);
  // Refreshes the data and terminal memos from the data set.
  void ShowData();
  // The text of the data memo: port, two blanks and the firmware version; the time of
  // the last complete poll; the plain listings of temperatures, outputs, analog inputs
  // and programs.
  QString DataText() const;
  // The text of the terminal memo: the two display lines.
  QString TerminalText() const;

  // A file's last modification time as a date-time, 0 when the file is missing.
  static TDateTime FileStamp(const QString& fileName);

  // From the end of FormCreate until FormDestroy: the handlers may run.
  bool Ready() const { return created_ && !destroyed_; }
  // The keypad remote, On/Off and the two menu items (valid after FormCreate).
  TManualControl& Manual() { return *manual_; }
  // The history chart (valid after FormCreate when the services have a Chart; null
  // otherwise): the window's period buttons call its PlotPeriod.
  TPlotChart* Chart() { return chart_.get(); }

  // State that start-up sets; the window and the tests read it.
  std::unique_ptr<TRawData> RawData;
  std::unique_ptr<IFtpLink> Ftp;
  std::unique_ptr<TPublishing> Publishing;
  // The owner of the command file: the window's, the broker's and the server's wishes.
  std::unique_ptr<TRemoteControl> Remote;
  // The rules of the alerts section, their states and the messages on their way.
  std::unique_ptr<TAlerts> Alerts;
  // status.json beside the page and the metrics file.
  std::unique_ptr<TExportFiles> Exports;
  // The broker's link and what goes over it; null without an mqtt section.
  std::unique_ptr<IMqttLink> MqttLink;
  std::unique_ptr<TMqttPublisher> Mqtt;
  // The data section's url: the page's address on the web, for the messages.
  QString PageUrl;
  // When an upload last succeeded in this run (0: none yet).
  TDateTime LastUpload = 0;
  QString Caption = QStringLiteral("Tarnhof");
  QString FtpHost, FtpUser, FtpDir;
  QString PageFile, CommandFile, PhotoFile;
  // The page for phones beside the page; empty: none.
  QString PhoneFile;
  TDateTime FileInterval = 0, PlotInterval = 0, FtpTimeout = 0;
  QString YearPicture, MonthPicture, WeekPicture, DayPicture;
  QString ConfigFileName, LogFileName;
  bool Closing = false;
  bool CycleBusy = false;
  // When the plot interval last passed (the pictures are redrawn then), and whether
  // the history line of that interval still waits for a complete poll: a poll that
  // is not complete puts the line off to the next one that is, at that poll's time.
  TDateTime LastHistoryTime = 0;
  bool HistoryLineDue = false;
  // The FTP timer runs from the end of the first control cycle on.
  bool FtpTimerEnabled = false;
  TStatusTrace StatusTrace;
  // The status bar's second panel: the latest queued transfer ("put day.gif") or the
  // number of waiting tasks. The FTP timer shows it again beside the trace.
  QString StatusTransfer;

  // The timers, when RunTimers: tmMain calls tmMainTimer, tmFtp tmFtpTimer.
  QTimer tmMain;
  QTimer tmFtp;

 private:
  // Reports a failure of one kind in the trace once; a later success of the same
  // kind re-arms it.
  struct TFailureReport {
    bool Reported = false;
  };

  void ObtainFtpCredentials(const TConfigFile& file, QString& user, QString& password);
  // The mail section's user and password, as the FTP ones are obtained but kept under
  // names of their own; only when the section names a user.
  void ObtainMailCredentials(const TConfigFile& file, TMailSettings& mail);
  // The mqtt section's publisher, its credentials obtained as the mail ones are.
  void MakeMqtt(const TConfigFile& file, const TConfig& config);
  // The rule set of the configuration, problems said at start; then the alerts.
  void MakeAlerts(const TConfig& config, TMailSettings mail);
  // This cycle's observation through the rules; true when an alert was raised or
  // cleared (a reminder changes nothing on the page).
  bool ObserveAlerts(TDateTime tickStart);
  void ApplyChannelSettings(const TConfig& config);
  // A file start-up could not use: shown for a while and kept in the trace.
  void StartupProblem(const QString& text);
  void AssignSeriesColors();
  void RunCycle();
  void WriteStatusPage();
  // The page for phones, after the status page and with the state status.json holds.
  void WritePhonePage();
  // The phone page's file from the setting (see PhonePageFile); a name that is none
  // of its own is among the findings at start.
  void SetUpPhonePage(const TConfig& config);
  void WriteHistory();
  void RedrawPictures();
  // True when a program was switched and the program table read again after it.
  bool ApplyCommandFile(TDateTime tickStart);
  // A wish cycle as soon as the event loop is free (with the timers running).
  void CycleSoon();
  // The program table read and the command file applied, at once after a local wish;
  // a switch is published as it ends.
  void WishCycle();
  // With a key (see TCommandKey), the gate that lets only signed command files count.
  // Gives the key's state and problem (never the key) for the start-up findings.
  TCommandKey SetUpCommandGate(const TConfigFile& file);
  // What the command file asks that counts.
  const TProgramWishes& CommandWishes() const;
  // The next program the command file asks to switch, from the one after the last
  // tried on, so that one whose switch keeps failing does not hold up the others; -1
  // for none.
  int NextProgramToSwitch() const;
  void Report(TFailureReport& report, bool ok, const QString& failure, const QString& recovery);
  void MakePublishing();
  // While a refused login holds publishing: the credentials the ftp section and the
  // store give now, handed to the FTP worker when they differ from those in use.
  bool TakeNewCredentials();
  void OnFtpResult(const QString& command, const QString& file, const QString& argument,
                   const QString& result);

  TMainServices services_;
  std::unique_ptr<IPortSystem> ports_;
  std::unique_ptr<TManualControl> manual_;
  std::unique_ptr<TPlotChart> chart_;
  QString ftpPassword_;
  // SFTP: the private key file that logs in instead of the password, and its
  // passphrase (a credential like the password).
  QString ftpKeyFile_, ftpPassphrase_;
  // How often at least publishing fetches the command file (days; 0: with the page only).
  TDateTime commandInterval_ = 0;
  // The ftp section gave the user name, the password: those stay whatever the store holds.
  bool userInFile_ = false, passwordInFile_ = false;
  QByteArray machineTag_;
  bool created_ = false;
  bool destroyed_ = false;
  TFailureReport pageReport_, phoneReport_, historyReport_, pictureReport_, cycleReport_, commandReport_,
      commandReadReport_, programsReport_, programListReport_, pollReport_, uploadReport_;
  // The language of the phone page's words (the language setting).
  QString phoneLanguage_ = QStringLiteral("en");
  QSet<QString> uploadsFailing_;  // the files whose last upload failed
  std::unique_ptr<TCommandGate> commandGate_;
  // The lost-key message, for the alert once the alerts are set up.
  QString commandKeyLost_;
  bool cycleSoon_ = false;
  // The last regular cycle's poll was complete (the controller answers).
  bool lastPollComplete_ = false;
  TDateTime lastCycleStart_ = 0;
  // Where the search for the next program to switch begins (0 for P1).
  int nextSwitch_ = 0;
  // When a switch of each program found no program list; 0: not put off.
  std::array<TDateTime, kCommandPrograms> noProgramListSince_{};
};
