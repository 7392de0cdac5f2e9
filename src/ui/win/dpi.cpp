#include "ui/win/dpi.h"

#include <windows.h>

namespace vantorel::ui {

namespace {

// Functions of user32 that Windows 10 1607 brought; looked up so that the program still starts
// on older systems.
struct DpiCalls {
  UINT(WINAPI* getDpiForWindow)(HWND) = nullptr;
  BOOL(WINAPI* systemParametersInfoForDpi)(UINT, UINT, PVOID, UINT, UINT) = nullptr;
  int(WINAPI* getSystemMetricsForDpi)(int, UINT) = nullptr;

  DpiCalls() {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32 == nullptr) return;
    Find(user32, "GetDpiForWindow", getDpiForWindow);
    Find(user32, "SystemParametersInfoForDpi", systemParametersInfoForDpi);
    Find(user32, "GetSystemMetricsForDpi", getSystemMetricsForDpi);
  }

  template <class Function>
  static void Find(HMODULE module, const char* name, Function& function) {
    // GetProcAddress hands out every function as the same type; the name says which it is.
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
};

const DpiCalls& Calls() {
  static const DpiCalls calls;
  return calls;
}

int SystemDpi() {
  const HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : kBaseDpi;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kBaseDpi;
}

}  // namespace

int WindowDpi(HWND window) {
  if (Calls().getDpiForWindow != nullptr) {
    const UINT dpi = Calls().getDpiForWindow(window);
    if (dpi > 0) return static_cast<int>(dpi);
  }
  return SystemDpi();
}

void DefaultFont(int dpi, LOGFONTW& font) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (Calls().systemParametersInfoForDpi != nullptr &&
      Calls().systemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0,
                                         static_cast<UINT>(dpi))) {
    font = metrics.lfMessageFont;
    return;
  }
  // The font at the system's DPI, scaled to this one.
  if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
    font = metrics.lfMessageFont;
  } else {
    font = LOGFONTW{};
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(font), &font);
  }
  font.lfHeight = MulDiv(font.lfHeight, dpi, SystemDpi());
}

int SystemMetric(int index, int dpi) {
  if (Calls().getSystemMetricsForDpi != nullptr) {
    return Calls().getSystemMetricsForDpi(index, static_cast<UINT>(dpi));
  }
  return MulDiv(GetSystemMetrics(index), dpi, SystemDpi());
}

}  // namespace vantorel::ui
