#pragma once

#include <QByteArray>
#include <QString>

#include "core/support/datetime.h"

class TCommandGate;

// What `tarnhof --sign-command PAIRS [--expires WHEN] [--seq N]` asks for.
struct TSignRequest {
  QString Pairs;    // the commands: P3="1" P5="0"
  QString Expires;  // empty: a day from now; "24h", "90m", "7d", "600s" from now; or a
                    // local time in the form yyyy-mm-dd_hh:nn
  QString Seq;      // empty: the gate's next seq (the Unix time, or higher)
};

// The signed command file the request asks for, or empty with `error` saying what is
// wrong with it: pairs that ask nothing of any program, a value never closed, a sig,
// seq or expires among the pairs, an expiry that is not in the future, a seq that is
// not a decimal number. `warning` (when given) says when the file would be refused as a
// replay by the program of the gate's working folder.
QByteArray SignRequest(const TSignRequest& request, const TCommandGate& gate, TDateTime now, QString& error,
                       QString* warning = nullptr);

// --expires as an instant: false for anything but the forms above.
bool ReadExpiresOption(const QString& text, TDateTime now, TDateTime& expires);
