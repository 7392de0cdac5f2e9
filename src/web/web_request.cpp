#include "web/web_request.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>

#include "text/codepage.h"
#include "text/events.h"
#include "web/curl_library.h"
#include "web/request_worker.h"

namespace vantorel {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait on a thread with an event pump wakes to run it.
constexpr std::chrono::milliseconds kPumpInterval{10};

// Counts the request threads that run. Never destroyed: an abandoned thread may end after the
// process has begun to tear its statics down.
struct RequestThreadCensus {
  std::mutex mutex;
  std::condition_variable noneRunning;
  int running = 0;
};

RequestThreadCensus& Census() {
  static auto* const census = new RequestThreadCensus;
  return *census;
}

void CountThreadStarted() {
  std::lock_guard lock(Census().mutex);
  ++Census().running;
}

void CountThreadEnded() {
  RequestThreadCensus& census = Census();
  std::lock_guard lock(census.mutex);
  if (--census.running == 0) census.noneRunning.notify_all();
}

ThreadHandle StartRequestThread(std::shared_ptr<HandOffStream> stream) {
  CountThreadStarted();
  ThreadHandle thread = StartThread([stream = std::move(stream)] {
    RequestThreadEntry(stream);
    CountThreadEnded();
  });
  if (!thread) CountThreadEnded();
  return thread;
}

// Waits until the worker has finished with `stream` or `deadline` has passed; true when it has.
// Without an event pump the wait is one sleep; with one, the pump runs every few milliseconds and
// once more when the wait ends, and the deadline stays where it was. The caller sleeps from the
// start rather than watching for the answer first: on a busy machine a watching caller holds a
// processor that the request thread and the server need, and the request takes several times as
// long.
bool AwaitAnswer(HandOffStream& stream, Clock::time_point deadline) {
  if (!HasEventPump()) return stream.WaitFinished(deadline);
  for (;;) {
    const bool finished = stream.WaitFinished(std::min(deadline, Clock::now() + kPumpInterval));
    ProcessEvents();
    if (finished || Clock::now() >= deadline) return finished;
  }
}

// A converted body ends at the raw body's first zero byte: the conversions read it as text.
Bytes Converted(Bytes body, int conversion) {
  switch (conversion) {
    case kUtf8ToGbk:
      return ToBytes(Utf8TextToGbk(BytesToText(body)));
    case kBig5ToSimplifiedGbk:
      return ToBytes(Big5TextToSimplifiedGbk(BytesToText(body)));
    default:
      return body;
  }
}

}  // namespace

void InitWeb() { curl::Loaded(); }

const Text& TimeoutMessage() {
  static const Text kMessage = GbkLiteral(
      u8"超时返回，指定网站不能访问，或者你的网络出现问题，你可以把参数中的＂超时返回＂的值设置长"
      u8"一些。");
  return kMessage;
}

void RequestThreadEntry(std::shared_ptr<HandOffStream> stream) {
  try {
    RequestWorker(*stream);
  } catch (const std::exception&) {
    // Out of memory in the middle of an exchange: the request fails, the process goes on. The
    // caller finds no answer in the stream and returns an empty body.
  }
  // Also when the worker ended without an answer: the caller need not wait for the timeout.
  stream->Finish();
}

int RequestThreadsRunning() {
  std::lock_guard lock(Census().mutex);
  return Census().running;
}

bool WaitForRequestThreads(std::chrono::milliseconds limit) {
  RequestThreadCensus& census = Census();
  std::unique_lock lock(census.mutex);
  return census.noneRunning.wait_for(lock, limit, [&census] { return census.running == 0; });
}

bool AddDefaultScheme(Text& address) {
  if (TrimBoth(address).empty()) return false;
  if (address.view().starts_with("http://") || address.view().starts_with("https://")) {
    return false;
  }
  address = Text("http://") + address;
  return true;
}

Bytes WebRequest(Text& address, int method, const Text& proxy, const Text& extraHeaders,
                 const Bytes& postData, const Text& cookies, int 超时返回, Text* responseHeaders,
                 int conversion, Text* receivedCookies, bool followRedirects) {
  // Seconds to milliseconds in 64 bits: a timeout of many years must not wrap to a negative one.
  return WebRequestWithin(std::chrono::milliseconds(std::int64_t{超时返回} * 1000), address, method,
                          proxy, extraHeaders, postData, cookies, responseHeaders, conversion,
                          receivedCookies, followRedirects);
}

Bytes WebRequestWithin(std::chrono::milliseconds timeout, Text& address, int method,
                       const Text& proxy, const Text& extraHeaders, const Bytes& postData,
                       const Text& cookies, Text* responseHeaders, int conversion,
                       Text* receivedCookies, bool followRedirects) {
  if (TrimBoth(address).empty()) return Bytes();
  AddDefaultScheme(address);
  InitWeb();

  RequestRecord record(kRecordSlots);
  record[kSlotAddressOrBody] = ToBytes(address);
  record[kSlotMethodOrCookies] = ToBytes(Text(method == 1 ? "POST" : "GET"));
  record[kSlotProxy] = ToBytes(proxy);
  record[kSlotExtraHeaders] = ToBytes(extraHeaders);
  record[kSlotFormData] = postData;
  record[kSlotCookiesOrHeaders] = ToBytes(cookies);
  record[kSlotFollowRedirects] = ToBytes(ToText(followRedirects));
  auto stream = std::make_shared<HandOffStream>();
  if (!stream->WriteArray(record)) return Bytes();

  // The elapsed time is already at least a timeout of zero or less: the answer is the timeout
  // message whatever a request would do, so none is sent.
  if (timeout.count() <= 0) return ToBytes(TimeoutMessage());

  const Clock::time_point start = Clock::now();
  const ThreadHandle thread = StartRequestThread(stream);
  // No thread, no answer to wait for: the request fails at once, as one whose connection
  // cannot be made does.
  if (!thread) return Bytes();
  const bool answered = AwaitAnswer(*stream, start + timeout);
  // The elapsed time decides, whatever the wait reported: an answer that arrives on the deadline
  // is too late.
  if (!answered || Clock::now() - start >= timeout) {
    KillThread(thread);
    return ToBytes(TimeoutMessage());
  }

  RequestRecord answer;
  stream->Rewind();
  // A worker that could not answer (it ran out of memory) left the request in the stream.
  if (stream->WriteCount() < 2 || !stream->ReadArray(answer) || answer.size() != kRecordSlots) {
    return Bytes();
  }
  if (responseHeaders != nullptr) *responseHeaders = BytesToText(answer[kSlotCookiesOrHeaders]);
  if (receivedCookies != nullptr) *receivedCookies = BytesToText(answer[kSlotMethodOrCookies]);
  return Converted(std::move(answer[kSlotAddressOrBody]), conversion);
}

}  // namespace vantorel
