#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <random>
#include <vector>

#include "sim_faults.h"
#include "sim_menu.h"
#include "sim_values.h"

namespace sim {

// A key code must follow the handshake reply within this time, else the controller
// goes back to taking requests and the byte that comes later is read as one.
inline constexpr qint64 kKeyCodeWaitMs = 750;

struct TStats {
  qint64 requests = 0;  // request letters answered or dropped by a fault, 'K' included
  qint64 bytesIn = 0;
  qint64 bytesOut = 0;  // counted by whoever writes the replies out
  qint64 keys = 0;      // key code bytes taken after a handshake
};

// The whole simulated controller without any I/O: bytes in, replies out, and the
// operator's commands.
class TDevice {
 public:
  explicit TDevice(TValues values = {}, TFault fault = {});

  // Takes the bytes that arrived at `nowMs` (any monotonic millisecond clock) and
  // returns the replies they call for, in order. Bytes that are no request are
  // ignored, as the controller ignores line noise.
  std::vector<TReplyPlan> Receive(const QByteArray& bytes, qint64 nowMs);

  // One operator command line and its one-line answer:
  //   set NAME=VALUE -> ok | error ...      fault MODE[:LETTERS] -> ok | error ...
  //   get NAME -> the value (DISPLAY: "line1|line2" as a reader of the "S" reply
  //   shows them, blanks at the end cut)      stats -> requests=N bytes_in=N ...
  //   quit -> bye (and `quit` set)
  QString Command(const QString& line, bool& quit);

  // The display codes and lines of the current screen.
  std::array<QByteArray, 2> DisplayCodes() const;
  std::array<QString, 2> DisplayLines() const;
  // The reply to a request letter before any fault.
  QByteArray Reply(char request) const;
  // A new client on the line: a key handshake the old one left half done is forgotten
  // (the menus stay where they are, as on the controller).
  void ResetLine() { awaitingKey_ = false; }

  TValues values;
  TFault fault;
  TMenu menu;
  TStats stats;

 private:
  bool awaitingKey_ = false;
  qint64 keyDeadline_ = 0;
  std::minstd_rand rng_{8036};
};

}  // namespace sim
