// The cookie store on any lines an engine might hand back: it hands out only lines it was given,
// each of them at most once, and never holds more cookies than it was given lines.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "web/cookie_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::int64_t now = in.ConsumeIntegralInRange<std::int64_t>(0, 4'000'000'000);
  std::vector<std::string> given;
  std::vector<std::string> held;
  for (int i = in.ConsumeIntegralInRange(0, 8); i > 0; --i)
    given.push_back(in.ConsumeRandomLengthString(80));
  for (int i = in.ConsumeIntegralInRange(0, 8); i > 0; --i)
    held.push_back(in.ConsumeRandomLengthString(80));
  std::vector<std::string> hosts;
  while (in.remaining_bytes() > 0)
    hosts.push_back(in.ConsumeRandomLengthString(30));

  vantorel::CookieStore store;
  store.TakeBack({}, given, now);
  store.TakeBack(given, held, now);
  if (store.Size() > given.size() + held.size()) std::abort();
  std::vector<std::string> out = store.CookiesFor(hosts, now);
  for (const std::string& line : out) {
    if (std::find(given.begin(), given.end(), line) == given.end() &&
        std::find(held.begin(), held.end(), line) == held.end()) {
      std::abort();
    }
  }
  std::sort(out.begin(), out.end());
  if (std::adjacent_find(out.begin(), out.end()) != out.end()) std::abort();
  return 0;
}
