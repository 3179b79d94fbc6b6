#include "core/controller/controller_enabled.h"

namespace {
bool enabled = true;
}

bool ControllerEnabled() { return enabled; }

void SetControllerEnabled(bool value) { enabled = value; }
