# Cross build for 32-bit ARM with hardware floating point (older Raspberry Pi boards,
# 32-bit systems): `./run cross armhf`.
set(TARNHOF_CROSS_TRIPLET arm-linux-gnueabihf)
set(TARNHOF_CROSS_PROCESSOR arm)
set(TARNHOF_CROSS_QEMU qemu-arm-static)
set(TARNHOF_CROSS_DEB_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-cross.cmake)
# Debian 12's armhf has a 32-bit time_t and off_t by default: times after
# 2038-01-19T03:14:07Z and files past 2 GiB need the 64-bit forms of the C library.
add_compile_definitions(_FILE_OFFSET_BITS=64 _TIME_BITS=64)
# GCC's notes that the passing of some arguments changed in GCC 7.1 concern code
# mixed with objects of older compilers, which this build never links.
add_compile_options(-Wno-psabi)
