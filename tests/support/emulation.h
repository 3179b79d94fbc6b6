#pragma once
// Whether this test program runs under qemu-user (the cross builds' test runs,
// tools/qemu/test-under-qemu.sh), for the few checks that cannot hold there; each
// such check says why and probes that the emulator really lacks what it needs.
//
// Both must agree: the runner's TARNHOF_UNDER_QEMU and what the processor looks like.
// A program built for ARM reads the build machine's /proc/cpuinfo under qemu 7.2
// (qemu does not stand in for that file on ARM), which has none of the "CPU
// implementer" lines every ARM kernel writes. A native run never passes for emulated.
#include <QByteArray>
#include <QFile>
#include <QtGlobal>

inline bool UnderQemuUser() {
  if (qEnvironmentVariableIntValue("TARNHOF_UNDER_QEMU") != 1) return false;
#if defined(__arm__) || defined(__aarch64__)
  QFile cpuinfo(QStringLiteral("/proc/cpuinfo"));
  if (!cpuinfo.open(QIODevice::ReadOnly)) return false;
  return !cpuinfo.readAll().contains("CPU implementer");
#else
  return false;
#endif
}

// AddressSanitizer on 32-bit ARM under qemu-user: its shadow memory does not cover the
// high addresses qemu-arm gives large mappings, so a test that allocates some hundred
// megabytes ends in "CHECK failed: ... AddrIsInMem" and a sanitizer report that never
// finishes. True only for such a build under qemu; the reason for the skip is then
// the emulator's, not the program's.
inline bool SanitizerShadowShortUnderQemu() {
#if defined(__arm__) && defined(__SANITIZE_ADDRESS__)
  return UnderQemuUser();
#else
  return false;
#endif
}
