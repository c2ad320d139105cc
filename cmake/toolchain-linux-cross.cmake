# Cross-compiling for another Linux processor with Debian's cross compilers,
# for tests/platforms.sh: the programs are linked statically, so qemu-user runs
# them without a target root, and CMake runs the build's own programs (the
# tests' discovery) through the emulator.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake ...
#
# The file that includes this sets TREFOIL_TRIPLE (aarch64-linux-gnu, ...),
# TREFOIL_PROCESSOR and TREFOIL_EMULATOR. Libraries for the target are looked
# for only under CMAKE_PREFIX_PATH (tests/platforms.sh builds them there, and
# copies the header-only CLI11 there); programs come from the build machine.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TREFOIL_PROCESSOR})
set(CMAKE_C_COMPILER ${TREFOIL_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TREFOIL_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${TREFOIL_TRIPLE})
set(CMAKE_FIND_ROOT_PATH /usr/${TREFOIL_TRIPLE})
# Libraries built for the target (CMAKE_PREFIX_PATH) are searched as they stand.
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
find_program(TREFOIL_EMULATOR_PATH NAMES ${TREFOIL_EMULATOR} ${TREFOIL_EMULATOR}-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${TREFOIL_EMULATOR_PATH})
