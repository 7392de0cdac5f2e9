// The window: how long start-up takes to the window's first paint and how much memory it peaks
// at, each against a bare Qt program with the same window measured in the same run, on the
// offscreen platform, natively on a headless weston, and on an X display (Xvfb) up to the moment
// the window is mapped; and how long the window's thread is ever kept from its events while steps
// run.
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "child_process.h"
#include "goals.h"
#include "heartbeat.h"
#include "short_turns.h"
#include "stand_in_service.h"
#include "test_server.h"
#include "ui/qt/main_window.h"
#include "ui/qt/picture_box.h"
#include "web/web_request.h"

extern char** environ;

namespace vantorel {
namespace {

using bench::Measure;
using bench::Median;
using testing::StandInService;

// ---- Start-up -------------------------------------------------------------------------------

struct StartupRun {
  bool ok = false;
  double seconds = 0;  // from just before the process is made to its window's first paint
  long peakRssKb = 0;
};

// Tells when a window is mapped on an X display, as an X client of its own sees it: the moment
// the display reports the first top-level window mapped since Reset.
class MapWatch {
 public:
  virtual ~MapWatch() = default;
  virtual void Reset() = 0;
  // CLOCK_MONOTONIC in nanoseconds; waits a while for the report, which may come after the
  // program that mapped the window has ended. 0 when none came.
  virtual long long MappedNs() const = 0;
};

constexpr const char* kProgram = VANTOREL_STARTUP_PROGRAM;
constexpr const char* kBareQt = BARE_QT_STARTUP_PROGRAM;

// With a watch, the time is the one to the window's mapping instead; the peak memory is the
// process's at its first paint either way.
StartupRun RunToFirstPaint(const char* program, MapWatch* watch = nullptr) {
  if (watch != nullptr) watch->Reset();
  const testing::ChildRun child = testing::RunChild({program}, std::chrono::seconds(60));
  StartupRun run;
  if (child.exitCode != 0 || child.output.empty()) return run;
  const long long end = watch != nullptr ? watch->MappedNs() : std::atoll(child.output.c_str());
  if (end <= child.startedNs) return run;
  run.ok = true;
  run.seconds = static_cast<double>(end - child.startedNs) / 1e9;
  run.peakRssKb = child.peakResidentKiB;
  return run;
}

// The two programs in turns, ten of each per iteration, so that whatever else the machine is
// doing weighs on both alike. The iteration's time is the program's own median; the ratios are
// counters.
void CompareStartups(benchmark::State& state, MapWatch* watch = nullptr) {
  constexpr int kPairs = 10;
  for (auto _ : state) {
    std::vector<double> ours, bare;
    double oursRss = 0, bareRss = 0;
    for (int i = 0; i < kPairs; ++i) {
      const StartupRun first = RunToFirstPaint(i % 2 == 0 ? kProgram : kBareQt, watch);
      const StartupRun second = RunToFirstPaint(i % 2 == 0 ? kBareQt : kProgram, watch);
      const StartupRun& program = i % 2 == 0 ? first : second;
      const StartupRun& baseline = i % 2 == 0 ? second : first;
      if (!program.ok || !baseline.ok) {
        state.SkipWithError("a start-up program did not report its first paint");
        return;
      }
      ours.push_back(program.seconds);
      bare.push_back(baseline.seconds);
      oursRss += static_cast<double>(program.peakRssKb);
      bareRss += static_cast<double>(baseline.peakRssKb);
    }
    state.SetIterationTime(Median(ours));
    state.counters["program_ms"] = Median(ours) * 1000;
    state.counters["bare_qt_ms"] = Median(bare) * 1000;
    state.counters["time_ratio"] = Median(ours) / Median(bare);
    state.counters["program_rss_kb"] = oursRss / kPairs;
    state.counters["bare_qt_rss_kb"] = bareRss / kPairs;
    state.counters["rss_ratio"] = oursRss / bareRss;
  }
}

void BM_StartupToFirstPaint(benchmark::State& state) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  CompareStartups(state);
}
BENCHMARK(BM_StartupToFirstPaint)->UseManualTime()->Iterations(1);

// Starts a display server for the start-ups to run on: `arguments`, the program looked up on the
// PATH, its output and errors dropped and, given `fd3`, that descriptor as the child's 3. The
// child's id, or 0 when it could not be started.
pid_t SpawnQuiet(std::vector<std::string> arguments, int fd3 = -1) {
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, fd3, 3);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Ends a child that SpawnQuiet started, and waits for it; nothing for 0.
void EndSpawned(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
}

// A headless weston of the benchmark's own, on a socket in a folder of its own, for the two
// programs to start on natively; the environment names it while the object lives.
class HeadlessWeston {
 public:
  HeadlessWeston() {
    char folder[] = "/tmp/vantorel-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) return;
    runtime_ = folder;
    const std::string socket = "wayland-bench";
    ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    pid_ = SpawnQuiet({"weston", "--backend=headless-backend.so",
                       std::string("--socket=").append(socket), "--idle-time=0"});
    if (pid_ == 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(runtime_ / socket)) {
      if (std::chrono::steady_clock::now() > deadline) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::setenv("WAYLAND_DISPLAY", socket.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "wayland", 1);
    ready_ = true;
  }
  ~HeadlessWeston() {
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("XDG_RUNTIME_DIR");
    EndSpawned(pid_);
    if (!runtime_.empty()) std::filesystem::remove_all(runtime_);
  }
  HeadlessWeston(const HeadlessWeston&) = delete;
  HeadlessWeston& operator=(const HeadlessWeston&) = delete;

  bool ready() const { return ready_; }

 private:
  std::filesystem::path runtime_;
  pid_t pid_ = 0;
  bool ready_ = false;
};

// The same comparison natively on Wayland: both programs on a headless weston, the first paint
// coming after the compositor's first configure.
void BM_WaylandStartupToFirstFrame(benchmark::State& state) {
  const HeadlessWeston weston;
  if (!weston.ready()) {
    state.SkipWithError("no headless weston could be started (is weston installed?)");
    return;
  }
  CompareStartups(state);
}
BENCHMARK(BM_WaylandStartupToFirstFrame)->UseManualTime()->Iterations(1);

// An Xvfb of the benchmark's own, on the first free display number, which it reports on a pipe;
// the environment names it while the object lives. No window manager runs on it.
class OwnXvfb {
 public:
  OwnXvfb() {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return;
    pid_ = SpawnQuiet(
        {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
        report[1]);
    ::close(report[1]);
    if (pid_ == 0) {
      ::close(report[0]);
      return;
    }
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd readable{report[0], POLLIN, 0};
      if (::poll(&readable, 1, 100) <= 0) continue;
      char buffer[16];
      const ssize_t n = ::read(report[0], buffer, sizeof buffer);
      if (n <= 0) break;
      number.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(report[0]);
    if (number.find('\n') == std::string::npos) return;
    display_.assign(1, ':').append(number, 0, number.find('\n'));
    if (const char* platform = std::getenv("QT_QPA_PLATFORM")) platform_ = platform;
    ::setenv("DISPLAY", display_.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("WAYLAND_DISPLAY");
  }
  ~OwnXvfb() {
    ::unsetenv("DISPLAY");
    if (!platform_.empty()) ::setenv("QT_QPA_PLATFORM", platform_.c_str(), 1);
    EndSpawned(pid_);
  }
  OwnXvfb(const OwnXvfb&) = delete;
  OwnXvfb& operator=(const OwnXvfb&) = delete;

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = 0;
  std::string display_;
  std::string platform_;  // the one named before
};

// Watches the root window for windows being mapped, on a thread of its own.
class XMapWatch : public MapWatch {
 public:
  explicit XMapWatch(const std::string& display) {
    connection_ = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection_) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0) return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_generic_error_t* error = xcb_request_check(
        connection_,
        xcb_change_window_attributes_checked(connection_, root, XCB_CW_EVENT_MASK, &mask));
    if (error != nullptr) {
      std::free(error);
      return;
    }
    thread_ = std::thread([this] { Watch(); });
    ready_ = true;
  }
  ~XMapWatch() override {
    if (thread_.joinable()) {
      const char stop = 0;
      [[maybe_unused]] const ssize_t written = ::write(stop_[1], &stop, 1);
      thread_.join();
    }
    for (const int end : stop_) {
      if (end >= 0) ::close(end);
    }
    xcb_disconnect(connection_);
  }
  XMapWatch(const XMapWatch&) = delete;
  XMapWatch& operator=(const XMapWatch&) = delete;

  bool ready() const { return ready_; }
  void Reset() override { mapped_.store(0); }
  long long MappedNs() const override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (mapped_.load() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return mapped_.load();
  }

 private:
  void Watch() {
    // Takes its turn at once when the display reports, as a window manager would want to.
    const bench::ShortTurns shortTurns;
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY &&
            reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect == 0) {
          long long none = 0;
          mapped_.compare_exchange_strong(none, testing::MonotonicNs());
        }
        std::free(event);
      }
      if (xcb_connection_has_error(connection_) != 0) return;
      pollfd ready[2] = {{xcb_get_file_descriptor(connection_), POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(ready, 2, -1) < 0 && errno != EINTR) return;
      if (ready[1].revents != 0) return;
    }
  }

  xcb_connection_t* connection_ = nullptr;
  int stop_[2] = {-1, -1};
  std::thread thread_;
  std::atomic<long long> mapped_{0};
  bool ready_ = false;
};

// The same comparison on an X display with Qt's xcb platform, where the program names its window's
// class, hands the window manager its icon and hints and fits its captions to a real font: from
// just before the process is made to the moment the display has mapped the window.
void BM_XcbStartupToMapped(benchmark::State& state) {
  const OwnXvfb xvfb;
  if (xvfb.display().empty()) {
    state.SkipWithError("no Xvfb could be started (is xvfb installed?)");
    return;
  }
  XMapWatch watch(xvfb.display());
  if (!watch.ready()) {
    state.SkipWithError("the Xvfb display could not be watched");
    return;
  }
  CompareStartups(state, &watch);
}
BENCHMARK(BM_XcbStartupToMapped)->UseManualTime()->Iterations(1);

VANTOREL_GOAL({"startup_xcb_to_mapped_vs_bare_qt", Measure::kCounter,
               "BM_XcbStartupToMapped/iterations:1/manual_time", "", "time_ratio", "<=", 1.2});
VANTOREL_GOAL({"startup_xcb_peak_rss_vs_bare_qt", Measure::kCounter,
               "BM_XcbStartupToMapped/iterations:1/manual_time", "", "rss_ratio", "<=", 1.1});

VANTOREL_GOAL({"wayland_startup_to_first_frame_vs_bare_qt", Measure::kCounter,
               "BM_WaylandStartupToFirstFrame/iterations:1/manual_time", "", "time_ratio",
               "<=", 1.2});

VANTOREL_GOAL({"startup_to_first_paint_vs_bare_qt", Measure::kCounter,
               "BM_StartupToFirstPaint/iterations:1/manual_time", "", "time_ratio", "<=", 1.2});
VANTOREL_GOAL({"startup_peak_rss_vs_bare_qt", Measure::kCounter,
               "BM_StartupToFirstPaint/iterations:1/manual_time", "", "rss_ratio", "<=", 1.3});

// ---- The window's thread while steps run ----------------------------------------------------

QApplication& Application() {
  static QApplication* const application = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "vantorel_bench";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *application;
}

// Runs the window's events until `done` holds or 20 s have passed; false when it never held.
bool RunUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// A slow service: every answer of the stand-in, passed on after `delay`.
class SlowService {
 public:
  explicit SlowService(std::chrono::milliseconds delay) {
    server_.server().Get(
        R"(/.*)", [this, delay](const httplib::Request& request, httplib::Response& response) {
          server_.Stall(delay);
          const std::string host = service_.Host();
          httplib::Client client("127.0.0.1", std::stoi(host.substr(host.rfind(':') + 1)));
          httplib::Headers headers;
          if (request.has_header("Cookie"))
            headers.emplace("Cookie", request.get_header_value("Cookie"));
          std::string target = request.path;
          if (!request.params.empty()) {
            target += '?';
            for (const auto& [key, value] : request.params)
              target += key + '=' + value + '&';
          }
          const httplib::Result answer = client.Get(target, headers);
          if (!answer) return;
          response.status = answer->status;
          if (answer->has_header("Set-Cookie")) {
            response.set_header("Set-Cookie", answer->get_header_value("Set-Cookie"));
          }
          response.set_content(answer->body, answer->get_header_value("Content-Type"));
        });
    server_.Start();
  }
  std::string Host() const { return server_.HostAndPort(); }
  std::string Url(const std::string& path) const { return server_.Url(path); }

 private:
  StandInService service_;
  testing::TestServer server_;
};

// One whole retrieval against the stand-in through the real window, then ten captcha steps at
// once against a slow one; the longest time the window's thread was kept from its events.
void BM_WindowLongestStall(benchmark::State& state) {
  Application();
  InitWeb();
  const StandInService service(true);
  const SlowService slow(std::chrono::milliseconds(150));
  double longestMs = 0;
  for (auto _ : state) {
    RetrievalState retrieval;
    ServiceSettings settings;
    settings.host = Text(service.Host());
    ui::MainWindow window(retrieval, settings);
    window.show();
    const ui::Form& form = window.form();
    ControlOperations& controls = window.controls();
    controls.SetControlText(Control::编辑框_文件下载页面地址, Text(service.Url("/file/7")));
    controls.SetControlText(Control::编辑框_验证码, Text(StandInService::kCode));
    QCoreApplication::processEvents();  // shown and painted before the heartbeat starts
    testing::Heartbeat heartbeat;
    window.StartCaptchaStep();
    bool whole = RunUntil([&] { return !form.图片框1->picture().isNull(); });
    window.StartAddressStep();
    whole = whole && RunUntil([&] { return !form.编辑框_快车下载地址->text().isEmpty(); });
    whole = whole && RunUntil([&] { return window.StepsRunning() == 0; });
    if (!whole || retrieval.plainAddress.Get().str() != StandInService::kPlainAddress) {
      state.SkipWithError("the retrieval through the window failed");
      break;
    }

    ServiceSettings slowSettings;
    slowSettings.host = Text(slow.Host());
    ui::MainWindow slowWindow(retrieval, slowSettings);
    slowWindow.show();
    slowWindow.controls().SetControlText(Control::编辑框_文件下载页面地址,
                                         Text(slow.Url("/file/7")));
    for (int i = 0; i < 10; ++i)
      slowWindow.StartCaptchaStep();
    if (!RunUntil([&] { return slowWindow.StepsRunning() == 0; }) ||
        slowWindow.form().图片框1->picture().isNull()) {
      state.SkipWithError("the steps against the slow service failed");
      break;
    }
    longestMs = std::max(longestMs, static_cast<double>(heartbeat.LongestGap().count()) / 1000);
  }
  state.counters["longest_stall_ms"] = longestMs;
}
BENCHMARK(BM_WindowLongestStall)->Iterations(5)->UseRealTime();

VANTOREL_GOAL({"ui_longest_stall_ms", Measure::kCounter,
               "BM_WindowLongestStall/iterations:5/real_time", "", "longest_stall_ms", "<=", 20});

}  // namespace
}  // namespace vantorel
