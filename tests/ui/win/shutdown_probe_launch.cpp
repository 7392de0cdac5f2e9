// The Win32 window's probe is the test program itself, given "--shutdown-probe SITUATION", so
// that it runs with the program's manifest (see window_test_main.cpp).
#include <windows.h>

#include "shutdown_situations.h"

namespace vantorel::testing {

namespace {

std::string OwnPath() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(length), utf8.data(), size, nullptr,
                      nullptr);
  return utf8;
}

}  // namespace

ShutdownProbeLaunch LaunchShutdownProbe(std::string_view situation) {
  return {{OwnPath(), "--shutdown-probe", std::string(situation)},
          std::chrono::seconds(20),
          std::chrono::seconds(15)};
}

}  // namespace vantorel::testing
