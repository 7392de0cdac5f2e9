// Converting the service's UTF-8 pages to GBK, against glibc's iconv(3) on the same bytes.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>
#include <iconv.h>

#include "goals.h"
#include "text/codepage.h"
#include "text/text.h"

namespace vantorel {
namespace {

using bench::Measure;

constexpr int k13KB = 13 * 1024;
constexpr int k20MB = 20 << 20;

// A UTF-8 page of mixed Chinese and ASCII HTML, `size` bytes or a little more: about two fifths
// of its bytes are Chinese, with full-width punctuation and the odd symbol between.
std::string Utf8Page(std::size_t size) {
  static constexpr std::u8string_view kWords[] = {
      u8"文件",     u8"下载",     u8"地址", u8"验证码", u8"请输入", u8"分享", u8"网盘",
      u8"上传时间", u8"大小",     u8"说明", u8"的",     u8"我们",   u8"可以", u8"，",
      u8"。",       u8"《简介》", u8"€",    u8"—",      u8"（",     u8"）"};
  std::string page =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>share</title></head><body>\n";
  std::uint32_t state = 1;
  for (unsigned row = 0; page.size() < size; ++row) {
    page += "<div class=\"item\" id=\"row" + std::to_string(row) + "\"><a href=\"/file/" +
            std::to_string(row * 7919u % 100000u) + "\">";
    for (int n = 0; n < 4 + static_cast<int>(row % 20); ++n) {
      state = state * 214013u + 2531011u;
      const std::u8string_view word = kWords[(state >> 16) % std::size(kWords)];
      page.append(reinterpret_cast<const char*>(word.data()), word.size());
    }
    page += "</a><span class=\"size\">" + std::to_string(row % 977) + ".5 MB</span></div>\n";
  }
  return page;
}

const Bytes& Page(int size) {
  static const Bytes small(Utf8Page(k13KB));
  static const Bytes big(Utf8Page(k20MB));
  return size == k13KB ? small : big;
}

using Iconv = std::unique_ptr<std::remove_pointer_t<iconv_t>, decltype(&iconv_close)>;

// What a conversion built on iconv(3) does: a buffer as large as the page, one call, and the
// buffer cut to what was written.
std::string IconvToGbk(iconv_t cd, std::string_view utf8) {
  std::string gbk(utf8.size(), '\0');
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* out = gbk.data();
  std::size_t outLeft = gbk.size();
  if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) return {};
  gbk.resize(gbk.size() - outLeft);
  return gbk;
}

void BM_Utf8BytesToGbk(benchmark::State& state) {
  const Bytes& page = Page(static_cast<int>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(Utf8BytesToGbk(page));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_Utf8BytesToGbk)->Arg(k13KB)->Arg(k20MB);

void BM_IconvUtf8ToGbk(benchmark::State& state) {
  const Bytes& page = Page(static_cast<int>(state.range(0)));
  const Iconv cd(iconv_open("GBK", "UTF-8"), &iconv_close);
  if (cd.get() == reinterpret_cast<iconv_t>(-1)) {
    state.SkipWithError("iconv has no UTF-8 to GBK");
    return;
  }
  // Both sides must do the same work for the ratio to mean anything.
  if (IconvToGbk(cd.get(), page.view()) != Utf8BytesToGbk(page).str()) {
    state.SkipWithError("iconv and Utf8BytesToGbk disagree on the page");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(IconvToGbk(cd.get(), page.view()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_IconvUtf8ToGbk)->Arg(k13KB)->Arg(k20MB);

VANTOREL_GOAL({"utf8_to_gbk_20mb_vs_iconv", Measure::kThroughputRatio, "BM_Utf8BytesToGbk/20971520",
               "BM_IconvUtf8ToGbk/20971520", "", ">=", 2});
VANTOREL_GOAL({"utf8_to_gbk_13kb_vs_iconv", Measure::kThroughputRatio, "BM_Utf8BytesToGbk/13312",
               "BM_IconvUtf8ToGbk/13312", "", ">=", 2});

}  // namespace
}  // namespace vantorel
