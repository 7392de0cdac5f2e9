// A heartbeat on the thread that runs an event loop: a 1 ms timer whose longest gap between two
// beats is the longest time that thread was kept from its events.
#pragma once

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace vantorel::testing {

class Heartbeat {
 public:
  // Beats on the calling thread, which must run an event loop, from now until destroyed.
  Heartbeat() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { Beat(); });
    timer_.start(1);
    last_ = Clock::now();
  }

  // The longest gap so far, the last one up to now included.
  std::chrono::microseconds LongestGap() const {
    return std::max(longest_,
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - last_));
  }
  void Restart() {
    longest_ = {};
    last_ = Clock::now();
  }

 private:
  using Clock = std::chrono::steady_clock;

  void Beat() {
    const Clock::time_point now = Clock::now();
    longest_ =
        std::max(longest_, std::chrono::duration_cast<std::chrono::microseconds>(now - last_));
    last_ = now;
  }

  QTimer timer_;
  Clock::time_point last_;
  std::chrono::microseconds longest_{};
};

}  // namespace vantorel::testing
