// WebRequest against a bare libcurl transfer on the same loopback server, what a full cookie
// store adds to a request, and how promptly a timed-out request lets go: the call after its
// deadline, the abandoned thread after the call.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "goals.h"
#include "short_turns.h"
#include "test_server.h"
#include "web/cookie_store.h"
#include "web/web_request.h"

namespace vantorel {
namespace {

using bench::Measure;
using bench::Median;
using bench::ShortTurns;
using Clock = std::chrono::steady_clock;

constexpr std::size_t k50KB = 50 * 1024;

std::string Body50KB() {
  std::string body(k50KB, '\0');
  for (std::size_t i = 0; i < body.size(); ++i)
    body[i] = static_cast<char>('a' + (i * 7 + i / 64) % 26);
  return body;
}

// The server lives for one benchmark run; both sides fetch the same body from it.
class LoopbackServer {
 public:
  LoopbackServer() : body_(Body50KB()) {
    server_.KeepConnectionsAlive();
    server_.server().Get("/50kb", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(body_, "application/octet-stream");
    });
    server_.Start();
  }
  std::string Url() const { return server_.Url("/50kb"); }

 private:
  std::string body_;
  testing::TestServer server_;
};

std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// One GET on a new easy handle, on the calling thread.
std::string BareGet(const std::string& url) {
  std::string body;
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &AppendBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_perform(easy);
  curl_easy_cleanup(easy);
  return body;
}

// WebRequest against what a request costs at the least: a new easy handle, the transfer on the
// calling thread. The two take turns, in an order that changes every round, so that whatever
// else the machine is doing at a moment weighs on both alike; each round gives a ratio, and the
// goal is the median of the rounds' ratios. The calling thread has short turns, as the step
// threads that call WebRequest in the program have.
void BM_WebRequestVsRawCurlGet50KB(benchmark::State& state) {
  InitWeb();
  const LoopbackServer server;
  const std::string url = server.Url();
  const ShortTurns shortTurns;
  const std::function<std::size_t()> runs[] = {
      [&url] {
        Text address(url);
        return WebRequest(address).size();
      },
      [&url] { return BareGet(url).size(); },
  };
  constexpr int kWarmUp = 10;
  constexpr int kRounds = 400;
  for (auto _ : state) {
    std::vector<double> webTimes, rawTimes, ratios;
    for (int round = 0; round < kWarmUp + kRounds; ++round) {
      double seconds[2];
      for (int turn = 0; turn < 2; ++turn) {
        const int which = (round + turn) % 2;
        const auto start = Clock::now();
        const std::size_t size = runs[which]();
        seconds[which] = std::chrono::duration<double>(Clock::now() - start).count();
        if (size != k50KB) {
          state.SkipWithError("short body");
          return;
        }
      }
      if (round < kWarmUp) continue;
      webTimes.push_back(seconds[0]);
      rawTimes.push_back(seconds[1]);
      ratios.push_back(seconds[0] / seconds[1]);
    }
    state.SetIterationTime(Median(webTimes));
    state.counters["web_request_ms"] = Median(webTimes) * 1000;
    state.counters["raw_curl_ms"] = Median(rawTimes) * 1000;
    state.counters["time_ratio"] = Median(ratios);
  }
}
BENCHMARK(BM_WebRequestVsRawCurlGet50KB)->UseManualTime()->Iterations(1);

// No goal: the same bare transfer on a new thread that the caller waits for, the least that a
// request thread per request can cost. Set against the one above, it shows how much of
// WebRequest's time is the thread.
void BM_RawCurlGet50KBOnNewThread(benchmark::State& state) {
  InitWeb();
  const LoopbackServer server;
  const std::string url = server.Url();
  for (auto _ : state) {
    std::string body;
    std::thread([&url, &body] { body = BareGet(url); }).join();
    if (body.size() != k50KB) state.SkipWithError("short body");
    benchmark::DoNotOptimize(body.data());
  }
}
BENCHMARK(BM_RawCurlGet50KBOnNewThread)->UseRealTime();

// What a full cookie store costs a request: every cookie the store may hold, as many of them for
// the request's own host as one domain may have, and the rest for other domains, against the
// same request with the store empty. The two take turns as above; the store is filled and
// emptied between them, outside the time measured.
void BM_WebRequestWithFullCookieStoreVsNone(benchmark::State& state) {
  InitWeb();
  testing::TestServer server;
  server.KeepConnectionsAlive();
  const std::string page(1024, 'p');
  server.server().Get("/page", [&page](const httplib::Request&, httplib::Response& res) {
    res.set_content(page, "text/html");
  });
  server.Start();
  const std::string url = server.Url("/page");
  std::vector<std::string> full;
  for (std::size_t i = 0; i < CookieStore::kInAll; ++i) {
    const std::size_t domain = i / CookieStore::kPerDomain;
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "d" + std::string.
    std::string line = domain == 0 ? "127.0.0.1" : "d";
    if (domain != 0) line.append(std::to_string(domain)).append(".test");
    line.append("\tFALSE\t/\tFALSE\t0\tcookie").append(std::to_string(i)).append("\t");
    line.append(16, 'v');
    full.push_back(std::move(line));
  }
  CookieStore& store = ProcessCookieStore();
  const ShortTurns shortTurns;
  constexpr int kWarmUp = 10;
  constexpr int kRounds = 300;
  for (auto _ : state) {
    std::vector<double> fullTimes, emptyTimes, ratios;
    for (int round = 0; round < kWarmUp + kRounds; ++round) {
      double seconds[2];
      for (int turn = 0; turn < 2; ++turn) {
        const int which = (round + turn) % 2;
        store.Clear();
        if (which == 0) store.TakeBack({}, full, std::time(nullptr));
        Text address(url);
        const auto start = Clock::now();
        const Bytes body = WebRequest(address);
        seconds[which] = std::chrono::duration<double>(Clock::now() - start).count();
        if (body.size() != page.size()) {
          state.SkipWithError("short body");
          return;
        }
      }
      if (round < kWarmUp) continue;
      fullTimes.push_back(seconds[0]);
      emptyTimes.push_back(seconds[1]);
      ratios.push_back(seconds[0] / seconds[1]);
    }
    state.SetIterationTime(Median(fullTimes));
    state.counters["full_store_ms"] = Median(fullTimes) * 1000;
    state.counters["empty_store_ms"] = Median(emptyTimes) * 1000;
    state.counters["time_ratio"] = Median(ratios);
  }
  store.Clear();
}
BENCHMARK(BM_WebRequestWithFullCookieStoreVsNone)->UseManualTime()->Iterations(1);

double MillisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Each iteration times out against a server that accepts and never answers.
void BM_AbandonedRequest(benchmark::State& state) {
  InitWeb();
  const testing::SilentServer server;
  const std::string url = server.Url("/");
  constexpr std::chrono::milliseconds kTimeout{20};
  double late = 0;
  double threadEnd = 0;
  for (auto _ : state) {
    Text address(url);
    const Clock::time_point start = Clock::now();
    const Bytes body = WebRequestWithin(kTimeout, address);
    const Clock::time_point returned = Clock::now();
    if (!WaitForRequestThreads(std::chrono::seconds(5))) state.SkipWithError("thread lingers");
    const Clock::time_point ended = Clock::now();
    if (body != ToBytes(TimeoutMessage())) state.SkipWithError("no timeout");
    late += MillisecondsBetween(start + kTimeout, returned);
    threadEnd += MillisecondsBetween(returned, ended);
  }
  state.counters["late_ms"] = benchmark::Counter(late, benchmark::Counter::kAvgIterations);
  state.counters["thread_end_ms"] =
      benchmark::Counter(threadEnd, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AbandonedRequest)->Iterations(25)->UseRealTime();

VANTOREL_GOAL({"web_request_get_50kb_vs_raw_curl", Measure::kCounter,
               "BM_WebRequestVsRawCurlGet50KB/iterations:1/manual_time", "", "time_ratio",
               "<=", 1.3});
VANTOREL_GOAL({"web_request_full_cookie_store_vs_none", Measure::kCounter,
               "BM_WebRequestWithFullCookieStoreVsNone/iterations:1/manual_time", "", "time_ratio",
               "<=", 1.5});
VANTOREL_GOAL({"timeout_return_late_ms", Measure::kCounter,
               "BM_AbandonedRequest/iterations:25/real_time", "", "late_ms", "<=", 5});
VANTOREL_GOAL({"abandoned_thread_end_ms", Measure::kCounter,
               "BM_AbandonedRequest/iterations:25/real_time", "", "thread_end_ms", "<=", 5});

}  // namespace
}  // namespace vantorel
