#include "core/support/text_files.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <limits>

#include "core/support/codepage.h"
#include "core/support/file_writes.h"
#include "core/support/runtime.h"
#include "core/support/text_forms.h"
#include "core/support/text_utils.h"

namespace {

constexpr qint64 kLargestFile = std::numeric_limits<qint32>::max();

struct TMark {
  int kind;
  QByteArray bytes;
};

const TMark kMarks[] = {
    {1, QByteArray("\xEF\xBB\xBF", 3)},
    {2, QByteArray("\xEF\xBB", 2)},
    {3, QByteArray("\xFF\xFE", 2)},
    {4, QByteArray("\xFE\xFF", 2)},
};

// Strict UTF-8; bytes that are not valid UTF-8 give the empty text. What the code
// page lacks becomes '?', as everywhere the system handles text. A second mark after
// the first one is text (U+FEFF, so '?'), not dropped as the decoder would by default.
QString DecodeUtf8ThroughCodePage(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  const QString text = decoder(bytes);
  if (decoder.hasError()) return QString();
  return FromCp1251(ToCp1251(text));
}

QString DecodeUtf16(const QByteArray& bytes, bool highFirst) {
  const qsizetype units = bytes.size() / 2;
  QString text(units, Qt::Uninitialized);
  QChar* d = text.data();
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
  for (qsizetype i = 0; i < units; ++i) {
    const unsigned lo = highFirst ? b[2 * i + 1] : b[2 * i];
    const unsigned hi = highFirst ? b[2 * i] : b[2 * i + 1];
    d[i] = QChar(char16_t(lo | (hi << 8)));
  }
  return text;
}

QByteArray EncodeUtf16(const QString& text, bool highFirst) {
  QByteArray bytes(text.size() * 2, Qt::Uninitialized);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text.at(i).unicode();
    bytes[2 * i + (highFirst ? 1 : 0)] = char(u & 0xFF);
    bytes[2 * i + (highFirst ? 0 : 1)] = char(u >> 8);
  }
  return bytes;
}

// An XML declaration or an HTML page that names utf-8 as its encoding.
bool DeclaresUtf8(const QByteArray& t) {
  const int xml = BytePosIgnoreCase("<?xml", t);
  const int html = BytePosIgnoreCase("<html", t);
  const int encoding = BytePosIgnoreCase("encoding", t);
  const int charset = BytePosIgnoreCase("charset", t);
  const int utf8 = BytePosIgnoreCase("utf-8", t);
  return (xml > 0 && xml < encoding && encoding < utf8) || (html > 0 && html < charset && charset < utf8);
}

}  // namespace

bool ReadFileBytes(const QString& name, QByteArray& bytes) {
  bytes.clear();
  const QFileInfo info(name);
  // Regular files only (links to them included): a pipe or a device of that name
  // would block the main thread in the read.
  if (name.isEmpty() || !info.exists() || !info.isFile()) return false;
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) return false;
  QByteArray data;
  if (file.isSequential()) {
    data = file.read(kLargestFile + 1);
  } else {
    if (file.size() > kLargestFile) return false;
    data = file.readAll();
  }
  if (file.error() != QFileDevice::NoError || data.size() > kLargestFile) return false;
  bytes = data;
  return true;
}

QByteArray ReadFileRaw(const QString& name) {
  QByteArray bytes;
  ReadFileBytes(name, bytes);
  return bytes;
}

TTextFile ReadTextFile(const QString& name) { return DecodeTextFile(ReadFileRaw(name)); }

TTextFile DecodeTextFile(QByteArray t) {
  TTextFile result;
  QString w;
  bool marked = false;
  for (const TMark& mark : kMarks) {
    if (!t.startsWith(mark.bytes)) continue;
    result.Kind = mark.kind;
    t.remove(0, mark.bytes.size());
    if (mark.kind <= 2) w = DecodeUtf8ThroughCodePage(t);
    else w = DecodeUtf16(t, mark.kind == 4);
    marked = true;
    break;
  }
  if (!marked && DeclaresUtf8(t)) {
    result.Kind = 1;
    w = DecodeUtf8ThroughCodePage(t);
  }
  if (w.isEmpty()) w = FromCp1251(t);
  result.Text = w;
  return result;
}

QByteArray EncodeTextFile(const QString& text, int kind) {
  switch (kind) {
    case 0:
      return ToCp1251(text);
    case 1:
    case 2:
      return kMarks[kind - 1].bytes + FromCp1251(ToCp1251(text)).toUtf8();
    case 3:
      return kMarks[2].bytes + EncodeUtf16(text, false);
    case 4:
      return kMarks[3].bytes + EncodeUtf16(text, true);
    default:
      return QByteArray();
  }
}

bool WriteTextFile(const QString& name, const QString& text, int kind, QString* why) {
  return ReplaceFileBytes(name, EncodeTextFile(text, kind), why);
}

bool AppendFileBytes(const QString& name, const QByteArray& bytes, QString* why) {
  return AppendFileChecked(name, bytes, false, why);
}

void AppendFileText(const QString& name, const QByteArray& text) { AppendFileBytes(name, text); }

double FileStampOf(const QString& name) {
  const QFileInfo info(name);
  if (name.isEmpty() || !info.exists()) return 0;
  return Clock().AtRealTime(FromQDateTime(info.lastModified()));
}
