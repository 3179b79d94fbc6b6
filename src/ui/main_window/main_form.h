#pragma once

#include <QMainWindow>
#include <memory>

#include "core/app/main_core.h"
#include "core/app/main_view.h"

class QAction;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class TChartView;
class TQtChart;

// The main window. Its handlers keep their old names and are thin calls into the
// window-free core (TMainCore), which the window owns; the window shows what the core
// reports through IMainView. The controls stand where the window's design puts them,
// in pixels at an 8-point sans-serif font; a font wider or taller than the design's
// (5 x 13 pixels a character) moves and widens them in proportion, so nothing is cut.
// The chart keeps its 600 x 450 pixels, and the client area ends 4 pixels past it (or
// past a control that had to move further).
class TMainForm : public QMainWindow, public IMainView {
  Q_OBJECT

 public:
  // services.View is set to this window. With a chart drawing, it becomes
  // services.Chart and Chart1 shows every image of the chart it draws; it must outlive
  // the window.
  explicit TMainForm(TMainServices services, TQtChart* chart = nullptr, QWidget* parent = nullptr);
  ~TMainForm() override;

  TMainCore& Core() { return *core_; }

  // Start-up (TMainCore::FormCreate); call once before the window is shown.
  void FormCreate();
  void tmMainTimer() { core_->tmMainTimer(); }
  void tmFtpTimer() { core_->tmFtpTimer(); }
  // The close request: the core sees Closing; the close is always allowed.
  bool FormCloseQuery() { return core_->FormCloseQuery(); }
  void FormDestroy();

  // The handlers of the buttons and menu items.
  void btMenuClick();
  void btLeftClick();
  void btUpClick();
  void btDownClick();
  void btRightClick();
  void btEnterClick();
  void btOnClick();
  void btOffClick();
  void btYearClick();
  void btMonthClick();
  void btWeekClick();
  void btDayClick();
  void btPutClick();
  void btGetClick();
  void miExitClick();
  void miYearPlotClick();
  void miMonthplotClick();
  void miWeekplotClick();
  void miDayplotClick();
  void miStartcontrolClick();
  void mi8036DisconnectClick();
  void Se1Click();

  // IMainView
  void SetCaption(const QString& caption) override;
  void ShowData(const QString& data, const QString& terminal) override;
  void SetKeypadEnabled(bool enabled) override;
  void SetProgText(const QString& text) override;
  void SetStartControlItem(bool enabled, bool checked) override;
  void SetDisconnectItem(bool checked) override;
  void TraceAdded(const QString& text, const QString& trace) override;
  void ShowStatus(const QString& trace, const QString& transfer) override;
  // After the close request nothing is asked: the box counts as cancelled.
  QString InputBox(const QString& caption, const QString& prompt, const QString& text) override;

  // The controls, by their design names (tests look at them).
  QPlainTextEdit* memData = nullptr;
  QPlainTextEdit* memTerminal = nullptr;
  QPushButton* btUp = nullptr;
  QPushButton* btMenu = nullptr;
  QPushButton* btLeft = nullptr;
  QPushButton* btRight = nullptr;
  QPushButton* btEnter = nullptr;
  QPushButton* btDown = nullptr;
  QLabel* lbProgram = nullptr;
  QLineEdit* edProg = nullptr;
  QPushButton* btOn = nullptr;
  QPushButton* btOff = nullptr;
  QPushButton* btYear = nullptr;
  QPushButton* btMonth = nullptr;
  QPushButton* btWeek = nullptr;
  QPushButton* btDay = nullptr;
  QLineEdit* edFtpFile = nullptr;
  QPushButton* btPut = nullptr;
  QPushButton* btGet = nullptr;
  TChartView* Chart1 = nullptr;
  QStatusBar* StatusBar1 = nullptr;
  // The status bar's two panels: the trace, and the current transfer in the rest of
  // the bar.
  QLabel* StatusPanel0 = nullptr;
  QLabel* StatusPanel1 = nullptr;
  QAction* miExit = nullptr;
  QAction* miYearPlot = nullptr;
  QAction* miMonthplot = nullptr;
  QAction* miWeekplot = nullptr;
  QAction* miDayplot = nullptr;
  QAction* miStartcontrol = nullptr;
  QAction* mi8036Disconnect = nullptr;
  QAction* Se1 = nullptr;

 signals:
  // The close was allowed. The program ends its event loop here rather than waiting
  // for its last window to close: a message window may still be showing.
  void Closed();

 protected:
  // Asks FormCloseQuery; an open dialog of the window is cancelled. Also in the middle
  // of an operation, which then ends at its next step.
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void BuildMenu();
  void SendKey(quint8 code);
  void SwitchFromWindow(char state);
  // The core's states of the two control items (a checkable item toggles itself).
  void ShowControlItems();

  std::unique_ptr<TMainCore> core_;
  TQtChart* chart_ = nullptr;
};
