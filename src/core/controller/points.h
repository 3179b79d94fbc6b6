#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <functional>

#include "core/controller/point.h"
#include "core/support/containers.h"
#include "core/support/datetime.h"

class TCommPort;

// A channel table: the channels of one kind, answered by one request of the
// controller's protocol. Owns its channels (Count(), Item(i) / operator[](i), 0-based;
// an index outside the table is a programming error, kUnitConst).
class TPoints : public TOwningList<TPoint> {
 public:
  // Takes the accumulated reply; true when it accepts the reply, having written the
  // table's values in the same call; false leaves everything as it was.
  using TDecoder = std::function<bool(const QByteArray& reply)>;

  // How long the line must stay quiet after the last byte before a reply is offered to
  // the decoder: about six byte times at 9600 baud with two stop bits, and longer than
  // the pause a port's worker may let bytes gather between two reads of a stream
  // (a few milliseconds). A reply that goes on after the expected length (one byte
  // long, or a late byte of an earlier reply) is then seen whole, and refused,
  // instead of being taken at the expected length while its tail is still on the way.
  // Each accepted reply costs this much on top of its bytes' time on the wire.
  static constexpr int kQuietMs = 7;

  // Creates count channels numbered 1..count with the given letter and suffix.
  TPoints(char requestLetter, TDecoder decoder, int count, const QString& suffix, QChar letter);

  // The request the controller answers with this table's data.
  char RequestLetter;
  TDecoder Decoder;
  // The length of that reply when it is fixed, 0 when not: told to the port with the
  // request, so that the reply reaches the waiting thread whole and at once.
  int ReplyLength = 0;

  // HTML listing of the status page: per listed channel "\r\n<br />", the identifier,
  // a span in the channel's colour (bold when it has one of its own), " = value
  // suffix" unless the value is "NoData", then " | " and the name. A channel with
  // neither a name nor the value "1" is left out. Name, value and suffix are written
  // with &, <, > and " escaped.
  QString RenderHtml() const;
  // The same listing as plain text: each markup tag becomes one blank; names and values
  // are shown as they are.
  QString RenderText() const;
  // History attributes: ` ID="value"` for every channel whose value is none of
  // "NoData", "0" and "0.0" and not empty (never read), named or not. Empty when every
  // channel is off.
  QString RenderAttributes() const;

  // Sends RequestLetter and waits until the decoder accepts the reply gathered since
  // the request (offered each time the line has been quiet for quietMs after new
  // bytes, and once more at the deadline) or `timeout` (days from the request, on the
  // clock's forward steps: see TWaitSpan) has passed. Bytes received before the
  // request are discarded. The wait blocks in the event pump, which keeps running
  // events; it never spins. `stop`, when given, ends the wait early (false) as soon as
  // it holds: a close request does not sit out a silent controller's timeout.
  bool Poll(TCommPort& port, TDateTime timeout, int quietMs = kQuietMs,
            const std::function<bool()>& stop = {});
};
