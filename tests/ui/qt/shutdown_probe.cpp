// The Qt window's shutdown probe (see shutdown_situations.h), a program of its own on the
// offscreen platform, given the situation as its argument.
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include <unistd.h>

#include "shutdown_situations.h"
#include "test_server.h"
#include "ui/process_end.h"
#include "ui/qt/main_window.h"
#include "ui/qt/program.h"
#include "web/threads.h"

namespace {

using namespace vantorel;

// Registered before the program registers ReleaseRetrievalState, so it runs after it.
void ReportRelease() {
  const std::string_view line = testing::RetrievalStateReport();
  // Standard output's buffer is not flushed on this way out.
  (void)!::write(STDOUT_FILENO, line.data(), line.size());
}

// Runs `check` every few milliseconds on the window's thread until it holds, then `then`.
void When(QObject* context, std::function<bool()> check, std::function<void()> then) {
  auto* timer = new QTimer(context);
  QObject::connect(timer, &QTimer::timeout, context, [timer, check, then] {
    if (!check()) return;
    timer->stop();
    then();
  });
  timer->start(5);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view situation = argc > 1 ? argv[1] : "";
  ui::AtProcessEnd(ReportRelease);
  ui::Program program(argc, argv);
  ui::MainWindow& window = program.window();
  testing::FillRetrievalState();

  testing::SilentServer silent;
  std::atomic<bool> calling{false};
  if (situation == "idle") {
    QTimer::singleShot(0, &window, [&window] { window.close(); });
  } else if (situation == "waiting-steps") {
    window.controls().SetControlText(Control::编辑框_文件下载页面地址, Text(silent.Url("/file/7")));
    window.StartCaptchaStep();
    window.StartCaptchaStep();
    When(&window, [&silent] { return silent.AcceptedCount() >= 2; }, [&window] { window.close(); });
  } else if (situation == "control-operation") {
    QTimer::singleShot(0, &window, [&window, &calling] {
      // A step thread asks the window for a change while the window's thread is busy here; the
      // window is closed before it gets to the request.
      StartThread([&window, &calling] {
        calling = true;
        window.controls().SetControlText(Control::标签_文件信息显示, Text("late"));
        std::abort();  // the window never carries it out: the process ends first
      });
      while (!calling)
        std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      window.close();
    });
  } else {
    return 2;
  }
  program.Run();
}
