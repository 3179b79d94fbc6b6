// The decoder of stored settings, plain and bound to a machine tag. Input: the stored
// text.
//
// Held: a decoded value is never longer than its text; any value, the input's bytes
// among them, encodes and decodes to itself, also under a tag, and a text made under
// one tag gives nothing under another.

#include "core/settings/tagged_setting.h"
#include "core/support/setting_encoder.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(bytes), qsizetype(size));
  const QString what = QString::fromLatin1(text.left(200).toHex(' '));
  FUZZ_CHECK(DecodeSetting(text).size() <= text.size(), what);
  FUZZ_CHECK(DecodeWithTag(QString::fromLatin1(text), "042").size() <= text.size(), what);

  FUZZ_CHECK(DecodeSetting(EncodeSetting(text)) == text, what);
  const QString value = QString::fromUtf8(text);
  const QString stored = EncodeWithTag(value, "042");
  FUZZ_CHECK(DecodeWithTag(stored, "042") == value, what);
  FUZZ_CHECK(DecodeWithTag(stored, "043").isEmpty(), what);
  return 0;
}
