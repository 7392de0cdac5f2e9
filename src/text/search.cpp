#include <climits>
#include <cstring>

#include "text/byte_search.h"
#include "text/chars.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantorel::detail {

namespace {

std::size_t FindBytes(std::string_view hay, std::string_view needle, std::size_t from) {
  const void* hit = FirstBytes(hay.data() + from, hay.size() - from, needle.data(), needle.size());
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - hay.data()) : kNotFound;
}

bool EqualFolded(const unsigned char* a, const unsigned char* b, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

// First byte-level occurrence at or after `from`, ASCII letters folded. Candidates are the
// positions where the needle's first and last bytes both match, sixteen positions at a time;
// or-ing 0x20 into a byte folds a letter and maps nothing else onto a lower-case letter, so
// the filter is exact for those two bytes and only the bytes between need checking.
std::size_t FindFoldedBytes(std::string_view hay, std::string_view needle, std::size_t from) {
  const auto* h = reinterpret_cast<const unsigned char*>(hay.data());
  const auto* nd = reinterpret_cast<const unsigned char*>(needle.data());
  const std::size_t m = needle.size();
  const std::size_t lastStart = hay.size() - m;
  std::size_t k = from;
#if defined(__SSE2__)
  const auto foldMask = [](unsigned char c) {
    return _mm_set1_epi8(static_cast<char>(IsAsciiLetter(c) ? 0x20 : 0));
  };
  const __m128i first = _mm_set1_epi8(static_cast<char>(FoldAscii(nd[0])));
  const __m128i last = _mm_set1_epi8(static_cast<char>(FoldAscii(nd[m - 1])));
  const __m128i firstFold = foldMask(nd[0]);
  const __m128i lastFold = foldMask(nd[m - 1]);
  for (; k + 16 <= lastStart + 1; k += 16) {
    const __m128i a =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + k)), firstFold);
    const __m128i b =
        _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + k + m - 1)), lastFold);
    auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    while (mask != 0) {
      const std::size_t c = k + static_cast<std::size_t>(__builtin_ctz(mask));
      if (m <= 2 || EqualFolded(h + c + 1, nd + 1, m - 2)) return c;
      mask &= mask - 1;
    }
  }
#endif
  for (; k <= lastStart; ++k) {
    if (EqualFolded(h + k, nd, m)) return k;
  }
  return kNotFound;
}

bool HasAsciiLetter(std::string_view s) noexcept {
  for (const char c : s) {
    if (IsAsciiLetter(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

}  // namespace

std::size_t FindAtCharStart(std::string_view hay, std::string_view needle, bool ignoreCase) {
  if (needle.empty() || needle.size() > hay.size()) return kNotFound;
  const bool folded = ignoreCase && HasAsciiLetter(needle);
  // Candidates come in increasing order; `anchor` is the furthest known character start, so the
  // look-back of IsCharStart never crosses ground already covered.
  std::size_t anchor = 0;
  std::size_t from = 0;
  while (from + needle.size() <= hay.size()) {
    const std::size_t hit =
        folded ? FindFoldedBytes(hay, needle, from) : FindBytes(hay, needle, from);
    if (hit == kNotFound) return kNotFound;
    if (IsCharStart(hay, anchor, hit)) return hit;
    // `hit` is the second byte of a character, so the next byte starts one.
    anchor = from = hit + 1;
  }
  return kNotFound;
}

int FindTextIn(std::string_view text, std::string_view target, int start, bool ignoreCase) {
  const std::size_t offset = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  if (offset >= text.size()) return -1;
  if (target.empty()) return 1;
  const std::size_t hit = FindAtCharStart(text.substr(offset), target, ignoreCase);
  if (hit == kNotFound || offset + hit >= INT_MAX) return -1;
  return static_cast<int>(offset + hit + 1);
}

}  // namespace vantorel::detail
