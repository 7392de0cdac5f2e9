# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 GCC, posix flavour: the win32
# flavour's GCC 12 has neither std::thread nor std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Headers and libraries come from MinGW-w64 and from what the build puts beside it (appended to
# CMAKE_FIND_ROOT_PATH later); programs run on this machine come from the machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static C and C++ runtimes and winpthreads: a program needs no DLL beyond Windows' own.
# Asked for rather than left to the linker's defaults, and checked on the released program
# (scripts/windows-package.sh): an address Windows may choose afresh at each start, with the
# relocations that need (ASLR), anywhere in the 64-bit space; and data never executable (DEP).
set(vantorel_hardening "-Wl,--dynamicbase,--nxcompat,--high-entropy-va")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static ${vantorel_hardening}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${vantorel_hardening}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${vantorel_hardening}")
