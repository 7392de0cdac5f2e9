// For the start-up programs: reports the moment a window has first been painted, on standard
// output as nanoseconds of CLOCK_MONOTONIC (one clock for every process), and ends the process.
#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>

#include <unistd.h>

namespace vantorel::bench {

class FirstPaint : public QObject {
 public:
  explicit FirstPaint(QWidget& window) { window.installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      seen_ = true;
      // The controls paint after the window in the same pass: report once that pass is over.
      QTimer::singleShot(0, this, [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("%lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fflush(stdout);
        _exit(0);
      });
    }
    return false;
  }

 private:
  bool seen_ = false;
};

}  // namespace vantorel::bench
