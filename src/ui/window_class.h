// The window's class as the window system knows it.
#pragma once

#include <string_view>

class QWidget;

namespace vantorel::ui {

// Names the window's class on X11 (the class half of WM_CLASS, with `instance` as the other
// half), as the window's own class rather than the application's. Call it before the window is
// shown: window managers read the class when the window is mapped. Elsewhere it does nothing.
void SetWindowClass(QWidget& window, std::string_view instance, std::string_view windowClass);

}  // namespace vantorel::ui
