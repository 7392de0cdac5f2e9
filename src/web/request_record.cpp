#include "web/request_record.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

namespace vantorel {

namespace {

constexpr std::size_t kNumberSize = 4;
constexpr std::size_t kMaxNumber = std::numeric_limits<std::uint32_t>::max();

void PutNumber(std::string& out, std::size_t value) {
  for (std::size_t i = 0; i < kNumberSize; ++i)
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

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
  std::string encoded;
  encoded.reserve(total);
  PutNumber(encoded, array.size());
  for (const Bytes& slot : array) {
    PutNumber(encoded, slot.size());
    encoded.append(slot.view());
  }
  bytes_.replace(position_, std::min(encoded.size(), bytes_.size() - position_), encoded);
  position_ += encoded.size();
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

}  // namespace vantorel
