/*
 * Builds the header text of a request and reads the headers of its response. ComposeHeaderText
 * adds defaults to the caller's extra headers only where that header's name is absent, and
 * HeaderLines splits such text into separate header lines for the transfer. ResponseHeaderBlock
 * keeps only the latest block of response headers within line and byte limits, and HarvestCookies
 * turns the Set-Cookie lines into one text of name=value pairs.
 */
#include "web/request_headers.h"

#include <algorithm>

#include "text/chars.h"
#include "text/markers.h"
#include "web/url.h"

namespace vantorel {

namespace {

using detail::LowerAscii;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back()))
    s.remove_suffix(1);
  return s;
}

// A plain text search over the whole header text: "Accept" found inside "Accept-Language:" also
// counts as present.
bool Lacks(const Text& headers, const Text& name) { return FindText(headers, name, 1, true) == -1; }

// Calls `line` for each line of a response's header text, from its first byte: a line ends at a
// line feed, which is not part of it, and one carriage return before that is dropped; a byte
// 0x80 or above takes the byte after it along, so a line feed there does not end the line; a
// byte 0x1A ends the line and the walk.
template <class Visit>
void ForEachHeaderLine(std::string_view text, Visit line) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    bool last = false;
    while (end < text.size() && text[end] != '\n') {
      const auto c = static_cast<unsigned char>(text[end]);
      if (c == 0x1A) {
        last = true;
        break;
      }
      // A byte of 0x80 or above skips two, so end can pass the text's size by one: "a" then 0x81
      // at its end gives end 3 for size 2, which the next line clamps.
      end += c >= 0x80 ? 2 : 1;
    }
    end = std::min(end, text.size());
    std::string_view body = text.substr(start, end - start);
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    line(body);
    if (last) return;
    // Skips the line feed; a text that ends without one ends the loop here.
    start = end + 1;
  }
}

}  // namespace

const Text& DefaultUserAgent() {
  static const Text kAgent(
      "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR 2.0.50727; .NET CLR "
      "3.0.04506.648; .NET CLR 3.5.21022)");
  return kAgent;
}

Text UserAgentFor(const Text& extraHeaders) {
  static const Text kName("User-Agent:");
  static const Text kLineEnd("\r\n");
  // Otherwise, the text between "User-Agent:" and the next CR LF, trimmed at both ends.
  if (Lacks(extraHeaders, kName)) return DefaultUserAgent();
  return TrimBoth(TextBetween(extraHeaders, kName, kLineEnd));
}

Text ComposeHeaderText(const Text& extraHeaders, const Text& address, const Text& method,
                       const Bytes& formData, const Text& cookies, RefererPart referer) {
  static const Text kAccept("Accept");
  static const Text kAcceptLine(
      "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
      "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
      "application/msword, */*\r\n");
  static const Text kReferer("Referer");
  static const Text kAcceptLanguage("Accept-Language");
  static const Text kContentType("Content-Type");
  static const Text kContentLength("Content-Length");
  static const Text kLineEnd("\r\n");

  Text headers = extraHeaders;
  if (Lacks(headers, kAccept)) headers += kAcceptLine;
  if (referer != RefererPart::kNone && Lacks(headers, kReferer)) {
    const Text value =
        referer == RefererPart::kOrigin ? RefererOrigin(address) : RefererAddress(address);
    // An address that yields no referer value adds no Referer line.
    if (!value.empty()) headers += ConcatText(Text("Referer: "), value, kLineEnd);
  }
  if (Lacks(headers, kAcceptLanguage)) headers += Text("Accept-Language: zh-cn\r\n");

  // Exact comparison: only GET and POST get a Cookie line, and only a POST with form data gets the
  // content headers.
  const bool get = method == Text("GET");
  const bool post = method == Text("POST");
  if (post && !formData.empty()) {
    if (Lacks(headers, kContentType)) {
      headers += Text("Content-Type: application/x-www-form-urlencoded\r\n");
    }
    if (Lacks(headers, kContentLength)) {
      headers += ConcatText(Text("Content-Length: "), ToText(BytesLength(formData)), kLineEnd);
    }
  }
  // One Cookie line at most: blanks would make an empty one beside the stored cookies' line.
  if ((get || post) && !TrimBoth(cookies).empty()) {
    headers += ConcatText(Text("Cookie: "), cookies, Text("\r\n\r\n"));
  }
  return headers;
}

std::string HeaderName(std::string_view line) {
  // The name ends at the first ':' or ';', so "X-Empty;" gives "x-empty"; a line with neither
  // gives the whole line, lower-cased.
  return LowerAscii(TrimBlanks(line.substr(0, line.find_first_of(":;"))));
}

std::string HeaderValue(std::string_view line) {
  const std::size_t colon = line.find(':');
  return colon == std::string_view::npos ? std::string()
                                         : std::string(TrimBlanks(line.substr(colon + 1)));
}

std::vector<std::string> HeaderLines(const Text& headerText, bool crossOrigin) {
  std::vector<std::string> lines;
  std::string_view rest = headerText.view();
  while (!rest.empty()) {
    // A CR and an LF each end a line, so a CR LF leaves an empty line between them, which is
    // skipped below.
    const std::size_t end = std::min(rest.find_first_of("\r\n"), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (line.empty()) continue;
    if (crossOrigin) {
      const std::string name = HeaderName(line);
      if (name == "cookie" || name == "authorization" || name == "host") continue;
    }
    const std::size_t colon = line.find(':');
    // A header with only blanks after its colon, say "X-Test:  ", becomes "X-Test;", the form
    // libcurl sends as an empty header instead of leaving it out.
    if (colon != std::string_view::npos && TrimBlanks(line.substr(colon + 1)).empty()) {
      lines.push_back(std::string(line.substr(0, colon)) + ";");
    } else {
      lines.emplace_back(line);
    }
  }
  return lines;
}

bool ResponseHeaderBlock::Add(std::string_view line) {
  const std::size_t received = line.size();
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.remove_suffix(1);
  // Each line counts at least its text plus two ending bytes: "Host: a\n" arrives as 8 bytes,
  // strips to 7 and counts 9.
  const std::size_t size = std::max(received, line.size() + 2);
  const bool statusLine = line.starts_with("HTTP/");
  // Status lines and blank lines do not count against the line limit.
  const std::size_t lines = lines_ + (line.empty() || statusLine ? 0 : 1);
  // Subtracting bytes_ from the limit cannot wrap, since bytes_ grows only after this check
  // passes.
  if (lines > limits_.lines || size > limits_.bytes - bytes_) {
    return false;
  }
  lines_ = lines;
  bytes_ += size;
  // After a blank line ends a block, only a new status line starts the next one; other lines are
  // counted against the limits but not kept.
  if (complete_) {
    if (!statusLine) return true;
    StartBlock();
  }
  block_.append(line).append("\r\n");
  complete_ = line.empty();
  return true;
}

void ResponseHeaderBlock::StartBlock() noexcept {
  block_.clear();
  complete_ = false;
}

// Unlike StartBlock, also resets the line and byte counts.
void ResponseHeaderBlock::Clear() noexcept {
  StartBlock();
  lines_ = 0;
  bytes_ = 0;
}

Text HarvestCookies(const Text& headerText) {
  static const Text kSetCookie("Set-Cookie: ");
  static const Text kSemicolon(";");
  // Quick exit when no "Set-Cookie: " appears anywhere.
  if (FindText(headerText, kSetCookie, 0, true) <= 0) return Text();
  std::string received;
  ForEachHeaderLine(headerText.view(), [&](std::string_view raw) {
    const Text line(raw);
    if (FindText(line, kSetCookie, 1, true) <= 0) return;
    // The name's twelve bytes go from the front even when the match lies further in.
    const Text rest = ReplaceTextAt(line, 1, TextLength(kSetCookie));
    // Keeps the text before the first ';' and adds one: "Set-Cookie: a=1; path=/" adds "a=1;", and
    // two such lines give "a=1;b=2;".
    received.append(TextBefore(rest, kSemicolon).view()).append(";");
  });
  return Text(std::move(received));
}

}  // namespace vantorel
