# Shared part of the Debian multiarch cross toolchains (toolchain-arm64.cmake,
# toolchain-armhf.cmake set TARNHOF_CROSS_TRIPLET, TARNHOF_CROSS_PROCESSOR,
# TARNHOF_CROSS_QEMU and TARNHOF_CROSS_DEB_ARCH, then include this file).
#
# The libraries and headers are the `:ARCH` packages of the build machine, installed
# under / beside its own (multiarch), so the find root is / and only the programs
# (moc, rcc, lrelease and the like, which run on the build machine) are looked for
# outside it. Test programs are run through qemu-user: gtest_discover_tests and ctest
# both go through CMAKE_CROSSCOMPILING_EMULATOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TARNHOF_CROSS_PROCESSOR})

set(CMAKE_C_COMPILER ${TARNHOF_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TARNHOF_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TARNHOF_CROSS_TRIPLET})

set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config:ARCH's wrapper looks in the ARCH library folders only.
set(PKG_CONFIG_EXECUTABLE ${TARNHOF_CROSS_TRIPLET}-pkg-config CACHE FILEPATH "pkg-config of the target")

# No -L: the ARCH loader and libraries are the multiarch packages under /usr/lib/TRIPLET,
# where qemu finds them as they are, also for programs a test starts through binfmt_misc.
# LeakSanitizer stops the program's threads the way a debugger does, which qemu-user
# cannot give it: the fuzz tests' sanitizer builds run without the leak check here
# (their listing at build time too), the rest of AddressSanitizer as usual.
set(CMAKE_CROSSCOMPILING_EMULATOR env ASAN_OPTIONS=detect_leaks=0:verify_asan_link_order=0 ${TARNHOF_CROSS_QEMU})

set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TARNHOF_CROSS_DEB_ARCH} CACHE STRING "Debian architecture of the package")
