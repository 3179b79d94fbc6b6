#pragma once

#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "core/app/config.h"
#include "core/app/ftp_link.h"
#include "core/app/main_view.h"
#include "core/app/publishing.h"
#include "core/app/status_trace.h"
#include "core/plot/chart_link.h"
#include "core/support/datetime.h"

class IPortSystem;
class ISettingsStore;
class TManualControl;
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
  QString Caption = QStringLiteral("Tarnhof");
  QString FtpHost, FtpUser, FtpDir;
  QString PageFile, CommandFile, PhotoFile;
  TDateTime FileInterval = 0, PlotInterval = 0, FtpTimeout = 0;
  QString YearPicture, MonthPicture, WeekPicture, DayPicture;
  QString ConfigFileName, LogFileName;
  bool Closing = false;
  bool CycleBusy = false;
  TDateTime LastHistoryTime = 0;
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
  void ApplyChannelSettings(const TConfig& config);
  // A file start-up could not use: shown for a while and kept in the trace.
  void StartupProblem(const QString& text);
  void AssignSeriesColors();
  void RunCycle();
  void WriteStatusPage();
  void WriteHistory();
  void RedrawPictures();
  void ApplyCommandFile(TDateTime tickStart);
  void Report(TFailureReport& report, bool ok, const QString& failure, const QString& recovery);
  void MakePublishing();
  void OnFtpResult(const QString& command, const QString& file, const QString& argument,
                   const QString& result);

  TMainServices services_;
  std::unique_ptr<IPortSystem> ports_;
  std::unique_ptr<TManualControl> manual_;
  std::unique_ptr<TPlotChart> chart_;
  QString ftpPassword_;
  bool created_ = false;
  bool destroyed_ = false;
  TFailureReport pageReport_, historyReport_, pictureReport_, cycleReport_, commandReport_,
      programsReport_, pollReport_, uploadReport_;
};
