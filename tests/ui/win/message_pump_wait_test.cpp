// A wait for an answer on a thread with a Win32 window keeps the window's messages flowing.
#include <atomic>
#include <chrono>
#include <thread>

#include <windows.h>
#include <gtest/gtest.h>

#include "test_server.h"
#include "text/events.h"
#include "ui/win/message_pump.h"
#include "web/web_request.h"

namespace vantorel {
namespace {

using namespace std::chrono_literals;

std::atomic<int> handled{0};

LRESULT CALLBACK Count(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP) ++handled;
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(WindowsMessagePump, RunsWhileAWaitGoesOn) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &Count;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"VantorelWaitTest";
  RegisterClassW(&windowClass);
  const HWND window = CreateWindowExW(0, L"VantorelWaitTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                      nullptr, windowClass.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  SetEventPump(&PumpWindowMessages);

  // Another thread posts to the window while this one waits on a server that never answers.
  const testing::SilentServer silent;
  std::atomic<bool> waiting{true};
  std::thread poster([&] {
    while (waiting) {
      PostMessageW(window, WM_APP, 0, 0);
      std::this_thread::sleep_for(20ms);
    }
  });
  Text address(silent.Url("/"));
  // Some fifty messages come during the wait, and still more than ten on a busy machine; a wait
  // that runs no messages handles none.
  EXPECT_EQ(WebRequestWithin(1000ms, address), ToBytes(TimeoutMessage()));
  const int handledDuringTheWait = handled.load();
  waiting = false;
  poster.join();
  SetEventPump(nullptr);
  DestroyWindow(window);
  EXPECT_GE(handledDuringTheWait, 5);
}

}  // namespace
}  // namespace vantorel
