#include "platform/process/core_dumps.h"

#include <sys/resource.h>

bool TurnOffCoreDumps() {
  const rlimit none{0, 0};
  return setrlimit(RLIMIT_CORE, &none) == 0;
}
