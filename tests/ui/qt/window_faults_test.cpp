// The fault matrix and the soak through the real window on the offscreen platform: every write of
// the steps reaches the widgets through the window's own control operations (and is checked on
// its way there), the window's thread runs its events while the steps wait, and a heartbeat on it
// shows it was never held up for long.
#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fault_matrix.h"
#include "heartbeat.h"
#include "process_probe.h"
#include "soak.h"
#include "ui/qt/main_window.h"

namespace vantorel::ui {
namespace {

using namespace std::chrono_literals;
using testing::FaultCase;
using testing::StandInService;

// The longest the window's thread may go without running its events: a fault detector, not the
// goal (make bench holds the window to 20 ms). A window that decodes a 200 MB answer or waits on
// the network itself stalls for seconds, and for the half-second deadline of a slow case at the
// least. A busy machine that merely does not schedule the window's thread for a while keeps it
// some 30 ms with both processors taken, and under 100 ms with eight times as much work waiting
// as there are processors. Held to in the optimised build only: under a sanitizer every thread runs
// several times slower, and the stand-in's own threads in this process, streaming hundreds of
// megabytes, take both processors from the window's thread for longer than the window itself ever
// keeps it.
constexpr auto kLongestStall = 400ms;
const bool kTimed = testing::Sanitizer().empty();

StandInService::Options WithPeers() {
  StandInService::Options options;
  options.faultPeers = true;
  return options;
}

// Runs `work` on a thread of its own while this thread, the window's, runs its event loop as the
// program's does, and returns when the work is done. The runners drive the steps from there, as a
// user would, and the window's thread does nothing but the window's events.
void WhileTheWindowRuns(const std::function<void()>& work) {
  QEventLoop loop;
  std::thread driver([&] {
    work();
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  driver.join();
}

// The window, the state it shows, and a heartbeat on the window's thread.
struct WindowUnderTest {
  RetrievalState state;
  MainWindow window{state};
  testing::Heartbeat heartbeat;

  WindowUnderTest() {
    window.show();
    QCoreApplication::processEvents();
  }
  testing::StepHarness Harness() { return testing::StepHarness(window.controls(), state); }
};

class WindowFaults : public ::testing::TestWithParam<FaultCase> {
 protected:
  struct Shared {
    StandInService service{WithPeers()};
    WindowUnderTest window;
    std::unique_ptr<testing::FaultMatrixRunner> runner;
    std::ostringstream figures;
  };

  static void SetUpTestSuite() {
    shared_ = new Shared;
    WhileTheWindowRuns([] {
      shared_->runner =
          std::make_unique<testing::FaultMatrixRunner>(shared_->service, shared_->window.Harness());
    });
  }

  static void TearDownTestSuite() {
    std::cout << "Idle resident size " << shared_->runner->IdleKiB() / 1024 << " MiB\n"
              << "case, step wall time, peak over idle, longest stall of the window's thread\n"
              << shared_->figures.str();
    delete shared_;
    shared_ = nullptr;
  }

  static Shared* shared_;
};

WindowFaults::Shared* WindowFaults::shared_ = nullptr;

TEST_P(WindowFaults, TheWindowShowsWhatHappenedAndNeverStalls) {
  ASSERT_THAT(shared_->runner->SetUpFailures(), ::testing::IsEmpty());
  const FaultCase& faultCase = GetParam();
  shared_->window.heartbeat.Restart();
  testing::CaseReport report;
  WhileTheWindowRuns([&] { report = shared_->runner->Run(faultCase); });
  const auto stall = shared_->window.heartbeat.LongestGap();

  EXPECT_THAT(report.failures, ::testing::IsEmpty()) << faultCase.name;
  if (kTimed) {
    EXPECT_LE(stall, kLongestStall) << faultCase.name;
  }
  shared_->figures << faultCase.name << ": " << report.wallTime.count() << " ms, "
                   << report.peakKiB / 1024.0 << " MiB, " << stall.count() / 1000.0 << " ms\n";
}

std::string CaseName(const ::testing::TestParamInfo<FaultCase>& info) {
  return testing::CaseIdentifier(info.param, info.index);
}

INSTANTIATE_TEST_SUITE_P(EveryFault, WindowFaults, ::testing::ValuesIn(testing::FaultMatrix()),
                         CaseName);

TEST(WindowSoak, RetrievalsWithFaultsLeaveNothingBehindAndNeverStall) {
  StandInService service(WithPeers());
  WindowUnderTest window;
  const testing::SoakSettings settings;
  window.heartbeat.Restart();
  testing::SoakReport report;
  WhileTheWindowRuns([&] { report = testing::RunSoak(service, window.Harness(), settings); });
  const auto stall = window.heartbeat.LongestGap();
  std::cout << testing::FormatReport(report) << "\nlongest stall of the window's thread "
            << stall.count() / 1000.0 << " ms\n";
  EXPECT_THAT(report.failures, ::testing::IsEmpty());
  EXPECT_EQ(report.retrievals, settings.retrievals);
  EXPECT_GT(report.faulted, 0);
  EXPECT_GT(report.overlapped, 0);
  if (kTimed) {
    EXPECT_LE(stall, kLongestStall);
  }
}

}  // namespace
}  // namespace vantorel::ui

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
