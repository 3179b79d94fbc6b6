#include "platform/machine/free_memory.h"

#include <malloc.h>

void ReleaseFreeMemory() { malloc_trim(0); }
