// Many retrievals in a row with faults and double-clicks; VANTOREL_SOAK_RETRIEVALS sets how many.
#include "soak.h"

#include <iostream>
#include <map>
#include <mutex>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vantorel::testing {
namespace {

// A window that holds what its controls show and nothing of their history: the soak measures
// what the process keeps, and a recording would grow with every retrieval.
class Window : public ControlOperations {
 public:
  Text GetControlText(Control control) override {
    std::lock_guard lock(mutex_);
    return texts_[control];
  }
  void SetControlText(Control control, const Text& text) override {
    std::lock_guard lock(mutex_);
    texts_[control] = text;
  }
  void SetControlPicture(Control, const Bytes& picture) override {
    std::lock_guard lock(mutex_);
    picture_ = picture;
  }
  void SetControlDisabled(Control, bool) override {}

 private:
  std::mutex mutex_;
  std::map<Control, Text> texts_;
  Bytes picture_;
};

TEST(Soak, RetrievalsWithFaultsLeaveNoThreadFileOrMemoryBehind) {
  StandInService::Options options;
  options.faultPeers = true;
  StandInService service(options);
  RetrievalState state;
  Window window;
  const SoakSettings settings;
  const SoakReport report = RunSoak(service, StepHarness(window, state), settings);
  std::cout << FormatReport(report) << "\n";
  EXPECT_THAT(report.failures, ::testing::IsEmpty());
  EXPECT_EQ(report.retrievals, settings.retrievals);
  EXPECT_GT(report.faulted, 0);
  EXPECT_GT(report.overlapped, 0);
}

}  // namespace
}  // namespace vantorel::testing
