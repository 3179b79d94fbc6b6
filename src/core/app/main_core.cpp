#include "core/app/main_core.h"

#include <QFileInfo>
#include <exception>

#include "core/app/history_writer.h"
#include "core/controller/controller_enabled.h"
#include "core/controller/manual_control.h"
#include "core/controller/raw_data.h"
#include "core/controller/series_colors.h"
#include "core/doc/xml_doc.h"
#include "core/history/history_file.h"
#include "core/plot/plot_chart.h"
#include "core/serial/comm_port.h"
#include "core/settings/obtain_setting.h"
#include "core/settings/settings_store.h"
#include "core/settings/tagged_setting.h"
#include "core/support/busy_mark.h"
#include "core/support/file_writes.h"
#include "core/support/runtime.h"
#include "core/support/text_files.h"
#include "core/support/text_forms.h"
#include "core/support/text_utils.h"
#include "core/web/status_page.h"

namespace {

// A command file is a few NAME="value" pairs. Anything much larger is not one (a
// wrong file on the server, or a hostile one) and is not read every ten seconds.
constexpr qint64 kMaxCommandFileBytes = 1 << 20;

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
    ObtainFtpCredentials(file, FtpUser, ftpPassword_);

    FileInterval = config.FileInterval();
    PlotInterval = config.PlotInterval();
    FtpTimeout = config.FtpTimeout();
    FtpDir = config.FtpDir;
    PageFile = config.PageFile;
    PhotoFile = config.PhotoFile;
    CommandFile = config.CommandFile();
    // A history without a line for more than three plot intervals had the program
    // stopped: the chart lines break there.
    if (chart_) chart_->SetGapSpan(3 * PlotInterval);
    ftpSettings.Tls = config.FtpTls;
    ftpSettings.CaFile = config.FtpCaFile;
  }  // the document is freed here

  ftpSettings.Host = FtpHost;
  ftpSettings.Dir = FtpDir;
  ftpSettings.User = FtpUser;
  ftpSettings.Password = ftpPassword_;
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
  for (const QString* name : {&PageFile, &YearPicture, &MonthPicture, &WeekPicture, &DayPicture})
    RemoveStaleReplacements(*name);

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
  AddTrace(text);
}

void TMainCore::ApplyChannelSettings(const TConfig& config) {
  TRawData& d = *RawData;
  for (int i = 1; i <= TConfig::kTempCount; ++i) d.Temperatures[i - 1]->DisplayName = config.TempNames[i];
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

  bool complete = false;
  if (!Closing && RawData->Connect()) complete = RawData->PollAll();
  RawData->Disconnect();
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

  if (!Closing) {
    ShowData();
    if (PastLimit(Clock().Now(), FileStamp(PageFile), FileInterval)) WriteStatusPage();
  }

  // A clock set back behind the last history line's test restarts the interval from
  // the clock's new position, so the history goes on after one interval instead of
  // stopping until the clock has made up the step; lines stay in time order whenever
  // the step is shorter than the interval.
  if (Clock().Now() < LastHistoryTime) LastHistoryTime = Clock().Now();
  if (!Closing && Clock().Now() - LastHistoryTime > PlotInterval) {
    LastHistoryTime = Clock().Now();
    // Only a complete poll of this tick makes a line; otherwise the samples stay and
    // the next line averages over both intervals.
    if (!Closing && RawData->LastDataTime >= tickStart) WriteHistory();
    RedrawPictures();
  }

  // A remote command may walk the controller's menu for a minute: not after the
  // close request.
  if (!Closing) ApplyCommandFile(tickStart);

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
  bool ok = false;
  QString why;
  try {
    ok = WriteTextFile(PageFile, BuildStatusPage(*RawData, page, Clock().Now()), 1, &why);
  } catch (const std::exception& e) {
    why = Describe(e);
  }
  Report(pageReport_, ok, QStringLiteral("cannot write the status page ") + PageFile + Because(why),
         QStringLiteral("status page ") + PageFile + QStringLiteral(" written again"));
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

void TMainCore::ApplyCommandFile(TDateTime tickStart) {
  const QFileInfo info(CommandFile);
  if (!info.exists()) return;
  const bool fits = info.size() <= kMaxCommandFileBytes;
  Report(commandReport_, fits,
         QStringLiteral("command file ") + CommandFile + QStringLiteral(" too large, not applied"),
         QStringLiteral("command file ") + CommandFile + QStringLiteral(" applied again"));
  if (!fits) return;
  const QString text = ReadTextFile(CommandFile).Text;
  if (text.isEmpty()) return;
  // The states compared with the commands must be this cycle's: with a stale table a
  // program already switched would be switched back.
  const bool fresh = RawData->ProgramsTime >= tickStart;
  TPoints& programs = RawData->Programs;
  for (int i = 0; i < programs.Count() && !Closing; ++i) {
    TPoint* program = programs[i];
    const QString v = GetQuotedValue(text, program->Identifier());
    if (v != QLatin1String("0") && v != QLatin1String("1")) continue;
    Report(programsReport_, fresh, QStringLiteral("program table not read: command file waits"),
           QStringLiteral("program table read again"));
    if (!fresh) return;
    if (v == program->Value) continue;
    QString note;
    RawData->SwitchProgram(i, char(v[0].unicode()), &note);
    if (!note.isEmpty()) AddTrace(note);
  }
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
}

void TMainCore::OnFtpResult(const QString& command, const QString& file, const QString& argument,
                            const QString& result) {
  if (Publishing)
    Publishing->OnFtpResult(command, file, argument, result);
  else
    AddTrace(command + QLatin1Char(' ') + file + QLatin1Char(' ') + result);
  // Every result is traced; an outage of the server is also said once, and its end
  // once. Uploads decide it: a missing command file is the usual answer to a download.
  if (command == QLatin1String("put"))
    Report(uploadReport_, result == QLatin1String("ok"),
           QStringLiteral("uploads fail: put ") + file + QLatin1Char(' ') + result,
           QStringLiteral("uploads work again"));
}

void TMainCore::MakePublishing() {
  const TPublishing::TFiles files{YearPicture, MonthPicture, WeekPicture, DayPicture,
                                  PhotoFile,   PageFile,     CommandFile};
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
  Publishing = std::make_unique<TPublishing>(Ftp.get(), FtpHost, files, std::move(hooks));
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
  manual_.reset();
  chart_.reset();
  RawData.reset();
  Ftp.reset();
  Publishing.reset();
  ports_.reset();
  ftpPassword_.fill(QLatin1Char(' '));
  ftpPassword_.clear();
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
  const QString hostKey = QStringLiteral("host");
  // The host is kept in plain text; a new host makes the stored credentials void.
  if (FtpHost != store.ReadSetting(hostKey)) {
    store.WriteSetting(hostKey, FtpHost);
    store.WriteSetting(QStringLiteral("user"), QString());
    store.WriteSetting(QStringLiteral("pw"), QString());
    if (!FtpHost.isEmpty()) Messages().ShowTimedMessage(QStringLiteral("Ftp Host changed to ") + FtpHost, 10);
  }
  user.clear();
  password.clear();
  if (FtpHost.isEmpty()) return;

  const TXmlTag* ftp = file.Section(QStringLiteral("ftp"));
  const TAttributeLookup lookup = [ftp](const QString& name) { return Attribute(ftp, name); };
  const auto obtain = [&](const QString& name) {
    const TAskOperator ask = [&](const QString& caption, bool hidden) {
      return services_.AskCredential ? services_.AskCredential(name, caption, hidden) : QString();
    };
    const QByteArray tag = services_.MachineTag ? services_.MachineTag() : ::MachineTag(0);
    return ObtainSettingOrAsk(lookup, name, store, tag, ask);
  };
  user = obtain(QStringLiteral("user"));
  password = obtain(QStringLiteral("pw"));
}
