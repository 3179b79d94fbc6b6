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

// The main window. Its handlers keep their old names and are thin calls into the
// window-free core (TMainCore), which the window owns; the window shows what the core
// reports through IMainView. The chart takes its place in a later step; for now the
// window holds the data and terminal memos, the keypad, On/Off and the trace.
class TMainForm : public QMainWindow, public IMainView {
  Q_OBJECT

 public:
  // services.View is set to this window.
  explicit TMainForm(TMainServices services, QWidget* parent = nullptr);
  ~TMainForm() override;

  TMainCore& Core() { return *core_; }

  // Start-up (TMainCore::FormCreate); call once before the window is shown.
  void FormCreate();
  void tmMainTimer() { core_->tmMainTimer(); }
  void tmFtpTimer() { core_->tmFtpTimer(); }
  // The close request: the core sees Closing; the close is always allowed.
  bool FormCloseQuery() { return core_->FormCloseQuery(); }
  void FormDestroy();

  // IMainView
  void SetCaption(const QString& caption) override;
  void ShowData(const QString& data, const QString& terminal) override;
  void SetKeypadEnabled(bool enabled) override;
  void SetProgText(const QString& text) override;
  void SetStartControlItem(bool enabled, bool checked) override;
  void SetDisconnectItem(bool checked) override;
  void TraceAdded(const QString& text, const QString& trace) override;
  void ShowStatus(const QString& trace, const QString& transfer) override;

  // The controls, by their old names (tests look at them).
  QPlainTextEdit* memData = nullptr;
  QPlainTextEdit* memTerminal = nullptr;
  QPlainTextEdit* memTrace = nullptr;
  QPushButton* btMenu = nullptr;
  QPushButton* btLeft = nullptr;
  QPushButton* btRight = nullptr;
  QPushButton* btUp = nullptr;
  QPushButton* btDown = nullptr;
  QPushButton* btEnter = nullptr;
  QPushButton* btOn = nullptr;
  QPushButton* btOff = nullptr;
  QLineEdit* edProg = nullptr;
  QAction* miExit = nullptr;
  QAction* miStartcontrol = nullptr;
  QAction* mi8036Disconnect = nullptr;
  QLabel* statusTrace = nullptr;
  QLabel* statusTransfer = nullptr;

 protected:
  // Asks FormCloseQuery.
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void SendKey(quint8 code);
  void SwitchFromWindow(char state);

  std::unique_ptr<TMainCore> core_;
};
