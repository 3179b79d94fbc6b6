#!/usr/bin/env bash
# test-under-qemu.sh BUILD ARCH [ctest arguments]
# Runs the ctest suite of a cross build (BUILD, for ARCH: arm64 or armhf) under
# qemu-user on this machine, as `./run test-ARCH` does.
#
# - ctest starts each test program through the build's CMAKE_CROSSCOMPILING_EMULATOR
#   (qemu-ARCH-static). The programs a test starts itself (the simulator, the program)
#   are ARCH programs too: the kernel hands them to qemu through binfmt_misc, which is
#   registered here when it is not (root).
# - QEMU_SET_ENV preloads BUILD/qemu/libtarnhof_qemu_pidfd_shim.so into every ARCH
#   program, so that QProcess works under qemu 7.2 (see
#   tests/support/qemu/pidfd_probe_shim.c); the build machine's own programs ignore it.
# - TARNHOF_UNDER_QEMU=1 lets the few checks that cannot hold under emulation probe
#   for it and say so (tests/support/emulation.h).
set -euo pipefail
build=$1 arch=$2
shift 2
case "$arch" in
  arm64) qemu=qemu-aarch64 ;;
  armhf) qemu=qemu-arm ;;
  *) echo "test-under-qemu.sh: unknown architecture $arch" >&2; exit 2 ;;
esac
sudo=""
[ "$(id -u)" -ne 0 ] && sudo=sudo

binfmt=/proc/sys/fs/binfmt_misc
if [ ! -e "$binfmt/register" ]; then
  echo "Mounting binfmt_misc on $binfmt"
  $sudo mount -t binfmt_misc binfmt_misc "$binfmt"
fi
if [ ! -e "$binfmt/$qemu" ]; then
  echo "Registering $qemu in binfmt_misc"
  $sudo update-binfmts --enable "$qemu" || $sudo update-binfmts --import "$qemu"
fi
if ! grep -qx enabled "$binfmt/$qemu"; then
  echo "$qemu is registered in binfmt_misc but not enabled: update-binfmts --enable $qemu" >&2
  exit 1
fi

shim=$(cd "$build" && pwd)/qemu/libtarnhof_qemu_pidfd_shim.so
if [ ! -f "$shim" ]; then
  echo "$shim is missing: build $build first (./run cross $arch)" >&2
  exit 1
fi
export QEMU_SET_ENV="LD_PRELOAD=$shim"
export TARNHOF_UNDER_QEMU=1
# LeakSanitizer cannot stop threads under qemu-user (see cmake/toolchain-cross.cmake),
# and the sanitizer builds take the preloaded shim ahead of their runtime;
# this reaches the sanitizer builds a test starts itself.
export ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0
ctest --test-dir "$build" -j "$(nproc)" --output-on-failure "$@"
