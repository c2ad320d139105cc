# 64-bit Windows with Debian's mingw-w64 (the POSIX-threads flavour, which
# std::thread needs), for tests/platforms.sh, run there under wine64. long
# double is the x87 80-bit type, as on x86-64 Linux. Programs are linked
# statically (no DLLs beside them but the system's) and open every file in
# binary mode (binmode.o), as the byte-exact writers need.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${triple})
# Libraries built for the target (CMAKE_PREFIX_PATH) are searched as they stand.
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static /usr/${triple}/lib/binmode.o")
find_program(TREFOIL_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(TREFOIL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TREFOIL_WINE})
endif()
