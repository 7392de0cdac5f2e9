#include "soak.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <thread>

#include "process_probe.h"
#include "web/web_request.h"

namespace vantorel::testing {

namespace {

// How many more sockets than after the first retrievals the end may hold: the connections kept for
// the next request on either side of the loopback.
constexpr int kSocketSlack = 8;

// How long the thread count is watched for its fewest before the soak starts.
constexpr std::chrono::milliseconds kQuietWatch{300};
// How long a later count may take to come down to it: threads that have ended go within
// milliseconds, also on a busy machine; a leaked thread never does.
constexpr std::chrono::seconds kThreadsGone{30};

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// The connection cache of the web layer keeps a few idle handles, each with a descriptor pair of
// its own; how many depends on how many requests last ran at once. Requests that the stand-in
// answers only once all of them have arrived fill it, so that every measurement finds it full.
void FillConnectionCache(const StandInService& service, int atOnce) {
  std::vector<std::thread> requests;
  for (int i = 0; i < atOnce; ++i) {
    requests.emplace_back([&service, atOnce] {
      Text address(service.Url(StandInService::GatherPath(atOnce)));
      WebRequest(address);
    });
  }
  for (std::thread& request : requests)
    request.join();
}

ProcessFigures Figures() {
  return {ResidentKiB(), HeapInUseKiB(), ThreadCount(), OpenFileCount(), OpenSocketCount()};
}

}  // namespace

int RetrievalsFromEnvironment() {
  const char* value = std::getenv("VANTOREL_SOAK_RETRIEVALS");
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : 60;
}

SoakReport RunSoak(StandInService& service, StepHarness harness, SoakSettings settings) {
  SoakReport report;
  MapLargeBlocksAlone();
  const std::vector<FaultCase> faults = settings.faults.empty() ? FaultMatrix() : settings.faults;
  StepDriver driver(std::move(harness));
  std::mt19937 random(settings.seed);
  const auto draw = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const std::string share = service.Url(std::string("/file/") + StandInService::kFileId);
  const ServiceSettings program = ProgramSettings(service.Host());
  const int baselineAt = std::min(settings.baselineAfter, settings.retrievals / 2);
  const auto start = std::chrono::steady_clock::now();

  // Nothing of the soak runs any more: no step, no request, no answer of the stand-in's; the
  // threads that ran them are gone and free memory is handed back.
  int quietThreads = -1;
  const auto settle = [&]() {
    // The window and the retrieval state hold what the last retrieval left: a normal one, so that
    // every measurement finds the same.
    std::vector<std::string> failures;
    NormalRetrieval(driver, share, service.Host(), failures);
    for (const std::string& failure : failures)
      report.failures.push_back("before measuring: " + failure);
    if (!WaitForRequestThreads(30s)) report.failures.push_back("request threads still run");
    if (!service.WaitUntilQuiet(30s)) report.failures.push_back("the stand-in still answers");
    FillConnectionCache(service, settings.mostAtOnce);
    WaitForRequestThreads(30s);
    // The stand-in's record of requests is the test's memory, not the program's.
    service.ClearJournal();
    // A thread that has ended its work stays listed until it has quite gone: the first count is
    // the fewest seen over a while, and later ones wait for it. A count taken while the last
    // request threads were still going would let a later measurement count one of them.
    if (quietThreads < 0) {
      quietThreads = ThreadCount();
      driver.WaitFor(
          [&] {
            quietThreads = std::min(quietThreads, ThreadCount());
            return false;  // the whole while
          },
          kQuietWatch);
    } else {
      driver.WaitFor([&] { return ThreadCount() <= quietThreads; }, kThreadsGone);
    }
    ReleaseFreeMemory();
  };
  settle();

  for (int i = 1; i <= settings.retrievals && !driver.broken(); ++i) {
    const int atOnce = draw(1, settings.overlapOneIn) == 1 ? draw(2, settings.mostAtOnce) : 1;
    if (atOnce > 1) ++report.overlapped;
    std::vector<std::string> failures;
    if (draw(1, settings.faultOneIn) == 1) {
      ++report.faulted;
      const FaultCase& faultCase = faults[draw(0, static_cast<int>(faults.size()) - 1)];
      const ServiceSettings steps = SettingsFor(faultCase, service.Host(), settings.matrix);
      const FaultPlan plan = PlanFor(faultCase, steps, settings.matrix);
      service.ClearFaults();
      if (faultCase.step() == Step::kAddress) {
        driver.window().SetControlText(Control::编辑框_文件下载页面地址, Text(share));
        driver.Run(Step::kCaptcha, program, StepLimit(program, settings.matrix));
      }
      service.SetFault(faultCase.target, plan);
      driver.window().SetControlText(Control::编辑框_文件下载页面地址,
                                     Text(service.SharePageUrl()));
      driver.window().SetControlText(Control::编辑框_验证码, Text(StandInService::kCode));
      if (!driver.Run(faultCase.step(), steps, StepLimit(steps, settings.matrix), atOnce)) {
        failures.push_back(faultCase.name + ": the step did not end");
      }
      service.ClearFaults();
    } else {
      NormalRetrieval(driver, share, service.Host(), failures, atOnce);
    }
    for (const std::string& failure : failures)
      report.failures.push_back("retrieval " + std::to_string(i) + ": " + failure);
    report.retrievals = i;
    if (i == baselineAt) {
      settle();
      report.baselineAfter = i;
      report.baseline = Figures();
    }
  }

  settle();
  report.end = Figures();
  report.wallTime =
      std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
  if (report.end.threads > report.baseline.threads) {
    report.failures.push_back("threads grew from " + std::to_string(report.baseline.threads) +
                              " to " + std::to_string(report.end.threads));
  }
  // Files other than sockets may not grow at all. Sockets come and go with the connections kept
  // for the next request, and with the stand-in's own in this process, so a few either way are
  // no leak; a leaking retrieval would leave one behind each time.
  const int files = report.end.openFiles - report.end.openSockets;
  const int baselineFiles = report.baseline.openFiles - report.baseline.openSockets;
  if (files > baselineFiles) {
    report.failures.push_back("open files other than sockets grew from " +
                              std::to_string(baselineFiles) + " to " + std::to_string(files));
  }
  if (report.end.openSockets > report.baseline.openSockets + kSocketSlack) {
    report.failures.push_back("open sockets grew from " +
                              std::to_string(report.baseline.openSockets) + " to " +
                              std::to_string(report.end.openSockets));
  }
  // Under a sanitizer the resident size is mostly the sanitizer's (shadow memory, freed blocks it
  // keeps, its allocator's caches), so the heap in use, as its allocator counts it, stands in.
  const bool heap = report.baseline.heapKiB >= 0;
  const long before = heap ? report.baseline.heapKiB : report.baseline.residentKiB;
  const long after = heap ? report.end.heapKiB : report.end.residentKiB;
  if (after * 100 > before * (100 + settings.residentGrowthPercent)) {
    report.failures.push_back(std::string(heap ? "the heap in use" : "resident memory") +
                              " grew from " + std::to_string(before) + " KiB to " +
                              std::to_string(after) + " KiB");
  }
  return report;
}

std::string FormatReport(const SoakReport& report) {
  return std::to_string(report.retrievals) + " retrievals (" + std::to_string(report.faulted) +
         " with a fault, " + std::to_string(report.overlapped) + " with steps at once) in " +
         std::to_string(report.wallTime.count()) + " ms; resident " +
         std::to_string(report.baseline.residentKiB) + " KiB after " +
         std::to_string(report.baselineAfter) + ", " + std::to_string(report.end.residentKiB) +
         " KiB at the end" +
         (report.baseline.heapKiB < 0
              ? std::string()
              : "; heap in use " + std::to_string(report.baseline.heapKiB) + " KiB, then " +
                    std::to_string(report.end.heapKiB) + " KiB") +
         "; threads " + std::to_string(report.baseline.threads) + " -> " +
         std::to_string(report.end.threads) + "; open files " +
         std::to_string(report.baseline.openFiles) + " -> " + std::to_string(report.end.openFiles) +
         " (sockets " + std::to_string(report.baseline.openSockets) + " -> " +
         std::to_string(report.end.openSockets) + ")";
}

}  // namespace vantorel::testing
