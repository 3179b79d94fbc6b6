#pragma once

// A running program without its window for the tests of start-up and the control
// cycle: a fresh working folder, a test clock, recorded messages, trace and window
// state, an in-memory settings store, and the real port system over a ports folder
// (empty unless a test links a device into it, so no device of this machine is
// ever touched).

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/app/main_core.h"
#include "core/serial/comm_port.h"
#include "core/settings/settings_store.h"
#include "core/support/runtime.h"
#include "core/support/text_forms.h"
#include "platform/serial/posix_port_system.h"
#include "support/file_bytes.h"
#include "support/file_stamps.h"
#include "support/recording_messages.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"

class TMemoryStore final : public ISettingsStore {
 public:
  QString ReadSetting(const QString& name) override { return values.value(name); }
  bool WriteSetting(const QString& name, const QString& text) override {
    values[name] = text;
    ++writes;
    return true;
  }
  QMap<QString, QString> values;
  int writes = 0;
};

class TRecordingView final : public IMainView {
 public:
  void SetCaption(const QString& text) override {
    caption = text;
    events << QStringLiteral("caption");
  }
  void ShowData(const QString& d, const QString& t) override {
    data = d;
    terminal = t;
    ++dataShown;
  }
  void SetKeypadEnabled(bool enabled) override {
    keypadEnabled = enabled;
    events << QStringLiteral("keypad ") + (enabled ? QStringLiteral("on") : QStringLiteral("off"));
  }
  void SetStartControlItem(bool enabled, bool checked) override {
    startControlEnabled = enabled;
    startControlChecked = checked;
  }
  void TraceAdded(const QString& text, const QString& whole) override {
    traces << text;
    trace = whole;
  }
  void ShowStatus(const QString& t, const QString& transfer) override {
    statusTrace = t;
    statusTransfer = transfer;
    ++statusShown;
  }
  void SetMainTimerEnabled(bool enabled) override {
    mainTimer = enabled;
    events << QStringLiteral("main timer ") + (enabled ? QStringLiteral("on") : QStringLiteral("off"));
  }
  void SetFtpTimerEnabled(bool enabled) override { ftpTimer = enabled; }
  // Answers the input boxes with inputAnswers in turn; when they run out, cancels.
  QString InputBox(const QString& caption, const QString& prompt, const QString& text) override {
    inputs << caption + QLatin1Char('|') + prompt + QLatin1Char('|') + text;
    return inputAnswers.isEmpty() ? text : inputAnswers.takeFirst();
  }

  // Trace entries that are not cycle marks.
  QStringList Texts() const {
    QStringList list;
    for (const QString& t : traces)
      if (!t.isEmpty()) list << t;
    return list;
  }
  int CycleMarks() const { return int(traces.count(QString())); }

  QString caption = QStringLiteral("unset"), data, terminal, trace;
  QString statusTrace, statusTransfer = QStringLiteral("unset");
  QStringList traces;
  QStringList inputs, inputAnswers;
  // Start-up's calls in their order (with those of the chart, the credential dialog
  // and the FTP worker's factory of TAppRig).
  QStringList events;
  int dataShown = 0, statusShown = 0;
  bool keypadEnabled = true, startControlEnabled = false, startControlChecked = true;
  bool mainTimer = false, ftpTimer = false;
};

// Sets a file's modification time to a date-time of the test clock.
inline bool SetStamp(const QString& file, TDateTime when) { return SetModified(file, ToQDateTime(when)); }

inline int CountLines(const QByteArray& bytes) { return int(bytes.count("\r\n")); }

// The FTP worker as the FTP timer sees it: counts its ticks and keeps the result
// handler, so a test can deliver a result as a finished task would.
class TRecordingFtp final : public IFtpLink {
 public:
  explicit TRecordingFtp(ResultHandler handler, int& ticks) : handler_(std::move(handler)), ticks_(ticks) {}
  ~TRecordingFtp() override {
    if (onDestroy) onDestroy();
  }
  std::function<void()> onDestroy;
  void Tick() override { ++ticks_; }
  void AddTask(const QString& c, const QString& f, const QString& a) override {
    added << c + QLatin1Char(' ') + f + QLatin1Char(' ') + a;
  }
  int TaskCount() const override { return waiting; }
  void SetCredentials(const QString& user, const QString& password) override {
    credentials << user + QLatin1Char(' ') + password;
  }
  QStringList added;
  QStringList credentials;  // "user password", each time they were set
  int waiting = 0;
  void Deliver(const QString& c, const QString& f, const QString& a, const QString& r) { handler_(c, f, a, r); }

 private:
  ResultHandler handler_;
  int& ticks_;
};

// The drawing module as the chart uses it: records the pictures saved with their
// titles and writes each picture file so that its stamp is real.
class TRecordingChart final : public IChartLink {
 public:
  void SetupChart(const TChartPicture& chart) override {
    if (events) *events << QStringLiteral("chart %1x%2").arg(chart.Width).arg(chart.Height);
  }
  bool SaveChartPicture(const TChartPicture& chart, const QString& picture, QString*) override {
    drawn << picture;
    titles << chart.Title;
    QFile f(picture);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write("GIF89a") == 6;
  }
  QStringList titles, drawn;
  QStringList* events = nullptr;
};

// The program in a temporary working folder. `clock` and `pump` are the installed
// services; a test that talks to a real device installs a clock of its own that moves
// with real time (see TRunningClock in support/test_clock.h).
class TAppRig {
 public:
  explicit TAppRig(IClock* clock = nullptr, IEventPump* pump = nullptr)
      : services_(clock ? clock : &testClock, clock ? pump : &testPump, &messages) {
    QDir().mkdir(QStringLiteral("ports"));
  }
  // The program ends while the test's services are still installed.
  ~TAppRig() { core.reset(); }
  TAppRig(const TAppRig&) = delete;
  TAppRig& operator=(const TAppRig&) = delete;

  // tarnhof.xml: a data section with the title "Haus", the ports folder and
  // dataAttributes, then `sections` (temperature, ftp, ...) as XML text.
  void WriteConfig(const QString& sections, const QString& dataAttributes = QString()) {
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n"
                                        " <data title=\"Haus\" ports=\"ports\" ") +
                         dataAttributes + QStringLiteral("/>\r\n") + sections + QStringLiteral("\r\n</tarnhof>\r\n");
    WriteBytes(QStringLiteral("tarnhof.xml"), text.toUtf8());
  }

  TMainCore& Start() {
    TMainServices s;
    s.BaseName = QStringLiteral("tarnhof");
    s.View = &view;
    s.Chart = chart;
    s.Settings = &store;
    s.RunTimers = false;
    s.MakePortSystem = [](const TConfig& c) -> std::unique_ptr<IPortSystem> {
      return std::make_unique<TPosixPortSystem>(TPortOptions{c.PortsFolder, c.Port});
    };
    s.AskCredential = [this](const QString& name, const QString& caption, bool hidden) {
      asked << caption + (hidden ? QStringLiteral(" hidden") : QStringLiteral(" shown"));
      view.events << QStringLiteral("ask ") + name;
      return answers.value(name);
    };
    s.MakeFtp = [this](const TFtpSettings& settings, IFtpLink::ResultHandler handler) -> std::unique_ptr<IFtpLink> {
      ftpSettings = settings;
      view.events << QStringLiteral("ftp");
      if (makeFtp) return makeFtp(settings, std::move(handler));
      auto link = std::make_unique<TRecordingFtp>(std::move(handler), ftpTicks);
      ftp = link.get();
      return link;
    };
    s.MakeAlertDeliveries = makeAlertDeliveries;
    core = std::make_unique<TMainCore>(std::move(s));
    core->FormCreate();
    return *core;
  }

  // Moves the test clock on by `seconds` and runs one tick of the control cycle.
  void Tick(double seconds) {
    testClock.AdvanceMs(seconds * 1000.0);
    core->tmMainTimer();
  }

  TInTempDir dir;
  TTestClock testClock{RealNow()};
  TTestPump testPump{testClock, -1};
  TRecordingMessages messages;
  TRecordingView view;
  TMemoryStore store;
  QStringList asked;
  QMap<QString, QString> answers;
  TFtpSettings ftpSettings;
  // Set before Start to give the program a chart.
  IChartLink* chart = nullptr;
  TRecordingFtp* ftp = nullptr;
  // Set before Start to give the program this FTP worker instead of a TRecordingFtp.
  FtpLinkFactory makeFtp;
  // Set before Start to give the program alert deliveries (none otherwise).
  decltype(TMainServices::MakeAlertDeliveries) makeAlertDeliveries;
  int ftpTicks = 0;
  std::unique_ptr<TMainCore> core;

 private:
  ScopedServices services_;
};
