# Cross build for 64-bit ARM (Raspberry Pi 3, 4, 5 on a 64-bit system): `./run cross arm64`.
set(TARNHOF_CROSS_TRIPLET aarch64-linux-gnu)
set(TARNHOF_CROSS_PROCESSOR aarch64)
set(TARNHOF_CROSS_QEMU qemu-aarch64-static)
set(TARNHOF_CROSS_DEB_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-cross.cmake)
