#include "ui/win/clipboard.h"

#include <cstring>
#include <string>

#include <windows.h>

#include "text/codepage.h"

namespace vantorel::ui {

namespace {

// A block of movable global memory holding a copy of `size` bytes, as the clipboard takes it;
// freed here unless the clipboard took it.
class ClipboardBlock {
 public:
  ClipboardBlock(const void* data, std::size_t size) : block_(GlobalAlloc(GMEM_MOVEABLE, size)) {
    void* const locked = block_ != nullptr ? GlobalLock(block_) : nullptr;
    if (locked == nullptr) {
      Free();
      return;
    }
    std::memcpy(locked, data, size);
    GlobalUnlock(block_);
  }
  ~ClipboardBlock() { Free(); }
  ClipboardBlock(const ClipboardBlock&) = delete;
  ClipboardBlock& operator=(const ClipboardBlock&) = delete;

  explicit operator bool() const { return block_ != nullptr; }

  // Hands the block to the open clipboard, which owns it from then on.
  bool PlaceAs(UINT format) {
    if (SetClipboardData(format, block_) == nullptr) return false;
    block_ = nullptr;
    return true;
  }

 private:
  void Free() {
    if (block_ != nullptr) GlobalFree(block_);
    block_ = nullptr;
  }

  HGLOBAL block_;
};

// Opens the clipboard for `owner`. Another program may hold it open for a moment (one that
// watches it reads each change as it comes): tried again for a fifth of a second before giving up.
bool OpenClipboardSoon(HWND owner) {
  constexpr int kTries = 20;
  constexpr DWORD kPauseMs = 10;
  for (int i = 0; i < kTries; ++i) {
    if (i > 0) Sleep(kPauseMs);
    if (OpenClipboard(owner)) return true;
  }
  return false;
}

// The clipboard open for this thread's window, closed again when done.
class OpenClipboardScope {
 public:
  explicit OpenClipboardScope(HWND owner) : open_(OpenClipboardSoon(owner)) {}
  ~OpenClipboardScope() {
    if (open_) CloseClipboard();
  }
  OpenClipboardScope(const OpenClipboardScope&) = delete;
  OpenClipboardScope& operator=(const OpenClipboardScope&) = delete;

  bool open() const { return open_; }

 private:
  bool open_;
};

}  // namespace

bool PutOnClipboard(HWND owner, const Text& text) {
  const std::u16string wide = GbkToUtf16(text);
  // Both with their terminating zero.
  ClipboardBlock unicode(wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
  ClipboardBlock gbk(text.c_str(), text.size() + 1);
  if (!unicode || !gbk) return false;

  const OpenClipboardScope clipboard(owner);
  if (!clipboard.open() || !EmptyClipboard()) return false;
  // The faithful form first: readers that take the first text they know take this one.
  const bool placedUnicode = unicode.PlaceAs(CF_UNICODETEXT);
  const bool placedGbk = gbk.PlaceAs(CF_TEXT);
  return placedUnicode && placedGbk;
}

}  // namespace vantorel::ui
