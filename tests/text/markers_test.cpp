#include "text/markers.h"

#include <gtest/gtest.h>

#include "text/codepage.h"

namespace vantorel {
namespace {

Text T(std::string_view bytes) { return Text(bytes); }

struct BetweenCase {
  std::string_view source, startMarker, endMarker;
  int start;
  bool caseSensitive;
  std::string_view expected;
};

class TextBetweenTest : public ::testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetweenTest, CutsBetweenMarkers) {
  const BetweenCase& c = GetParam();
  EXPECT_EQ(
      TextBetween(T(c.source), T(c.startMarker), T(c.endMarker), c.start, c.caseSensitive).view(),
      c.expected)
      << "source '" << c.source << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextBetweenTest,
    ::testing::Values(
        BetweenCase{"x[a]y[b]", "[", "]", 0, false, "a"},
        BetweenCase{"]x[a", "[", "]", 0, false, ""},     // the end marker only comes before
        BetweenCase{"x[", "[", "]", 0, false, ""},       // the start marker ends the source
        BetweenCase{"x[]y", "[", "]", 0, false, ""},     // markers side by side
        BetweenCase{"x[a", "[", "]", 0, false, ""},      // no end marker
        BetweenCase{"x[a", "{", "]", 0, false, ""},      // no start marker
        BetweenCase{"ab]cd]", "", "]", 0, false, "ab"},  // empty start marker
        BetweenCase{"x[a]", "[", "", 0, false, ""},      // empty end marker
        BetweenCase{"<META NAME=\"d\" CONTENT=\"v\" />", "<meta name=\"d\" content=\"", "\" />", 0,
                    false, "v"},
        BetweenCase{"<META NAME=\"d\" CONTENT=\"v\" />", "<meta name=\"d\" content=\"", "\" />", 0,
                    true, ""},
        // From position 3 the start marker is searched from the third byte, and the end
        // marker again from the third byte after the start marker.
        BetweenCase{"[a][b]c]", "[", "]", 3, false, "b]c"},
        BetweenCase{"[a][b]", "[", "]", 3, false, ""}));

TEST(TextBetween, WritesPlaceholderMarkersBack) {
  const Text placeholder = GbkLiteral(u8"#引号");
  ASSERT_EQ(placeholder.size(), 5u);
  Text startMarker = T("value=") + placeholder;
  Text endMarker = placeholder + T("/>");
  EXPECT_EQ(TextBetween(T("<input value=\"42\"/>"), startMarker, endMarker), T("42"));
  EXPECT_EQ(startMarker, T("value=\""));
  EXPECT_EQ(endMarker, T("\"/>"));

  Text plainStart = T("<b>");
  Text plainEnd = T("</b>");
  EXPECT_EQ(TextBetween(T("<B>bold</B>"), plainStart, plainEnd), T("bold"));
  EXPECT_EQ(plainStart, T("<b>"));

  // Every placeholder of a marker becomes a quote.
  Text twoQuotes = T("=") + placeholder + placeholder;
  Text end = T(">");
  EXPECT_EQ(TextBetween(T("a=\"\"42>"), twoQuotes, end), T("42"));
  EXPECT_EQ(twoQuotes, T("=\"\""));
}

TEST(TextBetween, DoesNotMatchInsideTwoByteCharacters) {
  // "\xB0\x3C" is one character whose second byte is '<'.
  EXPECT_EQ(TextBetween(T("\xB0<x>y<z>"), T("<"), T(">")), T("z"));
}

TEST(TextAfterLast, TakesTheTextAfterTheLastMarker) {
  const Text marker = T("/file/");
  EXPECT_EQ(TextAfterLast(T("x/file/abc123"), marker), T("abc123"));
  EXPECT_EQ(TextAfterLast(T("x/file/a/file/b?c=1"), marker), T("b?c=1"));
  EXPECT_EQ(TextAfterLast(T("x/file/"), marker), Text());
  EXPECT_EQ(TextAfterLast(T("x/FILE/abc"), marker), Text());
  EXPECT_EQ(TextAfterLast(T("x/FILE/abc"), marker, true), T("abc"));
  EXPECT_EQ(TextAfterLast(T("nothing"), marker), Text());
  // "中中甲" after its last "中", found where the two occurrences stand back to back.
  EXPECT_EQ(TextAfterLast(T("\xD6\xD0\xD6\xD0\xBC\xD7"), T("\xD6\xD0")), T("\xBC\xD7"));
}

TEST(TextBefore, TakesTheTextBeforeTheFirstMarker) {
  EXPECT_EQ(TextBefore(T("lang=zh; path=/"), T(";")), T("lang=zh"));
  EXPECT_EQ(TextBefore(T("lang=zh"), T(";")), Text());
  EXPECT_EQ(TextBefore(T(";x"), T(";")), Text());
  EXPECT_EQ(TextBefore(T("a;b;c"), T(";"), 3), T("a;b"));  // counted from the first byte
  EXPECT_EQ(TextBefore(T("a;b;c"), T(";"), -2), T("a"));
  EXPECT_EQ(TextBefore(T("aXb"), T("x"), 0, true), T("a"));
}

}  // namespace
}  // namespace vantorel
