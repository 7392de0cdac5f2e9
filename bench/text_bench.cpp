// Searching and cutting pages the size the service sends and beyond, against memmem(3), and
// Base64 against a plain table-driven decoder.
#include <array>
#include <cstring>
#include <string>

#include <benchmark/benchmark.h>

#include "goals.h"
#include "text/codepage.h"
#include "text/markers.h"
#include "text/text.h"
#include "workflow/protocol.h"

namespace vantorel {
namespace {

using bench::Measure;

// A GBK page of mixed Chinese and ASCII HTML, `size` bytes or a little more, with `tail`
// placed 1 KB before its end.
std::string HtmlPage(std::size_t size, std::string_view tail) {
  // Rows below take byte prefixes of this text from 8 to 30 bytes long, in steps of 2, repeating
  // every 12 rows.
  const Text chinese = GbkLiteral(u8"文件名称 下载说明 大小 上传时间 迅雷 快车 普通下载");
  std::string page = "<!DOCTYPE html><html><head><title>share</title></head><body>\n";
  // Rows stop once the page is within 1 KB of `size`, so the tail lands about 1 KB before the end.
  // The last row may overshoot that point by up to one row's length.
  for (unsigned i = 0; page.size() + 1024 < size; ++i) {
    page += "<div class=\"item\" id=\"row" + std::to_string(i) + "\"><a href=\"/file/" +
            std::to_string(i * 7919u % 100000u) + "\">";
    page += chinese.view().substr(0, 8 + 2 * (i % 12));
    page += "</a><span class=\"size\">" + std::to_string(i % 977) + ".5MB</span></div>\n";
  }
  page += tail;
  // Pads with 14-byte paragraphs, so the page ends up to 13 bytes past `size`. When the tail has
  // already passed `size`, nothing is added.
  while (page.size() < size)
    page += "<p>&nbsp;</p>\n";
  return page;
}

constexpr std::size_t k20MB = 20u << 20;
constexpr std::string_view kMarker = "<input name=\"hash_id\" value=\"";  // 30 bytes

const Text& BigPage() {
  // Built once, on first call. Since the marker sits near the end, each search scans nearly all of
  // the 20 MB.
  static const Text page(HtmlPage(k20MB, std::string(kMarker) + "9f3cc0de\"/>"));
  return page;
}

void BM_Memmem20MB(benchmark::State& state) {
  const std::string_view page = BigPage().view();
  for (auto _ : state) {
    benchmark::DoNotOptimize(memmem(page.data(), page.size(), kMarker.data(), kMarker.size()));
  }
  // The whole page is counted even though the match stops the search about 1 KB short of the end.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_Memmem20MB);

void BM_FindText20MB(benchmark::State& state) {
  // The marker is built outside the timed loop, so only the search itself is measured.
  const Text marker(kMarker);
  for (auto _ : state)
    benchmark::DoNotOptimize(FindText(BigPage(), marker));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BigPage().size()));
}
BENCHMARK(BM_FindText20MB);

void BM_FindTextIgnoringCase20MB(benchmark::State& state) {
  const Text marker(kMarker);
  for (auto _ : state)
    benchmark::DoNotOptimize(FindText(BigPage(), marker, 0, true));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BigPage().size()));
}
BENCHMARK(BM_FindTextIgnoringCase20MB);

void BM_TextBetween20MB(benchmark::State& state) {
  const Text start(kMarker);
  const Text end("\"/>");
  for (auto _ : state)
    benchmark::DoNotOptimize(TextBetween(BigPage(), start, end));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * BigPage().size()));
}
BENCHMARK(BM_TextBetween20MB);

// kTimeRatio over medians: with memmem at 2.0 ms, FindText meets the goal at 2.4 ms or less.
VANTOREL_GOAL({"find_text_vs_memmem", Measure::kTimeRatio, "BM_FindText20MB", "BM_Memmem20MB", "",
               "<=", 1.2});
VANTOREL_GOAL({"find_text_ignore_case_vs_memmem", Measure::kTimeRatio,
               "BM_FindTextIgnoringCase20MB", "BM_Memmem20MB", "", "<=", 2.0});
VANTOREL_GOAL({"text_between_vs_memmem", Measure::kTimeRatio, "BM_TextBetween20MB", "BM_Memmem20MB",
               "", "<=", 2.0});

// ---- Base64 -------------------------------------------------------------------------------

std::string Base64Of(std::size_t bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve(bytes / 3 * 4 + 4);
  std::uint32_t x = 12345;
  // Emits bytes / 3 * 4 characters with no padding. An argument of 48 gives 64 characters, and
  // 1048576 gives 1398100.
  for (std::size_t i = 0; i < bytes / 3 * 4; ++i) {
    x = x * 1103515245u + 12345u;
    // A linear congruential step whose bits 16 to 21 pick each character, so every character is in
    // the alphabet and neither decoder stops early.
    out.push_back(kAlphabet[(x >> 16) & 63]);
  }
  return out;
}

// The textbook decoder: a lookup table, four characters in, three bytes out.
std::string PlainDecode(std::string_view in) {
  static const auto table = [] {
    std::array<int, 256> t{};
    // -1 marks every byte outside the alphabet, including '=', so the OR test below catches any of
    // them.
    t.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
      t[static_cast<unsigned char>(alphabet[i])] = i;
    return t;
  }();
  std::string out;
  out.reserve(in.size() / 4 * 3);
  for (std::size_t i = 0; i + 4 <= in.size(); i += 4) {
    const int a = table[static_cast<unsigned char>(in[i])];
    const int b = table[static_cast<unsigned char>(in[i + 1])];
    const int c = table[static_cast<unsigned char>(in[i + 2])];
    const int d = table[static_cast<unsigned char>(in[i + 3])];
    // A negative entry sets the sign bit of the OR. Decoding stops at the first quartet with an
    // invalid character, so a padded final group is dropped.
    if ((a | b | c | d) < 0) break;
    // Traced: "TWFu" gives a=19, b=22, c=5, d=46, which yields 77, 97, 110, that is "Man".
    out.push_back(static_cast<char>((a << 2) | (b >> 4)));
    out.push_back(static_cast<char>(((b & 15) << 4) | (c >> 2)));
    out.push_back(static_cast<char>(((c & 3) << 6) | d));
  }
  return out;
}

void BM_DecodeBase64(benchmark::State& state) {
  const Text encoded(Base64Of(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state)
    benchmark::DoNotOptimize(DecodeBase64(encoded));
  // Both decoders count encoded characters of the same input, so their throughput ratio is the
  // baseline's time over the subject's.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * encoded.size()));
}
BENCHMARK(BM_DecodeBase64)->Arg(48)->Arg(1 << 20);

void BM_PlainBase64Decoder(benchmark::State& state) {
  const std::string encoded = Base64Of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    benchmark::DoNotOptimize(PlainDecode(encoded));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * encoded.size()));
}
BENCHMARK(BM_PlainBase64Decoder)->Arg(48)->Arg(1 << 20);

// A ratio of at least 0.5 lets DecodeBase64 take up to twice the table decoder's median time on
// 1398100 characters.
VANTOREL_GOAL({"decode_base64_1mb_vs_table_decoder", Measure::kThroughputRatio,
               "BM_DecodeBase64/1048576", "BM_PlainBase64Decoder/1048576", "", ">=", 0.5});

// ---- The service's pages ------------------------------------------------------------------

constexpr std::size_t k60KB = 60u << 10;

void BM_ParseSharePage60KB(benchmark::State& state) {
  // The description meta and hidden hash_id input are placed about 1 KB before the end of a 60 KB
  // page, and the page is built outside the timed loop.
  const Text page(HtmlPage(k60KB, GbkLiteral(u8"<meta name=\"description\" content=\"文件说明\" />"
                                             u8"<input type=\"hidden\" name=\"hash_id\" "
                                             u8"value=\"9f3cc0de\"/>")
                                      .view()));
  for (auto _ : state)
    benchmark::DoNotOptimize(ParseSharePage(page));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ParseSharePage60KB);

void BM_ParseLoginResponse60KB(benchmark::State& state) {
  const Text page(HtmlPage(
      k60KB, GbkLiteral(u8"<a class=\"local\" href=\"aHR0cDovL2RsLmV4YW1wbGUvZmlsZXMvYS56aXA=\" "
                        u8"id=\"local_free\">普通下载</a><a thunderHref=\"thunder://QUFodHRw\">"
                        u8"迅雷不限速下载</a><a onclick=\"Flashget_SetHref(this)\" "
                        u8"fg=\"Flashget://W0ZMQVNI\">快车不限速下载</a>")
                 .view()));
  for (auto _ : state)
    benchmark::DoNotOptimize(ParseLoginResponse(page));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ParseLoginResponse60KB);

void BM_Memmem60KB(benchmark::State& state) {
  // A baseline for the 60 KB parsers: one memmem for the description marker on a page of the same
  // size and layout.
  const std::string page = HtmlPage(k60KB, "<meta name=\"description\" content=\"x\" />");
  constexpr std::string_view marker = "<meta name=\"description\" content=\"";
  for (auto _ : state) {
    benchmark::DoNotOptimize(memmem(page.data(), page.size(), marker.data(), marker.size()));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_Memmem60KB);

}  // namespace
}  // namespace vantorel
