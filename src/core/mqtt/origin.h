#pragma once

#include "core/support/version.h"

// The topics of availability under <topic>, and what Home Assistant is told of the
// program that sends the discovery messages.

// The program's own: "online" while it runs and reaches the broker, "offline" at the
// orderly end and, as the last will, when it dies or loses its network.
inline constexpr char kProgramTopic[] = "/availability";
// The controller's: "online" after a complete poll, "offline" when it stops answering.
inline constexpr char kControllerTopic[] = "/status";

// From the build (TARNHOF_SUPPORT_URL where the packager names one: empty leaves
// support_url out, as Home Assistant refuses an origin whose support_url is no
// address). The version is kTarnhofVersion.
inline constexpr char kTarnhofSupportUrl[] = TARNHOF_SUPPORT_URL;
