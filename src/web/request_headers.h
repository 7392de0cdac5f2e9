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

// How much of the first address a request's Referer line gives, by the policy browsers apply
// by default (strict-origin-when-cross-origin): the address to its own origin, only the origin
// to another, nothing from https to http.
enum class RefererPart {
  kAddress,  // the address without user information and fragment (RefererAddress)
  kOrigin,   // "scheme://host[:port]/" (RefererOrigin)
  kNone,     // no Referer line
};

// The header text of a request: the caller's extra headers unchanged, then the default lines
// whose names occur nowhere in the text so far (searched in any case, as bare names, so an
// "Accept-Language" line also counts as "Accept"), then for a POST with form data its content
// lines, then "Cookie: <cookies>" and an empty line when there are cookies to send, blanks alone
// counting as none. The Referer line gives `referer` of the address. A method other than "GET"
// and "POST" gets no content and no cookie lines.
Text ComposeHeaderText(const Text& extraHeaders, const Text& address, const Text& method,
                       const Bytes& formData, const Text& cookies,
                       RefererPart referer = RefererPart::kAddress);

// The name a header line gives, before its ":" (or the ";" of an empty header), trimmed and in
// lower case.
std::string HeaderName(std::string_view line);
// The value a header line gives, after its ":", without blanks around it; empty for "Name;".
std::string HeaderValue(std::string_view line);

// A header text as single lines, without their line ends and without empty lines: any CR or LF
// ends a line, so no line can smuggle in another. A line that names a header but gives it no
// value ("Name:") is written "Name;", the form that sends it empty. `crossOrigin` drops what
// belongs to the first address's origin when a redirect has left it: the credential lines
// (Cookie, Authorization) and a Host line.
std::vector<std::string> HeaderLines(const Text& headerText, bool crossOrigin);

// What one hop of an exchange may receive in header lines, every response of the hop counted,
// interim (1xx) answers and trailers included.
struct HeaderLimits {
  std::size_t lines = 0;  // header lines, status lines and the empty lines that end blocks aside
  std::size_t bytes = 0;  // everything, line ends included
};

// Collects the header block of the last response of one hop, from header lines as they arrive
// (each with its own line end, or none): the status line and the header lines, each ending with
// "\r\n", then an empty line. A new status line after a finished block (an interim 1xx answer,
// a proxy's CONNECT answer) starts the block again; anything else after a finished block
// (trailers) is left out of it.
class ResponseHeaderBlock {
 public:
  explicit ResponseHeaderBlock(HeaderLimits limits) : limits_(limits) {}
  // False, keeping nothing of the line, when the lines of the hop would pass either limit. A line
  // counts as at least its length in the block, so the block never outgrows the byte limit.
  bool Add(std::string_view line);
  // Starts the next hop.
  void Clear() noexcept;
  const std::string& bytes() const noexcept { return block_; }
  bool complete() const noexcept { return complete_; }

 private:
  void StartBlock() noexcept;

  HeaderLimits limits_;
  std::string block_;
  bool complete_ = false;
  std::size_t lines_ = 0;
  std::size_t bytes_ = 0;
};

// The received-cookie text of a response's header text: for each "Set-Cookie: " line, in their
// order, the text before the cookie's first ";", then ";" ("a=1;b=2;"). Storing the cookies is
// the cookie engine's business, not this text's.
Text HarvestCookies(const Text& headerText);

}  // namespace vantorel
