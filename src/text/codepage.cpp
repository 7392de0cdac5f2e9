#include "text/codepage.h"

#include <unicode/ucnv.h>

namespace vantorel {

Text GbkLiteral(std::u8string_view utf8) {
  if (utf8.empty()) return Text();
  // GBK needs at most two bytes for a character that UTF-8 writes in two or more.
  std::string out(utf8.size() * 2, '\0');
  UErrorCode status = U_ZERO_ERROR;
  // windows-936-2000 is Microsoft's CP936 table, the one the service's pages are meant for.
  const int32_t written = ucnv_convert(
      "windows-936-2000", "UTF-8", out.data(), static_cast<int32_t>(out.size()),
      reinterpret_cast<const char*>(utf8.data()), static_cast<int32_t>(utf8.size()), &status);
  if (U_FAILURE(status)) return Text();
  out.resize(static_cast<std::size_t>(written));
  return Text(std::move(out));
}

}  // namespace vantorel
