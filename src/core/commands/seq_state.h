#pragma once

#include <QByteArray>
#include <QString>

// The highest seq of a signed command file applied so far, with the SHA-256 of that
// file's bytes, kept across restarts in a small file of one line:
//
//   seq="1767300000" sha256="<64 lowercase hex digits>"
//
// It is replaced whole (old whole or new whole, never half of each). A missing file
// means that no signed file was applied yet. A file that is there and cannot be read,
// or does not read as that line (or holds a seq above kMaxCommandSeq), is damaged: nothing can tell which seq is a replay
// then, so the caller refuses every signed file until it is mended or removed.
class TSeqState {
 public:
  // A state file is one short line; anything larger is not one.
  static constexpr qint64 kMaxBytes = 4096;

  explicit TSeqState(QString fileName);

  // Reads the file again. False when it is damaged; `why` then says how.
  bool Load(QString* why = nullptr);
  bool Damaged() const { return damaged_; }
  // Whether a signed file was applied (the file holds a seq).
  bool Any() const { return any_; }
  qint64 Seq() const { return seq_; }
  // SHA-256 of the bytes of the file applied with Seq(), 64 lowercase hex digits.
  const QByteArray& Digest() const { return digest_; }

  // Keeps `seq` with the digest of the file's bytes. On failure the file and this
  // object stay as they were, and `why` gives the system's reason.
  bool Record(qint64 seq, const QByteArray& digest, QString* why = nullptr);

  const QString& FileName() const { return fileName_; }

  // The file's line for `seq` and `digest`, and the line read back (false when it is
  // not one); also the form of the copy kept in the settings store.
  static QByteArray Line(qint64 seq, const QByteArray& digest);
  static bool ReadLine(const QString& text, qint64& seq, QByteArray& digest);

  // SHA-256 of `bytes` as Digest() holds it.
  static QByteArray DigestOf(const QByteArray& bytes);

 private:
  QString fileName_;
  bool damaged_ = false;
  bool any_ = false;
  qint64 seq_ = 0;
  QByteArray digest_;
};
