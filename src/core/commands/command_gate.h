#pragma once

#include <QByteArray>
#include <QString>

#include "core/commands/command_key.h"
#include "core/commands/command_signature.h"
#include "core/commands/program_wishes.h"
#include "core/commands/seq_state.h"
#include "core/support/datetime.h"

class ISettingsStore;
class TCommandFile;

// What a command file asks when a key is set: only a signed file whose signature
// matches, which has not expired and is no replay counts; any other switches nothing.
//
// Replays: a file counts when its seq is above the highest applied so far (kept in the
// seq state, across restarts), or equal to it with the very bytes applied under it: a
// file that stays is the desired state and counts at every look. The same seq with
// other bytes, and a lower one, are refused. Expiry: from `expires` on the file asks
// nothing; the programs keep the state they have.
//
// Each refusal is said once per distinct file (its bytes, or a file too large to be
// read) and reason, as "command file refused: <reason>"; so is a file that starts to
// count ("command file seq N counts until ..."). Main thread only.
//
// With a settings store, the highest seq applied is also kept there (beside the stored
// key, as kCommandSeqSetting), and the higher of the two copies counts: removing the
// state file does not let an older unexpired file count again.
class TCommandGate {
 public:
  // key: Valid (its bytes are taken and wiped with the gate) or Refused (a key was
  // meant but cannot be used: every file is refused, with its Reason).
  // stateFile: the seq state's file; it is read here.
  // store: the second copy of the highest seq; null: the state file alone.
  TCommandGate(TCommandKey key, const QString& stateFile, ISettingsStore* store = nullptr);
  ~TCommandGate();
  TCommandGate(const TCommandGate&) = delete;
  TCommandGate& operator=(const TCommandGate&) = delete;

  // What start-up has to say about the seq state (damaged), empty when nothing.
  QString StartupProblem() const;

  // Decides what the file asks, as of its last Refresh, at `now` (the program's
  // clock). Returns the text to say now, empty when there is nothing new.
  QString Check(const TCommandFile& file, TDateTime now);
  // What counts: all None unless the last Check found a file that counts.
  const TProgramWishes& Wishes() const { return wishes_; }

  // A signed file of `pairs` (as the command file is written: code page 1251), with
  // the seq of the Unix time at `now` or one above the highest applied when that is
  // higher, valid for `lifetime` from `now`. Empty when the gate refuses every file.
  QByteArray Sign(const QString& pairs, TDateTime now, TDateTime lifetime = 1.0) const;

  // A signed file of `pairs` with the seq and expiry given. Empty when the gate
  // refuses every file.
  QByteArray SignWith(const QString& pairs, qint64 seq, TDateTime expires) const;

  // Whether Sign gives files (the key is usable).
  bool CanSign() const { return problem_.isEmpty(); }
  // The seq Sign gives at `now`; above kMaxCommandSeq when none is left.
  qint64 NextSeq(TDateTime now) const;
  const TSeqState& State() const { return state_; }
  // The highest seq applied, of the state file and the store's copy; -1: none.
  qint64 HighestSeq() const;

 private:
  QString Refuse(const QByteArray& fileKey, const QString& reason);
  // Keeps `seq` in the state file and the store's copy.
  bool Record(qint64 seq, const QByteArray& digest, QString* why);
  QString Say(const QByteArray& fileKey, const QString& text);

  QByteArray key_;
  QString problem_;  // not empty: every file is refused with it
  // The highest seq Sign gave, so that two files signed within a second differ.
  mutable qint64 lastSigned_ = -1;
  TSeqState state_;
  ISettingsStore* store_ = nullptr;
  // The store's copy when it is above the state file's seq (-1: not above, or none).
  qint64 copySeq_ = -1;
  QByteArray copyDigest_;
  QString stateProblem_;
  // The last file read under the key: its bytes, their digest and what they hold.
  QByteArray readBytes_, readDigest_;
  bool readAny_ = false;
  // The last file found expired.
  QByteArray expiredDigest_;
  TSignedCommand read_;
  // What was said last, for which file.
  QByteArray saidFile_;
  QString saidText_;
  TProgramWishes wishes_{};
};

// The store's name for the copy of the highest seq applied (the state file's line).
inline constexpr const char* kCommandSeqSetting = "keyseq";

// The seq state's file name for the history `baseName` ("tarnhof" -> "tarnhof.seq").
QString SeqStateFileFor(const QString& baseName);
