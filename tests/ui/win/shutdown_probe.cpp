// The Win32 window's shutdown probe (see shutdown_situations.h), run by the test program.
#include "shutdown_probe.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <string_view>
#include <thread>

#include <windows.h>

#include "shutdown_situations.h"
#include "test_server.h"
#include "ui/process_end.h"
#include "ui/win/main_window.h"
#include "ui/win/program.h"
#include "web/threads.h"

namespace vantorel::testing {

namespace {

using namespace vantorel::ui;

using namespace std::chrono_literals;

// Registered before the program registers ReleaseRetrievalState, so it runs after it.
void ReportRelease() {
  const std::string_view line = RetrievalStateReport();
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()), &written,
            nullptr);
}

// What the timer does on the window's thread, once the message loop runs: false to be called
// again.
std::function<bool()> whenLoopRuns;

void CALLBACK Tick(HWND, UINT, UINT_PTR timer, DWORD) {
  if (whenLoopRuns && whenLoopRuns()) KillTimer(nullptr, timer);
}

}  // namespace

int RunShutdownProbe(std::string_view situation) {
  AtProcessEnd(ReportRelease);
  Program program;
  MainWindow& window = program.window();
  const HWND handle = window.handle();
  FillRetrievalState();
  const auto close = [handle] { SendMessageW(handle, WM_CLOSE, 0, 0); };

  SilentServer silent;
  std::atomic<bool> calling{false};
  if (situation == "idle") {
    whenLoopRuns = [&] {
      close();
      return true;
    };
  } else if (situation == "waiting-steps") {
    window.controls().SetControlText(Control::编辑框_文件下载页面地址, Text(silent.Url("/file/7")));
    window.StartCaptchaStep();
    window.StartCaptchaStep();
    whenLoopRuns = [&] {
      if (silent.AcceptedCount() < 2) return false;
      close();
      return true;
    };
  } else if (situation == "control-operation") {
    whenLoopRuns = [&] {
      // A step thread asks the window for a change while the window's thread is busy here; the
      // window is closed before it gets to the request.
      StartThread([&window, &calling] {
        calling = true;
        window.controls().SetControlText(Control::标签_文件信息显示, Text("late"));
        ExitProcess(3);  // the window never carries it out: the process ends first
      });
      while (!calling)
        std::this_thread::yield();
      std::this_thread::sleep_for(50ms);
      close();
      return true;
    };
  } else {
    return 2;
  }
  SetTimer(nullptr, 0, 5, Tick);
  program.Run();
}

}  // namespace vantorel::testing
