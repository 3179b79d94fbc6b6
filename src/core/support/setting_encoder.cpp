#include "core/support/setting_encoder.h"

#include <QDateTime>
#include <mutex>
#include <random>

#include "core/support/assertion.h"

namespace {

// The 64 characters and their order are fixed for good: texts stored with them are
// read back with them. No "-" (the group separator) among them.
constexpr char kAlphabet[] = "xT0RqZEXj1YmO7gPU85aQDeivsuLcrKyISJWt_FV9AonCBp32blHfGM.d4wz6Nkh";
static_assert(sizeof(kAlphabet) == 65, "64 characters");
constexpr int kCheckStart = 0x5B;
constexpr char kSeparator = '-';
constexpr int kGroup = 5;

struct TIndexTable {
  int index[256];
  constexpr TIndexTable() : index() {
    for (int& i : index) i = -1;
    for (int k = 0; k < 64; ++k) index[static_cast<unsigned char>(kAlphabet[k])] = k;
  }
};
constexpr TIndexTable kIndex;

struct TGenerator {
  std::mutex mutex;
  std::mt19937_64 engine{quint64(QDateTime::currentMSecsSinceEpoch()) ^ 0x9E3779B97F4A7C15ull};
};
TGenerator& Generator() {
  static TGenerator generator;
  return generator;
}

}  // namespace

bool IsAlphabetChar(char c) { return kIndex.index[static_cast<unsigned char>(c)] >= 0; }

quint8 CheckByte(const QByteArray& bytes) {
  int s = kCheckStart;
  for (const char c : bytes) {
    int t = s + static_cast<unsigned char>(c);
    if (t > 255) t -= 255;
    s = t;
  }
  return quint8(s);
}

QByteArray ToAlphabetText(const QByteArray& bytes, char sep, int group) {
  Require(!IsAlphabetChar(sep), kUnitText);
  QByteArray out;
  out.reserve(bytes.size() * 8 / 6 + bytes.size() / 4 + 2);
  quint32 bits = 0;
  int held = 0;
  int written = 0;
  auto put = [&](int index) {
    if (group > 0 && written > 0 && written % group == 0) out.append(sep);
    out.append(kAlphabet[index]);
    ++written;
  };
  for (const char c : bytes) {
    bits = (bits << 8) | static_cast<unsigned char>(c);
    held += 8;
    while (held >= 6) {
      held -= 6;
      put(int((bits >> held) & 0x3F));
    }
    bits &= (1u << held) - 1;
  }
  if (held > 0) put(int((bits << (6 - held)) & 0x3F));
  return out;
}

QByteArray FromAlphabetText(const QByteArray& text) {
  QByteArray out;
  out.reserve(text.size() * 6 / 8 + 1);
  quint32 bits = 0;
  int held = 0;
  for (const char c : text) {
    const int k = kIndex.index[static_cast<unsigned char>(c)];
    if (k < 0) continue;
    bits = (bits << 6) | quint32(k);
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.append(char((bits >> held) & 0xFF));
      bits &= (1u << held) - 1;
    }
  }
  return out;
}

QByteArray EncodeSetting(const QByteArray& value) {
  QByteArray bytes = value;
  bytes.append(char(CheckByte(value)));
  const int n = RandomInRange(0, 3);
  QByteArray lead;
  lead.append(char(n));
  for (int i = 0; i < n; ++i) lead.append(char(RandomInRange(0, 255)));
  return ToAlphabetText(lead + bytes, kSeparator, kGroup);
}

QByteArray DecodeSetting(const QByteArray& text) {
  QByteArray bytes = FromAlphabetText(text);
  if (bytes.isEmpty()) return QByteArray();
  const int n = static_cast<unsigned char>(bytes.at(0));
  if (n <= 3) bytes.remove(0, qMin<qsizetype>(n + 1, bytes.size()));
  if (bytes.isEmpty()) return QByteArray();
  const quint8 check = quint8(bytes.back());
  bytes.chop(1);
  return CheckByte(bytes) == check ? bytes : QByteArray();
}

int RandomInRange(int a, int b) {
  const qint64 low = qMin(a, b), high = qMax(a, b);
  TGenerator& g = Generator();
  std::lock_guard<std::mutex> lock(g.mutex);
  const quint64 span = quint64(high - low) + 1;
  return int(low + qint64(g.engine() % span));
}

void SeedRandom(quint64 seed) {
  TGenerator& g = Generator();
  std::lock_guard<std::mutex> lock(g.mutex);
  g.engine.seed(seed);
}
