// The record that carries one HTTP request to its request thread and the response back, and the
// in-memory stream it travels in.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "text/text.h"

namespace vantorel {

// Seven byte sets. The same slots carry the request out and the response back; the names give
// both meanings. Text slots hold GBK bytes without terminator.
using RequestRecord = std::vector<Bytes>;

inline constexpr std::size_t kRecordSlots = 7;

enum RecordSlot : std::size_t {
  kSlotAddressOrBody = 0,     // the address out; the response body back
  kSlotMethodOrCookies = 1,   // "GET" or "POST" out; the received-cookie text back
  kSlotProxy = 2,             // the proxy for http requests; empty for a direct connection
  kSlotExtraHeaders = 3,      // extra request header lines, each ending with "\r\n"
  kSlotFormData = 4,          // the form data of a POST
  kSlotCookiesOrHeaders = 5,  // the cookies to send out; the raw response headers back
  kSlotFollowRedirects = 6,   // "真" lets redirects be followed; anything else forbids them
};

// An in-memory stream of bytes with a read/write position, holding arrays of byte sets in a
// self-describing form: the number of slots, then each slot's length and bytes, every number a
// 32-bit little-endian value.
//
// Two threads share it: the caller writes the request, the worker reads it and writes the answer
// over it, then calls Finish; the caller touches the stream again only once WaitFinished has
// said so. Finish comes before the worker tears its transfer down, so the caller need not wait
// for that.
class HandOffStream {
 public:
  HandOffStream() = default;
  // A stream that already holds `bytes`, positioned at their start.
  explicit HandOffStream(std::string bytes) : bytes_(std::move(bytes)) {}
  HandOffStream(const HandOffStream&) = delete;
  HandOffStream& operator=(const HandOffStream&) = delete;

  void Rewind() noexcept { position_ = 0; }
  std::size_t Position() const noexcept { return position_; }
  std::size_t Size() const noexcept { return bytes_.size(); }

  // Writes `array` at the position, over what lies there, and moves past it. Fails, writing
  // nothing, when a count or a length does not fit the form.
  bool WriteArray(const std::vector<Bytes>& array);
  // Reads a whole array from the position and moves past it. Fails, leaving `array` and the
  // position as they were, when the bytes there do not hold a whole array.
  bool ReadArray(std::vector<Bytes>& array);
  // How many arrays have been written, so that a reader can tell an answer from its own request.
  int WriteCount() const noexcept { return writes_; }

  // The worker is done with the stream: it reads and writes nothing more.
  void Finish();
  // Waits until Finish or `deadline`; true once finished.
  bool WaitFinished(std::chrono::steady_clock::time_point deadline);

 private:
  std::string bytes_;
  std::size_t position_ = 0;
  int writes_ = 0;
  std::mutex mutex_;
  std::condition_variable finishedSignal_;
  std::atomic<bool> finished_{false};  // written under mutex_, so that no wake-up is missed
};

}  // namespace vantorel
