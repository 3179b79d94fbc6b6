#include "core/commands/command_gate.h"

#include <QDateTime>
#include <algorithm>

#include "core/commands/command_file.h"
#include "core/settings/settings_store.h"
#include "core/support/text_files.h"
#include "core/support/text_forms.h"

namespace {

// Stands for a file too large to be read, whose bytes are not known.
const QByteArray kTooLarge = QByteArrayLiteral("too large");

}  // namespace

QString SeqStateFileFor(const QString& baseName) { return baseName + QStringLiteral(".seq"); }

TCommandGate::TCommandGate(TCommandKey key, const QString& stateFile, ISettingsStore* store)
    : state_(stateFile), store_(store) {
  wishes_.fill(TProgramWish::None);
  if (key.State == TCommandKey::TState::Valid) {
    key_ = std::move(key.Utf8);
  } else {
    problem_ = key.Reason.isEmpty() ? QStringLiteral("no usable key") : key.Reason;
  }
  key.Wipe();
  QString why;
  if (!state_.Load(&why))
    stateProblem_ = QStringLiteral("The seq state %1 is damaged (%2): every signed command file is refused until "
                                   "it is mended or removed. Removed, any earlier signed file counts again until "
                                   "a newer one is applied.")
                        .arg(state_.FileName(), why);
  if (store_) {
    qint64 seq = -1;
    QByteArray digest;
    if (TSeqState::ReadLine(store_->ReadSetting(QLatin1String(kCommandSeqSetting)), seq, digest) &&
        seq <= kMaxCommandSeq) {
      copySeq_ = seq;
      copyDigest_ = digest;
    }
  }
}

qint64 TCommandGate::HighestSeq() const {
  return std::max(copySeq_, state_.Any() ? state_.Seq() : qint64(-1));
}

bool TCommandGate::Record(qint64 seq, const QByteArray& digest, QString* why) {
  if (!state_.Record(seq, digest, why)) return false;
  if (store_) store_->WriteSetting(QLatin1String(kCommandSeqSetting), QString::fromLatin1(TSeqState::Line(seq, digest).trimmed()));
  copySeq_ = seq;
  copyDigest_ = digest;
  return true;
}

TCommandGate::~TCommandGate() {
  key_.fill('\0');
  key_.clear();
}

QString TCommandGate::StartupProblem() const { return stateProblem_; }

QString TCommandGate::Say(const QByteArray& fileKey, const QString& text) {
  if (fileKey == saidFile_ && text == saidText_) return QString();
  saidFile_ = fileKey;
  saidText_ = text;
  return text;
}

QString TCommandGate::Refuse(const QByteArray& fileKey, const QString& reason) {
  return Say(fileKey, QStringLiteral("command file refused: ") + reason);
}

QString TCommandGate::Check(const TCommandFile& file, TDateTime now) {
  wishes_.fill(TProgramWish::None);
  switch (file.Status()) {
    case TCommandFile::TStatus::Missing:
    case TCommandFile::TStatus::Unreadable:
      return QString();
    case TCommandFile::TStatus::TooLarge:
      return Refuse(kTooLarge, QStringLiteral("larger than %1 KB").arg(TCommandFile::kMaxBytes / 1024));
    case TCommandFile::TStatus::Read:
      break;
  }
  // The signature is checked when the bytes change; expiry and seq at every look.
  if (!readAny_ || file.Bytes() != readBytes_) {
    readAny_ = true;
    readBytes_ = file.Bytes();
    readDigest_ = TSeqState::DigestOf(readBytes_);
    read_ = problem_.isEmpty() ? ReadSignedCommand(readBytes_, key_) : TSignedCommand();
  }
  const QByteArray& digest = readDigest_;
  if (!problem_.isEmpty()) return Refuse(digest, problem_);
  if (read_.Fault != TSignatureFault::None) return Refuse(digest, SignatureFaultText(read_.Fault));
  // Once past, for good: a clock set back (the end of daylight saving time repeats an
  // hour) does not bring an expired file back.
  if (now >= read_.Expires || digest == expiredDigest_) {
    expiredDigest_ = digest;
    return Refuse(digest, QStringLiteral("expired at ") + ExpiresText(read_.Expires));
  }

  QString why;
  if (state_.Damaged() && !state_.Load(&why))
    return Refuse(digest, QStringLiteral("the seq state %1 is damaged (%2)").arg(state_.FileName(), why));
  const qint64 seq = read_.Seq;
  // The higher of the two copies: the state file, or the store's when the file was
  // removed or put back older.
  const qint64 highest = HighestSeq();
  const QByteArray& highestDigest = state_.Any() && state_.Seq() >= copySeq_ ? state_.Digest() : copyDigest_;
  if (highest >= 0 && seq < highest)
    return Refuse(digest, QStringLiteral("replayed: seq %1 is below %2, the highest applied").arg(seq).arg(highest));
  if (highest >= 0 && seq == highest && digest != highestDigest)
    return Refuse(digest, QStringLiteral("seq %1 was applied with other bytes").arg(seq));
  if ((highest < 0 || seq > highest || !state_.Any() || state_.Seq() < seq) && !Record(seq, digest, &why))
    return Refuse(digest, QStringLiteral("its seq cannot be kept in %1 (%2)").arg(state_.FileName(), why));
  wishes_ = read_.Wishes;
  return Say(digest, QStringLiteral("command file seq %1 counts until %2").arg(seq).arg(ExpiresText(read_.Expires)));
}

qint64 TCommandGate::NextSeq(TDateTime now) const {
  const qint64 seq = std::max(ToQDateTime(now).toSecsSinceEpoch(), HighestSeq() + 1);
  return std::max(seq, lastSigned_ + 1);
}

QByteArray TCommandGate::Sign(const QString& pairs, TDateTime now, TDateTime lifetime) const {
  return SignWith(pairs, NextSeq(now), now + lifetime);
}

QByteArray TCommandGate::SignWith(const QString& pairs, qint64 seq, TDateTime expires) const {
  if (!problem_.isEmpty() || seq < 0 || seq > kMaxCommandSeq) return QByteArray();
  lastSigned_ = std::max(lastSigned_, seq);
  return SignCommandFile(EncodeTextFile(pairs, 0), seq, expires, key_);
}
