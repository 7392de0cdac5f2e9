// The header texts of one exchange: the lines a request sends, the block a response brings, and
// the cookies read out of that block. Plain text work, apart from the HTTP library.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace vantorel {

// The user agent of a request whose extra headers name none.
const Text& DefaultUserAgent();

// The agent an extra "User-Agent:" line names (found in any case, trimmed), else the default.
// A line without its "\r\n" names the empty agent.
Text UserAgentFor(const Text& extraHeaders);

// The header text of a request: the caller's extra headers unchanged, then the default lines
// whose names occur nowhere in the text so far (searched in any case, as bare names, so an
// "Accept-Language" line also counts as "Accept"), then for a POST with form data its content
// lines, then "Cookie: <cookies>" and an empty line when there are cookies to send. A method
// other than "GET" and "POST" gets no content and no cookie lines.
Text ComposeHeaderText(const Text& extraHeaders, const Text& address, const Text& method,
                       const Bytes& formData, const Text& cookies);

// The name a header line gives, before its ":" (or the ";" of an empty header), trimmed and in
// lower case.
std::string HeaderName(std::string_view line);

// A header text as single lines, without their line ends and without empty lines: any CR or LF
// ends a line, so no line can smuggle in another. A line that names a header but gives it no
// value ("Name:") is written "Name;", the form that sends it empty. `crossOrigin` drops the
// credential lines (Cookie, Authorization) when a redirect has left the first address's origin.
std::vector<std::string> HeaderLines(const Text& headerText, bool crossOrigin);

// Collects the header block of the last response of an exchange, from header lines as they
// arrive (each with its own line end, or none): the status line and the header lines, each
// ending with "\r\n", then an empty line. A new status line after a finished block (an interim
// 1xx answer, a redirect, a proxy's CONNECT answer) starts the block again; anything else after
// a finished block (trailers) is left out.
class ResponseHeaderBlock {
 public:
  explicit ResponseHeaderBlock(std::size_t limit) : limit_(limit) {}
  // False, keeping nothing of the line, when the block would grow beyond the limit.
  bool Add(std::string_view line);
  void Clear() noexcept;
  const std::string& bytes() const noexcept { return block_; }
  bool complete() const noexcept { return complete_; }

 private:
  std::size_t limit_;
  std::string block_;
  bool complete_ = false;
};

struct ReceivedCookie {
  Text name;
  Text data;  // the value with its attributes, as the line gave them
};

struct CookieHarvest {
  Text receivedText;  // "a=1;b=2;": the text before each cookie's first ";", then ";"
  std::vector<ReceivedCookie> cookies;
};

// The cookies that the "Set-Cookie: " lines of a response's header text set, in their order.
CookieHarvest HarvestCookies(const Text& headerText);

// A received cookie as a line of the Netscape cookie-file format, for `host` alone whatever its
// data says about domains: the cookie came from that host, and a server may not set cookies for
// another. Its data's path, expires, max-age (seconds after `now`; zero or less deletes), secure
// and httponly attributes are kept; the path defaults to "/". Empty when the cookie cannot be
// written in that form (no name, a name with blanks, ";" or control bytes, control bytes in the
// data).
std::string CookieFileLine(std::string_view host, const ReceivedCookie& cookie, long long now);

}  // namespace vantorel
