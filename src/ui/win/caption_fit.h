// Every caption whole: a control whose caption does not fit its box in the default font gets,
// for itself alone, the largest size at which it does. The controls keep their places and sizes.
#pragma once

#include <string>

#include "ui/form_layout.h"

struct HWND__;
struct HFONT__;
struct tagLOGFONTW;

namespace vantorel::ui {

// Whether `control`, of the kind given, shows the whole of `caption` in `font`.
bool CaptionFits(HWND__* control, ControlKind kind, HFONT__* font, const std::wstring& caption);

// A font for `control` in which `caption` fits: nullptr when `normal` (made from `description`)
// already does, otherwise `description` made smaller one pixel at a time, down to a few pixels,
// until it fits. The caller owns the font.
HFONT__* FittingFont(HWND__* control, ControlKind kind, const std::wstring& caption,
                     HFONT__* normal, const tagLOGFONTW& description);

}  // namespace vantorel::ui
