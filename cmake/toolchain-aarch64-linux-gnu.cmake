# 64-bit ARM Linux (little-endian; long double is IEEE quad precision, so the
# software extended type carries the mesh and the rotation). Run under
# qemu-aarch64. See toolchain-linux-cross.cmake.
set(TREFOIL_TRIPLE aarch64-linux-gnu)
set(TREFOIL_PROCESSOR aarch64)
set(TREFOIL_EMULATOR qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-cross.cmake)
