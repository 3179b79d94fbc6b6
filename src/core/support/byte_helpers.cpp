#include "core/support/byte_helpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "core/support/assertion.h"
#include "core/support/codepage.h"
#include "core/support/text_utils.h"

namespace {

// Checks that `bytes` bytes from 1-based pos lie within text.
void RequireSpan(const QByteArray& text, int pos, qint64 bytes) {
  Require(pos >= 1 && qint64(pos) + bytes - 1 <= text.size(), kUnitSystem);
}

template <class T>
void CopyOut(const QByteArray& text, int pos, QVector<T>& values) {
  const qint64 bytes = qint64(values.size()) * qint64(sizeof(T));
  RequireSpan(text, pos, bytes);
  const auto* src = reinterpret_cast<const unsigned char*>(text.constData()) + (pos - 1);
  for (qsizetype i = 0; i < values.size(); ++i) {
    quint32 v = 0;
    for (size_t b = 0; b < sizeof(T); ++b) v |= quint32(src[i * qsizetype(sizeof(T)) + qsizetype(b)]) << (8 * b);
    values[i] = T(v);
  }
}

}  // namespace

void ReadSmallInts(const QByteArray& text, int pos, QVector<qint16>& values) { CopyOut(text, pos, values); }
void ReadWords(const QByteArray& text, int pos, QVector<quint16>& values) { CopyOut(text, pos, values); }
void ReadBytesAt(const QByteArray& text, int pos, QVector<quint8>& values) { CopyOut(text, pos, values); }

void WriteWideAt(const QString& text, QString& target, int pos) {
  if (text.isEmpty()) return;
  Require(pos >= 1 && qint64(pos) <= qint64(target.size()) + 1, kUnitSystem);
  const qsizetype end = qsizetype(pos) - 1 + text.size();
  if (target.size() < end) target.resize(end);
  std::copy(text.constBegin(), text.constEnd(), target.begin() + (pos - 1));
}

void WideToBytes(const QString& text, QByteArray& target) {
  if (text.isEmpty()) return;
  if (target.size() < text.size() * 2) target.resize(text.size() * 2);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text.at(i).unicode();
    target[2 * i] = char(u & 0xFF);
    target[2 * i + 1] = char(u >> 8);
  }
}

void BytesToWide(const QByteArray& bytes, QString& target) {
  if (bytes.isEmpty()) return;
  const qsizetype units = bytes.size() / 2;
  if (target.size() < units) target.resize(units);
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
  for (qsizetype i = 0; i < units; ++i) target[i] = QChar(char16_t(b[2 * i] | (b[2 * i + 1] << 8)));
}

QByteArray BytesToText(const QVector<quint8>& bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.constData()), bytes.size());
}

QVector<quint8> TextToBytes(const QByteArray& text) {
  QVector<quint8> bytes(text.size());
  if (!text.isEmpty()) std::memcpy(bytes.data(), text.constData(), size_t(text.size()));
  return bytes;
}

void SwapByteOrder(QString& text) {
  for (QChar& c : text) {
    const char16_t u = c.unicode();
    c = QChar(char16_t((u >> 8) | (u << 8)));
  }
}

void DeleteFileWide(const QString& name) {
  if (!name.isEmpty()) QFile::remove(name);
}

void DeleteFileAnsi(const QByteArray& name) { DeleteFileWide(FromCp1251(name)); }

qint64 ReadStreamBytes(QIODevice& device, QVector<quint8>& bytes) {
  if (bytes.isEmpty()) return 0;
  const qint64 n = device.read(reinterpret_cast<char*>(bytes.data()), bytes.size());
  return n < 0 ? 0 : n;
}

bool WriteStreamBytes(QIODevice& device, const QVector<quint8>& bytes) {
  if (bytes.isEmpty()) return true;
  return device.write(reinterpret_cast<const char*>(bytes.constData()), bytes.size()) == bytes.size();
}

QString BaseNameOf(const QString& path) {
  QString name = path;
  if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) name.chop(4);
  const qsizetype cut = qMax(qMax(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\')), name.lastIndexOf(u':'));
  return name.mid(cut + 1);
}

QString ExeBaseName() {
  QString path;
  if (QCoreApplication::instance() != nullptr) path = QCoreApplication::applicationFilePath();
  if (path.isEmpty()) path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
  return BaseNameOf(path);
}

QString NthWord(const QString& text, int n) {
  if (n < 1) return QString();
  const QStringList words = SplitText(CollapseBlanks(text), u' ');
  return n <= words.size() ? words.at(n - 1) : QString();
}
