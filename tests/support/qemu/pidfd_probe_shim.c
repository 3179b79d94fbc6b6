/* Preloaded into the test programs of a cross build when they run under qemu-user
 * (tools/qemu/test-under-qemu.sh); never built into or installed with the programs.
 *
 * Qt's QProcess starts children through forkfd, which first asks the kernel whether
 * pidfds work: waitid(P_PIDFD, INT_MAX, ...) through syscall(2), expecting EBADF.
 * qemu 7.2 passes that probe through to the host kernel, which says yes, but then
 * refuses clone(CLONE_PIDFD) with EINVAL, so every QProcess start fails. This library
 * answers that one probe with EINVAL, as a kernel without pidfds does, so forkfd
 * takes its fork and SIGCHLD path; every other call goes to the C library as it is.
 *
 * LD_PRELOAD is removed from the environment once this library is loaded, so that
 * programs of the build machine a test starts (python3, mosquitto, chromium) are not
 * asked to preload a library of another architecture. Programs of the target
 * architecture started through binfmt_misc get it again from QEMU_SET_ENV, which qemu
 * reads from the environment it inherits and the build machine's programs ignore. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/syscall.h>

#ifndef P_PIDFD
#define P_PIDFD 3
#endif

typedef long (*syscall_fn)(long, ...);

long syscall(long number, ...) {
  va_list args;
  va_start(args, number);
  long a[6];
  for (int i = 0; i < 6; ++i) a[i] = va_arg(args, long);
  va_end(args);
  if (number == SYS_waitid && a[0] == P_PIDFD && a[1] == INT_MAX) {
    errno = EINVAL;
    return -1;
  }
  static syscall_fn next;
  if (!next) next = (syscall_fn)dlsym(RTLD_NEXT, "syscall");
  return next(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

__attribute__((constructor)) static void forget_preload(void) { unsetenv("LD_PRELOAD"); }
