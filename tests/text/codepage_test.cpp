#include "text/codepage.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "every_gbk_character.h"

namespace vantorel {
namespace {

// "d6 d0 41" -> the three bytes D6 D0 41.
std::string Hex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i < hex.size();) {
    if (hex[i] == ' ') {
      ++i;
      continue;
    }
    bytes.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    i += 2;
  }
  return bytes;
}

std::string HexOf(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    if (!hex.empty()) hex.push_back(' ');
    hex.push_back(kDigits[static_cast<unsigned char>(c) >> 4]);
    hex.push_back(kDigits[static_cast<unsigned char>(c) & 0xF]);
  }
  return hex;
}

// Where the result is left to the platform's converter (what ill-formed bytes become, the
// look-alikes Windows writes for some characters the code page lacks), Windows' answer may
// differ from ICU's: such a row gives Windows' result too, and says which of the two it is.
constexpr bool kWindows =
#ifdef _WIN32
    true;
#else
    false;
#endif

struct Case {
  const char* name;
  const char* input;              // hex
  const char* expected;           // hex
  const char* windows = nullptr;  // hex, where Windows gives another result
};

const char* Expected(const char* expected, const char* windows) {
  return kWindows && windows != nullptr ? windows : expected;
}
const char* Expected(const Case& c) { return Expected(c.expected, c.windows); }

std::string CaseName(const ::testing::TestParamInfo<Case>& test) { return test.param.name; }

class Utf8BytesToGbkTest : public ::testing::TestWithParam<Case> {};

TEST_P(Utf8BytesToGbkTest, GivesTheGbkBytes) {
  const Case& c = GetParam();
  const Bytes utf8(Hex(c.input));
  const Text gbk = Utf8BytesToGbk(utf8);
  EXPECT_EQ(HexOf(gbk.view()), Expected(c));
  // By definition the same as going by way of UTF-16, which the fast path must not change.
  EXPECT_EQ(HexOf(WideToGbkText(Utf8BytesToWide(utf8)).view()), Expected(c));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8BytesToGbkTest,
    ::testing::Values(
        Case{"Empty", "", ""}, Case{"Ascii", "61 62 63", "61 62 63"},
        Case{"Chinese", "e4 b8 ad e6 96 87", "d6 d0 ce c4"},
        Case{"ZeroByteEndsTheText", "61 00 62", "61"}, Case{"ZeroByteFirst", "00 e4 b8 ad", ""},
        Case{"EuroIsByte80", "e2 82 ac", "80"},
        Case{"UserDefinedAreas", "ee 80 80 ee 93 86 ee 93 85", "aa a1 a1 40 fe fe"},
        // Windows: "À" has the best fit "à".
        Case{"MissingInGbkIsQuestionMark", "c3 80 e2 80 a2", "3f 3f", "a8 a4 3f"},
        // Windows writes a "?" for each of the pair's two units.
        Case{"SupplementaryIsOneQuestionMark", "f0 9f 98 80", "3f", "3f 3f"},
        Case{"LoneContinuationByte", "80 41", "3f 41"}, Case{"ByteFF", "ff", "3f"},
        // Ill-formed: Windows replaces fewer pieces than ICU here and below.
        Case{"OverlongNul", "c0 80", "3f 3f"},
        Case{"EncodedSurrogate", "ed a0 80", "3f 3f 3f", "3f 3f"},
        Case{"BeyondU10FFFF", "f4 90 80 80", "3f 3f 3f 3f", "3f 3f 3f"},
        Case{"TruncatedBeforeAscii", "e4 b8 41", "3f 41"},
        Case{"TruncatedAtTheEnd", "e4 b8 ad e4 b8", "d6 d0 3f"},
        Case{"TruncatedBeforeZero", "e4 b8 00 41", "3f"},
        Case{"TruncatedTwoBytes", "41 c3", "41 3f"}, Case{"OverlongTwoBytes", "c1 81", "3f 3f"},
        Case{"OverlongThreeBytes", "e0 81 81 e0 9f bf", "3f 3f 3f 3f 3f 3f", "3f 3f 3f 3f"},
        Case{"TwoByteCharacters", "c2 80 c2 a4 df bf", "3f a1 e8 3f"},
        Case{"LastBeforeTheSurrogates", "ed 9f bf 41", "3f 41"},
        Case{"AsciiRunThenChinese", "3c 64 69 76 20 69 64 3d 22 61 22 3e e4 b8 ad",
             "3c 64 69 76 20 69 64 3d 22 61 22 3e d6 d0"},
        Case{"ZeroInsideAsciiRun", "61 62 63 64 65 66 67 00 68 69 6a 6b 6c 6d 6e 6f",
             "61 62 63 64 65 66 67"},
        // The composite check: a base and a combining mark become the precomposed character
        // where GBK has one, through ü on the way to ǘ, and stay apart where it has none.
        Case{"BaseAndAcute", "41 65 cc 81 42", "41 a8 a6 42"},
        // Windows composes the first mark only: "ü", then the acute alone.
        Case{"BaseAndTwoMarks", "75 cc 88 cc 81", "a8 b6", "a8 b9 3f"},
        Case{"KanaAndVoicedMark", "e3 81 8b e3 82 99", "a4 ac"},
        Case{"CyrillicAndBreve", "d0 b8 cc 86", "a7 db"},
        Case{"NoPrecomposedForm", "61 cc 8a", "61 3f"},
        Case{"MarkWithoutBase", "cc 81 61", "3f 61"},
        Case{"MarkAfterIllFormedByte", "80 cc 81", "3f 3f"},
        Case{"MarkAfterZeroIsCutOff", "65 00 cc 81", "65"},
        // Invisible (default-ignorable) characters that GBK lacks are no exception. U+00AD has
        // only a best-fit "-" in Microsoft's table, no code of its own; Windows writes it.
        Case{"SoftHyphen", "61 c2 ad 62", "61 3f 62", "61 2d 62"},
        Case{"ZeroWidthSpaceToRightToLeftMark", "e2 80 8b e2 80 8c e2 80 8d e2 80 8e e2 80 8f",
             "3f 3f 3f 3f 3f"},
        Case{"WordJoinerToNominalDigitShapes", "e2 81 a0 e2 81 a4 e2 81 af", "3f 3f 3f"},
        Case{"ByteOrderMark", "ef bb bf 3c 70 3e", "3f 3c 70 3e"},
        Case{"VariationSelectors", "e4 b8 ad ef b8 80 e4 b8 ad ef b8 8f", "d6 d0 3f d6 d0 3f"},
        Case{"HangulFillersAndGraphemeJoiner", "e1 85 9f e3 85 a4 ef be a0 cd 8f", "3f 3f 3f 3f"},
        Case{"SupplementaryTag", "f3 a0 80 81 41", "3f 41", "3f 3f 41"},
        Case{"IgnorableBetweenBaseAndMark", "65 e2 80 8b cc 81", "65 3f 3f"}),
    CaseName);

TEST(Utf8BytesToGbk, LongPageAgreesWithTheWayThroughUtf16) {
  std::string page;
  for (int i = 0; i < 5000; ++i)
    page += "<td class=\"name\">\xE4\xB8\xAD\xE6\x96\x87\xE2\x82\xAC</td>";
  const Bytes utf8(page);
  const Text gbk = Utf8BytesToGbk(utf8);
  EXPECT_EQ(gbk.size(), 5000u * 27u);
  EXPECT_EQ(gbk, WideToGbkText(Utf8BytesToWide(utf8)));
  // An ill-formed byte at the very end changes only the end.
  const Text spoiled = Utf8BytesToGbk(Bytes(page + "\xE4"));
  EXPECT_EQ(spoiled, gbk + Text("?"));
}

// The fast path's table against ICU's own conversion, one character at a time.
TEST(Utf8BytesToGbk, EveryBmpCharacterAsIcuWritesIt) {
  int mismatches = 0;
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string utf8;
    if (c < 0x80) {
      utf8 = {static_cast<char>(c)};
    } else if (c < 0x800) {
      utf8 = {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      utf8 = {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))};
    }
    const Bytes bytes(utf8);
    if (Utf8BytesToGbk(bytes) != WideToGbkText(Utf8BytesToWide(bytes))) ++mismatches;
  }
  EXPECT_EQ(mismatches, 0);
}

class WideToGbkTextTest : public ::testing::TestWithParam<Case> {};

TEST_P(WideToGbkTextTest, GivesTheGbkBytes) {
  const Case& c = GetParam();
  EXPECT_EQ(HexOf(WideToGbkText(Bytes(Hex(c.input))).view()), Expected(c));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WideToGbkTextTest,
    ::testing::Values(Case{"Empty", "", ""}, Case{"OneOddByte", "41", ""},
                      Case{"OddLastByteIgnored", "41 00 42 00 43", "41 42"},
                      Case{"Chinese", "2d 4e 87 65", "d6 d0 ce c4"},
                      Case{"ZeroUnitEndsTheText", "41 00 00 00 42 00", "41"},
                      Case{"ZeroByteInsideAUnitDoesNot", "00 4e 41 00", "d2 bb 41"},
                      Case{"Euro", "ac 20", "80"}, Case{"PrivateUse", "00 e0", "aa a1"},
                      // Windows: a "?" for each unit of a pair.
                      Case{"SurrogatePair", "3d d8 00 de 41 00", "3f 41", "3f 3f 41"},
                      Case{"LoneLeadSurrogate", "00 d8 41 00", "3f 41"},
                      Case{"LoneTrailSurrogate", "41 00 00 dc", "41 3f"},
                      Case{"LeadSurrogateAtTheEnd", "41 00 00 d8", "41 3f"},
                      Case{"LeadSurrogateBeforeZero", "00 d8 00 00 41 00", "3f"},
                      Case{"Composes", "65 00 01 03", "a8 a6"},
                      Case{"ComposesAfterAPair", "3d d8 00 de 65 00 01 03", "3f a8 a6",
                           "3f 3f a8 a6"},
                      Case{"MarkAfterAPair", "3d d8 00 de 01 03", "3f 3f", "3f 3f 3f"},
                      Case{"ByteOrderMark", "ff fe 41 00", "3f 41"},
                      // Windows: the soft hyphen's best fit "-".
                      Case{"SoftHyphenAndZeroWidthSpace", "ad 00 0b 20", "3f 3f", "2d 3f"},
                      Case{"VariationSelector", "2d 4e 0f fe", "d6 d0 3f"},
                      Case{"SupplementaryTag", "40 db 01 dc 41 00", "3f 41", "3f 3f 41"}),
    CaseName);

TEST(Utf8BytesToWide, IsLittleEndianUtf16WithoutTerminator) {
  const Case cases[] = {
      {"", "", ""},
      {"", "41 e4 b8 ad", "41 00 2d 4e"},
      {"", "61 00 62", "61 00 00 00 62 00"},
      {"", "f0 9f 98 80", "3d d8 00 de"},
      {"", "80 e4 b8", "fd ff fd ff"},
      {"", "ed a0 80", "fd ff fd ff fd ff", "fd ff fd ff"},  // ill-formed: Windows, two pieces
      {"", "65 cc 81", "65 00 01 03"},                       // no composition here
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HexOf(Utf8BytesToWide(Bytes(Hex(c.input))).view()), Expected(c)) << c.input;
  }
}

TEST(GbkToWide, EndsInOneZeroUnitUnlessAskedNotTo) {
  // Invalid bytes: Windows writes "?" where ICU writes U+FFFD, and takes a lead byte and the byte
  // after it as one invalid character whatever that byte is.
  const Case cases[] = {
      {"", "41", "41 00"},
      {"", "d6 d0", "2d 4e"},
      {"", "80", "ac 20"},
      {"", "ff", "f5 f8"},
      {"", "aa a1", "00 e0"},
      {"", "d6", "fd ff", "3f 00"},           // a dangling lead byte
      {"", "81 20", "fd ff 20 00", "3f 00"},  // a lead byte without a trail byte
      {"", "41 81 7f", "41 00 fd ff 7f 00", "41 00 3f 00"},
  };
  for (const Case& c : cases) {
    const Text text(Hex(c.input));
    EXPECT_EQ(HexOf(GbkToWide(text).view()), std::string(Expected(c)) + " 00 00") << c.input;
    EXPECT_EQ(HexOf(GbkToWide(text, true).view()), Expected(c)) << c.input;
  }
  EXPECT_TRUE(GbkToWide(Text()).empty());
  EXPECT_TRUE(GbkToWide(Text(), true).empty());
}

// Every lead and trail byte pair of GBK's ranges is one character that comes back unchanged, so
// any text made of them, 0x80 and 0xFF survives the way through UTF-16.
TEST(GbkRoundTrip, EveryCharacterComesBackUnchanged) {
  const std::string all = testing::EveryGbkCharacter();
  const Text text(all);
  const std::u16string units = GbkToUtf16(text);
  EXPECT_EQ(units.size(), 126u * 190u + 6u);
  EXPECT_EQ(units.find(u'\uFFFD'), std::u16string::npos);
  EXPECT_EQ(Utf16ToGbk(units), text);
  EXPECT_EQ(WideToGbkText(GbkToWide(text)), text);
  EXPECT_EQ(WideToText(TextToWide(text, 936), 936), text);
}

TEST(WindowBoundary, ConvertsGbkToAndFromUtf16) {
  const Text text(Hex("d6 d0 41 80 aa a1"));
  EXPECT_EQ(GbkToUtf16(text), u"中A€\uE000");
  EXPECT_EQ(Utf16ToGbk(u"中A€\uE000"), text);
  EXPECT_EQ(GbkToUtf16(Text()), u"");
  EXPECT_EQ(Utf16ToGbk(u""), Text());
  EXPECT_EQ(GbkToUtf16(Text(Hex("41 d6"))), kWindows ? u"A?" : u"A\uFFFD");  // invalid bytes
  EXPECT_EQ(HexOf(Utf16ToGbk(std::u16string_view(u"a\0b", 3)).view()), "61");
  EXPECT_EQ(HexOf(Utf16ToGbk(u"\xD800x\x00E5\x0301").view()), "3f 78 3f 3f");
  EXPECT_EQ(HexOf(Utf16ToGbk(u"e\x0301").view()), "a8 a6");
  EXPECT_EQ(HexOf(Utf16ToGbk(u"\uFEFFa\u200Bb").view()), "3f 61 3f 62");
}

// ---- Result conversions -------------------------------------------------------------------

TEST(Utf8TextToGbk, ReadsTheTextAsUtf8WithoutTheCompositeCheck) {
  EXPECT_EQ(HexOf(Utf8TextToGbk(Text(Hex("e4 b8 ad e6 96 87 41"))).view()), "d6 d0 ce c4 41");
  EXPECT_EQ(HexOf(Utf8TextToGbk(Text(Hex("80 e4 b8"))).view()), "3f 3f");
  // Flags 0: the mark stays a character of its own, which GBK lacks.
  EXPECT_EQ(HexOf(Utf8TextToGbk(Text(Hex("65 cc 81"))).view()), "65 3f");
  EXPECT_EQ(HexOf(Utf8TextToGbk(Text(Hex("ef bb bf 41 e2 80 8b"))).view()), "3f 41 3f");
  EXPECT_EQ(Utf8TextToGbk(Text()), Text());
}

TEST(TextToWide, DecodesUpToAndIncludingTheTerminator) {
  const Text utf8(Hex("e4 b8 ad"));
  EXPECT_EQ(HexOf(TextToWide(utf8).view()), "2d 4e 00 00");
  EXPECT_EQ(HexOf(TextToWide(Text(Hex("e4 b8"))).view()), "fd ff 00 00");
  EXPECT_EQ(HexOf(TextToWide(Text(), 65001).view()), "00 00");
  EXPECT_EQ(HexOf(TextToWide(Text(Hex("d6 d0 80")), 936).view()), "2d 4e ac 20 00 00");
  EXPECT_EQ(TextToWide(Text(Hex("d6 d0")), 0), TextToWide(Text(Hex("d6 d0")), 936));
  EXPECT_EQ(HexOf(TextToWide(Text(Hex("a4 a4 a4")), 950).view()),
            Expected("2d 4e fd ff 00 00", "2d 4e 3f 00 00 00"));  // invalid bytes
  // A code page the system does not know gives nothing, as the platform call fails for it.
  EXPECT_TRUE(TextToWide(utf8, 1234).empty());
}

TEST(WideToText, EncodesUpToTheFirstZeroUnit) {
  const Bytes wide(Hex("2d 4e 41 00 00 00 42 00"));
  EXPECT_EQ(HexOf(WideToText(wide).view()), "d6 d0 41");
  EXPECT_EQ(WideToText(wide, 936), WideToText(wide));
  EXPECT_EQ(HexOf(WideToText(wide, 65001).view()), "e4 b8 ad 41");
  EXPECT_EQ(HexOf(WideToText(wide, 950).view()), "a4 a4 41");
  EXPECT_EQ(HexOf(WideToText(Bytes(Hex("2d 4e 41"))).view()), "d6 d0");
  // What each code page lacks becomes its own default character.
  const Bytes missing(Hex("e5 00 00 d8 41 00"));
  EXPECT_EQ(HexOf(WideToText(missing, 936).view()), "3f 3f 41");
  EXPECT_EQ(HexOf(WideToText(missing, 65001).view()), "c3 a5 ef bf bd 41");
  // Invisible ones too (U+200B, U+FEFF).
  EXPECT_EQ(HexOf(WideToText(Bytes(Hex("0b 20 ff fe 41 00")), 936).view()), "3f 3f 41");
  EXPECT_EQ(HexOf(WideToText(Bytes(Hex("0b 20 ff fe 41 00")), 950).view()), "3f 3f 41");
  // No composite check here.
  EXPECT_EQ(HexOf(WideToText(Bytes(Hex("65 00 01 03")), 936).view()), "65 3f");
  EXPECT_EQ(WideToText(wide, 1234), Text());
  EXPECT_EQ(WideToText(Bytes()), Text());
}

TEST(Utf8TextToGbk, IsWideToTextOfTextToWide) {
  const Text page(Hex("3c 70 3e e4 b8 ad 80 65 cc 81 f0 9f 98 80 e4"));
  EXPECT_EQ(Utf8TextToGbk(page), WideToText(TextToWide(page), 936));
}

TEST(Big5TextToGbk, DecodesBig5AndEncodesGbk) {
  const Case cases[] = {
      {"", "", ""},
      {"", "c1 63 c5 e9 a4 a4 a4 e5", "b7 b1 f3 77 d6 d0 ce c4"},  // 繁體中文, still traditional
      {"", "41 a4 a4", "41 d6 d0"},
      // Big5's user-defined area has no place in GBK: the character becomes "?" and the rest
      // of the text stays.
      {"", "a4 a4 81 40 a4 a4", "d6 d0 3f d6 d0"},
      {"", "a4 a4 a4", "d6 d0 3f"},  // a dangling lead byte
      // A lead byte without a trail byte: invalid bytes, which Windows takes as one character.
      {"", "a4 20 41", "3f 20 41", "3f 41"},
      {"", "80 ff", "3f 3f"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HexOf(Big5TextToGbk(Text(Hex(c.input))).view()), Expected(c)) << c.input;
  }
}

TEST(ToSimplifiedChinese, MapsTraditionalCharactersOneByOne) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"61 62 63", "61 62 63"},
      {"b7 b1 f3 77 d6 d0 ce c4", "b7 b1 cc e5 d6 d0 ce c4"},  // 繁體中文 -> 繁体中文
      {"ee 5e f3 8c", "cd b7 b7 a2"},                          // 頭髮 -> 头发
      // Character by character: 乾 becomes 干 even where a phrase would keep it.
      {"c7 ac c2 a1", "b8 c9 c2 a1"},
      // Bytes that are no character stay as they are; a simplified text stays the same.
      {"f3 77 81 20 f3", "cc e5 81 20 f3"},
      {"cc e5 b7 a2", "cc e5 b7 a2"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(HexOf(ToSimplifiedChinese(Text(Hex(input))).view()), expected) << input;
  }
}

TEST(Big5TextToSimplifiedGbk, SimplifiesTheConvertedText) {
  EXPECT_EQ(HexOf(Big5TextToSimplifiedGbk(Text(Hex("c1 63 c5 e9 a4 a4 a4 e5"))).view()),
            "b7 b1 cc e5 d6 d0 ce c4");
  EXPECT_EQ(Big5TextToSimplifiedGbk(Text()), Text());
}

TEST(Buffers, ZeroBytesAndSpaceText) {
  EXPECT_EQ(ZeroBytes(3), Bytes(std::string(3, '\0')));
  EXPECT_EQ(SpaceText(2), Text("  "));
  for (const int n : {0, -1}) {
    EXPECT_TRUE(ZeroBytes(n).empty());
    EXPECT_TRUE(SpaceText(n).empty());
  }
}

TEST(GbkLiteral, WritesUtf8SourceAsGbk) {
  EXPECT_EQ(HexOf(GbkLiteral(u8"中文 €").view()), "d6 d0 ce c4 20 80");
  EXPECT_EQ(GbkLiteral(u8""), Text());
}

// Steps convert their pages on threads of their own, two or more at once.
TEST(Concurrency, ConversionsOnSeveralThreadsAgree) {
  std::string page;
  for (int i = 0; i < 2000; ++i)
    page += "<p>\xE4\xB8\xAD\xE6\x96\x87 e\xCC\x81</p>";
  const Bytes utf8(page);
  const Text expected = Utf8BytesToGbk(utf8);
  const Text big5(Hex("c1 63 c5 e9"));
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i) {
        if (Utf8BytesToGbk(utf8) != expected) ++mismatches[t];
        if (HexOf(Big5TextToSimplifiedGbk(big5).view()) != "b7 b1 cc e5") ++mismatches[t];
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
  EXPECT_EQ(expected.size(), 2000u * 14u);
}

}  // namespace
}  // namespace vantorel
