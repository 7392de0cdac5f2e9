#include "web/url.h"

#include <charconv>
#include <memory>

#include <curl/curl.h>

#include "text/chars.h"

namespace vantorel {

namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;
using CurlText = std::unique_ptr<char, decltype(&curl_free)>;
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
  const CURLUcode status = curl_url_get(url, part, &raw, flags);
  CurlText owned(raw, &curl_free);
  if (present != nullptr) *present = status == CURLUE_OK && raw != nullptr;
  return status == CURLUE_OK && raw != nullptr ? std::string(raw) : std::string();
}

}  // namespace

UrlParts SplitUrl(std::string_view address) {
  UrlParts parts;
  // The parser wants a terminated string, and a zero byte would end it early.
  if (address.find('\0') != std::string_view::npos) return parts;
  std::string full = HasScheme(address) ? std::string(address) : "http://" + std::string(address);
  UrlHandle url(curl_url(), &curl_url_cleanup);
  if (!url) return parts;
  // PATH_AS_IS keeps "/../" as written: the routines report the address, not what a server
  // would make of it. Schemes curl does not speak still parse; the worker refuses them.
  if (curl_url_set(url.get(), CURLUPART_URL, full.c_str(),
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
  curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, 0);
  parts.url = Part(url.get(), CURLUPART_URL, 0);
  parts.valid = !parts.host.empty() && !parts.url.empty();
  if (!parts.valid) parts = UrlParts();
  return parts;
}

Text UrlHost(const Text& address) { return Text(SplitUrl(address.view()).host); }

Text UrlPath(const Text& address) {
  const UrlParts parts = SplitUrl(address.view());
  return parts.valid ? Text(parts.target) : Text("/");
}

int UrlPort(const Text& address) { return SplitUrl(address.view()).port; }

}  // namespace vantorel
