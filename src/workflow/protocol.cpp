#include "workflow/protocol.h"

#include <array>
#include <cstring>
#include <string>

#include "text/codepage.h"
#include "text/events.h"
#include "text/markers.h"
#include "text/random.h"

#ifndef VANTOREL_SERVICE_HOST
#error "VANTOREL_SERVICE_HOST must name the service's host"
#endif

namespace vantorel {

namespace {

// The markers around the values in the service's pages.
struct PageMarkers {
  Text descriptionStart{"<meta name=\"description\" content=\""};
  Text descriptionEnd{"\" />"};
  Text hashIdStart{"name=\"hash_id\" value=\""};
  Text hashIdEnd{"\"/>"};
  Text plainStart{"<a class=\"local\" href=\""};
  Text plainEnd{"\" id=\"local_free"};
  Text thunderStart{"thunderHref=\""};
  Text thunderEnd = GbkLiteral(u8"\">迅雷不限速下载");
  Text flashgetStart{"Flashget_SetHref(this)\" fg=\""};
  Text flashgetEnd = GbkLiteral(u8"\">快车不限速下载");
};

const PageMarkers& Markers() {
  static const PageMarkers markers;
  return markers;
}

// Shorter decoded addresses mean the service refused the code.
constexpr int kShortestAddress = 6;

// Everything but the unreserved characters of RFC 3986 as %XX, so that a value stays one value.
Text PercentEncoded(const Text& value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (const char ch : value.view()) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return Text(std::move(out));
}

// Each byte's value in the Base64 alphabet, or -1 outside it.
constexpr std::array<signed char, 256> kBase64Values = [] {
  std::array<signed char, 256> values{};
  values.fill(-1);
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i)
    values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  return values;
}();

}  // namespace

const Text& ServiceHost() {
  static const Text host(VANTOREL_SERVICE_HOST);
  return host;
}

Text ExtractFileId(const Text& address) {
  static const Text kMarker("/file/");
  return TextAfterLast(address, kMarker);
}

ShareInfo ParseSharePage(const Text& page) {
  const PageMarkers& m = Markers();
  return {TextBetween(page, m.descriptionStart, m.descriptionEnd),
          TextBetween(page, m.hashIdStart, m.hashIdEnd)};
}

Text CaptchaImageAddress(const Text& fileId, const Text& host) {
  static const Text kScheme("http://");
  static const Text kPath("/randcodeV2.php?fid=");
  static const Text kRandomHead("&rand=0.2555826495");
  return ConcatText(kScheme, host, kPath, PercentEncoded(fileId), kRandomHead,
                    ToText(RandomNumber(111111, 999999)));
}

Text LoginAddress(const Text& host) {
  static const Text kScheme("http://");
  static const Text kPath("/guest_loginV2.php");
  return ConcatText(kScheme, host, kPath);
}

Text LoginBody(const Text& fileId, const Text& hashId, const Text& code) {
  static const Text kFileId("file_id=");
  static const Text kHashId("&hash_id=");
  static const Text kCode("&randcode=");
  return ConcatText(kFileId, PercentEncoded(fileId), kHashId, PercentEncoded(hashId), kCode,
                    PercentEncoded(RemoveAllSpaces(code)));
}

AddressSet ParseLoginResponse(const Text& page) {
  const PageMarkers& m = Markers();
  AddressSet set;
  set.plainAddress = BytesToText(DecodeBase64(TextBetween(page, m.plainStart, m.plainEnd)));
  set.codeRejected = TextLength(set.plainAddress) < kShortestAddress;
  set.thunderAddress = TextBetween(page, m.thunderStart, m.thunderEnd);
  set.flashgetAddress = TextBetween(page, m.flashgetStart, m.flashgetEnd);
  return set;
}

namespace {

// Whether blank removal and line-break removal would leave the text as it is.
bool NeedsNoCleaning(std::string_view s) {
  const auto has = [s](char c) { return std::memchr(s.data(), c, s.size()) != nullptr; };
  // A lead byte at the very end may be a dangling one, which blank removal drops.
  return !has(' ') && !has('\xA1') && !has('\r') &&
         (s.empty() || static_cast<unsigned char>(s.back()) < 0x80);
}

// Decodes one group of up to four characters into `d`; returns where it stopped (1-4), or 5.
int DecodeGroup(std::string_view chars, unsigned (&d)[4]) {
  for (std::size_t k = 0; k < 4; ++k) {
    if (k >= chars.size()) {
      d[k] = 0;  // past the end counts as "A"
      continue;
    }
    const auto c = static_cast<unsigned char>(chars[k]);
    const int value = kBase64Values[c];
    if (value < 0) {
      d[k] = c;
      return static_cast<int>(k) + 1;
    }
    d[k] = static_cast<unsigned>(value);
  }
  return 5;
}

}  // namespace

Bytes DecodeBase64(const Text& text) {
  static const Text kLineBreak("\r\n");
  Text cleaned;
  std::string_view s = text.view();
  if (!NeedsNoCleaning(s)) {
    cleaned = ReplaceSubtext(RemoveAllSpaces(text), kLineBreak, Text(), 0, -1, true);
    s = cleaned.view();
  }
  const std::size_t groups = (s.size() + 3) / 4;
  // The pump belongs to this thread, so whether there is one cannot change while we decode.
  const bool pump = HasEventPump();

  std::string out(groups * 3, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  // The four values carry over from group to group: a group that stops early keeps, after its
  // stop, what the group before left there.
  unsigned d[4] = {0, 0, 0, 0};
  int stop = 0;
  for (std::size_t g = 0; g < groups; ++g, o += 3) {
    stop = DecodeGroup(s.substr(g * 4, 4), d);
    o[0] = static_cast<unsigned char>((d[0] << 2) | (d[1] >> 4));
    o[1] = static_cast<unsigned char>((d[1] << 4) | (d[2] >> 2));
    o[2] = static_cast<unsigned char>((d[2] << 6) | d[3]);
    if (pump) ProcessEvents();
  }
  if (stop < 5) {
    // Only the last group's stop counts; a stop at its first character also takes the last
    // byte of the group before.
    const std::size_t drop = static_cast<std::size_t>(5 - stop);
    out.erase(out.size() > drop ? out.size() - drop : 0);
  }
  return Bytes(std::move(out));
}

}  // namespace vantorel
