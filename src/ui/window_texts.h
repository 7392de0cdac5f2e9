// The window's own texts, in GBK, the same on every platform.
#pragma once

#include "text/text.h"

namespace vantorel::ui {

// The window's title, with eight blanks before "BY:".
const Text& WindowTitle();
// What the information label says at start: an empty line, then four lines that each begin with
// one blank.
const Text& Instructions();
// What the information label says when an address could not be put on the clipboard, because
// another program keeps it open: the clipboard is then as it was.
const Text& CopyFailed();

}  // namespace vantorel::ui
