#include "web/url.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <utility>

#include "text/chars.h"
#include "web/curl_library.h"

namespace vantorel {

namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl::url_cleanup)>;
using CurlText = std::unique_ptr<char, decltype(&curl::free)>;
using detail::LowerAscii;

bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// RFC 3986: scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), here followed by "://".
bool HasScheme(std::string_view address) {
  if (address.empty() || !IsAsciiAlpha(address[0])) return false;
  std::size_t i = 1;
  while (i < address.size() && (IsAsciiAlpha(address[i]) || IsAsciiDigit(address[i]) ||
                                address[i] == '+' || address[i] == '-' || address[i] == '.')) {
    ++i;
  }
  return address.substr(i, 3) == "://";
}

// A part of the parsed address; `present` tells an empty part from a missing one.
std::string Part(CURLU* url, CURLUPart part, unsigned flags, bool* present = nullptr) {
  char* raw = nullptr;
  const CURLUcode status = curl::url_get(url, part, &raw, flags);
  CurlText owned(raw, &curl::free);
  if (present != nullptr) *present = status == CURLUE_OK && raw != nullptr;
  return status == CURLUE_OK && raw != nullptr ? std::string(raw) : std::string();
}

std::string WithScheme(std::string_view address) {
  return HasScheme(address) ? std::string(address) : "http://" + std::string(address);
}

// The host as an address the parser has taken writes it. The parser gives the host it connects
// to: a numeric host read the way inet_aton reads it ("8" as "0.0.0.8", "127.1" as "127.0.0.1",
// "0x10" as "0.0.0.16"), an IPv6 literal shortened, %-escapes decoded. The spelling is cut from
// the address at the places where the parser found the pieces: the authority follows "scheme:"
// and its slashes and ends at the first "/", "?" or "#", a user name ends at the first "@", and
// the port starts at the first ":", after the "]" of an IPv6 literal.
std::string_view WrittenHost(std::string_view full) {
  std::string_view rest = full.substr(full.find(':') + 1);
  rest.remove_prefix(std::min(rest.find_first_not_of('/'), rest.size()));
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.find('@'); at != std::string_view::npos) {
    rest.remove_prefix(at + 1);
  }
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    return close == std::string_view::npos ? rest : rest.substr(0, close + 1);
  }
  return rest.substr(0, rest.find(':'));
}

}  // namespace

UrlParts SplitUrl(std::string_view address) {
  UrlParts parts;
  // The parser wants a terminated string, and a zero byte would end it early.
  if (address.find('\0') != std::string_view::npos) return parts;
  const std::string full = WithScheme(address);
  UrlHandle url(curl::url(), &curl::url_cleanup);
  if (!url) return parts;
  // PATH_AS_IS keeps "/../" as written: the routines report the address, not what a server
  // would make of it. Schemes curl does not speak still parse; the worker refuses them.
  if (curl::url_set(url.get(), CURLUPART_URL, full.c_str(),
                    CURLU_PATH_AS_IS | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return parts;
  }
  parts.scheme = LowerAscii(Part(url.get(), CURLUPART_SCHEME, 0));
  // Host names are case-insensitive; one spelling makes them comparable.
  parts.host = LowerAscii(Part(url.get(), CURLUPART_HOST, 0));
  const std::string port = Part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  std::from_chars(port.data(), port.data() + port.size(), parts.port);
  parts.target = Part(url.get(), CURLUPART_PATH, 0);
  if (parts.target.empty()) parts.target.push_back('/');
  bool hasQuery = false;
  const std::string query = Part(url.get(), CURLUPART_QUERY, 0, &hasQuery);
  if (hasQuery) parts.target += "?" + query;
  // The fragment never leaves the client.
  curl::url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
  parts.url = Part(url.get(), CURLUPART_URL, 0);
  parts.valid = !parts.host.empty() && !parts.url.empty();
  if (!parts.valid) parts = UrlParts();
  return parts;
}

Text RefererAddress(const Text& address) {
  std::string_view rest = address.view();
  rest = rest.substr(0, rest.find('#'));
  const std::size_t start = HasScheme(rest) ? rest.find("://") + 3 : 0;
  const std::size_t end = std::min(rest.find_first_of("/?", start), rest.size());
  // Through the last "@" of the host part: whichever one a parser takes, no password is left.
  const std::size_t at = rest.substr(start, end - start).rfind('@');
  if (at == std::string_view::npos) return Text(rest);
  return Text(std::string(rest.substr(0, start)).append(rest.substr(start + at + 1)));
}

Text RefererOrigin(const Text& address) {
  const UrlParts parts = SplitUrl(address.view());
  if (!parts.valid) return Text();
  std::string origin = parts.scheme + "://" + parts.host;
  const int defaultPort = parts.scheme == "https" ? 443 : parts.scheme == "http" ? 80 : 0;
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on ":" + std::string.
  if (parts.port != defaultPort) {
    origin += ':';
    origin += std::to_string(parts.port);
  }
  origin += '/';
  return Text(std::move(origin));
}

std::string WithoutUserInformation(const std::string& url) {
  UrlHandle parsed(curl::url(), &curl::url_cleanup);
  if (!parsed || curl::url_set(parsed.get(), CURLUPART_URL, url.c_str(),
                               CURLU_PATH_AS_IS | CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::string();
  }
  for (const CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS})
    curl::url_set(parsed.get(), part, nullptr, 0);
  return Part(parsed.get(), CURLUPART_URL, 0);
}

Text UrlHost(const Text& address) {
  if (!SplitUrl(address.view()).valid) return Text();
  const std::string full = WithScheme(address.view());
  return Text(LowerAscii(WrittenHost(full)));
}

Text UrlPath(const Text& address) {
  const UrlParts parts = SplitUrl(address.view());
  return parts.valid ? Text(parts.target) : Text("/");
}

int UrlPort(const Text& address) { return SplitUrl(address.view()).port; }

}  // namespace vantorel
