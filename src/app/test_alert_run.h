#pragma once

#include <QString>

// tarnhof --test-alert: sends one test message through every alert delivery that
// BASENAME.xml in the working folder configures (mail, webhook) and prints for each
// whether it arrived at the server. The mail credentials are those start-up would
// take without asking: the mail section's, else the ones kept for this user, host and
// machine. Exit code 0 when every delivery arrived; 1 when one did not or none is
// configured. Takes no folder lock, opens no serial port, touches no alert state.
int RunTestAlert(const QString& baseName);
