/*
 * Answers the end-to-end run's questions from inside the program's session. RunProbe picks one
 * query by name, and each query prints "key value" lines to stdout and returns an exit code. The
 * output is flushed before that code goes back. Wide strings go out as UTF-8 through Utf8, and
 * clipboard bytes as lowercase hex.
 */
#include "window_probe.h"

#include <cstdio>
#include <string>

#include <windows.h>
#include <psapi.h>

#include "window_test_support.h"

namespace vantorel::testing {

namespace {

// Reinterprets the wchar_t data as char16_t, which holds on Windows where wchar_t is 16 bits, so
// Utf8Name can convert it.
std::string Utf8(std::wstring_view wide) {
  return Utf8Name(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

std::string Hex(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    // Two lowercase digits per byte, high half first: byte 0xC4 gives 12 → 'c' and 4 → '4', so
    // "c4". The unsigned cast keeps bytes above 0x7F from indexing below the table.
    hex += kDigits[static_cast<unsigned char>(c) >> 4];
    hex += kDigits[static_cast<unsigned char>(c) & 15];
  }
  return hex;
}

int ProbeWindow() {
  const HWND window = FindWindowW(L"你我eirfgiowrtg", nullptr);
  if (window == nullptr) return 1;
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  RECT outer{};
  GetWindowRect(window, &outer);
  RECT client{};
  GetClientRect(window, &client);
  // GetClientRect gives a rectangle starting at 0,0; mapping its two corners to the screen yields
  // the client area's screen position.
  MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
  std::printf("class %s\ntitle %s\n", Utf8(name).c_str(), Utf8(title).c_str());
  std::printf("outer %ld %ld %ld %ld\n", outer.left, outer.top, outer.right - outer.left,
              outer.bottom - outer.top);
  std::printf("client %ld %ld %ld %ld\n", client.left, client.top, client.right - client.left,
              client.bottom - client.top);
  std::printf("dpi %u\n", GetDpiForWindow(window));
  return 0;
}

int ProbeClipboard() {
  const ClipboardTexts texts = ReadClipboard();
  if (texts.hasGbk) std::printf("gbk %s\n", Hex(texts.gbk).c_str());
  if (texts.hasUnicode) std::printf("unicode %s\n", Hex(Utf8(texts.unicode)).c_str());
  return texts.hasGbk || texts.hasUnicode ? 0 : 1;
}

// The DLLs loaded into the window's process, each with its whole path.
int ProbeModules() {
  const HWND window = FindWindowW(L"你我eirfgiowrtg", nullptr);
  if (window == nullptr) return 1;
  DWORD id = 0;
  GetWindowThreadProcessId(window, &id);
  const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
  if (process == nullptr) return 1;
  HMODULE modules[512];
  DWORD size = 0;
  const bool listed = EnumProcessModules(process, modules, sizeof modules, &size) != FALSE;
  // size is the bytes needed for every module, which may exceed the 512-entry array, so the loop
  // also stops at 512.
  for (DWORD i = 0; listed && i < size / sizeof(HMODULE) && i < 512; ++i) {
    wchar_t path[MAX_PATH] = {};
    if (GetModuleFileNameExW(process, modules[i], path, MAX_PATH) > 0) {
      std::printf("module %s\n", Utf8(path).c_str());
    }
  }
  CloseHandle(process);
  return listed ? 0 : 1;
}

}  // namespace

int RunProbe(std::string_view what) {
  const int result = what == "window"      ? ProbeWindow()
                     : what == "clipboard" ? ProbeClipboard()
                     : what == "modules"   ? ProbeModules()
                                           : 2;
  std::fflush(stdout);
  return result;
}

}  // namespace vantorel::testing
