#include "core/commands/remote_control.h"

#include <QFile>
#include <QStringList>
#include <algorithm>

#include "core/commands/command_gate.h"
#include "core/commands/seq_state.h"
#include "core/settings/settings_store.h"
#include "core/support/datetime.h"
#include "core/support/file_writes.h"
#include "core/support/text_files.h"
#include "core/support/text_forms.h"
#include "core/support/text_utils.h"

namespace {

const QString kRefused = QStringLiteral("command file refused");

bool AskNothing(const TProgramWishes& wishes) {
  return std::all_of(wishes.begin(), wishes.end(), [](TProgramWish w) { return w == TProgramWish::None; });
}

// The pairs of what a signed file asks, as the program writes them: P1="1" P5="0".
QString PairsOf(const TProgramWishes& wishes) {
  QStringList pairs;
  for (int i = 0; i < kCommandPrograms; ++i)
    if (wishes[size_t(i)] != TProgramWish::None)
      pairs.append(QStringLiteral("P%1=\"%2\"").arg(i + 1).arg(QChar(char(wishes[size_t(i)]))));
  return pairs.join(QLatin1Char(' '));
}

}  // namespace

TRemoteControl::TRemoteControl(QString fileName, TCommandGate* gate, bool uploads, THooks hooks,
                               ISettingsStore* store)
    : file_(std::move(fileName)), gate_(gate), uploads_(uploads), hooks_(std::move(hooks)), store_(store) {
  wishes_.fill(TProgramWish::None);
  if (!store_) return;
  const QString mark = store_->ReadSetting(QLatin1String(kUnsentSetting));
  if (mark.isEmpty()) return;
  QFile file(file_.FileName());
  const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.read(TCommandFile::kMaxBytes + 1) : QByteArray();
  if (uploads_ && !bytes.isEmpty() && TSeqState::DigestOf(bytes) == mark.toLatin1()) {
    written_ = bytes;
    uploadDue_ = true;
    restored_ = true;
  } else {
    Mark(QByteArray());  // another file now, or no server: nothing waits
  }
}

void TRemoteControl::Mark(const QByteArray& bytes) {
  if (!store_) return;
  const QString mark = bytes.isEmpty() ? QString() : QString::fromLatin1(TSeqState::DigestOf(bytes));
  if (store_->ReadSetting(QLatin1String(kUnsentSetting)) != mark) store_->WriteSetting(QLatin1String(kUnsentSetting), mark);
}

qint64 TRemoteControl::Seconds(TDateTime now) { return ToQDateTime(now).toSecsSinceEpoch(); }

void TRemoteControl::Taken() {
  wishes_ = ParseProgramWishes(pairs_);
  writeDue_ = true;
  changed_ = true;
  if (hooks_.WishTaken) hooks_.WishTaken();
}

bool TRemoteControl::SetProgram(int program, bool on) {
  if (program < 1 || program > kCommandPrograms) return true;
  const QString name = QStringLiteral("P%1").arg(program);
  const QString value = on ? QStringLiteral("1") : QStringLiteral("0");
  // Asked again what counts already (as the first pair of its name, the one that
  // counts): the file is not written and uploaded again. An expired or refused file
  // counts for nothing, so the same wish then writes a new one.
  if (GetQuotedValue(pairs_, name) == value && wishes_[size_t(program - 1)] == (on ? TProgramWish::On : TProgramWish::Off))
    return true;
  pairs_ = SetQuotedValue(pairs_, name, value).trimmed();
  Taken();
  return true;
}

bool TRemoteControl::SendCommand(const QString& pairs, TDateTime now) {
  pairs_ = pairs;
  Taken();
  writeFailSaid_ = false;  // the operator hears of every failure of his command
  return Write(now);
}

bool TRemoteControl::SeqAllows(TDateTime now) {
  if (!gate_ || !gate_->CanSign()) return true;
  const qint64 seconds = Seconds(now);
  if (lead_ < 0) lead_ = std::max<qint64>(0, gate_->HighestSeq() - seconds);
  // A clock set back leaves the seqs made before ahead of it: waiting for the clock to
  // catch up would hold every wish back for as long.
  if (seconds < lastSeconds_) lead_ = std::max(lead_, gate_->NextSeq(now) - 1 - seconds);
  lastSeconds_ = seconds;
  return gate_->NextSeq(now) <= seconds + lead_ + kMaxLeadSeconds;
}

bool TRemoteControl::Write(TDateTime now) {
  if (!SeqAllows(now)) return true;  // a later cycle writes it; memory counts meanwhile
  const bool sign = gate_ && gate_->CanSign();
  const QByteArray bytes = sign ? gate_->Sign(pairs_, now) : EncodeTextFile(pairs_, 0);
  QString why;
  if ((sign && bytes.isEmpty()) || !ReplaceFileBytes(file_.FileName(), bytes, &why)) {
    if (!writeFailSaid_) {
      Say(sign && bytes.isEmpty() ? QStringLiteral("cannot sign the command file %1: no seq is left below %2")
                                        .arg(file_.FileName())
                                        .arg(kMaxCommandSeq)
                                  : QStringLiteral("cannot write the command file ") + file_.FileName());
    }
    writeFailSaid_ = true;
    return false;
  }
  writeFailSaid_ = false;
  written_ = bytes;
  syncedBytes_ = bytes;
  syncedStatus_ = TCommandFile::TStatus::Read;
  writeDue_ = false;
  uploadDue_ = uploads_;
  restored_ = false;
  if (uploads_) Mark(bytes);
  return true;
}

TRemoteControl::TLook TRemoteControl::Cycle(TDateTime now) {
  TLook look;
  if (writeDue_) Write(now);
  const bool refreshed = file_.Refresh();
  if (Unsent() && !restored_) {
    // The file may hold the server's older copy: memory counts.
    look.Changed = changed_;
    changed_ = false;
    return look;
  }
  look.FromFile = true;
  TProgramWishes counted;
  counted.fill(TProgramWish::None);
  if (file_.Status() != TCommandFile::TStatus::Missing) {
    if (gate_) {
      look.Said = gate_->Check(file_, now);
      look.Refused = look.Said.startsWith(kRefused);
      counted = gate_->Wishes();
    } else {
      counted = file_.Wishes();
    }
  }
  // A file from elsewhere (the server's, or one put into the folder): memory follows
  // it, so that the next local wish keeps its other pairs.
  if (file_.Status() != syncedStatus_ || file_.Bytes() != syncedBytes_) {
    syncedStatus_ = file_.Status();
    syncedBytes_ = file_.Bytes();
    if (gate_) pairs_ = PairsOf(counted);
    else pairs_ = file_.Status() == TCommandFile::TStatus::Read ? DecodeTextFile(file_.Bytes()).Text : QString();
    // A file signed elsewhere with a seq ahead of the clock: the program's own follow
    // it, so they may be as far ahead.
    if (gate_ && !AskNothing(counted)) lead_ = std::max<qint64>(0, gate_->HighestSeq() - Seconds(now));
  }
  look.Changed = changed_ || refreshed || counted != wishes_;
  changed_ = false;
  wishes_ = counted;
  // The file restored after a restart is memory now; it decided this once.
  restored_ = false;
  return look;
}

bool TRemoteControl::TakeUpload() {
  if (!uploads_ || !uploadDue_ || putRunning_ || getRunning_ || writeDue_) return false;
  uploadDue_ = false;
  putRunning_ = true;
  return true;
}

bool TRemoteControl::TakeFetch() {
  // Another fetch while one runs is allowed: the queue keeps one copy of a waiting
  // task, and either's result restores a local change it overwrote.
  if (Unsent()) return false;
  getRunning_ = true;
  return true;
}

void TRemoteControl::Uploaded(bool done) {
  const bool ours = putRunning_;
  putRunning_ = false;
  if (ours && !done) uploadDue_ = true;
  if (ours && done && !Unsent()) Mark(QByteArray());
}

void TRemoteControl::Downloaded(bool done) {
  getRunning_ = false;
  if (!done || !Unsent() || written_.isEmpty()) return;
  // The fetch started before the local wish: what came is the server's older file.
  QFile file(file_.FileName());
  const QByteArray came = file.open(QIODevice::ReadOnly) ? file.read(TCommandFile::kMaxBytes + 1) : QByteArray();
  file.close();
  if (came == written_) return;
  if (!ReplaceFileBytes(file_.FileName(), written_)) {
    Say(QStringLiteral("cannot write the command file ") + file_.FileName());
    writeDue_ = true;  // written again at the next cycle
    return;
  }
  uploadDue_ = uploads_;
  Say(QStringLiteral("%1 from the server is older than the wishes made here: written again and uploaded")
          .arg(file_.FileName()));
}
