#include "core/app/main_core.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <exception>

#include "core/alerts/alert_observation.h"
#include "core/alerts/alert_rules.h"
#include "core/app/config_findings.h"
#include "core/app/history_writer.h"
#include "core/commands/command_file.h"
#include "core/commands/command_gate.h"
#include "core/commands/remote_control.h"
#include "core/controller/controller_enabled.h"
#include "core/controller/decoders.h"
#include "core/controller/manual_control.h"
#include "core/controller/raw_data.h"
#include "core/controller/series_colors.h"
#include "core/doc/xml_doc.h"
#include "core/history/history_file.h"
#include "core/mqtt/mqtt_snapshot.h"
#include "core/plot/plot_chart.h"
#include "core/serial/comm_port.h"
#include "core/settings/ftp_credentials.h"
#include "core/settings/folder_settings.h"
#include "core/settings/obtain_setting.h"
#include "core/settings/settings_store.h"
#include "core/settings/tagged_setting.h"
#include "core/support/busy_mark.h"
#include "core/support/file_writes.h"
#include "core/support/runtime.h"
#include "core/support/text_files.h"
#include "core/support/text_forms.h"
#include "core/support/text_utils.h"
#include "core/web/phone_page.h"
#include "core/web/status_page.h"

namespace {

// Stands in for the settings store when none is given: nothing is kept.
class TDiscardingStore final : public ISettingsStore {
 public:
  QString ReadSetting(const QString&) override { return QString(); }
  bool WriteSetting(const QString&, const QString&) override { return true; }
};

QString Describe(const std::exception& e) { return QString::fromLocal8Bit(e.what()); }

// ": reason" for a failure message, nothing when no reason is known.
QString Because(const QString& why) { return why.isEmpty() ? QString() : QStringLiteral(": ") + why; }

// Whether a file stamped `stamp` (0: missing) has grown older than `limit` at `now`.
// A stamp ahead of the clock counts as due: after the clock has been set back (a
// correction, or the end of daylight saving time) such a file would otherwise not be
// rewritten until the clock caught up with it, and the page or picture would stay
// stale for as long. Rewriting it gives it a stamp of now.
bool PastLimit(TDateTime now, TDateTime stamp, TDateTime limit) {
  const TDateTime age = now - stamp;
  return age > limit || age < 0;
}

}  // namespace

TMainCore::TMainCore(TMainServices services) : services_(std::move(services)) {
  tmMain.setInterval(services_.MainIntervalMs);
  tmFtp.setInterval(services_.FtpIntervalMs);
  QObject::connect(&tmMain, &QTimer::timeout, [this] { tmMainTimer(); });
  QObject::connect(&tmFtp, &QTimer::timeout, [this] { tmFtpTimer(); });
}

TMainCore::~TMainCore() { FormDestroy(); }

TDateTime TMainCore::FileStamp(const QString& fileName) { return FileStampOf(fileName); }

void TMainCore::FormCreate() {
  if (created_) return;
  // Nothing runs a cycle until start-up is complete.
  tmMain.stop();
  if (services_.View) services_.View->SetMainTimerEnabled(false);

  YearPicture = QStringLiteral("year.gif");
  MonthPicture = QStringLiteral("month.gif");
  WeekPicture = QStringLiteral("week.gif");
  DayPicture = QStringLiteral("day.gif");

  ConfigFileName = services_.BaseName + QStringLiteral(".xml");
  TFtpSettings ftpSettings;
  {
    QString problem;
    const TConfigFile file = TConfigFile::Load(ConfigFileName, &problem);
    if (!problem.isEmpty()) StartupProblem(problem);
    const TConfig config = ReadConfig(file);

    Caption = config.Title;
    if (services_.View) services_.View->SetCaption(Caption);

    ports_ = services_.MakePortSystem(config);
    Require(ports_ != nullptr, kUnitConst);
    RawData = std::make_unique<TRawData>(*ports_);
    ApplyChannelSettings(config);

    AssignSeriesColors();
    if (services_.Chart) {
      chart_ = std::make_unique<TPlotChart>(*RawData, *services_.Chart, Closing);
      chart_->SetPeriods({{DayPicture, TPlotChart::kDayWindow},
                          {WeekPicture, TPlotChart::kWeekWindow},
                          {MonthPicture, TPlotChart::kMonthWindow},
                          {YearPicture, TPlotChart::kYearWindow}});
      chart_->SetupChart(ChartWidth, ChartHeight);
    }

    FtpHost = config.FtpHost;
    ftpSettings.Protocol = config.FtpProtocol;
    ftpSettings.KeyFile = ftpKeyFile_ = config.FtpKeyFile;
    ftpSettings.HostKey = config.FtpHostKey;
    ftpSettings.KnownHosts = config.FtpKnownHosts;
    ObtainFtpCredentials(file, FtpUser, ftpPassword_);
    commandInterval_ = config.CommandInterval();

    FileInterval = config.FileInterval();
    PlotInterval = config.PlotInterval();
    FtpTimeout = config.FtpTimeout();
    FtpDir = config.FtpDir;
    PageFile = config.PageFile;
    PhotoFile = config.PhotoFile;
    CommandFile = config.CommandFile();
    const TCommandKey key = SetUpCommandGate(file);
    // What start-up says of the configuration beyond the file's reading, as the check
    // says it: the mistakes shown, the warnings traced.
    const QList<TConfigFinding> findings =
        SettingFindings(file, config, key, FilesTakenBy(services_.BaseName));
    QStringList mistakes;
    for (const TConfigFinding& finding : findings) {
      if (finding.Kind == TConfigFinding::TKind::Mistake) mistakes << finding.Text;
      else AddTrace(finding.Text);
    }
    if (!mistakes.isEmpty()) StartupProblem(mistakes.join(QStringLiteral("\r\n")));
    // A wish from the window or the broker starts the next control cycle at once.
    Remote = std::make_unique<TRemoteControl>(CommandFile, commandGate_.get(), !FtpHost.isEmpty() && services_.MakeFtp,
                                              TRemoteControl::THooks{[this](const QString& text) { AddTrace(text); },
                                                                     [this] { CycleSoon(); }},
                                              services_.Settings);
    // A history without a line for more than three plot intervals had the program
    // stopped: the chart lines break there.
    if (chart_) chart_->SetGapSpan(3 * PlotInterval);
    ftpSettings.Tls = config.FtpTls;
    ftpSettings.CaFile = config.FtpCaFile;

    PageUrl = config.PageUrl;
    TMailSettings mail = config.Mail;
    ObtainMailCredentials(file, mail);
    MakeAlerts(config, std::move(mail));
    if (Alerts && !commandKeyLost_.isEmpty()) Alerts->Notice(QStringLiteral("commandkey"), commandKeyLost_);
    // Its findings at start were said with the others.
    const QStringList taken = FilesTakenBy(services_.BaseName);
    Exports = std::make_unique<TExportFiles>(
        Caption, PageFile, config.MetricsFile, taken,
        [this, said = TExportFiles::SetupFindings(PageFile, config.MetricsFile, taken)](const QString& text) {
          if (!said.contains(text)) AddTrace(text);
        });
    SetUpPhonePage(config);
    MakeMqtt(file, config);
  }  // the document is freed here

  ftpSettings.Host = FtpHost;
  ftpSettings.Dir = FtpDir;
  ftpSettings.User = FtpUser;
  ftpSettings.Password = ftpPassword_;
  ftpSettings.KeyPassphrase = ftpPassphrase_;
  ftpSettings.Timeout = FtpTimeout;
  if (services_.MakeFtp) {
    Ftp = services_.MakeFtp(ftpSettings, [this](const QString& c, const QString& f, const QString& a,
                                                const QString& r) { OnFtpResult(c, f, a, r); });
  }
  MakePublishing();

  LogFileName = services_.BaseName + QStringLiteral(".log");
  QString historyProblem;
  LoadHistory(RawData->Lines, LogFileName, &historyProblem);
  if (!historyProblem.isEmpty()) StartupProblem(historyProblem);
  // A kill between the link and the rename of a replacing write leaves the new file
  // under its temporary name; nobody else would ever remove it.
  for (const QString* name : {&PageFile, &PhoneFile, &YearPicture, &MonthPicture, &WeekPicture, &DayPicture})
    if (!name->isEmpty()) RemoveStaleReplacements(*name);

  RawData->StopRequested = [this] { return Closing; };
  manual_ = std::make_unique<TManualControl>(*RawData);
  manual_->SetKeypadEnabled = [this](bool enabled) {
    if (services_.View) services_.View->SetKeypadEnabled(enabled);
  };
  manual_->ShowData = [this] { ShowData(); };
  manual_->ProgTextChanged = [this](const QString& text) {
    if (services_.View) services_.View->SetProgText(text);
  };
  manual_->MenuChanged = [this] {
    if (!services_.View) return;
    services_.View->SetStartControlItem(manual_->StartControlEnabled, manual_->StartControlChecked);
    services_.View->SetDisconnectItem(manual_->DisconnectChecked);
  };
  if (services_.View) services_.View->SetKeypadEnabled(false);

  created_ = true;
  if (services_.RunTimers) tmMain.start();
  if (services_.View) services_.View->SetMainTimerEnabled(true);
}

void TMainCore::StartupProblem(const QString& text) {
  Messages().ShowTimedMessage(text, 10);
  // One trace entry a line: the configuration's findings come one a line.
  for (const QString& line : text.split(QStringLiteral("\r\n"))) AddTrace(line);
}

void TMainCore::ApplyChannelSettings(const TConfig& config) {
  TRawData& d = *RawData;
  for (int i = 1; i <= TConfig::kTempCount; ++i) d.Temperatures[i - 1]->DisplayName = config.TempNames[i];
  for (int i = 1; i <= TConfig::kTempCount; ++i) d.Temperatures[i - 1]->Suffix = config.Degrees;
  for (int i = 1; i <= TConfig::kOutputCount; ++i) d.Outputs[i - 1]->DisplayName = config.OutputNames[i];
  for (int i = 1; i <= TConfig::kAnalogCount; ++i) d.Analogs[i - 1]->DisplayName = config.AnalogNames[i];
  for (int i = 1; i <= TConfig::kAnalogCount; ++i) d.Analogs[i - 1]->RangeMin = config.AnalogMin[i];
  for (int i = 1; i <= TConfig::kAnalogCount; ++i) d.Analogs[i - 1]->RangeMax = config.AnalogMax[i];
  for (int i = 1; i <= TConfig::kAnalogCount; ++i) d.Analogs[i - 1]->Suffix = config.AnalogSuffix[i];
  for (int i = 1; i <= TConfig::kProgramCount; ++i) d.Programs[i - 1]->DisplayName = config.ProgramNames[i];
}

// Every channel that will get a chart series takes the next colour of the cycle, so
// the page shows it bold in its series colour: the configured temperatures, then the
// configured analog inputs, each by ascending number. The cycle starts afresh with
// every start-up.
void TMainCore::AssignSeriesColors() {
  ResetSeriesColors();
  for (TPoints* table : {&RawData->Temperatures, &RawData->Analogs}) {
    for (int i = 0; i < table->Count(); ++i) {
      TPoint* point = table->Item(i);
      if (!point->DisplayName.isEmpty()) point->Color = NextSeriesColor();
    }
  }
}

void TMainCore::tmMainTimer() {
  if (!created_ || destroyed_) return;
  // Manual control: the menu item and the keypad follow it, also while a cycle runs.
  if (manual_->ApplyManualState()) return;
  if (CycleBusy) return;
  TBusyMark busy(CycleBusy);
  try {
    RunCycle();
  } catch (const std::exception& e) {
    Report(cycleReport_, false, QStringLiteral("control cycle failed: ") + Describe(e), QString());
    return;
  }
  Report(cycleReport_, true, QString(), QStringLiteral("control cycle runs again"));
}

void TMainCore::RunCycle() {
  AddTrace(QStringLiteral(" "));
  const TDateTime tickStart = Clock().Now();
  lastCycleStart_ = tickStart;

  bool complete = false;
  if (!Closing && RawData->Connect()) complete = RawData->PollAll();
  RawData->Disconnect();
  lastPollComplete_ = complete;
  // A controller that stops answering (or answers nonsense) is said once, and once
  // more when a poll is complete again; switched off by the operator it is neither.
  if (!Closing && ControllerEnabled()) {
    const QString failure = RawData->PortName.isEmpty()
                                ? QStringLiteral("no controller found")
                                : QStringLiteral("controller on ") + RawData->PortName +
                                      QStringLiteral(" gives no complete reply");
    Report(pollReport_, complete, failure,
           QStringLiteral("controller on ") + RawData->PortName + QStringLiteral(" answers again"));
  }

  // A raise or a clear changes the page's banner: the page is written at once.
  bool bannerChanged = false;
  if (!Closing && Alerts && ControllerEnabled()) bannerChanged = ObserveAlerts(tickStart);
  if (!Closing && Exports)
    Exports->Polled(*RawData, complete, Alerts.get(), LastUpload, ControllerEnabled(),
                    Mqtt ? std::optional<bool>(Mqtt->Connected()) : std::nullopt);

  if (!Closing) {
    ShowData();
    if (bannerChanged || PastLimit(Clock().Now(), FileStamp(PageFile), FileInterval)) WriteStatusPage();
    if (Mqtt) Mqtt->Cycle(MakeMqttSnapshot(*RawData, Alerts.get(), complete));
  }

  // A clock set back behind the last history line's test restarts the interval from
  // the clock's new position, so the history goes on after one interval instead of
  // stopping until the clock has made up the step; lines stay in time order whenever
  // the step is shorter than the interval.
  if (Clock().Now() < LastHistoryTime) LastHistoryTime = Clock().Now();
  const bool intervalPassed = !Closing && Clock().Now() - LastHistoryTime > PlotInterval;
  if (intervalPassed) {
    LastHistoryTime = Clock().Now();
    HistoryLineDue = true;
  }
  // Only a complete poll of this tick makes a line. A line that is due waits for the
  // first complete poll, however many ticks that takes, and then averages all samples
  // since the last line; the interval keeps its own pace meanwhile, so two intervals
  // without a complete poll between them give one line.
  if (!Closing && HistoryLineDue && RawData->LastDataTime >= tickStart) {
    HistoryLineDue = false;
    WriteHistory();
  }
  if (intervalPassed) RedrawPictures();

  // A remote command may walk the controller's menu for a minute: not after the
  // close request.
  // A switch is published at once, not a cycle later.
  if (!Closing && ApplyCommandFile(tickStart) && Mqtt) Mqtt->Cycle(MakeMqttSnapshot(*RawData, Alerts.get(), complete));

  if (!FtpTimerEnabled) {
    FtpTimerEnabled = true;
    if (services_.RunTimers) tmFtp.start();
    if (services_.View) services_.View->SetFtpTimerEnabled(true);
  }
}

void TMainCore::WriteStatusPage() {
  TPageSettings page;
  page.FileInterval = FileInterval;
  page.Title = Caption;
  page.ChartWidth = ChartWidth;
  page.ChartHeight = ChartHeight;
  page.DayPicture = DayPicture;
  page.WeekPicture = WeekPicture;
  page.MonthPicture = MonthPicture;
  page.YearPicture = YearPicture;
  page.PhotoFile = PhotoFile;
  if (Alerts) {
    // The controller's own alert is the banner's line about the silence.
    for (const TAlertEngine::TRaised& raised : Alerts->Raised())
      if (raised.Kind != TAlertKind::Controller) page.Alerts.append({raised.Text, raised.Since});
    page.ControllerSilent = Alerts->ControllerSilent(&page.SilentSince);
  }
  bool ok = false;
  QString why;
  try {
    ok = WriteTextFile(PageFile, BuildStatusPage(*RawData, page, Clock().Now()), 1, &why);
  } catch (const std::exception& e) {
    why = Describe(e);
  }
  Report(pageReport_, ok, QStringLiteral("cannot write the status page ") + PageFile + Because(why),
         QStringLiteral("status page ") + PageFile + QStringLiteral(" written again"));
  // Beside the page: a page that cannot be written says it for both.
  if (ok && Exports) Exports->PageWritten(*RawData, Alerts.get(), LastUpload, Clock().Now());
  if (ok) WritePhonePage();
}

void TMainCore::SetUpPhonePage(const TConfig& config) {
  // A name that is none of its own was said with the other findings at start.
  PhoneFile = PhonePageFile(config, FilesTakenBy(services_.BaseName));
  // The page speaks the window's language, also in a run without a window.
  phoneLanguage_ = config.Language;
}

void TMainCore::WritePhonePage() {
  if (PhoneFile.isEmpty() || !Exports) return;
  TPhonePageSettings phone;
  phone.FileInterval = FileInterval;
  phone.ChartWidth = ChartWidth;
  phone.ChartHeight = ChartHeight;
  phone.DayPicture = DayPicture;
  phone.WeekPicture = WeekPicture;
  phone.MonthPicture = MonthPicture;
  phone.YearPicture = YearPicture;
  phone.PhotoFile = PhotoFile;
  phone.Texts = PhoneTextsFor(phoneLanguage_);
  bool ok = false;
  QString why;
  try {
    const TExportState state = Exports->State(*RawData, Alerts.get(), LastUpload);
    // UTF-8 with its mark like the status page, but as it is: every character of a
    // name stays (the status page's text passes through code page 1251 on its way).
    ok = ReplaceFileBytes(PhoneFile, "\xEF\xBB\xBF" + BuildPhonePage(state, phone, Clock().Now()).toUtf8(), &why);
  } catch (const std::exception& e) {
    why = Describe(e);
  }
  Report(phoneReport_, ok, QStringLiteral("cannot write the phone page ") + PhoneFile + Because(why),
         QStringLiteral("phone page ") + PhoneFile + QStringLiteral(" written again"));
}

void TMainCore::WriteHistory() {
  bool ok = false;
  QString why;
  try {
    ok = AppendHistoryLine(*RawData, RawData->LastDataTime, LogFileName, &why);
  } catch (const std::exception& e) {
    why = Describe(e);
  }
  Report(historyReport_, ok, QStringLiteral("cannot write the history ") + LogFileName + Because(why),
         QStringLiteral("history ") + LogFileName + QStringLiteral(" written again"));
}

void TMainCore::RedrawPictures() {
  const TDateTime t = RawData->Lines.LatestTime();
  if (t == 0 || !chart_) return;
  chart_->SetTitle(DateToText(t) + QLatin1Char(' ') + TimeToText(t));
  const struct {
    const QString& picture;
    TDateTime limit;
  } pictures[] = {{YearPicture, kYearPictureLimit},
                  {MonthPicture, kMonthPictureLimit},
                  {WeekPicture, kWeekPictureLimit},
                  {DayPicture, kDayPictureLimit}};
  bool ok = true;
  QString failed;
  for (const auto& p : pictures) {
    if (Closing) break;
    if (!PastLimit(Clock().Now(), FileStamp(p.picture), p.limit)) continue;
    QString why;
    bool saved = false;
    try {
      saved = chart_->PlotPeriod(p.picture, &why);
    } catch (const std::exception& e) {
      why = Describe(e);
    }
    if (!saved && ok) {
      ok = false;
      failed = p.picture + (why.isEmpty() ? QString() : QStringLiteral(": ") + why);
    }
  }
  Report(pictureReport_, ok, QStringLiteral("cannot write the picture ") + failed,
         QStringLiteral("pictures written again"));
}

bool TMainCore::PlotClick(const QString& picture) {
  if (!chart_ || Closing || destroyed_) return false;
  QString why;
  bool saved = false;
  try {
    saved = chart_->PlotPeriod(picture, &why);
  } catch (const std::exception& e) {
    why = Describe(e);
  }
  if (!saved) AddTrace(QStringLiteral("cannot write the picture ") + picture + Because(why));
  return saved;
}

bool TMainCore::ApplyCommandFile(TDateTime tickStart) {
  static_assert(kCommandPrograms == kProgramCount);
  const TRemoteControl::TLook look = Remote->Cycle(Clock().Now());
  // Programs put off for want of a program list are tried again with the next file.
  if (look.Changed) noProgramListSince_.fill(0);
  if (!look.Said.isEmpty()) AddTrace(look.Said);
  // Somebody wrote a file the owner did not sign, or put back an old one: the owner
  // hears of it, once per distinct file as the gate says it.
  if (Alerts && look.Refused) Alerts->Notice(QStringLiteral("commandfile"), look.Said);
  if (Exports && look.Refused) Exports->CountRefusedCommandFile();
  const TCommandFile::TStatus status = Remote->File().Status();
  if (look.FromFile && status == TCommandFile::TStatus::Missing) return false;
  if (look.FromFile && !commandGate_)
    Report(commandReport_, status != TCommandFile::TStatus::TooLarge,
           QStringLiteral("command file ") + CommandFile + QStringLiteral(" too large, not applied"),
           QStringLiteral("command file ") + CommandFile + QStringLiteral(" applied again"));
  if (look.FromFile)
    Report(commandReadReport_, status != TCommandFile::TStatus::Unreadable,
           QStringLiteral("cannot read the command file ") + CommandFile,
           QStringLiteral("command file ") + CommandFile + QStringLiteral(" read again"));
  const TProgramWishes& wishes = CommandWishes();
  if (std::all_of(wishes.begin(), wishes.end(), [](TProgramWish w) { return w == TProgramWish::None; }))
    return false;
  // The states compared with the commands must be this cycle's: with a stale table a
  // program already switched would be switched back.
  const bool fresh = RawData->ProgramsTime >= tickStart;
  Report(programsReport_, fresh, QStringLiteral("program table not read: command file waits"),
         QStringLiteral("program table read again"));
  if (!fresh) return false;

  // One walk per cycle (it lasts half a minute): the others follow in the next cycles,
  // with their polls and the FTP timer's ticks between.
  const int position = NextProgramToSwitch();
  if (position < 0) return false;
  nextSwitch_ = (position + 1) % kProgramCount;
  const char state = char(wishes[size_t(position)]);
  const QString program = QStringLiteral("P%1").arg(position + 1);
  QString note;
  const TSwitchOutcome outcome = RawData->TrySwitchProgram(position, state, &note);
  if (!note.isEmpty()) AddTrace(note);
  if (outcome == TSwitchOutcome::Switched)
    AddTrace(program + (state == '1' ? QStringLiteral(" switched on") : QStringLiteral(" switched off")) +
             QStringLiteral(" by the command file"));
  if (outcome == TSwitchOutcome::NoProgramList) noProgramListSince_[size_t(position)] = Clock().Now();
  if (outcome == TSwitchOutcome::NoProgramList || outcome == TSwitchOutcome::Switched ||
      outcome == TSwitchOutcome::NotSwitched)
    Report(programListReport_, outcome != TSwitchOutcome::NoProgramList,
           program + QStringLiteral(" not switched: the controller's menu shows no program list; "
                                    "each program is tried again after an hour or when the command "
                                    "file changes"),
           QStringLiteral("the controller's menu shows its program list again"));
  // The program table as the walk left it, for the state published at once.
  return outcome == TSwitchOutcome::Switched && !Closing && RawData->PollPrograms();
}

void TMainCore::CycleSoon() {
  if (!services_.RunTimers || cycleSoon_) return;
  cycleSoon_ = true;
  QTimer::singleShot(0, &tmMain, [this] {
    cycleSoon_ = false;
    // Not while the remote-control dialog holds the timer, nor after the end.
    if (!tmMain.isActive() || !Ready() || Closing) return;
    tmMain.start();  // the regular cycle a whole interval after this one
    WishCycle();
  });
}

void TMainCore::WishCycle() {
  if (!created_ || destroyed_ || Closing) return;
  if (manual_->ApplyManualState() || CycleBusy) return;
  TBusyMark busy(CycleBusy);
  bool switched = false;
  try {
    // The program table is all a switch is decided from; the rest waits for the
    // regular cycle. The table of the last cycle is current (a switch reads it again)
    // and the walk presses nothing when the display shows another state than the
    // table, so it is read now only when the last cycle did not read it.
    TDateTime tickStart = lastCycleStart_;
    const bool connected = RawData->Connect();
    if (connected && (RawData->ProgramsTime < tickStart || Clock().Now() - RawData->ProgramsTime > kOneMinute / 2)) {
      tickStart = Clock().Now();
      RawData->PollPrograms();
    }
    if (connected && ApplyCommandFile(tickStart)) {
      switched = true;
      if (Mqtt) Mqtt->Cycle(MakeMqttSnapshot(*RawData, Alerts.get(), lastPollComplete_));
    }
    RawData->Disconnect();
  } catch (const std::exception& e) {
    Report(cycleReport_, false, QStringLiteral("control cycle failed: ") + Describe(e), QString());
    return;
  }
  // The next program of a burst at once; a walk that did not switch leaves the rest
  // to the regular cycles.
  if (switched && NextProgramToSwitch() >= 0) CycleSoon();
}

int TMainCore::NextProgramToSwitch() const {
  const TProgramWishes& wishes = CommandWishes();
  const TPoints& programs = RawData->Programs;
  const TDateTime now = Clock().Now();
  for (int k = 0; k < kProgramCount; ++k) {
    const int i = (nextSwitch_ + k) % kProgramCount;
    const TProgramWish wish = wishes[size_t(i)];
    if (wish == TProgramWish::None || programs[i]->Value == QString(QLatin1Char(char(wish)))) continue;
    // Put off for an hour of the program's clock; a clock set back behind the mark
    // ends it, as it ends manual control.
    const TDateTime since = noProgramListSince_[size_t(i)];
    const TDateTime passed = now - since;
    if (since != 0 && passed >= 0 && passed < kNoProgramListPause) continue;
    return i;
  }
  return -1;
}

void TMainCore::tmFtpTimer() {
  if (!created_ || destroyed_) return;
  if (CycleBusy) return;
  TBusyMark busy(CycleBusy);
  // The second panel keeps what the last queued transfer or the waiting count put
  // there; only the trace is refreshed here.
  if (services_.View) services_.View->ShowStatus(StatusTrace.Text(), StatusTransfer);
  try {
    if (Ftp) Ftp->Tick();
    if (Publishing) Publishing->Tick();
  } catch (const std::exception& e) {
    AddTrace(QStringLiteral("ftp failed: ") + Describe(e));
  }
  try {
    if (Alerts) Alerts->Tick();
  } catch (const std::exception& e) {
    AddTrace(QStringLiteral("alert delivery failed: ") + Describe(e));
  }
  try {
    if (Mqtt) Mqtt->Tick();
  } catch (const std::exception& e) {
    AddTrace(QStringLiteral("mqtt failed: ") + Describe(e));
  }
}

void TMainCore::OnFtpResult(const QString& command, const QString& file, const QString& argument,
                            const QString& result) {
  if (Publishing)
    Publishing->OnFtpResult(command, file, argument, result);
  else
    AddTrace(command + QLatin1Char(' ') + file + QLatin1Char(' ') + result);
  // Every result is traced; an outage of the server is also said once, and its end
  // once. Uploads decide it: a missing command file is the usual answer to a download.
  if (command == QLatin1String("put") && result == QLatin1String("ok")) LastUpload = Clock().Now();
  if (command == QLatin1String("put") && result != QLatin1String("ok") && Exports) Exports->CountFailedUpload();
  // The outage ends once every file that failed in it has gone up since: a server that
  // still takes the small status.json while it drops the page is failing all the same.
  if (command == QLatin1String("put")) {
    const bool ok = result == QLatin1String("ok");
    if (ok) {
      uploadsFailing_.remove(file);
      // A file that is gone (a photo no longer there) will not go up again.
      uploadsFailing_.removeIf([](const QString& f) { return !QFileInfo::exists(f); });
    } else {
      uploadsFailing_.insert(file);
    }
    Report(uploadReport_, uploadsFailing_.isEmpty(),
           QStringLiteral("uploads fail: put ") + file + QStringLiteral(": ") + result,
           QStringLiteral("uploads work again"));
  }
}

void TMainCore::MakePublishing() {
  const TPublishing::TFiles files{YearPicture, MonthPicture, WeekPicture, DayPicture,
                                  PhotoFile,   PageFile,     CommandFile, Exports ? Exports->StatusFile() : QString(),
                                  PhoneFile};
  TPublishing::THooks hooks;
  hooks.AddTrace = [this](const QString& text) { AddTrace(text); };
  hooks.ShowTransfer = [this](const QString& text) {
    StatusTransfer = text;
    if (services_.View) services_.View->ShowStatus(StatusTrace.Text(), StatusTransfer);
  };
  hooks.InputBox = [this](const QString& caption, const QString& prompt, const QString& text) {
    return services_.View ? services_.View->InputBox(caption, prompt, text) : text;
  };
  hooks.SetMainTimer = [this](bool on) {
    on = on && !Closing && !destroyed_;
    if (!on) tmMain.stop();
    else if (services_.RunTimers) tmMain.start();
    if (services_.View) services_.View->SetMainTimerEnabled(on);
  };
  hooks.TakeNewCredentials = [this] { return TakeNewCredentials(); };
  // Signing and the file's round trip are the remote control's.
  Publishing = std::make_unique<TPublishing>(Ftp.get(), FtpHost, files, std::move(hooks), Remote.get());
  Publishing->CommandInterval = commandInterval_;
}

bool TMainCore::TakeNewCredentials() {
  if (!services_.Settings || !Ftp) return false;
  TFtpCredentials now = ReadStoredCredentials(*services_.Settings, FtpHost, machineTag_);
  if (userInFile_) now.User = FtpUser;
  if (passwordInFile_) now.Password = ftpPassword_;
  const bool changed = now.Complete() && (now.User != FtpUser || now.Password != ftpPassword_);
  if (changed) {
    FtpUser = now.User;
    ftpPassword_.fill(QLatin1Char(' '));
    ftpPassword_ = now.Password;
    Ftp->SetCredentials(FtpUser, ftpPassword_);
  }
  now.Wipe();
  return changed;
}

bool TMainCore::FormCloseQuery() {
  Closing = true;
  return true;
}

void TMainCore::FormDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  tmMain.stop();
  tmFtp.stop();
  // "offline" while the broker is still there; the last will covers any other end.
  if (Mqtt) Mqtt->Stop();
  Mqtt.reset();
  MqttLink.reset();
  manual_.reset();
  chart_.reset();
  RawData.reset();
  Ftp.reset();
  Publishing.reset();
  Remote.reset();
  // Attempts under way are abandoned; the state and the outbox are on the disk
  // before the program goes on ending.
  Alerts.reset();
  Exports.reset();
  commandGate_.reset();
  ports_.reset();
  ftpPassword_.fill(QLatin1Char(' '));
  ftpPassword_.clear();
  ftpPassphrase_.fill(QLatin1Char(' '));
  ftpPassphrase_.clear();
}

void TMainCore::AddTrace(const QString& text) {
  const QString trace = StatusTrace.Add(text);
  if (services_.View) services_.View->TraceAdded(TStatusTrace::Clean(text), trace);
}

void TMainCore::Report(TFailureReport& report, bool ok, const QString& failure,
                       const QString& recovery) {
  if (!ok && !report.Reported) {
    report.Reported = true;
    AddTrace(failure);
  } else if (ok && report.Reported) {
    report.Reported = false;
    AddTrace(recovery);
  }
}

QString TMainCore::DataText() const {
  const TRawData& d = *RawData;
  QString time = DateTimeToText(d.LastDataTime);
  // The time is left out at exactly midnight, as the date-time text form does.
  if (d.LastDataTime == DateOf(d.LastDataTime)) time = DateToText(d.LastDataTime);
  return d.PortName + QStringLiteral("  ") + d.Version[0]->Value + QStringLiteral("\r\n") + time +
         d.Temperatures.RenderText() + d.Outputs.RenderText() + d.Analogs.RenderText() +
         d.Programs.RenderText();
}

QString TMainCore::TerminalText() const {
  return RawData->Screen[0]->Value + QStringLiteral("\r\n") + RawData->Screen[1]->Value;
}

void TMainCore::ShowData() {
  if (services_.View) services_.View->ShowData(DataText(), TerminalText());
  Pump().ProcessEvents(0);
}

void TMainCore::ObtainFtpCredentials(const TConfigFile& file, QString& user, QString& password) {
  TDiscardingStore discard;
  ISettingsStore& store = services_.Settings ? *services_.Settings : discard;
  SettleStoredHost(store, FtpStoredFamily(), FtpHost);
  user.clear();
  password.clear();
  if (FtpHost.isEmpty()) return;

  const TXmlTag* ftp = file.Section(QStringLiteral("ftp"));
  const TAttributeLookup lookup = [ftp](const QString& name) { return Attribute(ftp, name); };
  userInFile_ = !lookup(QStringLiteral("user")).isEmpty();
  passwordInFile_ = !lookup(QStringLiteral("pw")).isEmpty();
  machineTag_ = services_.MachineTag ? services_.MachineTag() : ::MachineTag(0);
  const auto obtain = [&](const QString& name) {
    const TAskOperator ask = [&](const QString& caption, bool hidden) {
      return services_.AskCredential ? services_.AskCredential(name, caption, hidden) : QString();
    };
    return ObtainSettingOrAsk(lookup, name, store, machineTag_, ask);
  };
  user = obtain(QStringLiteral("user"));
  // A key file logs in instead of the password, and its passphrase is optional: it is
  // taken from the file or the store, never asked for.
  if (ftpKeyFile_.isEmpty()) {
    password = obtain(QStringLiteral("pw"));
    return;
  }
  const QByteArray tag = services_.MachineTag ? services_.MachineTag() : ::MachineTag(0);
  ftpPassphrase_ = ObtainSetting(lookup, QStringLiteral("passphrase"), QString(), store, tag, TAskOperator());
}

void TMainCore::ObtainMailCredentials(const TConfigFile& file, TMailSettings& mail) {
  TDiscardingStore discard;
  ISettingsStore& store = services_.Settings ? *services_.Settings : discard;
  const QString userKey = QStringLiteral("mailuser");
  const QString passwordKey = QStringLiteral("mailpw");
  SettleStoredHost(store, MailStoredFamily(), mail.Host);
  mail.User.clear();
  mail.Password.clear();
  const TXmlTag* section = file.Section(QStringLiteral("mail"));
  // Without a user no login is made, and nobody is asked for a password.
  if (!mail.Configured() || Attribute(section, QStringLiteral("user")).trimmed().isEmpty()) return;

  // The store's names are not the section's: the section's user is looked up under
  // the store's name of it.
  const TAttributeLookup lookup = [section, userKey](const QString& name) {
    return Attribute(section, name == userKey ? QStringLiteral("user") : QStringLiteral("pw"));
  };
  const auto obtain = [&](const QString& key, const QString& caption, bool hidden) {
    const TAskOperator ask = [&](const QString&, bool) {
      return services_.AskCredential ? services_.AskCredential(key, caption, hidden) : QString();
    };
    const QByteArray tag = services_.MachineTag ? services_.MachineTag() : ::MachineTag(0);
    return ObtainSettingOrAsk(lookup, key, store, tag, ask);
  };
  mail.User = obtain(userKey, QCoreApplication::translate("TMainCore", "Input mail user:"), false);
  mail.Password = obtain(passwordKey, QCoreApplication::translate("TMainCore", "Input mail pw:"), true);
}

void TMainCore::MakeMqtt(const TConfigFile& file, const TConfig& config) {
  if (!config.Mqtt.Configured() || !services_.MakeMqttLink) return;
  TMqttSettings settings = config.Mqtt;
  TDiscardingStore discard;
  ISettingsStore& store = services_.Settings ? *services_.Settings : discard;
  SettleStoredHost(store, MqttStoredFamily(), settings.Host);
  const TXmlTag* section = file.Section(QStringLiteral("mqtt"));
  if (!Attribute(section, QStringLiteral("user")).trimmed().isEmpty()) {
    const TAttributeLookup lookup = [section](const QString& key) {
      return Attribute(section, key == QLatin1String("mqttuser") ? QStringLiteral("user") : QStringLiteral("pw"));
    };
    const auto obtain = [&](const QString& key, const QString& caption, bool hidden) {
      const TAskOperator ask = [&](const QString&, bool) {
        return services_.AskCredential ? services_.AskCredential(key, caption, hidden) : QString();
      };
      return ObtainSettingOrAsk(lookup, key, store, services_.MachineTag ? services_.MachineTag() : ::MachineTag(0), ask);
    };
    settings.User = obtain(QStringLiteral("mqttuser"), QCoreApplication::translate("TMainCore", "Input mqtt user:"), false);
    settings.Password = obtain(QStringLiteral("mqttpw"), QCoreApplication::translate("TMainCore", "Input mqtt pw:"), true);
  }
  MqttLink = services_.MakeMqttLink();
  if (!MqttLink) return;
  TMqttPublisher::THooks hooks;
  // The warning of its start was said with the other findings.
  hooks.Trace = [this, said = ControlWarning(settings)](const QString& text) {
    if (said.isEmpty() || text != said) AddTrace(text);
  };
  // The path of the remote control: the wish counts from memory at the next cycle
  // (which comes at once); the command file is written then and uploaded.
  hooks.SetProgram = [this](int program, bool on) { return Remote && Remote->SetProgram(program, on); };
  Mqtt = std::make_unique<TMqttPublisher>(*MqttLink, std::move(settings), config.PageUrl, std::move(hooks));
  Mqtt->Start();
}

void TMainCore::MakeAlerts(const TConfig& config, TMailSettings mail) {
  // Its refusals and corrections are start-up findings, said before.
  TAlertSetup setup;
  setup.Rules = ConfigAlertRules(config);

  setup.StateFile = services_.BaseName + QStringLiteral("_alerts.json");
  setup.OutboxFile = services_.BaseName + QStringLiteral("_outbox.json");
  setup.House = Caption;
  setup.PageUrl = PageUrl;
  if (services_.MakeAlertDeliveries) setup.Deliveries = services_.MakeAlertDeliveries(mail, config.Webhook);
  for (const auto& delivery : setup.Deliveries) AddTrace(QStringLiteral("alerts go by ") + delivery->Describe());
  mail.Password.fill(QLatin1Char(' '));
  mail.Password.clear();
  Alerts = std::make_unique<TAlerts>(std::move(setup), [this](const QString& text) { AddTrace(text); });
  Alerts->Start();
}

bool TMainCore::ObserveAlerts(TDateTime tickStart) {
  TAlertObservation observation;
  ObserveRawData(*RawData, tickStart, observation);
  observation.LastUpload = LastUpload;
  observation.FreeDiskMb = FreeDiskMb(QStringLiteral("."));
  const QList<TAlertEvent> events = Alerts->Cycle(observation);
  return std::any_of(events.begin(), events.end(),
                     [](const TAlertEvent& e) { return e.State != TAlertState::Reminder; });
}

const TProgramWishes& TMainCore::CommandWishes() const { return Remote->Wishes(); }

TCommandKey TMainCore::SetUpCommandGate(const TConfigFile& file) {
  TDiscardingStore discard;
  ISettingsStore& store = services_.Settings ? *services_.Settings : discard;
  const TXmlTag* ftp = file.Section(QStringLiteral("ftp"));
  const TAskOperator ask = [this](const QString& caption, bool hidden) {
    return services_.AskCredential ? services_.AskCredential(QLatin1String(kCommandKeySetting), caption, hidden)
                                   : QString();
  };
  const QString seqFile = SeqStateFileFor(services_.BaseName);
  TCommandKey key = ObtainCommandKey([ftp](const QString& name) { return Attribute(ftp, name); }, store,
                                     services_.MachineTag ? services_.MachineTag() : ::MachineTag(0), ask,
                                     ConfigFileName, seqFile);
  TCommandKey said;
  said.State = key.State;
  said.Problem = key.Problem;
  if (key.State == TCommandKey::TState::None) return said;
  if (key.Lost) commandKeyLost_ = key.Problem;
  commandGate_ = std::make_unique<TCommandGate>(std::move(key), seqFile, services_.Settings);
  if (!commandGate_->StartupProblem().isEmpty()) StartupProblem(commandGate_->StartupProblem());
  return said;
}
