#include <climits>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "text/codepage.h"
#include "text/text.h"

namespace vantorel {
namespace {

Text T(std::string_view bytes) { return Text(bytes); }

TEST(TextTypes, TextEndsAtItsFirstZeroByteAndBytesKeepThem) {
  using namespace std::string_view_literals;
  EXPECT_EQ(T("AB\0C"sv).view(), "AB");
  EXPECT_EQ(Text(std::string("AB\0C"sv)).view(), "AB");
  EXPECT_EQ(Bytes("AB\0C"sv).size(), 4u);
  EXPECT_EQ(BytesToText(Bytes("\x41\x42\x00\x43"sv)), T("AB"));
  EXPECT_TRUE(ToBytes(Text()).empty());
  EXPECT_EQ(ToText(Bytes("xy\0"sv)), T("xy"));
}

struct FindCase {
  std::string_view text;
  std::string_view target;
  int start;
  bool ignoreCase;
  int expected;
};

class FindTextTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindTextTest, FindsAtCharacterStarts) {
  const FindCase& c = GetParam();
  EXPECT_EQ(FindText(T(c.text), T(c.target), c.start, c.ignoreCase), c.expected)
      << "text '" << c.text << "' target '" << c.target << "' start " << c.start;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FindTextTest,
    ::testing::Values(FindCase{"", "a", 0, false, -1},        // nothing to search
                      FindCase{"abcde", "", 0, false, 1},     // empty target at the first byte
                      FindCase{"abcde", "", 3, false, 1},     // ... is 1 even from a later start
                      FindCase{"abcde", "", 6, false, -1},    // ... and -1 past the end
                      FindCase{"abcabc", "c", 0, false, 3},   //
                      FindCase{"abcabc", "c", -7, false, 3},  // a negative start counts as 1
                      FindCase{"abcabc", "c", 4, false,
                               6},  // start counts from the text's first byte
                      FindCase{"abcabc", "c", 7, false, -1},        // length + 1
                      FindCase{"abcabc", "abcabcd", 0, false, -1},  // longer than the text
                      FindCase{"abc", "bc", INT_MAX, false, -1},
                      FindCase{"User-Agent: x", "USER-agent:", 0, true, 1},
                      FindCase{"user-agent: x", "User-Agent:", 0, false, -1},
                      // The second byte of a two-byte character is no character start...
                      FindCase{"\xD5\xB0", "\xB0", 0, false, -1},
                      // ...unless the search begins on it.
                      FindCase{"\xD5\xB0", "\xB0", 2, false, 2},
                      FindCase{"\xD5\xB0\xB0\xA1", "\xB0\xA1", 0, false, 3},
                      FindCase{"\xB0\xB0\xB0\xB0", "\xB0\xB0", 2, false, 2},
                      // A trail byte below 0x80 ends its character, so what follows starts one.
                      FindCase{"\xB0\x41\x41", "A", 0, false, 3},
                      // Case folding applies to every compared byte, second bytes included.
                      FindCase{"\xB0\x61", "\xB0\x41", 0, true, 1},
                      FindCase{"\xB0\x61", "\xB0\x41", 0, false, -1},
                      // Bytes 0x80 and above fold only to themselves.
                      FindCase{"\xC0", "\xE0", 0, true, -1},
                      // A dangling lead byte at the end still matches a target of itself.
                      FindCase{"ab\xB0", "\xB0", 0, false, 3},
                      FindCase{"a\xB0\xB0\xB0", "\xB0", 2, false, 2},
                      // Non-letters that differ only in bit 0x20 stay apart when ignoring case,
                      // also among the first 16 bytes of a longer text, which are compared 16 at a
                      // time: as the target's first byte, its last byte and a byte between.
                      FindCase{"@xzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", "`X", 0, true, -1},
                      FindCase{"x[zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", "X{", 0, true, -1},
                      FindCase{"a^bzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", "A~B", 0, true, -1},
                      FindCase{"zz`xzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", "`X", 0, true, 3}));

TEST(FindText, MatchesOnlyCharacterStartsOverLongMixedText) {
  // Candidates found at odd offsets inside long runs of two-byte characters must be rejected,
  // and the real occurrence after them found.
  std::string text;
  for (int i = 0; i < 5000; ++i)
    text += "\xB5\xC4";  // "的" many times: C4 B5 occurs between
  text += "a\xC4\xB5";
  EXPECT_EQ(FindText(T(text), T("\xC4\xB5")), 10002);
  EXPECT_EQ(FindText(T(text), T("\xC4\xB5"), 0, true), 10002);
  EXPECT_EQ(FindText(T(text), T("\xB5\xC4")), 1);
  // From position 2 the walk pairs C4 B5, C4 B5, ...: no B5 C4 starts a character any more.
  EXPECT_EQ(FindText(T(text), T("\xC4\xB5"), 2), 2);
  EXPECT_EQ(FindText(T(text), T("\xB5\xC4"), 2), -1);

  std::string folded(70, 'x');
  folded += "<META NAME=\"description\" CONTENT=\"";
  EXPECT_EQ(FindText(T(folded), T("<meta name=\"description\" content=\""), 0, true), 71);
  EXPECT_EQ(FindText(T(folded), T("<meta name=\"description\" content=\"")), -1);
  // '@' and '`' differ only in bit 0x20, as letters do, yet they are no letters.
  EXPECT_EQ(FindText(T(std::string(40, 'z') + "@x"), T("`x"), 0, true), -1);
}

TEST(FindTextReverse, FindsTheLastOccurrenceIncludingOverlaps) {
  EXPECT_EQ(FindTextReverse(T("aaa"), T("aa")), 2);
  EXPECT_EQ(FindTextReverse(T("x/file/a/file/b"), T("/file/")), 9);
  EXPECT_EQ(FindTextReverse(T("abc"), T("d")), -1);
  EXPECT_EQ(FindTextReverse(T("abc"), T("")), 1);
  EXPECT_EQ(FindTextReverse(T(""), T("")), -1);
  EXPECT_EQ(FindTextReverse(T("aBcAbC"), T("abc"), true), 4);
  EXPECT_EQ(FindTextReverse(T("\xD5\xB0\xB0"), T("\xB0")), 3);
  EXPECT_EQ(FindTextReverse(T("\xB0\xB0\xB0\xB0"), T("\xB0\xB0")), 3);
  EXPECT_EQ(FindTextReverse(T("\xD6\xD0\xD6\xD0"), T("\xD6\xD0")), 3);  // "中" in "中中"
}

TEST(Cutting, CountsBytes) {
  const Text abc = T("abc");
  EXPECT_EQ(TextLength(abc), 3);
  EXPECT_EQ(TextLeft(abc, 5), abc);
  EXPECT_EQ(TextLeft(abc, 0), Text());
  EXPECT_EQ(TextLeft(abc, -1), Text());
  EXPECT_EQ(TextLeft(T("\xD6\xD0z"), 1), T("\xD6"));  // a lead byte alone
  EXPECT_EQ(TextRight(abc, 2), T("bc"));
  EXPECT_EQ(TextRight(abc, 9), abc);
  EXPECT_EQ(TextRight(abc, INT_MIN), Text());
  EXPECT_EQ(TextMid(abc, 2, 9), T("bc"));
  EXPECT_EQ(TextMid(abc, 0, 2), Text());
  EXPECT_EQ(TextMid(abc, 4, 1), Text());
  EXPECT_EQ(TextMid(abc, 1, 0), Text());
  EXPECT_EQ(TextMid(abc, INT_MAX, INT_MAX), Text());
}

TEST(CharCode, IsASignedByteAndZeroOutside) {
  EXPECT_EQ(CharCode(T("\xC8"), 1), -56);
  EXPECT_EQ(CharCode(T("A"), 1), 65);
  EXPECT_EQ(CharCode(T("A"), 0), 0);
  EXPECT_EQ(CharCode(T("A"), 2), 0);
  EXPECT_EQ(CharFromCode(0), Text());
  EXPECT_EQ(CharFromCode(CharCode(T("A"), 2)), Text());
  EXPECT_EQ(CharFromCode(0x41), T("A"));
  EXPECT_EQ(CharFromCode(0xC8), T("\xC8"));
  EXPECT_EQ(CharFromCode(-56), T("\xC8"));
}

struct ReplaceCase {
  std::string_view text, target, replacement;
  int start, count;
  bool caseSensitive;
  std::string_view expected;
};

class ReplaceSubtextTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceSubtextTest, Replaces) {
  const ReplaceCase& c = GetParam();
  EXPECT_EQ(
      ReplaceSubtext(T(c.text), T(c.target), T(c.replacement), c.start, c.count, c.caseSensitive)
          .view(),
      c.expected)
      << "text '" << c.text << "' target '" << c.target << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceSubtextTest,
    ::testing::Values(ReplaceCase{"aaaa", "aa", "a", 0, -1, false, "aa"},
                      ReplaceCase{"aaaa", "aa", "a", 0, 1, false, "aaa"},
                      ReplaceCase{"aaaa", "aa", "", 0, -1, false, ""},
                      ReplaceCase{"aaaa", "aa", "b", 0, 0, false, "aaaa"},
                      ReplaceCase{"aaaa", "a", "aa", 0, -1, false, "aaaaaaaa"},  // no rescan
                      ReplaceCase{"abAB", "ab", "x", 0, -1, false, "xx"},
                      ReplaceCase{"abAB", "ab", "x", 0, -1, true, "xAB"},
                      ReplaceCase{"abab", "ab", "x", 2, -1, false, "abx"},
                      ReplaceCase{"abab", "ab", "x", 5, -1, false, "abab"},
                      ReplaceCase{"", "a", "x", 0, -1, false, ""},
                      ReplaceCase{"abc", "", "x", 0, -1, false, "abc"},
                      ReplaceCase{"a\r\nb\r\n", "\r\n", "", 0, -1, true, "ab"},
                      // Occurrences count only at character starts.
                      ReplaceCase{"\xD5\xB0\xB0", "\xB0", "x", 0, -1, true, "\xD5\xB0x"},
                      // A one-byte target walks to the last byte; a dangling lead byte there
                      // is dropped...
                      ReplaceCase{"ab\xB0", "z", "x", 0, -1, true, "ab"},
                      // ...but a longer target stops early and keeps the rest as it was.
                      ReplaceCase{"ab\xB0", "zz", "x", 0, -1, true, "ab\xB0"},
                      // A lead byte that pairs with the last byte is no dangling byte.
                      ReplaceCase{"a\xB0\xB0", "z", "x", 0, -1, true, "a\xB0\xB0"},
                      // Once the count is reached the rest is copied as it stands.
                      ReplaceCase{"aa\xB0", "a", "x", 0, 1, true, "xa\xB0"}));

TEST(ReplaceTextAt, RemovesAndInsertsByBytes) {
  EXPECT_EQ(ReplaceTextAt(T("abcde"), 1, 12), Text());
  EXPECT_EQ(ReplaceTextAt(T("http://srv"), 1, 7), T("srv"));
  EXPECT_EQ(ReplaceTextAt(T("abcde"), 2, 2, T("XY")), T("aXYde"));
  EXPECT_EQ(ReplaceTextAt(T("abcde"), 0, 1), T("bcde"));
  EXPECT_EQ(ReplaceTextAt(T("abcde"), 9, 3, T("!")), T("abcde!"));
  EXPECT_EQ(ReplaceTextAt(T("abcde"), 3, -4, T("!")), T("ab!cde"));
}

struct TrimCase {
  std::string_view text, trimmed, spaceless;
};

class BlanksTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(BlanksTest, TrimsAndRemoves) {
  const TrimCase& c = GetParam();
  EXPECT_EQ(TrimBoth(T(c.text)).view(), c.trimmed) << "'" << c.text << "'";
  EXPECT_EQ(RemoveAllSpaces(T(c.text)).view(), c.spaceless) << "'" << c.text << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlanksTest,
    ::testing::Values(TrimCase{"", "", ""},                     //
                      TrimCase{"  ", "", ""},                   //
                      TrimCase{" \xA1\xA1 ", "", ""},           // full-width space
                      TrimCase{" a b ", "a b", "ab"},           //
                      TrimCase{"\xA1\xA1x\xA1\xA1", "x", "x"},  //
                      TrimCase{"a b\xA1\xA1"
                               "c",
                               "a b\xA1\xA1"
                               "c",
                               "abc"},                         //
                      TrimCase{"a\t", "a\t", "a\t"},           // tab is no blank
                      TrimCase{" a\r\n", "a\r\n", "a\r\n"},    //
                      TrimCase{"a\r\nb", "a\r\nb", "a\r\nb"},  //
                      // A1 A1 only counts where a character starts.
                      TrimCase{" \xB0\xA1\xA1\xB0 ", "\xB0\xA1\xA1\xB0", "\xB0\xA1\xA1\xB0"},
                      TrimCase{"\xB0\xA1\xA1\xA1", "\xB0\xA1", "\xB0\xA1"},
                      // A dangling lead byte goes alone; blanks before it stay.
                      TrimCase{" a \xB0", "a ", "a"},  //
                      TrimCase{"  \xB0", "", ""},      //
                      TrimCase{"\xB0", "", ""}));

TEST(ToLower, FoldsOneByteLettersOnly) {
  EXPECT_EQ(ToLower(T("HTTP://Srv/X?Y=Z")), T("http://srv/x?y=z"));
  EXPECT_EQ(ToLower(T("\xB0\x41")), T("\xB0\x41"));  // the second byte of a character
  EXPECT_EQ(ToLower(T("A\xB0")), T("a\xB0"));        // a dangling lead byte stays
  EXPECT_EQ(ToLower(T("\xA3\xC1")), T("\xA3\xC1"));  // a full-width letter
}

TEST(CompareText, FoldsAsciiLettersWhenAsked) {
  EXPECT_EQ(CompareText(T("HTTP://"), T("http://")), 0);
  EXPECT_NE(CompareText(T("HTTP://"), T("http://"), true), 0);
  EXPECT_LT(CompareText(T("abc"), T("abd")), 0);
  EXPECT_GT(CompareText(T("abc"), T("ab")), 0);
  EXPECT_LT(CompareText(T("a"), T("\xB0")), 0);  // bytes compare unsigned
}

TEST(Joining, ConcatenatesTextsAndBytes) {
  using namespace std::string_view_literals;
  EXPECT_EQ(ConcatText(T("a"), Text(), T("bc")), T("abc"));
  EXPECT_EQ(ConcatBytes(Bytes("\0"sv), Bytes(), Bytes("x"sv)).view(), "\0x"sv);
  EXPECT_TRUE(ConcatBytes(Bytes(), Bytes()).empty());
}

TEST(Conversions, WriteTextsAndTruthValues) {
  EXPECT_EQ(ToText(-5), T("-5"));
  EXPECT_EQ(ToText(0), T("0"));
  EXPECT_EQ(ToText(INT_MIN), T("-2147483648"));
  EXPECT_EQ(ToText(true), GbkLiteral(u8"真"));
  EXPECT_EQ(ToText(true), T("\xD5\xE6"));
  EXPECT_EQ(ToText(false), T("\xBC\xD9"));
}

struct NumberCase {
  std::string_view text;
  double expected;
};

class ToNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ToNumberTest, ReadsTheLeadingNumber) {
  EXPECT_DOUBLE_EQ(ToNumber(T(GetParam().text)), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ToNumberTest,
    ::testing::Values(NumberCase{"8080", 8080}, NumberCase{"\xA3\xB8\xA3\xB0", 80},  // full width
                      NumberCase{"", 0}, NumberCase{"12abc", 12}, NumberCase{"abc", 0},
                      NumberCase{" \t+7", 7}, NumberCase{"\xA1\xA1\xA3\xAD\xA3\xB3", -3},
                      NumberCase{"-2.5e2x", -250}, NumberCase{"1e", 1}, NumberCase{"1e+", 1},
                      NumberCase{".5", 0.5}, NumberCase{"3.", 3}, NumberCase{".", 0},
                      NumberCase{"-", 0}, NumberCase{"0x10", 0}, NumberCase{"80\xB0", 80},
                      NumberCase{"\xB0\xB3", 0}, NumberCase{"1e999", HUGE_VAL}));

TEST(TruncateToInteger, TruncatesTowardZeroAndSaturates) {
  EXPECT_EQ(TruncateToInteger(2.9), 2);
  EXPECT_EQ(TruncateToInteger(-2.9), -2);
  EXPECT_EQ(TruncateToInteger(1e300), INT_MAX);
  EXPECT_EQ(TruncateToInteger(-1e300), INT_MIN);
  EXPECT_EQ(TruncateToInteger(HUGE_VAL), INT_MAX);
  EXPECT_EQ(TruncateToInteger(std::nan("")), 0);
}

TEST(ByteSets, CutAndFill) {
  using namespace std::string_view_literals;
  const Bytes b("a\0c"sv);
  EXPECT_EQ(BytesLength(b), 3);
  EXPECT_EQ(BytesLeft(b, 2).view(), "a\0"sv);
  EXPECT_EQ(BytesLeft(b, 7), b);
  EXPECT_TRUE(BytesLeft(b, 0).empty());
  EXPECT_TRUE(BytesLeft(b, -3).empty());
  EXPECT_EQ(BlankBytes(3).view(), "\0\0\0"sv);
  EXPECT_TRUE(BlankBytes(-1).empty());
  EXPECT_EQ(BlankText(2), T("  "));
  EXPECT_EQ(BlankText(0), Text());
}

TEST(Numbers, DivideAndOr) {
  EXPECT_EQ(BitOr(1, 4, 16), 21);
  EXPECT_DOUBLE_EQ(TruncatedQuotient(7, 4), 1);
  EXPECT_DOUBLE_EQ(TruncatedQuotient(-7, 4), -1);
  EXPECT_DOUBLE_EQ(FloatRemainder(7, 4), 3);
  EXPECT_DOUBLE_EQ(FloatRemainder(-7, 4), -3);
  EXPECT_DOUBLE_EQ(FloatRemainder(8, 4), 0);
}

}  // namespace
}  // namespace vantorel
