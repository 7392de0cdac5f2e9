// What the end-to-end run asks about the real program from the Windows side, in the program's
// Wine session: the window test program answers as this probe when given "--probe WHAT".
#pragma once

#include <string_view>

namespace vantorel::testing {

// "window": the window of class 你我eirfgiowrtg, one line each:
//   class NAME / title TITLE (UTF-8) / outer X Y W H / client X Y W H (on the screen) / dpi N
// "clipboard": the clipboard's text, one line each: "gbk HEX" (CF_TEXT's bytes) and
//   "unicode HEX" (CF_UNICODETEXT as UTF-8), either missing when the clipboard lacks it.
// "modules": the DLLs loaded into the window's process, "module PATH" (UTF-8) each.
// The exit code is 0, or 1 when there is no such window or the clipboard cannot be opened.
int RunProbe(std::string_view what);

}  // namespace vantorel::testing
