# Warnings for the project's own targets; library headers come in as system headers.
add_library(vantorel_warnings INTERFACE)
target_compile_options(vantorel_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow
                                                   -Wnon-virtual-dtor -Wold-style-cast)
if(VANTOREL_WERROR)
  target_compile_options(vantorel_warnings INTERFACE -Werror)
endif()

# Qt texts here are GBK bytes: no silent conversion from char*, QByteArray or context-less connects.
add_library(vantorel_qt_defines INTERFACE)
target_compile_definitions(vantorel_qt_defines INTERFACE QT_NO_CAST_FROM_ASCII
                                                         QT_NO_CAST_FROM_BYTEARRAY
                                                         QT_NO_CONTEXTLESS_CONNECT
                                                         QT_NO_KEYWORDS)
