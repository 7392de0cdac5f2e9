// A fresh process's first retrieval against later ones in the same process. The program starts as
// a user starts it and the share page's address is typed into its window; then [获取验证码] is
// clicked, the first time a given number of milliseconds after the window's first paint, and
// again after each captcha has come. Each time is from the click's call to the picture being set
// in its box. Prints the times in nanoseconds on one line, the first one first, and ends the
// process; prints nothing when a captcha never came.
//
// first_retrieval HOST SHARE-PAGE-ADDRESS DELAY-MS LATER-RETRIEVALS
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QImage>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

#include "ui/qt/main_window.h"
#include "ui/qt/picture_box.h"
#include "ui/qt/program.h"

namespace {

using Clock = std::chrono::steady_clock;

// One click on [获取验证码] and the wait for its picture; the nanoseconds it took, or -1 when no
// picture came within 20 s. Returns once the step's thread is done too.
long long Retrieve(vantorel::ui::MainWindow& window) {
  vantorel::ui::PictureBox& box = *window.form().图片框1;
  box.SetPicture(QImage());
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  const auto start = Clock::now();
  window.StartCaptchaStep();
  while (box.picture().isNull() && Clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  const auto end = Clock::now();
  while (window.StepsRunning() > 0 && Clock::now() < deadline) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (box.picture().isNull() || window.StepsRunning() > 0) return -1;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
}

// Clicks once the window's first paint is over, after the delay.
class Clicker : public QObject {
 public:
  Clicker(vantorel::ui::MainWindow& window, int delayMs, int later)
      : window_(window), delayMs_(delayMs), later_(later) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      QTimer::singleShot(delayMs_, this, [this] { Run(); });
    }
    return false;
  }

 private:
  void Run() {
    std::string line;
    for (int i = 0; i <= later_; ++i) {
      const long long took = Retrieve(window_);
      if (took < 0) _exit(1);
      if (i > 0) line += ' ';
      line += std::to_string(took);
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    _exit(0);
  }

  vantorel::ui::MainWindow& window_;
  const int delayMs_;
  const int later_;
  bool seen_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  vantorel::ServiceSettings settings;
  settings.host = vantorel::Text(argv[1]);
  const vantorel::Text address(argv[2]);
  const int delayMs = std::atoi(argv[3]);
  const int later = std::atoi(argv[4]);
  int qtArgc = 1;
  vantorel::ui::Program program(qtArgc, argv, std::move(settings));
  program.window().controls().SetControlText(vantorel::Control::编辑框_文件下载页面地址, address);
  Clicker clicker(program.window(), delayMs, later);
  program.Run();
}
