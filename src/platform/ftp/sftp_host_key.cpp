#include "platform/ftp/sftp_host_key.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>

namespace {

const QString kPrefix = QStringLiteral("SHA256:");

QString Bare(QString entry) {
  if (entry.startsWith(kPrefix, Qt::CaseInsensitive)) entry = entry.mid(kPrefix.size());
  while (entry.endsWith(QLatin1Char('='))) entry.chop(1);
  return entry;
}

}  // namespace

QString SshFingerprint(const QByteArray& keyBlob) {
  const QByteArray hash = QCryptographicHash::hash(keyBlob, QCryptographicHash::Sha256);
  return kPrefix + QString::fromLatin1(hash.toBase64(QByteArray::OmitTrailingEquals));
}

bool FingerprintListed(const QString& fingerprint, const QString& list) {
  static const QRegularExpression apart(QStringLiteral("[\\s,]+"));
  const QString wanted = Bare(fingerprint);
  if (wanted.isEmpty()) return false;
  for (const QString& entry : list.split(apart, Qt::SkipEmptyParts))
    if (Bare(entry) == wanted) return true;
  return false;
}
