#pragma once

// The program's version, from the build (CMake's project version): what --version
// prints, the metrics' build_info and Home Assistant's origin give.
inline constexpr char kTarnhofVersion[] = TARNHOF_VERSION;
