#include "ui/win/caption_fit.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>
#include <uxtheme.h>
#include <vssym32.h>

namespace vantorel::ui {

namespace {

// The smallest height, in pixels, that a fitted font is given.
constexpr int kSmallestHeight = 6;

// The three functions of UxTheme.dll used here. The DLL is not among Windows' known DLLs, so it is
// not imported, which would let the loader take a file of that name from the program's folder
// before the program runs: it is loaded here on first use, from the system's folder alone.
struct Theme {
  decltype(&OpenThemeData) open = nullptr;
  decltype(&GetThemeBackgroundContentRect) contentRect = nullptr;
  decltype(&CloseThemeData) close = nullptr;
};

// Casts a function got by name to its own type; GCC warns about any cast between function types.
template <typename Function>
Function Named(HMODULE module, const char* name) {
  const FARPROC found = GetProcAddress(module, name);
  Function function = nullptr;
  static_assert(sizeof(function) == sizeof(found));
  std::memcpy(&function, &found, sizeof(function));
  return function;
}

// All three, or none when the DLL or one of them is missing: the window then measures as if no
// theme were in use.
const Theme& LoadedTheme() {
  static const Theme theme = [] {
    Theme loaded;
    const HMODULE module = LoadLibraryExW(L"uxtheme.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module == nullptr) return loaded;
    loaded.open = Named<decltype(&OpenThemeData)>(module, "OpenThemeData");
    loaded.contentRect =
        Named<decltype(&GetThemeBackgroundContentRect)>(module, "GetThemeBackgroundContentRect");
    loaded.close = Named<decltype(&CloseThemeData)>(module, "CloseThemeData");
    if (loaded.open == nullptr || loaded.contentRect == nullptr || loaded.close == nullptr) {
      return Theme();
    }
    return loaded;
  }();
  return theme;
}

// Where the control draws its caption, in its client area.
RECT TextArea(HWND control, ControlKind kind, HDC dc) {
  RECT area{};
  GetClientRect(control, &area);
  if (kind == ControlKind::kButton) {
    // Inside the button's frame as its theme draws it, or the classic two-pixel edge where no
    // theme is in use, and inside the one-pixel margin the button keeps around its text.
    RECT content = area;
    const Theme& functions = LoadedTheme();
    const HTHEME theme = functions.open != nullptr ? functions.open(control, L"Button") : nullptr;
    if (theme != nullptr) {
      functions.contentRect(theme, dc, BP_PUSHBUTTON, PBS_NORMAL, &area, &content);
      functions.close(theme);
    } else {
      InflateRect(&content, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
    }
    area = content;
    InflateRect(&area, -1, -1);
  } else if (kind == ControlKind::kGroupBox) {
    // The title sits on the frame line, with a gap on either side of it and the frame's corner
    // before it: a margin of the title's height at each end is ample.
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    InflateRect(&area, -metrics.tmHeight, 0);
  }
  return area;
}

}  // namespace

bool CaptionFits(HWND control, ControlKind kind, HFONT font, const std::wstring& caption) {
  if (caption.empty() || kind == ControlKind::kEditBox || kind == ControlKind::kPictureBox) {
    return true;
  }
  const HDC dc = GetDC(control);
  if (dc == nullptr) return true;
  const HGDIOBJ before = SelectObject(dc, font);
  const RECT area = TextArea(control, kind, dc);
  const int width = area.right - area.left;
  const int height = area.bottom - area.top;
  bool fits;
  if (kind == ControlKind::kWrappingLabel) {
    // As the label itself lays its caption out (a static control without SS_CENTERIMAGE).
    RECT needed{0, 0, width, 0};
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &needed,
              DT_CALCRECT | DT_LEFT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    fits = needed.right - needed.left <= width && needed.bottom - needed.top <= height;
  } else {
    SIZE needed{};
    GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &needed);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    fits = needed.cx <= width && metrics.tmHeight <= height;
  }
  SelectObject(dc, before);
  ReleaseDC(control, dc);
  return fits;
}

HFONT FittingFont(HWND control, ControlKind kind, const std::wstring& caption, HFONT normal,
                  const LOGFONTW& description) {
  if (CaptionFits(control, kind, normal, caption)) return nullptr;
  // lfHeight is negative when it gives the characters' height and positive when it gives the
  // cell's; either way its size shrinks toward zero.
  LOGFONTW smaller = description;
  const int sign = description.lfHeight < 0 ? -1 : 1;
  for (int height = std::abs(description.lfHeight) - 1; height >= kSmallestHeight; --height) {
    smaller.lfHeight = sign * height;
    const HFONT font = CreateFontIndirectW(&smaller);
    if (font == nullptr) break;
    if (CaptionFits(control, kind, font, caption) || height == kSmallestHeight) return font;
    DeleteObject(font);
  }
  return nullptr;
}

}  // namespace vantorel::ui
