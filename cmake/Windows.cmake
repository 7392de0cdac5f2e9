# Building for Windows with MinGW-w64 (cmake/mingw-w64-x86_64.cmake) on a Debian machine.

# libcurl (Schannel), giflib, cpp-httplib and GoogleTest, built for Windows from Debian's sources
# into the build folder the first time, and found there.
set(VANTOREL_THIRD_PARTY "${CMAKE_BINARY_DIR}/third_party"
    CACHE PATH "Where the libraries for Windows are built and installed")
execute_process(COMMAND "${PROJECT_SOURCE_DIR}/scripts/windows-third-party.sh"
                        "${VANTOREL_THIRD_PARTY}" RESULT_VARIABLE third_party_result)
if(NOT third_party_result EQUAL 0)
  message(FATAL_ERROR "The libraries for Windows could not be built (scripts/windows-third-party.sh)")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "${VANTOREL_THIRD_PARTY}/prefix")
# pkg-config looks there alone, never at this machine's own packages.
set(ENV{PKG_CONFIG_LIBDIR} "${VANTOREL_THIRD_PARTY}/prefix/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Windows' headers without the rarely used parts (among them <commdlg.h>, whose FindText macro
# would rename ours), without the min and max macros, and in their UTF-16 form.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)

# ctest runs the Windows programs under Wine, in a prefix of their own inside the build folder.
set(CMAKE_CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/windows-wine.sh;${CMAKE_BINARY_DIR}")
