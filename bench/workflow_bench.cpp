// One whole retrieval (share page, captcha, login) through the two steps, against the same three
// requests made with bare libcurl and nothing done with the answers: the steps' own overhead. And
// a fresh process's first retrieval against the later ones in the same process.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "child_process.h"
#include "goals.h"
#include "short_turns.h"
#include "small_png.h"
#include "stand_in_service.h"
#include "web/web_request.h"
#include "workflow/steps.h"

namespace vantorel {
namespace {

using bench::Measure;
using bench::Median;
using bench::ShortTurns;
using testing::StandInService;

// The window reduced to the two edit boxes the steps read.
class TypedControls : public ControlOperations {
 public:
  TypedControls(Text address, Text code) {
    typed_[Control::编辑框_文件下载页面地址] = std::move(address);
    typed_[Control::编辑框_验证码] = std::move(code);
  }
  Text GetControlText(Control control) override { return typed_[control]; }
  void SetControlText(Control, const Text& text) override { benchmark::DoNotOptimize(text); }
  void SetControlPicture(Control, const Bytes& picture) override {
    benchmark::DoNotOptimize(picture);
  }
  void SetControlDisabled(Control, bool) override {}

 private:
  std::map<Control, Text> typed_;
};

std::size_t Append(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

using Share = std::unique_ptr<CURLSH, decltype(&curl_share_cleanup)>;
using Easy = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// One bare transfer on a fresh handle, cookies kept in `share`.
std::string Fetch(CURLSH* share, const std::string& url, const std::string* form = nullptr) {
  const Easy easy(curl_easy_init(), &curl_easy_cleanup);
  std::string body;
  curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy.get(), CURLOPT_SHARE, share);
  curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy.get(), CURLOPT_PROXY, "");
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &Append);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
  if (form != nullptr) curl_easy_setopt(easy.get(), CURLOPT_POSTFIELDS, form->c_str());
  curl_easy_perform(easy.get());
  return body;
}

// The three requests of a retrieval, made bare against the stand-in, with one cookie jar.
class BareRetrieval {
 public:
  BareRetrieval()
      : share_(curl_share_init(), &curl_share_cleanup),
        page_(service_.Url("/file/7")),
        captcha_(service_.Url("/randcodeV2.php?fid=7&rand=0.2555826495123456")),
        login_(service_.Url("/guest_loginV2.php")),
        form_(std::string("file_id=7&hash_id=") + StandInService::kHashId +
              "&randcode=" + StandInService::kCode) {
    curl_share_setopt(share_.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
  }

  // Makes the three requests, each through `run(fetch)`; false when no captcha came back.
  template <class Run>
  bool Once(Run run) {
    benchmark::DoNotOptimize(run([this] { return Fetch(share_.get(), page_); }));
    const std::string picture = run([this] { return Fetch(share_.get(), captcha_); });
    benchmark::DoNotOptimize(run([this] { return Fetch(share_.get(), login_, &form_); }));
    return picture.size() == testing::SmallPng().size();
  }

 private:
  const StandInService service_{true};
  const Share share_;
  const std::string page_, captcha_, login_, form_;
};

// A whole retrieval through the two steps, as the window runs them but on this thread.
class StepsRetrieval {
 public:
  StepsRetrieval()
      : controls_(Text(service_.Url("/file/7")), Text(StandInService::kCode)),
        steps_(state_, controls_, Settings(service_.Host())) {}

  // False when the addresses did not come.
  bool Once() {
    state_.plainAddress.Set(Text());
    steps_.FetchCaptcha();
    steps_.FetchAddresses();
    return state_.plainAddress.Get().str() == StandInService::kPlainAddress;
  }

 private:
  static ServiceSettings Settings(const std::string& host) {
    ServiceSettings settings;
    settings.host = Text(host);
    return settings;
  }

  const StandInService service_{true};
  RetrievalState state_;
  TypedControls controls_;
  const RetrievalSteps steps_;
};

// Seconds that `run` takes; negative when it reports a failure.
template <class Run>
double Timed(Run run) {
  const auto start = std::chrono::steady_clock::now();
  const bool ok = run();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return ok ? took.count() : -1;
}

// The steps against the same three requests made with bare libcurl on this thread, and (no goal)
// on a new thread each, what a thread made for every request would cost. The three take turns
// within each round, in an order that rotates from round to round, so that whatever else the
// machine is doing at a moment weighs on all of them alike; each round gives a ratio, and the
// counters are the medians over the rounds. A retrieval takes about a millisecond, so one busy
// moment moves a single round's ratio a long way but not the median. The steps run on this
// thread, which has short turns, as the program's step threads have.
void BM_RetrievalStepsVsBareRequests(benchmark::State& state) {
  InitWeb();
  StepsRetrieval steps;
  BareRetrieval bare;
  const ShortTurns shortTurns;
  const auto onNewThread = [](auto fetch) {
    std::string body;
    std::thread([&] { body = fetch(); }).join();
    return body;
  };
  const std::function<bool()> runs[] = {
      [&steps] { return steps.Once(); },
      [&bare] { return bare.Once([](auto fetch) { return fetch(); }); },
      [&bare, &onNewThread] { return bare.Once(onNewThread); },
  };
  constexpr int kWarmUp = 10;
  constexpr int kRounds = 200;
  for (auto _ : state) {
    std::vector<double> stepsTimes, bareTimes, threadTimes, stepsRatios, threadRatios;
    for (int round = 0; round < kWarmUp + kRounds; ++round) {
      double seconds[3];
      for (int turn = 0; turn < 3; ++turn) {
        const int which = (round + turn) % 3;
        seconds[which] = Timed(runs[which]);
        if (seconds[which] < 0) {
          state.SkipWithError("a retrieval failed");
          return;
        }
      }
      if (round < kWarmUp) continue;
      stepsTimes.push_back(seconds[0]);
      bareTimes.push_back(seconds[1]);
      threadTimes.push_back(seconds[2]);
      stepsRatios.push_back(seconds[0] / seconds[1]);
      threadRatios.push_back(seconds[2] / seconds[1]);
    }
    state.SetIterationTime(Median(stepsTimes));
    state.counters["steps_ms"] = Median(stepsTimes) * 1000;
    state.counters["bare_ms"] = Median(bareTimes) * 1000;
    state.counters["bare_on_new_threads_ms"] = Median(threadTimes) * 1000;
    state.counters["time_ratio"] = Median(stepsRatios);
    state.counters["new_threads_ratio"] = Median(threadRatios);
  }
}
BENCHMARK(BM_RetrievalStepsVsBareRequests)->UseManualTime()->Iterations(1);

VANTOREL_GOAL({"retrieval_steps_vs_bare_requests", Measure::kCounter,
               "BM_RetrievalStepsVsBareRequests/iterations:1/manual_time", "", "time_ratio",
               "<=", 1.3});

// ---- A fresh process's first retrieval ------------------------------------------------------

constexpr const char* kFirstRetrieval = FIRST_RETRIEVAL_PROGRAM;
// About the quickest a user pastes an address and clicks once the window has shown.
constexpr int kClickDelayMs = 500;

// Step 1 (share page and captcha, from the click's call to the picture set in its box) in fresh
// processes of the real program, each clicked once kClickDelayMs after its window's first paint
// and then three times more. The first retrieval and the later ones of a process come right
// after one another, so that whatever else the machine is doing weighs on them alike; each
// process gives the ratio of its first time to the median of its later ones, and the counter is
// the median over the processes.
void BM_FirstRetrievalVsLater(benchmark::State& state) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const StandInService service(true);
  constexpr int kProcesses = 15;
  constexpr int kLater = 3;
  for (auto _ : state) {
    std::vector<double> firsts, laters, ratios;
    for (int i = 0; i < kProcesses; ++i) {
      const testing::ChildRun child =
          testing::RunChild({kFirstRetrieval, service.Host(), service.Url("/file/7"),
                             std::to_string(kClickDelayMs), std::to_string(kLater)},
                            std::chrono::seconds(60));
      std::istringstream line(child.output);
      std::vector<double> times;
      for (long long ns = 0; line >> ns;)
        times.push_back(static_cast<double>(ns) / 1e9);
      if (child.exitCode != 0 || times.size() != kLater + 1) {
        state.SkipWithError("a fresh process's retrievals failed");
        return;
      }
      const double later = Median(std::vector<double>(times.begin() + 1, times.end()));
      firsts.push_back(times[0]);
      laters.push_back(later);
      ratios.push_back(times[0] / later);
    }
    state.SetIterationTime(Median(firsts));
    state.counters["first_ms"] = Median(firsts) * 1000;
    state.counters["later_ms"] = Median(laters) * 1000;
    state.counters["time_ratio"] = Median(ratios);
  }
}
BENCHMARK(BM_FirstRetrievalVsLater)->UseManualTime()->Iterations(1);

VANTOREL_GOAL({"first_retrieval_vs_later", Measure::kCounter,
               "BM_FirstRetrievalVsLater/iterations:1/manual_time", "", "time_ratio", "<=", 1.1});

}  // namespace
}  // namespace vantorel
