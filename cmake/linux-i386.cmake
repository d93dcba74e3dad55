# A 32-bit x86 Linux build on an x86-64 machine, with the multilib compiler
# (Debian's g++-multilib):
#   cmake -S . -B build-i386 --toolchain cmake/linux-i386.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
# The GoogleTest and Google Benchmark libraries installed here are built for
# x86-64: the tests build GoogleTest from its sources instead, and the
# benchmarks are left out, for the reason configuring gives.
set(CMAKE_DISABLE_FIND_PACKAGE_GTest ON)
set(CMAKE_DISABLE_FIND_PACKAGE_benchmark ON)
set(QUORVEL_BENCHMARKS_LEFT_OUT "not in the 32-bit build: the installed Google Benchmark is built for x86-64")
