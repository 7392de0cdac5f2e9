/*
 * Gives the window tests ways to drive real Win32 controls and to observe the results, either by
 * pixels or by messages. Snap copies a control's whole window area, frame included, into a
 * top-down 32-bit buffer, and InkBetween finds the box of pixels that differ between two copies.
 * CaptionInk and ShownWhole build on that pair to find where a caption is drawn and whether any of
 * it is clipped. MessageFontHeight, InFont and MessageRecorder each change shared or window state
 * and undo the change when they end. The clipboard helpers always close the clipboard before they
 * return.
 */
#include "window_test_support.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <commctrl.h>
#include <uxtheme.h>
#include <vssym32.h>

#include "ui/win/main_window.h"

namespace vantorel::testing {

std::string Utf8Name(std::u16string_view name) {
  std::string utf8;
  const std::u16string_view wide = name;
  // The first call passes no buffer, so it only returns the byte count. The second call fills the
  // resized string. An empty name gives a size of zero and an empty string.
  const int size = WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(wide.data()),
                                       static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  utf8.resize(static_cast<std::size_t>(size));
  WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<const wchar_t*>(wide.data()),
                      static_cast<int>(wide.size()), utf8.data(), size, nullptr, nullptr);
  return utf8;
}

bool RunMessagesUntil(MainWindow& window, const std::function<bool()>& done,
                      std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      // Messages that the window takes as dialog navigation are neither translated nor dispatched.
      if (window.TakeDialogMessage(message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // The condition is tested after the queue is drained, so even a zero limit checks it once.
    if (done()) return true;
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::milliseconds::zero()) return false;
    // Sleeps at most 20 ms, or for the time left plus one so that the wait ends past the deadline.
    // For example, 7 ms left gives a wait of 8.
    const auto wait = std::min<long long>(
        20, std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1);
    // Returns early as soon as any input or message arrives, so the loop reacts without waiting
    // out the full slice.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(wait), QS_ALLINPUT);
  }
}

// Looks up both functions at run time and returns false when user32 lacks either of them.
bool ProcessIsPerMonitorAware() {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  using Context = DPI_AWARENESS_CONTEXT(WINAPI*)();
  using Awareness = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
  const auto context = reinterpret_cast<Context>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
  const auto awareness = reinterpret_cast<Awareness>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
  return context != nullptr && awareness != nullptr &&
         awareness(context()) == DPI_AWARENESS_PER_MONITOR_AWARE;
}

LOGFONTW DefaultFontAt(int dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  const HDC screen = GetDC(nullptr);
  const int systemDpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  LOGFONTW font = metrics.lfMessageFont;
  // Rescales from the screen's DPI to the requested one. For example, a height of -12 at a system
  // DPI of 96 becomes -18 at 144.
  font.lfHeight = MulDiv(font.lfHeight, dpi, systemDpi);
  return font;
}

// Saves the current metrics in before_ so the destructor can put them back. The change applies
// system-wide while the object lives, but with flags 0 it is not written to the user profile.
MessageFontHeight::MessageFontHeight(LONG height) {
  before_.cbSize = sizeof(before_);
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(before_), &before_, 0);
  NONCLIENTMETRICSW larger = before_;
  larger.lfMessageFont.lfHeight = height;
  SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof(larger), &larger, 0);
}

MessageFontHeight::~MessageFontHeight() {
  SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof(before_), &before_, 0);
}

LOGFONTW FontOf(HWND control) {
  LOGFONTW font{};
  const auto handle = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  // A control without a font of its own returns null from WM_GETFONT, so the stock system font is
  // described instead.
  GetObjectW(handle != nullptr ? static_cast<HGDIOBJ>(handle) : GetStockObject(SYSTEM_FONT),
             sizeof(font), &font);
  return font;
}

// Swaps in a copy of the control's font at the given height, runs the check, then restores the
// original handle, even a null one, before deleting the temporary font.
void InFont(HWND control, LONG height, const std::function<void()>& check) {
  const auto own = static_cast<WPARAM>(SendMessageW(control, WM_GETFONT, 0, 0));
  LOGFONTW description = FontOf(control);
  description.lfHeight = height;
  const HFONT font = CreateFontIndirectW(&description);
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  check();
  SendMessageW(control, WM_SETFONT, own, TRUE);
  DeleteObject(font);
}

RECT ButtonTextRoom(HWND button) {
  RECT client{};
  GetClientRect(button, &client);
  RECT room = client;
  // With a theme, the push button's content rectangle is used. Without one, the rectangle is
  // shrunk by the system edge sizes.
  if (const HTHEME theme = OpenThemeData(button, L"Button")) {
    const HDC dc = GetDC(button);
    GetThemeBackgroundContentRect(theme, dc, BP_PUSHBUTTON, PBS_NORMAL, &client, &room);
    ReleaseDC(button, dc);
    CloseThemeData(theme);
  } else {
    InflateRect(&room, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
  }
  // Takes one more pixel off every side.
  InflateRect(&room, -1, -1);
  return room;
}

SIZE TextSize(HWND control, const std::wstring& text) {
  const HDC dc = GetDC(control);
  const HGDIOBJ before =
      SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  // The height is replaced by the font's full line height, so empty text still yields a nonzero
  // height.
  size.cy = metrics.tmHeight;
  SelectObject(dc, before);
  ReleaseDC(control, dc);
  return size;
}

Snapshot Snap(HWND control) {
  // Forces an immediate repaint, frame included, so the copy shows the control's current state.
  RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
  RECT rect{};
  GetWindowRect(control, &rect);
  Snapshot shot;
  shot.width = rect.right - rect.left;
  shot.height = rect.bottom - rect.top;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = shot.width;
  // A negative height makes row 0 the top row, which matches the y * width + x indexing in
  // InkBetween.
  info.bmiHeader.biHeight = -shot.height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  const HDC source = GetWindowDC(control);
  const HDC memory = CreateCompatibleDC(source);
  const HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  const HGDIOBJ before = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, shot.width, shot.height, source, 0, 0, SRCCOPY);
  // Makes sure the BitBlt has finished writing before the bits are read.
  GdiFlush();
  const auto* pixel = static_cast<const DWORD*>(bits);
  shot.pixels.assign(pixel, pixel + static_cast<std::size_t>(shot.width) * shot.height);
  SelectObject(memory, before);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(control, source);
  return shot;
}

Snapshot Snap(HWND control, const std::wstring& text) {
  SetWindowTextW(control, text.c_str());
  return Snap(control);
}

// Returns a default Ink when the sizes differ or no pixel differs. For example, differences at
// (3,2) and (5,4) give the box {3,2,6,5}.
Ink InkBetween(const Snapshot& a, const Snapshot& b) {
  Ink ink;
  if (a.width != b.width || a.height != b.height) return ink;
  bool any = false;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * a.width + x;
      if (a.pixels[at] == b.pixels[at]) continue;
      if (!any) {
        // The first difference seeds the box, so the min and max steps never mix with the
        // zero-initialized starting values.
        ink.box = {x, y, x + 1, y + 1};
        any = true;
      }
      ink.box.left = std::min<LONG>(ink.box.left, x);
      ink.box.top = std::min<LONG>(ink.box.top, y);
      ink.box.right = std::max<LONG>(ink.box.right, x + 1);
      ink.box.bottom = std::max<LONG>(ink.box.bottom, y + 1);
    }
  }
  return ink;
}

namespace {

Ink CaptionInk(HWND control, const std::wstring& caption) {
  // Both copies have the same size, so the difference is exactly the pixels the caption draws. The
  // control is left showing the caption.
  const Snapshot blank = Snap(control, L"");
  return InkBetween(Snap(control, caption), blank);
}

}  // namespace

// Measures the caption's ink at the current size and again with extra room. Equal ink sizes mean
// nothing was cut off. A caption that draws nothing counts as not shown.
bool ShownWhole(HWND control, const std::wstring& caption, SIZE more) {
  const Ink inItsBox = CaptionInk(control, caption);
  // With more room, moved to the parent's corner so that the parent does not cut it.
  const HWND parent = GetParent(control);
  RECT place{};
  GetWindowRect(control, &place);
  // Converts screen coordinates to the parent's client coordinates, so that the restore at
  // place.left and place.top puts the control back where it was.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
  RECT room{};
  GetClientRect(parent, &room);
  const SIZE size{place.right - place.left, place.bottom - place.top};
  // The larger size is capped at the parent's client size, because the control is moved to the
  // parent's corner.
  const SIZE larger{std::min(size.cx + more.cx, room.right),
                    std::min(size.cy + more.cy, room.bottom)};
  const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  SetWindowPos(control, nullptr, 0, 0, larger.cx, larger.cy, flags);
  const Ink withRoom = CaptionInk(control, caption);
  SetWindowPos(control, nullptr, place.left, place.top, size.cx, size.cy, flags);
  // Repaints the control with its caption at its restored size.
  Snap(control, caption);
  return !inItsBox.empty() && inItsBox.Width() == withRoom.Width() &&
         inItsBox.Height() == withRoom.Height();
}

COLORREF ClientPixel(HWND control, int x, int y) {
  // Flushes any pending paint first, so the pixel reflects current content. x and y are client
  // coordinates.
  UpdateWindow(control);
  const HDC dc = GetDC(control);
  const COLORREF pixel = GetPixel(dc, x, y);
  ReleaseDC(control, dc);
  return pixel;
}

MessageRecorder::MessageRecorder(HWND control) : control_(control) {
  // Passes this as the subclass data, so the recorder must stay at the same address until the
  // destructor removes the subclass with the same id.
  SetWindowSubclass(control_, Procedure, 1, reinterpret_cast<DWORD_PTR>(this));
}

MessageRecorder::~MessageRecorder() { RemoveWindowSubclass(control_, Procedure, 1); }

bool MessageRecorder::Saw(UINT message, WPARAM wParam) const {
  // A linear search. A match needs both the message and its wParam to be the same.
  for (const auto& [seenMessage, seenParameter] : seen_) {
    if (seenMessage == message && seenParameter == wParam) return true;
  }
  return false;
}

LRESULT CALLBACK MessageRecorder::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                            UINT_PTR /*id*/, DWORD_PTR self) {
  // Records every message before it reaches the control's own handling.
  reinterpret_cast<MessageRecorder*>(self)->seen_.emplace_back(message, wParam);
  return DefSubclassProc(window, message, wParam, lParam);
}

// Moves the cursor, then injects a down and up pair per click; a count of 2 gives four inputs.
// Returns true only if every input was injected.
bool ClickAt(int x, int y, int count) {
  if (!SetCursorPos(x, y)) return false;
  std::vector<INPUT> inputs;
  for (int i = 0; i < count; ++i) {
    for (const DWORD flag : {MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP}) {
      INPUT input{};
      input.type = INPUT_MOUSE;
      input.mi.dwFlags = flag;
      inputs.push_back(input);
    }
  }
  return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) == inputs.size();
}

ClipboardTexts ReadClipboard() {
  ClipboardTexts texts;
  if (!OpenClipboard(nullptr)) return texts;
  // hasGbk and hasUnicode are set even when locking fails. strnlen and wcsnlen keep reads within
  // the block when it has no terminator.
  if (const HANDLE gbk = GetClipboardData(CF_TEXT)) {
    texts.hasGbk = true;
    if (const auto* bytes = static_cast<const char*>(GlobalLock(gbk))) {
      texts.gbk.assign(bytes, strnlen(bytes, GlobalSize(gbk)));
      GlobalUnlock(gbk);
    }
  }
  if (const HANDLE unicode = GetClipboardData(CF_UNICODETEXT)) {
    texts.hasUnicode = true;
    if (const auto* units = static_cast<const wchar_t*>(GlobalLock(unicode))) {
      texts.unicode.assign(units, wcsnlen(units, GlobalSize(unicode) / sizeof(wchar_t)));
      GlobalUnlock(unicode);
    }
  }
  CloseClipboard();
  return texts;
}

void PutOnClipboardForTest(HWND owner, const std::wstring& text) {
  // Includes the terminator, so "ab" takes 6 bytes.
  const std::size_t size = (text.size() + 1) * sizeof(wchar_t);
  const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(block), text.c_str(), size);
  GlobalUnlock(block);
  if (OpenClipboard(owner) && EmptyClipboard()) {
    // After a successful SetClipboardData the clipboard owns the block. On any failure the block
    // is freed here.
    if (SetClipboardData(CF_UNICODETEXT, block) == nullptr) GlobalFree(block);
  } else {
    GlobalFree(block);
  }
  CloseClipboard();
}

}  // namespace vantorel::testing
