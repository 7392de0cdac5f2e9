// Request header composition, the response header block and cookie harvesting on any bytes.
// No request header line ever holds a line end, and none that belongs to the first origin goes
// to another; the response block always ends its lines with "\r\n" and never outgrows its byte
// limit; harvested cookies come only from "Set-Cookie: " lines.
#include <cstdlib>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "web/request_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vantorel::Text;
  FuzzedDataProvider in(data, size);
  const Text extraHeaders(in.ConsumeRandomLengthString(200));
  const Text address(in.ConsumeRandomLengthString(60));
  const Text method(in.ConsumeBool() ? "GET" : in.ConsumeBool() ? "POST" : "PUT");
  const vantorel::Bytes formData(in.ConsumeRandomLengthString(40));
  const Text cookies(in.ConsumeRandomLengthString(40));
  const bool crossOrigin = in.ConsumeBool();
  const std::string response = in.ConsumeRemainingBytesAsString();

  (void)vantorel::UserAgentFor(extraHeaders);
  const Text headerText =
      vantorel::ComposeHeaderText(extraHeaders, address, method, formData, cookies);
  if (headerText.view().substr(0, extraHeaders.size()) != extraHeaders.view()) std::abort();
  for (const std::string& line : vantorel::HeaderLines(headerText, crossOrigin)) {
    if (line.empty() || line.find_first_of("\r\n") != std::string::npos) std::abort();
    const std::string name = vantorel::HeaderName(line);
    if (crossOrigin && (name == "cookie" || name == "authorization" || name == "host")) {
      std::abort();
    }
  }

  constexpr std::size_t kLimit = 4096;
  vantorel::ResponseHeaderBlock block({64, kLimit});
  std::string_view rest = response;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find('\n'), rest.size() - 1) + 1;
    block.Add(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  const std::string& bytes = block.bytes();
  if (bytes.size() > kLimit) std::abort();
  if (!bytes.empty() && bytes.substr(bytes.size() - 2) != "\r\n") std::abort();

  const Text headers(response);
  const Text received = vantorel::HarvestCookies(headers);
  if (!received.empty() && vantorel::FindText(headers, Text("Set-Cookie: "), 0, true) <= 0) {
    std::abort();
  }
  return 0;
}
