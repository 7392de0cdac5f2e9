// Code pages through ICU, with Microsoft's own tables.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <unicode/normalizer2.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/uniset.h>
#include <unicode/utf16.h>

#include "text/chars.h"
#include "text/codepage_pages.h"

namespace vantorel::detail {

namespace {

// ICU's names for Microsoft's own tables: "cp936" and "cp950" would open IBM's, which differ
// (0x80 is the euro sign in Microsoft's GBK; the user-defined areas map to private use).
constexpr const char* kGbk = "windows-936-2000";
constexpr const char* kBig5 = "windows-950-2000";
constexpr const char* kUtf8 = "UTF-8";

const char* ConverterName(Page page) {
  switch (page) {
    case Page::kGbk:
      return kGbk;
    case Page::kBig5:
      return kBig5;
    case Page::kUtf8:
      return kUtf8;
  }
  return nullptr;
}

// A converter keeps conversion state, so each call opens its own: after the first, an open is a
// lookup in ICU's cache that costs a fraction of a microsecond.
using Converter = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

Converter Open(const char* name) {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter(ucnv_open(name, &status), &ucnv_close);
  if (U_FAILURE(status)) converter.reset();
  return converter;
}

// ICU's own substitution skips the characters it counts as default-ignorable (U+00AD, U+200B to
// U+200F, U+2060 to U+206F, U+FEFF, the variation selectors and the rest; the list is
// IS_DEFAULT_IGNORABLE_CODE_POINT in ICU's ucnv_err.cpp) instead of substituting them. The rule
// here has no such exception: every character the code page cannot hold becomes its default
// character. So this callback writes the substitution character for every character the code
// page lacks and for every lone surrogate.
void SubstituteEveryMissing(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                            UChar32, UConverterCallbackReason reason, UErrorCode* status) {
  // The reasons after UCNV_IRREGULAR are the reset, close and clone calls: no character.
  if (reason > UCNV_IRREGULAR) return;
  *status = U_ZERO_ERROR;
  ucnv_cbFromUWriteSub(args, 0, status);
}

// A converter for writing a code page, with the substitution above.
Converter OpenEncoder(const char* name) {
  Converter converter = Open(name);
  if (!converter) return converter;
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setFromUCallBack(converter.get(), &SubstituteEveryMissing, nullptr, nullptr, nullptr,
                        &status);
  if (U_FAILURE(status)) converter.reset();
  return converter;
}

// Grows a conversion buffer by half, or gives up when that would overflow.
template <class String>
bool Grow(String& buffer) {
  const std::size_t size = buffer.size();
  if (size > buffer.max_size() - size / 2 - 16) return false;
  buffer.resize(size + size / 2 + 16);
  return true;
}

// Bytes in a code page as UTF-16. Ill-formed and unmapped bytes become U+FFFD (ICU's default
// substitution); a failure gives nothing at all.
std::u16string DecodeWith(const char* codePage, std::string_view bytes) {
  std::u16string units;
  if (bytes.empty()) return units;
  const Converter converter = Open(codePage);
  if (!converter) return units;
  // No code page used here gives more than one unit per byte (UTF-8 gives two for four bytes);
  // the loop grows the buffer for any that would.
  units.resize(bytes.size());
  const char* source = bytes.data();
  const char* const sourceEnd = source + bytes.size();
  std::size_t written = 0;
  for (;;) {
    UChar* target = units.data() + written;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(converter.get(), &target, units.data() + units.size(), &source, sourceEnd,
                   nullptr, true, &status);
    written = static_cast<std::size_t>(target - units.data());
    if (status == U_BUFFER_OVERFLOW_ERROR && Grow(units)) continue;
    if (U_FAILURE(status)) written = 0;
    break;
  }
  units.resize(written);
  return units;
}

// UTF-16 in a code page, with the substitution above.
std::string EncodeWith(const char* codePage, std::u16string_view units) {
  std::string bytes;
  units = units.substr(0, units.find(u'\0'));
  if (units.empty()) return bytes;
  const Converter converter = OpenEncoder(codePage);
  if (!converter) return bytes;
  const auto perUnit = static_cast<std::size_t>(ucnv_getMaxCharSize(converter.get()));
  if (units.size() > bytes.max_size() / perUnit) return bytes;
  bytes.resize(units.size() * perUnit);
  const UChar* source = units.data();
  const UChar* const sourceEnd = source + units.size();
  std::size_t written = 0;
  for (;;) {
    char* target = bytes.data() + written;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(converter.get(), &target, bytes.data() + bytes.size(), &source, sourceEnd,
                     nullptr, true, &status);
    written = static_cast<std::size_t>(target - bytes.data());
    if (status == U_BUFFER_OVERFLOW_ERROR && Grow(bytes)) continue;
    if (U_FAILURE(status)) written = 0;
    break;
  }
  bytes.resize(written);
  return bytes;
}

// ICU keeps the instance for the life of the process; there is none only without ICU's data.
const icu::Normalizer2* Nfc() {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  return U_SUCCESS(status) ? nfc : nullptr;
}

// Every character GBK holds, for deciding whether a composition is worth making.
const icu::UnicodeSet& GbkCharacters() {
  static const icu::UnicodeSet characters = [] {
    icu::UnicodeSet set;
    if (const Converter converter = Open(kGbk)) {
      UErrorCode status = U_ZERO_ERROR;
      ucnv_getUnicodeSet(converter.get(), set.toUSet(), UCNV_ROUNDTRIP_SET, &status);
    }
    set.freeze();
    return set;
  }();
  return characters;
}

// What the platform's composite check does before encoding: a character followed by a combining
// mark becomes the precomposed character when GBK has it ("e" U+0301 -> "é", A8 A6); a mark that
// joins nothing GBK has stays a character of its own. Works in place, since it only shortens.
void ComposeForGbk(std::u16string& units) {
  const icu::Normalizer2* nfc = Nfc();
  if (nfc == nullptr) return;
  const icu::UnicodeSet& gbk = GbkCharacters();
  const std::size_t length = units.size();
  std::size_t out = 0;
  for (std::size_t in = 0; in < length;) {
    std::size_t start = in;
    UChar32 c;
    U16_NEXT(units, in, length, c);
    if (out > 0 && !nfc->hasBoundaryBefore(c)) {
      // The character before is the one written last, itself perhaps composed already, so that
      // "u" U+0308 U+0301 gives "ǘ" by way of "ü".
      std::size_t previousStart = out;
      UChar32 previous;
      U16_PREV(units, 0, previousStart, previous);
      const UChar32 composed = nfc->composePair(previous, c);
      if (composed >= 0 && gbk.contains(composed)) {
        out = previousStart;
        U16_APPEND_UNSAFE(units, out, composed);
        continue;
      }
    }
    while (start < in)
      units[out++] = units[start++];
  }
  units.resize(out);
}

// Every mark that can join the character before it is one that GBK lacks, so it reaches this
// callback; stopping there hands the page to the slower path that composes.
void StopAtCombiningMark(const void*, UConverterFromUnicodeArgs* args, const UChar* units,
                         int32_t length, UChar32 codePoint, UConverterCallbackReason reason,
                         UErrorCode* status) {
  const icu::Normalizer2* nfc = Nfc();
  if (reason == UCNV_UNASSIGNED && nfc != nullptr && !nfc->hasBoundaryBefore(codePoint)) return;
  SubstituteEveryMissing(nullptr, args, units, length, codePoint, reason, status);
}

// UTF-8 straight to GBK in one call, which takes ICU's direct path from UTF-8 to a multi-byte
// code page: no UTF-16 copy of the page, and about twice the speed of going through one. Gives
// nothing when the page needs the composite check.
std::optional<std::string> Utf8ToGbkDirect(std::string_view utf8, Marks marks) {
  const Converter source = Open(kUtf8);
  const Converter target = OpenEncoder(kGbk);
  if (!source || !target) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  if (marks == Marks::kCompose) {
    ucnv_setFromUCallBack(target.get(), &StopAtCombiningMark, nullptr, nullptr, nullptr, &status);
  }
  // A character never takes more bytes in GBK than in UTF-8, and each ill-formed UTF-8 sequence
  // becomes one "?", so the page's own size is enough; should it not be, the caller goes the
  // other way.
  std::string gbk(utf8.size(), '\0');
  char* out = gbk.data();
  const char* in = utf8.data();
  ucnv_convertEx(target.get(), source.get(), &out, gbk.data() + gbk.size(), &in,
                 utf8.data() + utf8.size(), nullptr, nullptr, nullptr, nullptr, true, true,
                 &status);
  if (U_FAILURE(status)) return std::nullopt;
  gbk.resize(static_cast<std::size_t>(out - gbk.data()));
  return gbk;
}

// GBK's code for each BMP character, taken once from ICU's table: a value below 0x100 is one byte
// ("?" for a character GBK lacks, as ICU writes it), a larger one two bytes. kLeaveToIcu marks
// the combining marks, whose bytes depend on the character before them.
constexpr std::uint16_t kLeaveToIcu = 0xFFFF;

std::vector<std::uint16_t> BuildGbkCodes() {
  const Converter converter = OpenEncoder(kGbk);
  const icu::Normalizer2* nfc = Nfc();
  if (!converter || nfc == nullptr) return {};
  // Every character but U+0000 and the surrogates in one call; the offsets tell which character
  // each byte came from.
  std::u16string all;
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (!U16_IS_SURROGATE(c)) all.push_back(static_cast<char16_t>(c));
  }
  std::string bytes(all.size() * 2, '\0');
  std::vector<int32_t> offsets(bytes.size());
  char* target = bytes.data();
  const UChar* source = all.data();
  UErrorCode status = U_ZERO_ERROR;
  ucnv_fromUnicode(converter.get(), &target, bytes.data() + bytes.size(), &source,
                   source + all.size(), offsets.data(), true, &status);
  if (U_FAILURE(status)) return {};
  std::vector<std::uint32_t> found(0x10000, 0);
  std::vector<std::uint8_t> count(0x10000, 0);
  for (std::ptrdiff_t i = 0; i < target - bytes.data(); ++i) {
    const char16_t c = all[static_cast<std::size_t>(offsets[static_cast<std::size_t>(i)])];
    found[c] = found[c] << 8 | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    ++count[c];
  }
  std::vector<std::uint16_t> codes(0x10000, kLeaveToIcu);
  codes[0] = 0;
  for (const char16_t c : all) {
    const bool oneByte = count[c] == 1;
    const bool twoBytes = count[c] == 2 && found[c] >= 0x100 && found[c] != kLeaveToIcu;
    if ((oneByte || twoBytes) && nfc->hasBoundaryBefore(c)) {
      codes[c] = static_cast<std::uint16_t>(found[c]);
    }
  }
  // The fast path copies ASCII as it is.
  for (char16_t c = 1; c < 0x80; ++c) {
    if (codes[c] != c) return {};
  }
  return codes;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Whether the eight bytes at `p` are ASCII but the zero byte: a byte at 0x80 or above has its top
// bit set, and so has a zero byte once one is taken away.
bool EightAsciiBytes(const unsigned char* p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kTopBits = 0x8080808080808080;
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return (((word - kOnes) | word) & kTopBits) == 0;
}

// Well-formed UTF-8 in the BMP, which is nearly every page: character by character through the
// table, and runs of ASCII eight bytes at a time. Stops at the first zero byte. Gives nothing
// where ICU must decide: an ill-formed sequence, a character beyond the BMP, a combining mark.
std::optional<std::string> Utf8ToGbkFast(std::string_view utf8) {
  static const std::vector<std::uint16_t> kCodes = BuildGbkCodes();
  if (kCodes.empty()) return std::nullopt;
  std::string gbk;
  gbk.reserve(utf8.size());
  // Written here first and appended a piece at a time, so that each byte of the result is
  // written once rather than cleared first.
  char piece[16384];
  std::size_t used = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* const end = p + utf8.size();
  while (p < end) {
    if (used > sizeof piece - 8) {
      gbk.append(piece, used);
      used = 0;
    }
    const unsigned char lead = *p;
    if (lead < 0x80) {
      if (end - p >= 8 && EightAsciiBytes(p)) {
        std::memcpy(piece + used, p, 8);
        used += 8;
        p += 8;
        continue;
      }
      if (lead == 0) break;
      piece[used++] = static_cast<char>(lead);
      ++p;
      continue;
    }
    char32_t c;
    if (lead >= 0xC2 && lead <= 0xDF && end - p >= 2 && IsContinuation(p[1])) {
      c = static_cast<char32_t>((lead & 0x1F) << 6 | (p[1] & 0x3F));
      p += 2;
    } else if (lead >= 0xE0 && lead <= 0xEF && end - p >= 3 && IsContinuation(p[2]) &&
               p[1] >= (lead == 0xE0 ? 0xA0 : 0x80) && p[1] <= (lead == 0xED ? 0x9F : 0xBF)) {
      c = static_cast<char32_t>((lead & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
      p += 3;
    } else {
      return std::nullopt;
    }
    const std::uint16_t code = kCodes[c];
    if (code == kLeaveToIcu) return std::nullopt;
    if (code >= 0x100) piece[used++] = static_cast<char>(code >> 8);
    piece[used++] = static_cast<char>(code & 0xFF);
  }
  gbk.append(piece, used);
  return gbk;
}

}  // namespace

std::u16string Decode(Page page, std::string_view bytes) {
  return DecodeWith(ConverterName(page), bytes);
}

std::string Encode(Page page, std::u16string_view units) {
  return EncodeWith(ConverterName(page), units);
}

std::string EncodeGbkComposed(std::u16string units) {
  units.resize(std::min(units.size(), units.find(u'\0')));
  ComposeForGbk(units);
  return EncodeWith(kGbk, units);
}

std::string Utf8ToGbk(std::string_view utf8, Marks marks) {
  if (auto gbk = Utf8ToGbkFast(utf8)) return std::move(*gbk);
  // ICU's way: GBK writes only U+0000 with a zero byte, so nothing after one can reach the text.
  utf8 = detail::UpToZero(utf8);
  if (utf8.empty()) return {};
  if (auto gbk = Utf8ToGbkDirect(utf8, marks)) return std::move(*gbk);
  std::u16string units = DecodeWith(kUtf8, utf8);
  if (marks == Marks::kCompose) ComposeForGbk(units);
  return EncodeWith(kGbk, units);
}

// Literals are few and short, and the window needs its captions before it first shows: ICU's own
// conversion spares the start-up the table of every character, which waits for the first page.
// Both give the same bytes.
std::string Utf8LiteralToGbk(std::string_view utf8) {
  if (auto gbk = Utf8ToGbkDirect(utf8, Marks::kKeep)) return std::move(*gbk);
  return Utf8ToGbk(utf8, Marks::kKeep);
}

}  // namespace vantorel::detail
