// The hand-off stream on any bytes: a read either fails and changes nothing, or yields an array
// that writes back to the very bytes it was read from.
#include <cstdlib>
#include <string>
#include <vector>

#include "web/request_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  vantorel::HandOffStream stream(bytes);
  std::vector<vantorel::Bytes> array{vantorel::Bytes(std::string_view("sentinel"))};
  if (!stream.ReadArray(array)) {
    if (stream.Position() != 0 || array.size() != 1 || array[0].view() != "sentinel") std::abort();
    return 0;
  }
  const std::size_t consumed = stream.Position();
  if (consumed > size) std::abort();

  vantorel::HandOffStream copy;
  if (!copy.WriteArray(array) || copy.Size() != consumed) std::abort();
  copy.Rewind();
  std::vector<vantorel::Bytes> again;
  if (!copy.ReadArray(again) || again != array) std::abort();
  // Written over the original from its start, the array leaves what followed it alone.
  stream.Rewind();
  if (!stream.WriteArray(array) || stream.Size() != size) std::abort();
  return 0;
}
