# IBM Z Linux (big-endian; long double is IEEE quad precision). Run under
# qemu-s390x. See toolchain-linux-cross.cmake.
set(TREFOIL_TRIPLE s390x-linux-gnu)
set(TREFOIL_PROCESSOR s390x)
set(TREFOIL_EMULATOR qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-linux-cross.cmake)
