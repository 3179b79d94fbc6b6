# Cross build for 32-bit ARM with hardware floating point (older Raspberry Pi boards,
# 32-bit systems): `./run cross armhf`.
set(TARNHOF_CROSS_TRIPLET arm-linux-gnueabihf)
set(TARNHOF_CROSS_PROCESSOR arm)
set(TARNHOF_CROSS_QEMU qemu-arm-static)
set(TARNHOF_CROSS_DEB_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-cross.cmake)
# The 64-bit time_t and off_t of a 32-bit system: cmake/Tarnhof.cmake.
# GCC's notes that the passing of some arguments changed in GCC 7.1 concern code
# mixed with objects of older compilers, which this build never links.
add_compile_options(-Wno-psabi)
