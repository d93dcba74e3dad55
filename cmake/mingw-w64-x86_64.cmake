# Cross-builds quorvel.exe for 64-bit Windows with Debian's MinGW-w64
# compilers (package g++-mingw-w64-x86-64-posix; GoogleTest needs C too):
#   cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(quorvel_mingw x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${quorvel_mingw}-gcc-posix ${quorvel_mingw}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${quorvel_mingw}-g++-posix ${quorvel_mingw}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${quorvel_mingw}-windres)

# Look for libraries and headers of the target only, programs of the build
# machine only.
set(CMAKE_FIND_ROOT_PATH /usr/${quorvel_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Linked statically, C++ and threads run-times included, so that the .exe
# runs alone on any Windows.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Where Wine is installed, the tests run the Windows programs through it.
find_program(quorvel_wine NAMES wine wine64)
if(quorvel_wine)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${quorvel_wine})
endif()
