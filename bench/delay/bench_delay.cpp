// CPU time spent by the responsive wait: ten 1-second Delay calls on the real event
// loop, with a timer ticking in it as the control cycle's would. A wait that blocks in
// the loop uses next to no processor time; one that polls uses a whole core.
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "core/support/text_forms.h"

namespace {

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  constexpr double kLimit = 0.02;
  int ticks = 0;
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
  tick.start(250);
  SecondsSinceStart();

  const auto wall0 = std::chrono::steady_clock::now();
  const double cpu0 = ProcessCpuSeconds();
  for (int i = 0; i < 10; ++i) Delay(1000);
  const double cpu = ProcessCpuSeconds() - cpu0;
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();

  const double ratio = cpu / wall;
  std::printf("delay wall time: %.3f s for 10 x 1000 ms, timer ticks run inside: %d\n", wall, ticks);
  std::printf("delay cpu/wall ratio: %.4f (limit %.2f)\n", ratio, kLimit);
  const bool ok = ratio <= kLimit && wall >= 10.0 && ticks >= 30;
  std::printf("delay benchmark: %s\n", ok ? "ok" : "MISSED");
  return ok ? 0 : 1;
}
