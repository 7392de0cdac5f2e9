#include "web/request_record.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

namespace vantorel {

namespace {

constexpr std::size_t kNumberSize = 4;
constexpr std::size_t kMaxNumber = std::numeric_limits<std::uint32_t>::max();

// Reads a number at `at` when the bytes hold one, moving `at` past it.
bool TakeNumber(std::string_view bytes, std::size_t& at, std::size_t& value) {
  if (bytes.size() - at < kNumberSize) return false;
  value = 0;
  for (std::size_t i = 0; i < kNumberSize; ++i)
    value |= std::size_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
  at += kNumberSize;
  return true;
}

}  // namespace

bool HandOffStream::WriteArray(const std::vector<Bytes>& array) {
  if (array.size() > kMaxNumber) return false;
  std::size_t total = kNumberSize;
  for (const Bytes& slot : array) {
    if (slot.size() > kMaxNumber) return false;
    total += kNumberSize + slot.size();
  }
  // Straight into place: a body of many megabytes is copied once, not built aside first.
  bytes_.reserve(position_ + total);
  std::size_t at = position_;
  const auto put = [this, &at](std::string_view piece) {
    const std::size_t over = std::min(piece.size(), bytes_.size() - at);
    bytes_.replace(at, over, piece.substr(0, over));
    bytes_.append(piece.substr(over));
    at += piece.size();
  };
  const auto putNumber = [&put](std::size_t value) {
    char number[kNumberSize];
    for (std::size_t i = 0; i < kNumberSize; ++i)
      number[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    put(std::string_view(number, kNumberSize));
  };
  putNumber(array.size());
  for (const Bytes& slot : array) {
    putNumber(slot.size());
    put(slot.view());
  }
  position_ += total;
  ++writes_;
  return true;
}

bool HandOffStream::ReadArray(std::vector<Bytes>& array) {
  const std::string_view bytes = bytes_;
  std::size_t at = position_;
  std::size_t count = 0;
  if (!TakeNumber(bytes, at, count)) return false;
  // Every slot needs its length at least: a count beyond that cannot be whole, and checking
  // first keeps a forged count from reserving memory.
  if (count > (bytes.size() - at) / kNumberSize) return false;
  std::vector<Bytes> read;
  read.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t length = 0;
    if (!TakeNumber(bytes, at, length) || length > bytes.size() - at) return false;
    read.emplace_back(bytes.substr(at, length));
    at += length;
  }
  array = std::move(read);
  position_ = at;
  return true;
}

void HandOffStream::Finish() {
  {
    std::lock_guard lock(mutex_);
    finished_.store(true, std::memory_order_release);
  }
  finishedSignal_.notify_all();
}

bool HandOffStream::WaitFinished(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(mutex_);
  return finishedSignal_.wait_until(lock, deadline,
                                    [this] { return finished_.load(std::memory_order_relaxed); });
}

}  // namespace vantorel
