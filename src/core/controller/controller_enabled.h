#pragma once

// Whether the program talks to the controller at all; true at start. While it is
// false no port is searched, opened or polled and no byte is sent to the controller.
// The menu item "8036 Disconnect " toggles it. Main thread only.
bool ControllerEnabled();
void SetControllerEnabled(bool enabled);
