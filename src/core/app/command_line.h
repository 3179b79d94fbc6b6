#pragma once

#include <QString>
#include <QStringList>

// The options of the tarnhof executable.
struct TCommandLine {
  bool Headless = false;  // no window, no display needed; messages go to standard error
  bool Help = false;
  bool Version = false;
  bool CheckConfig = false;  // check the configuration file, list the settings and exit
  bool TestAlert = false;    // send one test message through every alert delivery and exit
  // Ask for the FTP user name and password again and store them; remove the stored
  // ones. Either one runs instead of the program and exits.
  bool SetCredentials = false;
  bool ForgetCredentials = false;
  QString Dir;            // the working folder to run in; empty: the current one
  int CycleMs = 10000;    // the control cycle's interval
  bool CycleMsGiven = false;  // --cycle-ms was given: CycleMs is real time at every clock rate
  int ClockRate = 1;      // tests only: the program's clock runs this many times as fast
  // --sign-command PAIRS [--expires WHEN] [--seq N]: print a signed command file, exit.
  bool SignCommand = false;
  QString SignPairs, SignExpires, SignSeq;
  QString Picture;        // --picture: "day", "week", "month" or "year": write it and end
  QString Error;          // not empty: the arguments could not be read; says why
};

// Reads the arguments after the program name. Unknown options, a missing value and a
// value out of range give Error.
TCommandLine ParseCommandLine(const QStringList& arguments);

// The timers' intervals in real milliseconds. The control cycle: --cycle-ms as given,
// else its 10 s of the program's clock (10 ms at --clock-rate 1000). The tick that
// collects FTP results, runs the publishing schedule and ticks alerts and MQTT: a
// second of the program's clock (1 ms at rate 1000), so that it keeps pace with the
// schedules it serves.
int CycleTimerMs(const TCommandLine& line);
int TickTimerMs(const TCommandLine& line);

// The text of --help, for the executable named `program`.
QString CommandLineHelp(const QString& program);
