// The Windows message pump that a Win32 window installs for ProcessEvents.
#include "ui/win/message_pump.h"

#include <vector>

#include <windows.h>
#include <gtest/gtest.h>

#include "text/events.h"

namespace vantorel {
namespace {

std::vector<UINT>* received = nullptr;

LRESULT CALLBACK Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_APP && received != nullptr) received->push_back(message - WM_APP);
  return DefWindowProcW(window, message, wParam, lParam);
}

// A message-only window of the calling thread, which needs no display.
class Receiver {
 public:
  Receiver() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &Record;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"VantorelPumpTest";
    RegisterClassW(&windowClass);
    window_ = CreateWindowExW(0, L"VantorelPumpTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              windowClass.hInstance, nullptr);
    received = &messages_;
  }
  ~Receiver() {
    received = nullptr;
    DestroyWindow(window_);
  }
  HWND window() const { return window_; }
  const std::vector<UINT>& messages() const { return messages_; }

 private:
  HWND window_ = nullptr;
  std::vector<UINT> messages_;
};

TEST(PumpWindowMessages, DispatchesEveryWaitingMessageAndLeavesTheQuitMessage) {
  const Receiver receiver;
  ASSERT_NE(receiver.window(), nullptr);
  SetEventPump(&PumpWindowMessages);
  PostMessageW(receiver.window(), WM_APP + 1, 0, 0);
  PostMessageW(receiver.window(), WM_APP + 2, 0, 0);
  PostQuitMessage(7);
  // Posted after the quit message, and still dispatched first: Windows hands out a quit message
  // only once nothing else is posted.
  PostMessageW(receiver.window(), WM_APP + 3, 0, 0);
  ProcessEvents();
  SetEventPump(nullptr);
  EXPECT_EQ(receiver.messages(), (std::vector<UINT>{1, 2, 3}));

  MSG message;
  ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(message.wParam, 7u);
}

TEST(PumpWindowMessages, ReturnsAtOnceOnAnEmptyQueue) {
  const Receiver receiver;
  PumpWindowMessages();
  EXPECT_TRUE(receiver.messages().empty());
  // Without a pump installed, ProcessEvents leaves the queue alone.
  PostMessageW(receiver.window(), WM_APP + 4, 0, 0);
  ProcessEvents();
  EXPECT_TRUE(receiver.messages().empty());
  PumpWindowMessages();
  EXPECT_EQ(receiver.messages(), (std::vector<UINT>{4}));
}

}  // namespace
}  // namespace vantorel
