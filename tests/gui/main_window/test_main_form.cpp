// The main window driven as a person would: its design, the control items and the
// keypad against the simulator, On/Off with its number correction, the disabled
// controller, the period plots from the menu and the buttons, Put and Get and the
// remote-control dialogs against a loopback FTP server, the message windows, and a
// close request in the middle of a program switch.
#include <gtest/gtest.h>

#include "support/qt_printers.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <memory>

#include "core/app/main_core.h"
#include "core/controller/controller_enabled.h"
#include "core/controller/manual_control.h"
#include "core/controller/raw_data.h"
#include "core/plot/plot_chart.h"
#include "core/support/runtime.h"
#include "core/support/text_forms.h"
#include "platform/ftp/curl_ftp_link.h"
#include "platform/serial/posix_port_system.h"
#include "support/file_bytes.h"
#include "support/ftp_server.h"
#include "support/sim_process.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"
#include "ui/chart/qt_chart.h"
#include "ui/main_window/chart_view.h"
#include "ui/main_window/main_form.h"
#include "ui/messages/splash_form.h"
#include "ui/messages/splash_forms.h"
#include "ui/messages/window_messages.h"

namespace {

constexpr TDateTime kHour = 1.0 / 24;

// The window in a fresh working folder with the window's message windows, a clock
// that runs `rate` times as fast as real time (a key press lasts 1/rate s) and that a
// test jumps between ticks, and the simulator linked as com5 when a test starts one.
class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    SetControllerEnabled(true);
    QDir().mkdir(QStringLiteral("ports"));
  }
  void TearDown() override {
    form.reset();  // closes the port before the simulator goes
    sim.reset();
    SetControllerEnabled(true);
  }

  void StartSim(const QStringList& args = {}) {
    sim = std::make_unique<TSimProcess>(QStringList{QStringLiteral("--no-pace")} + args);
    ASSERT_FALSE(sim->Path().isEmpty());
    ASSERT_TRUE(QFile::link(sim->Path(), QStringLiteral("ports/com5")));
  }
  void WriteConfig(const QString& sections) {
    WriteBytes(QStringLiteral("tarnhof.xml"),
               (QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<tarnhof>\r\n"
                               " <data title=\"Haus\" ports=\"ports\" />\r\n") +
                sections + QStringLiteral("\r\n</tarnhof>\r\n"))
                   .toUtf8());
  }
  TMainForm& Open(TQtChart* chart = nullptr, FtpLinkFactory ftp = {}) {
    TMainServices s;
    s.BaseName = QStringLiteral("tarnhof");
    s.RunTimers = false;
    s.MakePortSystem = [](const TConfig& c) -> std::unique_ptr<IPortSystem> {
      return std::make_unique<TPosixPortSystem>(TPortOptions{c.PortsFolder, c.Port});
    };
    s.MakeFtp = std::move(ftp);
    form = std::make_unique<TMainForm>(std::move(s), chart);
    form->FormCreate();
    form->show();
    return *form;
  }
  void Tick(double seconds) {
    clock.JumpSeconds(seconds);
    form->tmMainTimer();
  }
  // Manual control, as the next tick shows it: the keypad enabled.
  void StartManualControl() {
    form->miStartcontrol->trigger();
    Tick(1);
    ASSERT_TRUE(form->btMenu->isEnabled());
  }
  int Stat(const QString& name) {
    for (const QString& p : sim->Command(QStringLiteral("stats")).split(QLatin1Char(' ')))
      if (p.startsWith(name + QLatin1Char('='))) return p.mid(name.size() + 1).toInt();
    return -1;
  }
  QString Get(const QString& name) { return sim->Command(QStringLiteral("get ") + name).trimmed(); }
  // The newest message window.
  TSplash_Form* NewestMessage() {
    TSplashForms& list = InfoWindows();
    for (int i = list.Count() - 1; i >= 0; --i)
      if (list.Item(i)) return list.Item(i);
    return nullptr;
  }
  int IndexOf(const TSplash_Form* f) {
    for (int i = 0; i < InfoWindows().Count(); ++i)
      if (InfoWindows().Item(i) == f) return i;
    return -1;
  }

  TInTempDir dir;
  TRunningClock clock{RealNow(), 10};
  TWindowMessages messages;
  ScopedServices services{&clock, nullptr, &messages};
  std::unique_ptr<TSimProcess> sim;
  // The drawing outlives the window that shows it.
  TQtChart chart;
  std::unique_ptr<TMainForm> form;
};

// Answers each modal input box that opens with the next answer (OK), recording its
// caption, prompt and text; with no answers left it cancels.
class TDialogAnswers {
 public:
  explicit TDialogAnswers(QStringList answers) : answers_(std::move(answers)) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
      if (!box || box == last_) return;
      last_ = box;
      Asked << box->windowTitle() + QLatin1Char('|') + box->labelText() + QLatin1Char('|') + box->textValue();
      if (answers_.isEmpty()) {
        box->reject();
        return;
      }
      box->setTextValue(answers_.takeFirst());
      box->accept();
    });
    timer_.start();
  }
  QStringList Asked;

 private:
  QStringList answers_;
  QTimer timer_;
  QPointer<QInputDialog> last_;
};

TEST_F(MainWindow, EveryControlStandsWhereTheDesignPutsItAndNothingIsCut) {
  WriteConfig(QString());
  TMainForm& w = Open(&chart);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Haus"));
  EXPECT_EQ(w.font().pointSize(), 8);
  const struct {
    QWidget* control;
    QString text;
    QRect design;
  } controls[] = {
      {w.memData, "Memo1", {16, 16, 185, 273}},        {w.memTerminal, "memTerminal", {16, 288, 185, 49}},
      {w.btUp, "^", {88, 360, 41, 25}},                {w.btMenu, "menu", {8, 384, 41, 25}},
      {w.btLeft, "<-", {48, 384, 41, 25}},             {w.btRight, "->", {128, 384, 41, 25}},
      {w.btEnter, "Enter", {168, 384, 41, 25}},        {w.btDown, "_", {88, 408, 41, 25}},
      {w.lbProgram, "Program", {8, 448, 39, 13}},      {w.edProg, "1", {56, 440, 33, 21}},
      {w.btOn, "On", {96, 440, 33, 25}},               {w.btOff, "Off", {128, 440, 33, 25}},
      {w.btYear, "Year", {216, 8, 75, 25}},            {w.btMonth, "Month", {296, 8, 75, 25}},
      {w.btWeek, "Week", {376, 8, 75, 25}},            {w.btDay, "Day", {456, 8, 75, 25}},
      {w.edFtpFile, "templist.txt", {576, 2, 121, 21}}, {w.btPut, "Put", {704, 0, 33, 25}},
      {w.btGet, "Get", {744, 0, 35, 25}},
  };
  // One stretch for all: the design's arrangement at this font.
  const double sx = double(w.btYear->x()) / 216, sy = double(w.memData->y()) / 16;
  EXPECT_GE(sx, 1);
  EXPECT_GE(sy, 1);
  for (const auto& c : controls) {
    SCOPED_TRACE(c.control->objectName().toStdString());
    QString text;
    if (auto* b = qobject_cast<QPushButton*>(c.control)) text = b->text();
    else if (auto* l = qobject_cast<QLabel*>(c.control)) text = l->text();
    else if (auto* e = qobject_cast<QLineEdit*>(c.control)) text = e->text();
    else text = static_cast<QPlainTextEdit*>(c.control)->toPlainText();
    EXPECT_EQ(text, c.text);
    EXPECT_NEAR(c.control->x(), c.design.x() * sx, 1);
    EXPECT_NEAR(c.control->y(), c.design.y() * sy, 1);
    EXPECT_NEAR(c.control->width(), c.design.width() * sx, 1);
    EXPECT_NEAR(c.control->height(), c.design.height() * sy, 1);
    // The caption fits its control.
    if (qobject_cast<QPushButton*>(c.control) || qobject_cast<QLabel*>(c.control)) {
      EXPECT_LE(c.control->fontMetrics().horizontalAdvance(text), c.control->width());
    }
  }
  EXPECT_EQ(w.Chart1->geometry(), QRect(w.btYear->x(), int(std::lround(32 * sy)), 600, 450));
  EXPECT_FALSE(w.Chart1->Image().isNull());  // the empty chart of start-up
  EXPECT_EQ(w.Chart1->Image().size(), QSize(600, 450));
  const QWidget* client = w.centralWidget();
  EXPECT_EQ(client->width(), std::max(w.Chart1->geometry().right(), w.btGet->geometry().right()) + 1 + 4);
  EXPECT_EQ(client->height(), std::max(w.Chart1->geometry().bottom(), w.btOn->geometry().bottom()) + 1 + 4);
  EXPECT_GE(w.StatusPanel0->width(), 600);
  EXPECT_GE(w.StatusPanel1->width(), 50);
  EXPECT_GE(w.StatusBar1->height(), w.StatusBar1->fontMetrics().height());
  EXPECT_GE(w.height(), w.menuBar()->height() + client->height() + w.StatusBar1->height());

  QStringList menus;
  for (QAction* top : w.menuBar()->actions()) {
    menus << top->text() + QLatin1Char(':');
    for (QAction* a : top->menu()->actions()) menus << (a->isSeparator() ? QStringLiteral("-") : a->text());
  }
  EXPECT_EQ(menus, (QStringList{"File:", "Exit", "Control:", "Year plot", "Month plot", "Week plot", "Day plot", "-",
                                "8036 StartControl", "8036 Disconnect ", "-", "Remote control"}));
  for (QPushButton* b : {w.btMenu, w.btLeft, w.btRight, w.btUp, w.btDown, w.btEnter, w.btOn, w.btOff})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  EXPECT_TRUE(w.miStartcontrol->isEnabled());
  EXPECT_FALSE(w.miStartcontrol->isChecked());

  w.miExit->trigger();
  EXPECT_FALSE(w.isVisible());
  EXPECT_TRUE(w.Core().Closing);
}

// The transfer panel reaches to the end of the bar, so a transfer's text is cut only
// where the bar ends, and no text makes the window wider.
TEST_F(MainWindow, TheSecondStatusPanelTakesTheRestOfTheBar) {
  WriteConfig(QString());
  TMainForm& w = Open();
  const QSize window = w.size();
  const QString transfer = QStringLiteral("get tmp.txt");
  w.ShowStatus(QStringLiteral("."), transfer);
  QCoreApplication::processEvents();
  const QRect panel = w.StatusPanel1->geometry();
  EXPECT_GE(panel.width(), w.StatusPanel1->fontMetrics().horizontalAdvance(transfer));
  EXPECT_GT(panel.left(), w.StatusPanel0->geometry().right());
  // Nothing but the bar's own margin after it.
  EXPECT_GE(panel.right(), w.StatusBar1->contentsRect().right() - 8)
      << "panel ends at " << panel.right() << " of " << w.StatusBar1->width();

  w.ShowStatus(QStringLiteral("."), QStringLiteral("put ") + QString(400, QLatin1Char('x')) + QStringLiteral(".gif"));
  QCoreApplication::processEvents();
  EXPECT_EQ(w.size(), window);
  EXPECT_EQ(w.StatusPanel1->geometry(), panel);
}

// StartControl holds the keypad for a minute of the clock; its timed message closes
// itself after three seconds and the next message takes its place in the list.
TEST_F(MainWindow, StartControlEnablesTheKeypadForAMinute) {
  WriteConfig(QString());
  TMainForm& w = Open();
  // Only the jumps move the clock: the minute is counted to the second below, which
  // ten times real time would blur on a slow machine (or under an emulator).
  clock.SetRate(0);
  w.miStartcontrol->trigger();
  TSplash_Form* wait = NewestMessage();
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(wait->lbTitle->text(), QStringLiteral("Wait a few seconds"));
  EXPECT_TRUE(wait->isVisible());
  EXPECT_FALSE(w.btMenu->isEnabled());  // the next tick shows manual control
  EXPECT_FALSE(w.miStartcontrol->isChecked());

  const struct {
    double seconds;  // jump before the tick
    bool manual;
  } ticks[] = {{1, true}, {30, true}, {28, true}, {2, false}, {10, false}};
  double since = 0;
  for (const auto& t : ticks) {
    since += t.seconds;
    SCOPED_TRACE(since);
    Tick(t.seconds);
    for (QPushButton* b : {w.btMenu, w.btLeft, w.btRight, w.btUp, w.btDown, w.btEnter, w.btOn, w.btOff})
      EXPECT_EQ(b->isEnabled(), t.manual) << b->objectName().toStdString();
    EXPECT_EQ(w.miStartcontrol->isEnabled(), !t.manual);
    EXPECT_EQ(w.miStartcontrol->isChecked(), t.manual);
    EXPECT_FALSE(w.mi8036Disconnect->isChecked());
  }

  // The message hid itself on its first second past three; the next one replaces it.
  wait->Timer1Timer();
  EXPECT_FALSE(wait->isVisible());
  const int entry = IndexOf(wait);
  QPointer<TSplash_Form> old = wait;
  w.miStartcontrol->trigger();
  EXPECT_TRUE(old.isNull());
  TSplash_Form* next = NewestMessage();
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(IndexOf(next), entry);
  EXPECT_EQ(next->lbTitle->text(), QStringLiteral("Wait a few seconds"));
}

// A keypad button presses the key on the controller and shows its display afterwards,
// under a "wait please" window that a message opened meanwhile leaves alone.
TEST_F(MainWindow, AKeyPressReachesTheSimulatorUnderItsProgressWindow) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--set", "S1=Tarnhof", "--set", "S2=ready"}));
  WriteConfig(QString());
  TMainForm& w = Open();
  Tick(10);  // the first cycle finds the controller
  EXPECT_TRUE(w.memData->toPlainText().startsWith(QStringLiteral("com5  ")));
  EXPECT_EQ(w.memTerminal->toPlainText().split('\n').value(0).trimmed(), QStringLiteral("Tarnhof"));
  ASSERT_NO_FATAL_FAILURE(StartManualControl());

  QPointer<TSplash_Form> progress;
  bool progressStayed = false;
  QTimer::singleShot(40, [&] {
    progress = NewestMessage();
    Messages().ShowTimedMessage(QStringLiteral("meanwhile"), 0.01);
    progressStayed = !progress.isNull() && progress->isVisible() && IndexOf(progress) >= 0;
  });
  const int keys = Stat(QStringLiteral("keys"));
  w.btMenu->click();
  EXPECT_EQ(Stat(QStringLiteral("keys")), keys + 1);
  ASSERT_TRUE(progressStayed);
  EXPECT_TRUE(progress.isNull());  // its operation freed it at the end
  const QString display = Get(QStringLiteral("DISPLAY"));
  const QStringList lines = w.memTerminal->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0].trimmed() + QLatin1Char('|') + lines[1].trimmed(), display);
  EXPECT_FALSE(display.startsWith(QStringLiteral("Tarnhof")));
  EXPECT_FALSE(w.Core().Manual().KeypadBusy);
}

// On reads the program number: anything but the plain decimal of 1..32 is corrected
// and switches nothing; the corrected number switches on the next press.
TEST_F(MainWindow, OnCorrectsTheProgramNumberBeforeItSwitches) {
  ASSERT_NO_FATAL_FAILURE(StartSim());
  WriteConfig(QString());
  TMainForm& w = Open();
  Tick(10);
  ASSERT_NO_FATAL_FAILURE(StartManualControl());
  const struct {
    const char* typed;
    const char* corrected;
  } cases[] = {{"0", "1"}, {"33", "1"}, {"abc", "1"}, {"05", "5"}};
  for (const auto& c : cases) {
    w.edProg->setText(QString::fromLatin1(c.typed));
    w.btOn->click();
    EXPECT_EQ(w.edProg->text(), QString::fromLatin1(c.corrected)) << c.typed;
  }
  EXPECT_EQ(Stat(QStringLiteral("keys")), 0);
  EXPECT_EQ(Get(QStringLiteral("P5")), QStringLiteral("0"));

  w.btOn->click();
  EXPECT_EQ(Get(QStringLiteral("P5")), QStringLiteral("1"));
  EXPECT_GT(Stat(QStringLiteral("keys")), 0);
  // Polled and shown after the switch: an unnamed program that is on, nothing after " | ".
  EXPECT_TRUE(w.memData->toPlainText().split('\n').contains(QStringLiteral(" P5  = 1  |   ")))
      << w.memData->toPlainText().toStdString();
  EXPECT_EQ(w.edProg->text(), QStringLiteral("5"));
}

// "8036 Disconnect " disables the controller: checked, StartControl disabled and doing
// nothing, and no byte reaches the port until it is chosen again.
TEST_F(MainWindow, DisconnectIsCheckedWhileTheControllerIsDisabledAndNoByteIsSent) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--set", "T1=20.5"}));
  WriteConfig(QStringLiteral("<temperature T1=\"Kitchen\" />"));
  TMainForm& w = Open();
  EXPECT_EQ(w.memData->toPlainText(), QStringLiteral("Memo1"));
  w.mi8036Disconnect->trigger();
  EXPECT_TRUE(w.mi8036Disconnect->isChecked());
  EXPECT_FALSE(w.miStartcontrol->isEnabled());
  const int before = InfoWindows().Count();
  w.miStartcontrolClick();  // as the disabled item would if it could be chosen
  EXPECT_EQ(InfoWindows().Count(), before);
  for (int i = 0; i < 2; ++i) Tick(10);
  EXPECT_EQ(Stat(QStringLiteral("bytes_in")), 0);
  EXPECT_FALSE(w.btMenu->isEnabled());
  EXPECT_TRUE(w.mi8036Disconnect->isChecked());
  EXPECT_FALSE(w.miStartcontrol->isEnabled());
  // No poll yet: no port, no version, the time 0.
  EXPECT_TRUE(w.memData->toPlainText().startsWith(QStringLiteral("  \n1899-12-30")))
      << w.memData->toPlainText().toStdString();

  w.mi8036Disconnect->trigger();
  EXPECT_FALSE(w.mi8036Disconnect->isChecked());
  EXPECT_TRUE(w.miStartcontrol->isEnabled());
  Tick(10);
  EXPECT_GT(Stat(QStringLiteral("bytes_in")), 0);
  EXPECT_TRUE(w.memData->toPlainText().contains(QStringLiteral("20.5")));
}

// "Day plot" clicks Day: the picture drawn from the history and saved, the chart
// titled with the history's date and the averages, and the window showing exactly
// the picture written. Week draws the other period.
TEST_F(MainWindow, DayPlotFromTheMenuDoesWhatTheDayButtonDoes) {
  // The clock stands still while the test plots: two plots a moment apart carry the
  // same time in their title and draw the same picture (the lines are smoothed, so a
  // window that a busy machine has moved by a fraction of a pixel changes some of them).
  clock.SetRate(1);
  clock.JumpSeconds(30 - std::fmod(clock.Now() * 86400, 60));
  clock.SetRate(0);
  WriteConfig(QStringLiteral("<temperature T1=\"Kitchen\" T2=\"Outside\" /><analog A1=\"Pressure\" />"));
  QByteArray history;
  const TDateTime now = clock.Now();
  for (int h = 24 * 10; h >= 1; --h)
    history += "<list t=\"" + FormatDateTime(QStringLiteral("yyyy-mm-dd_hh:nn"), now - h * kHour).toLatin1() +
               "\" T1=\"21.0\" T2=\"-" + QByteArray::number(h % 5) + ".0\" A1=\"2.5\" />\r\n";
  WriteBytes(QStringLiteral("tarnhof.log"), history);
  TMainForm& w = Open(&chart);
  const QImage empty = w.Chart1->Image();

  struct TPlot {
    QString title;
    QByteArray gif;
    QImage shown;
  };
  const auto plot = [&](const std::function<void()>& choose) {
    QFile::remove(QStringLiteral("day.gif"));
    choose();
    return TPlot{w.Core().Chart()->Title, FileBytes(QStringLiteral("day.gif")), w.Chart1->Image()};
  };
  const TPlot menu = plot([&] { w.miDayplot->trigger(); });
  const TPlot button = plot([&] { w.btDay->click(); });
  ASSERT_FALSE(menu.gif.isEmpty());
  EXPECT_TRUE(menu.title.startsWith(DateToText(now - kHour) + QLatin1Char(' ') + TimeToText(now).left(5) +
                                    QStringLiteral("  T1=21 T2=")))
      << menu.title.toStdString();
  EXPECT_TRUE(menu.title.endsWith(QStringLiteral(" A1=2"))) << menu.title.toStdString();  // 2.5 to the even
  EXPECT_EQ(button.title, menu.title);
  EXPECT_EQ(button.gif, menu.gif);
  const QImage saved = QImage::fromData(menu.gif, "GIF");
  EXPECT_EQ(saved.size(), QSize(600, 450));
  EXPECT_EQ(menu.shown.convertToFormat(QImage::Format_RGB32), saved.convertToFormat(QImage::Format_RGB32));
  EXPECT_NE(menu.shown.convertToFormat(QImage::Format_RGB32), empty.convertToFormat(QImage::Format_RGB32));
  EXPECT_FALSE(QFile::exists(QStringLiteral("week.gif")));

  w.miWeekplot->trigger();
  EXPECT_TRUE(QFile::exists(QStringLiteral("week.gif")));
  EXPECT_NE(w.Chart1->Image(), menu.shown);
  EXPECT_EQ(w.Chart1->Image().convertToFormat(QImage::Format_RGB32),
            QImage(QStringLiteral("week.gif")).convertToFormat(QImage::Format_RGB32));
}

class MainWindowFtp : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
    ASSERT_TRUE(QDir().mkpath(server.Path(QStringLiteral("www"))));
    clock.SetRate(1);
    WriteConfig(QStringLiteral("<ftp host=\"%1\" dir=\"www\" user=\"%2\" pw=\"%3\" />")
                    .arg(server.Host(), TFtpServer::kUser, TFtpServer::kPassword));
    Open(nullptr, [](TFtpSettings settings, IFtpLink::ResultHandler handler) {
      settings.PauseMs = 20;
      return MakeCurlFtpLink(settings, std::move(handler));
    });
    form->tmFtpTimer();  // publishing starts: nothing of its own to send here
  }
  // Runs the FTP timer until the trace holds `entry` or 15 s passed.
  bool FtpUntilTraced(const QString& entry) {
    QElapsedTimer t;
    t.start();
    while (!form->StatusPanel0->text().contains(entry) && t.elapsed() < 15000) {
      form->tmFtpTimer();
      QThread::msleep(20);
    }
    return form->StatusPanel0->text().contains(entry);
  }

  TFtpServer server;
};

// Put of a file that is not there does nothing; Get queues the download regardless.
// The status bar shows the trace and the queued transfer.
TEST_F(MainWindowFtp, PutOfAMissingFileDoesNothingAndGetQueuesADownload) {
  TMainForm& w = *form;
  w.edFtpFile->setText(QStringLiteral("notes.txt"));
  const QString trace = w.StatusPanel0->text();
  w.btPut->click();
  EXPECT_EQ(w.StatusPanel0->text(), trace);
  EXPECT_EQ(w.StatusPanel1->text(), QString());
  EXPECT_EQ(w.Core().Ftp->TaskCount(), 0);

  w.btGet->click();
  EXPECT_EQ(w.StatusPanel1->text(), QStringLiteral("get notes.txt"));
  EXPECT_TRUE(w.StatusPanel0->text().startsWith(QStringLiteral(".")));
  ASSERT_TRUE(FtpUntilTraced(QStringLiteral("get_notes.txt_"))) << w.StatusPanel0->text().toStdString();
  EXPECT_FALSE(w.StatusPanel0->text().contains(QStringLiteral("get_notes.txt_ok")));
  EXPECT_FALSE(QFile::exists(QStringLiteral("notes.txt")));

  ASSERT_TRUE(WriteBytes(server.Path(QStringLiteral("www/notes.txt")), "from the server"));
  w.btGet->click();
  ASSERT_TRUE(FtpUntilTraced(QStringLiteral("get_notes.txt_ok"))) << w.StatusPanel0->text().toStdString();
  EXPECT_EQ(FileBytes(QStringLiteral("notes.txt")), QByteArray("from the server"));
  ASSERT_TRUE(WriteBytes(QStringLiteral("notes.txt"), "changed here"));
  w.btPut->click();
  EXPECT_EQ(w.StatusPanel1->text(), QStringLiteral("put notes.txt"));
  ASSERT_TRUE(FtpUntilTraced(QStringLiteral("put_notes.txt_ok"))) << w.StatusPanel0->text().toStdString();
  EXPECT_EQ(FileBytes(server.Path(QStringLiteral("www/notes.txt"))), QByteArray("changed here"));
}

// The remote-control dialogs: "y" confirms, the command is written and uploaded;
// "yes" does not; a cancelled first box offers the last command again.
TEST_F(MainWindowFtp, RemoteControlConfirmsWithYOnly) {
  TMainForm& w = *form;
  {
    TDialogAnswers answers({QStringLiteral("P1=\"0\""), QStringLiteral("y")});
    w.Se1->trigger();
    EXPECT_EQ(answers.Asked, (QStringList{"Input command|example: P1=\"0\"|", "Confirm command: P1=\"0\"|Y or N|"}));
  }
  EXPECT_EQ(FileBytes(QStringLiteral("tmp.txt")), QByteArray("P1=\"0\""));
  EXPECT_EQ(w.StatusPanel1->text(), QStringLiteral("put tmp.txt"));
  ASSERT_TRUE(FtpUntilTraced(QStringLiteral("put_tmp.txt_ok"))) << w.StatusPanel0->text().toStdString();
  EXPECT_EQ(FileBytes(server.Path(QStringLiteral("www/tmp.txt"))), QByteArray("P1=\"0\""));

  {
    TDialogAnswers answers({QStringLiteral("P1=\"1\""), QStringLiteral("yes")});
    w.Se1->trigger();
    EXPECT_EQ(answers.Asked.size(), 2);
  }
  EXPECT_EQ(FileBytes(QStringLiteral("tmp.txt")), QByteArray("P1=\"0\""));
  {
    TDialogAnswers answers({});  // cancels both
    w.Se1->trigger();
    EXPECT_EQ(answers.Asked, (QStringList{"Input command|example: P1=\"0\"|P1=\"1\"", "Confirm command: P1=\"1\"|Y or N|"}));
  }
  EXPECT_EQ(FileBytes(QStringLiteral("tmp.txt")), QByteArray("P1=\"0\""));
  EXPECT_FALSE(w.Core().tmMain.isActive());  // the test runs no timers; none was started
}

// A close request in the middle of a program switch (the walk to P32 takes 39
// presses) ends it within a few presses, with the closing Menu presses.
TEST_F(MainWindow, ACloseRequestInTheMiddleOfAProgramSwitchEndsItSoon) {
  ASSERT_NO_FATAL_FAILURE(StartSim());
  WriteConfig(QString());
  TMainForm& w = Open();
  Tick(10);
  ASSERT_NO_FATAL_FAILURE(StartManualControl());
  w.edProg->setText(QStringLiteral("32"));
  // Five presses into the walk of 39 (looked at while the walk lets events run), on
  // the real clock so that every press is answered however busy the machine; how soon
  // the walk ends is counted in presses.
  clock.SetRate(1);
  int keysAtClose = 0;
  QTimer watch;
  watch.setInterval(50);
  QObject::connect(&watch, &QTimer::timeout, &w, [&] {
    if (!w.isVisible()) return;
    keysAtClose = Stat(QStringLiteral("keys"));
    if (keysAtClose >= 5) w.close();
  });
  watch.start();
  w.btOn->click();
  watch.stop();
  EXPECT_GE(keysAtClose, 5);
  EXPECT_TRUE(w.Core().Closing);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(Get(QStringLiteral("P32")), QStringLiteral("0"));
  const int keys = Stat(QStringLiteral("keys"));
  EXPECT_GT(keys, 3);
  EXPECT_LT(keys, 25);
  EXPECT_FALSE(Get(QStringLiteral("DISPLAY")).startsWith(QStringLiteral("No")));
  // Nothing runs after the close: no cycle polls, no plot is drawn.
  const int requests = Stat(QStringLiteral("requests"));
  Tick(100);
  w.btDay->click();
  EXPECT_EQ(Stat(QStringLiteral("requests")), requests);
  EXPECT_FALSE(QFile::exists(QStringLiteral("day.gif")));
}

// The program table of a silent controller is waited for ten seconds; a close request
// made meanwhile ends the wait at once.
TEST_F(MainWindow, ACloseRequestDuringAPollEndsTheWaitAtOnce) {
  clock.SetRate(1);
  ASSERT_NO_FATAL_FAILURE(StartSim({"--fault", "silent:L"}));
  WriteConfig(QString());
  TMainForm& w = Open();
  QTimer::singleShot(1500, &w, [&w] { w.close(); });  // the search has taken a second
  QElapsedTimer t;
  t.start();
  Tick(10);
  EXPECT_LT(t.elapsed(), 3000);
  EXPECT_TRUE(w.Core().Closing);
  EXPECT_EQ(w.Core().RawData->PortName, QStringLiteral("com5"));
  EXPECT_FALSE(w.Core().CycleBusy);
}

}  // namespace
