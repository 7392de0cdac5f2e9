// Dots per inch, for a program that declares itself aware of each monitor's own (its manifest):
// the calls that take a DPI where this Windows has them (Windows 10, 1607 on), and what older
// ones offer in their place.
#pragma once

struct HWND__;
struct tagLOGFONTW;

namespace vantorel::ui {

constexpr int kBaseDpi = 96;  // the form's own, USER_DEFAULT_SCREEN_DPI

// The DPI of the monitor the window is on; the system's where Windows cannot say.
int WindowDpi(HWND__* window);

// The system's font for message boxes and dialogs, its default user-interface font, as it is at
// `dpi`.
void DefaultFont(int dpi, tagLOGFONTW& font);

// GetSystemMetrics at `dpi`.
int SystemMetric(int index, int dpi);

}  // namespace vantorel::ui
