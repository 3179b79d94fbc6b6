#include "core/commands/seq_state.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include "core/commands/command_signature.h"
#include "core/support/file_writes.h"
#include "core/support/text_utils.h"

namespace {

bool IsDigest(const QString& text) {
  if (text.size() != 64) return false;
  for (const QChar c : text)
    if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
  return true;
}

}  // namespace

TSeqState::TSeqState(QString fileName) : fileName_(std::move(fileName)) {}

QByteArray TSeqState::DigestOf(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

bool TSeqState::Load(QString* why) {
  any_ = false;
  seq_ = 0;
  digest_.clear();
  damaged_ = false;
  const QFileInfo info(fileName_);
  if (!info.exists() && !info.isSymLink()) return true;
  const auto damaged = [&](const QString& reason) {
    damaged_ = true;
    if (why) *why = reason;
    return false;
  };
  if (!info.isFile()) return damaged(QStringLiteral("not a regular file"));
  if (info.size() > kMaxBytes) return damaged(QStringLiteral("larger than a seq state can be"));
  QFile file(fileName_);
  if (!file.open(QIODevice::ReadOnly)) return damaged(file.errorString());
  const QByteArray bytes = file.read(kMaxBytes + 1);
  if (file.error() != QFileDevice::NoError) return damaged(file.errorString());
  qint64 seq = 0;
  QByteArray digest;
  if (!ReadLine(QString::fromLatin1(bytes), seq, digest))
    return damaged(QStringLiteral("it does not hold a seq and a sha256"));
  // Only a file from before the ceiling can hold a higher one; no file could count
  // after it.
  if (seq > kMaxCommandSeq) return damaged(QStringLiteral("its seq is above %1, the highest a command file may have").arg(kMaxCommandSeq));
  any_ = true;
  seq_ = seq;
  digest_ = digest;
  return true;
}

QByteArray TSeqState::Line(qint64 seq, const QByteArray& digest) {
  return "seq=\"" + QByteArray::number(seq) + "\" sha256=\"" + digest + "\"\n";
}

bool TSeqState::ReadLine(const QString& text, qint64& seq, QByteArray& digest) {
  const QString hex = GetQuotedValue(text, QStringLiteral("sha256"));
  if (!ReadSeqText(GetQuotedValue(text, QStringLiteral("seq")), seq) || !IsDigest(hex)) return false;
  digest = hex.toLatin1();
  return true;
}

bool TSeqState::Record(qint64 seq, const QByteArray& digest, QString* why) {
  if (!ReplaceFileBytes(fileName_, Line(seq, digest), why)) return false;
  any_ = true;
  damaged_ = false;
  seq_ = seq;
  digest_ = digest;
  return true;
}
