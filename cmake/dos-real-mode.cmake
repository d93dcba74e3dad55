# Cross-builds QUORVEL.COM, an MS-DOS program for the PC's 16-bit real mode,
# with Debian's own GCC and binutils (packages g++ and binutils):
#   cmake -S . -B build-dos --toolchain cmake/dos-real-mode.cmake
#
# GCC's 16-bit output (-m16) is 32-bit code run in real mode with operand
# and address size prefixes, so it needs a 386 or later; the start-up
# (host/dos/) checks the processor with 8086 instructions first.
set(CMAKE_SYSTEM_NAME DOS)  # CMake's own platform: sets DOS, as WIN32 is set
set(CMAKE_SYSTEM_PROCESSOR i386)

find_program(CMAKE_CXX_COMPILER NAMES g++ REQUIRED)
find_program(CMAKE_OBJCOPY NAMES objcopy REQUIRED)

# - i386: Debian's default i686 brings CMOV, which DOSBox hangs on.
# - No position-independent code: there is no GOT in a .COM.
# - No unwind tables, exceptions or RTTI, and no hosted library.
# - No hardening: -fcf-protection puts ENDBR32 into the code, and the stack
#   protector reads a canary at %gs:0x14, which real mode does not have.
# - Stack slots of 4 bytes, not 16: the stack is small.
# - Each function and object in a section of its own, so that the link
#   keeps only what is used.
set(CMAKE_CXX_FLAGS_INIT
  "-m16 -march=i386 -mno-sse -mno-mmx -mno-80387 -mpreferred-stack-boundary=2 \
-ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics \
-fno-pie -fno-asynchronous-unwind-tables -fno-unwind-tables \
-fno-stack-protector -fcf-protection=none \
-ffunction-sections -fdata-sections")
# The build types' own optimisation: Release's -O3 makes a .COM twice the
# size of -Os's (11 KB), which the segment has room for, and a scan 1.3 to
# 1.8 times as fast under DOSBox.
# No C library, no libgcc (its code is 32-bit code, not real-mode code):
# the few routines the compiler calls are the DOS host's.
# A .COM is one segment of code and data, read, written and run alike.
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-m16 -nostdlib -static -no-pie -Wl,--gc-sections -Wl,--build-id=none \
-Wl,--no-warn-rwx-segments -Wl,--orphan-handling=error")

# The compiler checks build a library: no program links without the
# start-up and the linker script.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
