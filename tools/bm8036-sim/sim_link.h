#pragma once

#include <QByteArray>
#include <QString>

namespace sim {

// The simulator's end of the line: a pseudo-terminal whose slave side stands for the
// controller's serial device. The slave stays open here too, so that the master never
// sees a hang-up while no client has the device open.
struct TPty {
  int master = -1;  // non-blocking
  int slave = -1;
  QByteArray slavePath;  // /dev/pts/N
};

// Opens the pair and sets the slave raw (no echo, no line editing, 8 bits, 9600 baud,
// two stop bits), the controller's own line settings. False with the reason in `error`.
bool OpenPty(TPty& pty, QString& error);
void ClosePty(TPty& pty);

// A client that dies (kill -9) without giving up the exclusive mode it set leaves the
// line exclusive for as long as the pair lives, since this side keeps it open: no
// later client but root could open it again. A real serial device forgets the mode at
// its last close; this gives the line back in the same way when it is exclusive and
// no other process holds it any more, flushing what was left in it. True when it did.
bool ReleaseAbandonedLine(TPty& pty);

// A symbolic link to the slave device, removed again by Remove (and only while it
// still leads there). An existing symbolic link at the path is replaced; anything
// else there is left alone and the creation fails.
class TDeviceLink {
 public:
  bool Create(const QByteArray& path, const QByteArray& target, QString& error);
  void Remove();

 private:
  QByteArray path_;
  QByteArray target_;
};

}  // namespace sim
