// Base64 decoding: any text gives a defined result, and well-formed Base64 decodes to exactly
// what was encoded.
#include <cstdlib>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "workflow/protocol.h"

namespace {

// A standard Base64 encoder with '=' padding, separate from the decoder under test. Each full
// group of three bytes gives four characters, and one or two leftover bytes give two or three
// characters plus padding. For the single byte 0x4D, v is 0x4D0000, the indices are 19 and 16, and
// the result is "TQ==".
std::string Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6)
      out += kAlphabet[(v >> shift) & 63];
  }
  if (bytes.size() - i == 1) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (bytes.size() - i == 2) {
    const unsigned v =
        static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const vantorel::Bytes any = vantorel::DecodeBase64(vantorel::Text(bytes));
  // Any text may decode to at most three bytes per four characters, with a partial group counted
  // as whole: five input bytes allow (5+3)/4*3 = 6.
  if (any.size() > (size + 3) / 4 * 3) std::abort();

  const vantorel::Bytes back = vantorel::DecodeBase64(vantorel::Text(Encode(bytes)));
  if (back.view() != bytes) std::abort();
  return 0;
}
