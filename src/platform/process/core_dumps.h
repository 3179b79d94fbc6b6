#pragma once

// Turns core dumps off for this process and whatever it starts: a dump would hold the
// FTP password in clear. Sets both limits of RLIMIT_CORE to 0, so nothing in the
// process can raise them again. A core_pattern that pipes dumps to a collector hands
// it the dump whatever the limit, with the limit beside it; systemd-coredump then
// keeps nothing ("Resource limits disable core dumping"). Not PR_SET_DUMPABLE: that
// would also give /proc/PID to root, and the user's other programs (another Tarnhof
// looking for the holder of its port) could no longer see which devices this one
// holds. False when the limit cannot be set.
bool TurnOffCoreDumps();
