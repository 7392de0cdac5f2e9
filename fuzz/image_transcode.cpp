// Arbitrary bytes to TranscodeImage. The first byte picks the format (0-7: the five encoders and
// numbers that select none), the rest is the file. Beyond the sanitizers' findings, it stops on:
// - any single allocation larger than the decoder's allocation limit, give or take a file's
//   headers (a picture may fill the limit, and a file written from it holds it and its headers);
// - true for a format outside 1-5 or for bytes that do not start like one of the five kinds;
// - true with nothing in `output`, or false with `output` changed.
#include <QImageReader>
#include <QtGlobal>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <sanitizer/allocator_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include "image/image.h"

namespace {

using namespace std::string_view_literals;

std::atomic<std::size_t> allocationCeiling{0};

void Fail(std::string_view why) {
  // No allocation here: this runs inside the allocator's hook too.
  [[maybe_unused]] const auto written = write(STDERR_FILENO, why.data(), why.size());
  __sanitizer_print_stack_trace();
  std::abort();
}

void CheckAllocation(const volatile void*, std::size_t size) {
  const std::size_t ceiling = allocationCeiling.load(std::memory_order_relaxed);
  if (ceiling != 0 && size > ceiling) Fail("allocation above the decoder's limit\n");
}

void IgnoreFree(const volatile void*) {}

void DropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

// The five kinds by their leading bytes, stated here independently of the code under test.
bool StartsLikeAnImage(std::string_view bytes) {
  for (const std::string_view magic : {"BM"sv, "\xFF\xD8\xFF"sv, "GIF87a"sv, "GIF89a"sv, "II*\0"sv,
                                       "MM\0*"sv, "\x89PNG\r\n\x1A\n"sv}) {
    if (bytes.starts_with(magic)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Corrupt files make the decoders talk; at fuzzing speed that is all the fuzzer would do.
  qInstallMessageHandler(DropMessage);
  constexpr std::size_t kHeaderRoom = std::size_t{1} << 20;
  allocationCeiling =
      (static_cast<std::size_t>(QImageReader::allocationLimit()) << 20) + kHeaderRoom;
  __sanitizer_install_malloc_and_free_hooks(&CheckAllocation, &IgnoreFree);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int format = data[0] % 8;
  const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
  const vantorel::Bytes before("untouched"sv);
  vantorel::Bytes output = before;
  const bool converted = vantorel::TranscodeImage(vantorel::Bytes(file), format, output);
  if (!converted && !(output == before)) Fail("output changed on failure\n");
  if (converted && output.empty()) Fail("success without output\n");
  if (converted && (format < vantorel::kImageBmp || format > vantorel::kImagePng)) {
    Fail("converted with a format that selects no encoder\n");
  }
  if (converted && !StartsLikeAnImage(file))
    Fail("decoded bytes that are none of the five kinds\n");
  return 0;
}
