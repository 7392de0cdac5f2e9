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

# Only Windows' known DLLs are imported, which Windows takes from its own folder: any other DLL a
# program imports is looked for in the program's folder first, before the program's first
# instruction runs, where a file of that name would be loaded and run. The others are
# delay-loaded instead, through import libraries of the same names made here with dlltool
# --output-delaylib and found before MinGW-w64's own; the first call of one of their functions
# loads the DLL through MinGW-w64's __delayLoadHelper2, by then with the search path main has
# limited to the system's folder (SetDefaultDllDirectories):
#   COMCTL32  the window's controls, which the manifest takes from Windows' side-by-side store;
#             loaded at start, its own start-up would load UxTheme before main runs;
#   CRYPT32   certificates, for libcurl's Schannel;
#   bcrypt    random numbers, for libcurl.
set(vantorel_delay_imports "${CMAKE_BINARY_DIR}/delay_imports")
find_program(VANTOREL_DLLTOOL x86_64-w64-mingw32-dlltool REQUIRED)
find_program(VANTOREL_NM x86_64-w64-mingw32-nm REQUIRED)
file(MAKE_DIRECTORY "${vantorel_delay_imports}")
foreach(dll comctl32 crypt32 bcrypt)
  find_library(VANTOREL_IMPORT_${dll} NAMES ${dll} NO_CACHE REQUIRED)
  set(delay_library "${vantorel_delay_imports}/lib${dll}.a")
  if("${VANTOREL_IMPORT_${dll}}" IS_NEWER_THAN "${delay_library}")
    # Every function the import library names: each has a thunk (T) beside its __imp_ pointer;
    # data exports, which cannot be delay-loaded, have none.
    execute_process(COMMAND "${VANTOREL_NM}" "${VANTOREL_IMPORT_${dll}}" OUTPUT_VARIABLE symbols
                    COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "[0-9a-f]+ T [A-Za-z0-9_@?$]+" thunks "${symbols}")
    list(TRANSFORM thunks REPLACE "^[0-9a-f]+ T " "")
    list(SORT thunks)
    list(REMOVE_DUPLICATES thunks)
    list(JOIN thunks "\n" exports)
    string(TOUPPER "${dll}" dll_name)
    file(WRITE "${vantorel_delay_imports}/${dll}.def" "LIBRARY ${dll_name}.dll\nEXPORTS\n${exports}\n")
    execute_process(COMMAND "${VANTOREL_DLLTOOL}" --input-def "${vantorel_delay_imports}/${dll}.def"
                            --dllname "${dll_name}.dll" --output-delaylib "${delay_library}"
                    COMMAND_ERROR_IS_FATAL ANY)
    # dlltool's syntax errors leave its exit code 0: the library must hold the functions.
    execute_process(COMMAND "${VANTOREL_NM}" "${delay_library}" OUTPUT_VARIABLE made)
    string(REGEX MATCHALL " __imp_[A-Za-z0-9_]+" made "${made}")
    list(LENGTH made made_count)
    list(LENGTH thunks thunk_count)
    if(thunk_count EQUAL 0 OR NOT made_count EQUAL thunk_count)
      file(REMOVE "${delay_library}")
      message(FATAL_ERROR "No delay-load library for ${dll}: ${made_count} of ${thunk_count}")
    endif()
  endif()
endforeach()
# -L directories come before the compiler's own: -lcrypt32 and -lbcrypt (libcurl's) find these.
add_link_options("-L${vantorel_delay_imports}")

# libcurl's link interface names Winsock before libpsl, which calls it too (WSAStringToAddressW):
# Winsock once more at the end of every link line resolves what libpsl brings in.
string(APPEND CMAKE_CXX_STANDARD_LIBRARIES " -lws2_32")

# Windows' headers without the rarely used parts (among them <commdlg.h>, whose FindText macro
# would rename ours), without the min and max macros, and in their UTF-16 form.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)

# ctest runs the Windows programs under Wine, in a prefix of their own inside the build folder.
set(CMAKE_CROSSCOMPILING_EMULATOR "${PROJECT_SOURCE_DIR}/scripts/windows-wine.sh;${CMAKE_BINARY_DIR}")
