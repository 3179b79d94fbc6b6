#include "core/settings/tagged_setting.h"

#include "core/support/setting_encoder.h"

namespace {
constexpr int kTagLength = 3;
}

QByteArray MachineTag(quint32 serial) {
  QByteArray digits = QByteArray::number(serial);
  if (digits.size() > kTagLength) digits = digits.right(kTagLength);
  while (digits.size() < kTagLength) digits.prepend('0');
  return digits;
}

QString EncodeWithTag(const QString& value, const QByteArray& machineTag) {
  return QString::fromLatin1(EncodeSetting(machineTag + value.toUtf8()));
}

QString DecodeWithTag(const QString& stored, const QByteArray& machineTag) {
  if (stored.isEmpty()) return {};
  // The encoded text is ASCII; anything else in it is not part of the alphabet and
  // is dropped by the decoder, so Latin-1 loses nothing that matters.
  const QByteArray decoded = DecodeSetting(stored.toLatin1());
  if (decoded.size() < kTagLength || decoded.left(kTagLength) != machineTag) return {};
  return QString::fromUtf8(decoded.mid(kTagLength));
}
