#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

#include "core/commands/command_file.h"
#include "core/commands/program_wishes.h"
#include "core/support/datetime.h"

class ISettingsStore;
class TCommandGate;

// The one owner of the command file. Wishes come from three places: the window's
// remote control (a whole command), a broker's set message (one program's pair) and the
// server's file (fetched over the local one by publishing). Those made here are local:
// they count from memory at the next control cycle, are written into the file (signed
// with the gate's key when there is one) and uploaded; the file on the server ends up
// holding them.
//
// While a local wish is not yet on the server (not written, or its upload waits, runs
// or failed) the local file does not decide, and no fetch of the server's file may
// start: the server still holds an older file. A fetch that was already under way when
// the wish came renames that older file over the local one; its result puts the bytes
// written here back and uploads them again. Once the upload has succeeded, the file
// decides again, through the gate (signature, expiry, replays) as before; a file that
// came from elsewhere then becomes what memory holds, so a later local wish keeps its
// other pairs.
//
// Writes: a burst of local wishes within one control cycle becomes one file (one seq).
// A signed file's seq is kept within kMaxLeadSeconds of the clock (or of the lead of a
// file signed elsewhere that was applied): when the next seq would run further ahead,
// the write waits for a later cycle, and memory counts meanwhile. Main thread only.
//
// With a settings store, a written file that is not yet on the server is marked there
// (kUnsentSetting: the SHA-256 of its bytes), so that after a restart it is uploaded
// before the server's file is fetched again, rather than overwritten by it.
class TRemoteControl {
 public:
  static constexpr qint64 kMaxLeadSeconds = 3;
  static constexpr const char* kUnsentSetting = "commandunsent";

  struct THooks {
    std::function<void(const QString& text)> Trace;
    // A local wish was taken: the next control cycle should come soon.
    std::function<void()> WishTaken;
  };

  // fileName: the local command file. gate: with a key, null without; it must outlive
  // this object. uploads: whether a server holds the file (a host is set). store: where
  // the unsent mark is kept (null: nowhere); it must outlive this object.
  TRemoteControl(QString fileName, TCommandGate* gate, bool uploads, THooks hooks, ISettingsStore* store = nullptr);

  // A broker's wish for program `program` (1..32): into memory, written at the next
  // cycle. A wish that memory holds already changes nothing. Always true.
  bool SetProgram(int program, bool on);
  // The window's command (pairs as typed, the whole new file): into memory and written
  // now, unless the seq has to wait for a later cycle. False, and traced, when the file
  // cannot be written.
  bool SendCommand(const QString& pairs, TDateTime now);

  // What a control cycle found.
  struct TLook {
    // The text to trace (the gate's), empty for none; Refused: the gate refused the file.
    QString Said;
    bool Refused = false;
    // The file decided this cycle (not memory): its status counts.
    bool FromFile = false;
    // What counts differs from the last cycle, or the file changed.
    bool Changed = false;
  };
  // The control cycle: a pending write is made (when the seq allows), the file looked
  // at, and what counts decided. `now` is the program's clock.
  TLook Cycle(TDateTime now);
  // What counts, as of the last Cycle or local wish.
  const TProgramWishes& Wishes() const { return wishes_; }
  const TCommandFile& File() const { return file_; }
  // A local wish that is not on the server yet (always false without uploads).
  bool Unsent() const { return writeDue_ || uploadDue_ || putRunning_; }

  // Publishing's side. TakeUpload: true when an upload of the file is to be queued now
  // (and it counts as running until Uploaded): not while a fetch runs, whose result
  // would overwrite the file being uploaded. TakeFetch: true when a fetch of the
  // server's file may be queued now (running until Downloaded).
  bool TakeUpload();
  bool TakeFetch();
  // The result of an upload or download of the command file: `done` when it
  // succeeded (for a download: the server's file is now the local one).
  void Uploaded(bool done);
  void Downloaded(bool done);

 private:
  void Say(const QString& text) const {
    if (hooks_.Trace) hooks_.Trace(text);
  }
  void Taken();
  // Writes memory into the file when the seq allows; false when it waits or fails.
  bool Write(TDateTime now);
  bool SeqAllows(TDateTime now);
  static qint64 Seconds(TDateTime now);
  // The unsent mark: the digest of the bytes written, or empty once they are uploaded.
  void Mark(const QByteArray& bytes);

  TCommandFile file_;
  TCommandGate* gate_;
  bool uploads_;
  THooks hooks_;
  // Memory: the pairs the file is to hold (signed: the pairs before seq and sig;
  // unsigned: its whole text) and what counts.
  QString pairs_;
  TProgramWishes wishes_{};
  // The bytes memory was last taken from or written to.
  QByteArray syncedBytes_;
  TCommandFile::TStatus syncedStatus_ = TCommandFile::TStatus::Missing;
  // The bytes written here last.
  QByteArray written_;
  bool writeDue_ = false, uploadDue_ = false, putRunning_ = false, getRunning_ = false;
  bool changed_ = false;
  ISettingsStore* store_ = nullptr;
  // The file was written and not uploaded when the program ended: it is uploaded
  // first, and it still decides what counts.
  bool restored_ = false;
  bool writeFailSaid_ = false;
  // How far ahead of the clock an applied file signed elsewhere was (seconds); the
  // program's own seqs may be as far ahead, plus kMaxLeadSeconds.
  qint64 lead_ = -1;
  qint64 lastSeconds_ = 0;
};
