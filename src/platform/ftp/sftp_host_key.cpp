#include "platform/ftp/sftp_host_key.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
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

namespace {

// OpenSSH's wildcard match: "*" any run of characters, "?" one.
bool Wildcard(const QString& pattern, const QString& text) {
  qsizetype p = 0, t = 0, star = -1, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == QLatin1Char('?') || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
      star = p++;
      resume = t;
    } else if (star >= 0) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == QLatin1Char('*')) ++p;
  return p == pattern.size();
}

// A hashed entry "|1|salt|hash" names `name` when the hash is HMAC-SHA1 of it.
bool HashedNames(const QString& entry, const QString& name) {
  const QStringList parts = entry.split(QLatin1Char('|'));
  if (parts.size() != 4 || !parts[0].isEmpty() || parts[1] != QLatin1String("1")) return false;
  const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
  const QByteArray hash = QByteArray::fromBase64(parts[3].toLatin1());
  if (salt.size() != 20 || hash.size() != 20) return false;
  return QMessageAuthenticationCode::hash(name.toUtf8(), salt, QCryptographicHash::Sha1) == hash;
}

// The length-prefixed string at the start of an SSH wire blob.
QByteArray FirstString(const QByteArray& blob) {
  if (blob.size() < 4) return QByteArray();
  const quint32 length = (quint32(uchar(blob[0])) << 24) | (quint32(uchar(blob[1])) << 16) |
                         (quint32(uchar(blob[2])) << 8) | quint32(uchar(blob[3]));
  if (length == 0 || length > quint32(blob.size() - 4) || length > 64) return QByteArray();
  return blob.mid(4, qsizetype(length));
}

// "ED25519", "(ECDSA)", "ssh-ed25519", "ecdsa" -> key type names; empty for no type.
QStringList TypesNamed(QString word) {
  if (word.startsWith(QLatin1Char('(')) && word.endsWith(QLatin1Char(')'))) word = word.mid(1, word.size() - 2);
  word = word.toLower();
  if (word == QLatin1String("ed25519") || word == QLatin1String("ssh-ed25519")) return {QStringLiteral("ssh-ed25519")};
  if (word == QLatin1String("ecdsa"))
    return {QStringLiteral("ecdsa-sha2-nistp256"), QStringLiteral("ecdsa-sha2-nistp384"),
            QStringLiteral("ecdsa-sha2-nistp521")};
  if (word.startsWith(QLatin1String("ecdsa-sha2-nistp"))) return {word};
  if (word == QLatin1String("rsa") || word == QLatin1String("ssh-rsa")) return {QStringLiteral("ssh-rsa")};
  return {};
}

}  // namespace

QString SshKeyType(const QByteArray& keyBlob) { return QString::fromLatin1(FirstString(keyBlob)); }

QString SshTypeLabel(const QString& keyType) {
  if (keyType == QLatin1String("ssh-ed25519")) return QStringLiteral("ED25519");
  if (keyType.startsWith(QLatin1String("ecdsa-sha2-"))) return QStringLiteral("ECDSA");
  if (keyType == QLatin1String("ssh-rsa")) return QStringLiteral("RSA");
  if (keyType == QLatin1String("ssh-dss")) return QStringLiteral("DSA");
  return keyType;
}

QString KnownHostsName(const QString& host, int port) {
  const QString name = host.toLower();
  return port == 22 ? name : QStringLiteral("[%1]:%2").arg(name).arg(port);
}

TKnownHosts TKnownHosts::Parse(const QByteArray& text) {
  static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
  TKnownHosts hosts;
  for (const QByteArray& raw : text.split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    QStringList fields = line.split(blanks, Qt::SkipEmptyParts);
    TEntry entry;
    if (fields.first().startsWith(QLatin1Char('@'))) {
      const QString marker = fields.takeFirst().toLower();
      if (marker == QLatin1String("@revoked"))
        entry.revoked = true;
      else
        continue;  // @cert-authority, or a marker OpenSSH does not know either
    }
    if (fields.size() < 3) continue;
    entry.patterns = fields[0];
    entry.type = fields[1];
    entry.blob = QByteArray::fromBase64(fields[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (entry.blob.isEmpty() || SshKeyType(entry.blob) != entry.type) continue;
    hosts.entries_ << entry;
  }
  return hosts;
}

bool TKnownHosts::Names(const TEntry& entry, const QString& name) const {
  if (entry.patterns.startsWith(QLatin1Char('|'))) return HashedNames(entry.patterns, name);
  bool named = false;
  for (const QString& pattern : entry.patterns.toLower().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    if (pattern.startsWith(QLatin1Char('!'))) {
      if (Wildcard(pattern.mid(1), name)) return false;
    } else if (Wildcard(pattern, name)) {
      named = true;
    }
  }
  return named;
}

TKnownHosts::TVerdict TKnownHosts::Check(const QString& host, int port, const QByteArray& keyBlob) const {
  for (const TEntry& e : entries_)
    if (e.revoked && e.blob == keyBlob) return TVerdict::Revoked;
  const QString name = KnownHostsName(host, port);
  bool hostKnown = false;
  for (const TEntry& e : entries_) {
    if (e.revoked || !Names(e, name)) continue;
    if (e.blob == keyBlob) return TVerdict::Listed;
    hostKnown = true;
  }
  return hostKnown ? TVerdict::Other : TVerdict::Unknown;
}

QStringList TKnownHosts::TypesFor(const QString& host, int port) const {
  const QString name = KnownHostsName(host, port);
  QStringList types;
  for (const TEntry& e : entries_)
    if (!e.revoked && Names(e, name) && !types.contains(e.type)) types << e.type;
  return types;
}

QStringList PinnedKeyTypes(const QString& list) {
  static const QRegularExpression apart(QStringLiteral("[\\s,]+"));
  const QStringList words = list.split(apart, Qt::SkipEmptyParts);
  QStringList types;
  for (qsizetype i = 0; i < words.size(); ++i) {
    const QStringList named = TypesNamed(words[i]);
    if (named.isEmpty()) continue;
    // "(ED25519)" ends the line ssh-keygen -l prints for a fingerprint (a comment may
    // come between); "ssh-ed25519" goes right before it.
    const auto isFingerprint = [&](qsizetype k) {
      return words[k].startsWith(QLatin1String("SHA256:"), Qt::CaseInsensitive);
    };
    bool typed = false;
    if (words[i].startsWith(QLatin1Char('('))) {
      for (qsizetype k = i - 1; k >= 0 && !typed && TypesNamed(words[k]).isEmpty(); --k) typed = isFingerprint(k);
    } else {
      typed = i + 1 < words.size() && isFingerprint(i + 1);
    }
    if (!typed) continue;
    for (const QString& t : named)
      if (!types.contains(t)) types << t;
  }
  return types;
}
