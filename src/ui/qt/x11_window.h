// The window as the X11 window manager knows it: its class and the functions it offers.
// Elsewhere these do nothing.
#pragma once

#include <string_view>

class QWidget;

namespace vantorel::ui {

// Creates the window's native window with `windowClass` as the class half of WM_CLASS, so that
// the class is in place from the window's first moment, long before it is mapped: a window
// manager reads it then, and some watch the window from its creation. The instance half is
// Qt's (ICCCM: the -name argument, RESOURCE_NAME, or the program's name).
void CreateWithWindowClass(QWidget& window, std::string_view windowClass);

// Offers the window manager a window of fixed size: the Motif hints name no resize and no
// maximise among the functions and decorations. Qt always asks for the resize function, and some
// managers offer it on that word alone even when the minimum and maximum sizes are equal. Call
// it after the native window exists and before it is shown.
void OfferFixedSizeOnly(QWidget& window);

}  // namespace vantorel::ui
