// One whole retrieval (share page, captcha, login) through the two steps, against the same three
// requests made with bare libcurl and nothing done with the answers: the steps' own overhead.
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "goals.h"
#include "small_png.h"
#include "stand_in_service.h"
#include "web/web_request.h"
#include "workflow/steps.h"

namespace vantorel {
namespace {

using bench::Measure;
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

void BM_FullRetrievalThroughTheSteps(benchmark::State& state) {
  InitWeb();
  const StandInService service(true);
  RetrievalState retrieval;
  TypedControls controls(Text(service.Url("/file/7")), Text(StandInService::kCode));
  ServiceSettings settings;
  settings.host = Text(service.Host());
  const RetrievalSteps steps(retrieval, controls, settings);
  for (auto _ : state) {
    steps.FetchCaptcha();
    steps.FetchAddresses();
    if (retrieval.plainAddress.Get().str() != StandInService::kPlainAddress) {
      state.SkipWithError("the retrieval failed");
    }
  }
}
BENCHMARK(BM_FullRetrievalThroughTheSteps)->UseRealTime();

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

void BM_FullRetrievalWithBareCurl(benchmark::State& state) {
  InitWeb();
  BareRetrieval retrieval;
  for (auto _ : state) {
    if (!retrieval.Once([](auto fetch) { return fetch(); })) state.SkipWithError("no captcha");
  }
}
BENCHMARK(BM_FullRetrievalWithBareCurl)->UseRealTime();

// No goal: the same bare requests, each on a new thread that the caller waits for, as every
// request of the program runs. Set against the two above, it shows how much is the threads.
void BM_FullRetrievalWithBareCurlOnNewThreads(benchmark::State& state) {
  InitWeb();
  BareRetrieval retrieval;
  const auto onNewThread = [](auto fetch) {
    std::string body;
    std::thread([&] { body = fetch(); }).join();
    return body;
  };
  for (auto _ : state) {
    if (!retrieval.Once(onNewThread)) state.SkipWithError("no captcha");
  }
}
BENCHMARK(BM_FullRetrievalWithBareCurlOnNewThreads)->UseRealTime();

VANTOREL_GOAL({"retrieval_steps_vs_bare_requests", Measure::kTimeRatio,
               "BM_FullRetrievalThroughTheSteps/real_time",
               "BM_FullRetrievalWithBareCurl/real_time", "", "<=", 1.3});

}  // namespace
}  // namespace vantorel
