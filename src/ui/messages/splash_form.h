#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include "core/support/datetime.h"

class QLabel;
class QProgressBar;
class TSplashForms;

// A small window that tells what the program is doing without asking anything: a title
// line, a message line and the seconds since it opened. A timed window (CloseAfter > 0)
// hides itself when its time is up and stays in memory, hidden, until the next window
// takes its place in the list; a progress window (CloseAfter 0) lives until its owner
// deletes it. Main thread only. Times come from the program's clock (Clock()).
class TSplash_Form : public QWidget {
 public:
  // FormCreate: the window enters `list` (Register) and starts its one-second timer.
  // It is not shown yet; Open does that.
  explicit TSplash_Form(TSplashForms& list);
  // FormDestroy: every entry of the list that holds this window is emptied.
  ~TSplash_Form() override;

  // Sets CloseAfter (days; 0: never), the title, lets pending events run, lays the
  // window out and shows it without taking the focus.
  void Open(const QString& title, TDateTime closeAfter);
  // The message line, centred; pending events run so that it shows at once.
  void SetMessage(const QString& text);
  // Once a second: the seconds since OpenedAt (rounded), and a timed window whose time
  // is up hides itself.
  void Timer1Timer();
  // The layout of the labels and the window's client size; only the title decides the
  // width (at least 200 pixels, else the title's width and 16).
  void FormResize();

  QLabel* lbTitle;
  QLabel* lbMsg;
  QLabel* lbTime;
  QProgressBar* pbProgress;
  QTimer Timer1;
  bool TimerBusy = false;
  TDateTime OpenedAt = 0;
  TDateTime CloseAfter = 0;

 private:
  TSplashForms& list_;
};
