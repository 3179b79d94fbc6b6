#pragma once

// What a fuzz target holds its reader to. A broken property aborts with the file, the
// line and what was expected, so that libFuzzer keeps the input as a crash and the
// corpus replay of the normal build fails on it.

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void FuzzCheckFailed(const char* file, int line, const char* condition,
                                         const QString& detail) {
  std::fprintf(stderr, "%s:%d: property broken: %s\n  %s\n", file, line, condition,
               detail.toUtf8().constData());
  std::abort();
}

#define FUZZ_CHECK(condition, detail)                                           \
  do {                                                                          \
    if (!(condition)) FuzzCheckFailed(__FILE__, __LINE__, #condition, (detail)); \
  } while (0)

// The entry point every target defines.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
