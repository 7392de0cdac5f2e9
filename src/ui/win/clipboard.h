// Text on the Windows clipboard.
#pragma once

#include "text/text.h"

struct HWND__;

namespace vantorel::ui {

// Empties the clipboard and puts `text` on it, with its terminating zero, twice in the same
// transaction: as CF_UNICODETEXT, and as CF_TEXT in GBK. CF_TEXT alone reads right only where the
// system's ANSI code page is 936; elsewhere a reader would take the GBK bytes for another code
// page's characters. `owner` is the window that takes the clipboard: Windows documents that
// SetClipboardData fails once EmptyClipboard has left it without an owner.
//
// Another program may hold the clipboard open for a moment: opening it is tried for a fifth of a
// second. When it cannot be opened it is left as it was, and this gives false.
bool PutOnClipboard(HWND__* owner, const Text& text);

}  // namespace vantorel::ui
