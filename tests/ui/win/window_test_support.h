// What the Win32 window's tests share: the program's message loop run until something holds,
// the clipboard read back, a control's pixels, the ink a caption adds, input as the system makes
// it. Only the window's test files include this, after <windows.h>.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <windows.h>

namespace vantorel::ui {
class MainWindow;
}

namespace vantorel::testing {
using ui::MainWindow;
}

namespace vantorel::testing {

// A control's name for a test's trace.
std::string Utf8Name(std::u16string_view name);

// Runs this thread's messages through the window's dialog keys and the usual dispatch, as the
// program's loop does, until `done` holds (true) or `limit` has passed (false). A zero limit runs
// what is waiting and gives `done`'s verdict.
bool RunMessagesUntil(MainWindow& window, const std::function<bool()>& done,
                      std::chrono::milliseconds limit);

// Whether Windows treats this process as aware of each monitor's own DPI (its manifest).
bool ProcessIsPerMonitorAware();

// The system's message-box font at `dpi`, read independently of the window.
LOGFONTW DefaultFontAt(int dpi);
// The system's message-box font made `height` high (lfHeight at the system's DPI) for this
// process while this lives; nothing is written to the registry.
class MessageFontHeight {
 public:
  explicit MessageFontHeight(LONG height);
  ~MessageFontHeight();
  MessageFontHeight(const MessageFontHeight&) = delete;
  MessageFontHeight& operator=(const MessageFontHeight&) = delete;

 private:
  NONCLIENTMETRICSW before_{};
};

// The font a control draws with.
LOGFONTW FontOf(HWND control);
// Runs `check` while `control` draws in its own font made `height` high (lfHeight), then gives
// it its font back.
void InFont(HWND control, LONG height, const std::function<void()>& check);

// Where a push button draws its caption: inside its frame as its theme draws it, or inside the
// classic two-pixel edge without a theme, and inside the one-pixel margin around the text.
RECT ButtonTextRoom(HWND button);

// The advance width of `text` in the control's font, and the font's line height.
SIZE TextSize(HWND control, const std::wstring& text);

// A control's pixels, frame included, as it draws itself now.
struct Snapshot {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;
};
Snapshot Snap(HWND control);
// The same after its text has been made `text` and it has been drawn again.
Snapshot Snap(HWND control, const std::wstring& text);

// The bounding box of the pixels in which two snapshots of the same size differ.
struct Ink {
  RECT box{0, 0, 0, 0};
  int Width() const { return box.right - box.left; }
  int Height() const { return box.bottom - box.top; }
  bool empty() const { return Width() <= 0 || Height() <= 0; }
};
Ink InkBetween(const Snapshot& a, const Snapshot& b);

// Whether the control draws the whole of `caption`: some ink, and as much of it as the same
// control draws given `more` room. The control is left with `caption` at its own size.
bool ShownWhole(HWND control, const std::wstring& caption, SIZE more);

// A pixel of a control's client area, as drawn now.
COLORREF ClientPixel(HWND control, int x, int y);

// Records the messages that reach a control's window procedure while it lives.
class MessageRecorder {
 public:
  explicit MessageRecorder(HWND control);
  ~MessageRecorder();
  MessageRecorder(const MessageRecorder&) = delete;
  MessageRecorder& operator=(const MessageRecorder&) = delete;

  bool Saw(UINT message, WPARAM wParam) const;

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                    UINT_PTR id, DWORD_PTR self);
  HWND control_;
  std::vector<std::pair<UINT, WPARAM>> seen_;
};

// Clicks the left button `count` times at a point of the screen, as the system makes input.
bool ClickAt(int x, int y, int count);

// What the clipboard holds as text, in both forms.
struct ClipboardTexts {
  bool hasGbk = false;
  bool hasUnicode = false;
  std::string gbk;       // CF_TEXT, its bytes before the terminating zero
  std::wstring unicode;  // CF_UNICODETEXT
};
ClipboardTexts ReadClipboard();
// Puts `text` on the clipboard as CF_UNICODETEXT alone, for `owner`.
void PutOnClipboardForTest(HWND owner, const std::wstring& text);

}  // namespace vantorel::testing
