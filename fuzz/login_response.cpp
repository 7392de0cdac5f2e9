// The service's answers are outside input: parsing them must never fail, whatever they hold.
#include <cstdlib>
#include <string>

#include "workflow/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vantorel::Text page(std::string_view(reinterpret_cast<const char*>(data), size));
  const vantorel::AddressSet set = vantorel::ParseLoginResponse(page);
  if (set.codeRejected != (set.plainAddress.size() < 6)) std::abort();
  const vantorel::ShareInfo info = vantorel::ParseSharePage(page);
  if (info.description.size() > page.size() || info.hashId.size() > page.size()) std::abort();
  return 0;
}
