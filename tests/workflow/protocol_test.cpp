#include "workflow/protocol.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "random_sequence.h"
#include "text/codepage.h"
#include "text/events.h"
#include "text/random.h"

namespace vantorel {
namespace {

using namespace std::string_view_literals;

Text T(std::string_view bytes) { return Text(bytes); }

TEST(ExtractFileId, TakesWhatFollowsTheLastFileMarker) {
  EXPECT_EQ(ExtractFileId(T("x/file/abc123")), T("abc123"));
  EXPECT_EQ(ExtractFileId(T("http://a/file/1/file/2")), T("2"));
  EXPECT_EQ(ExtractFileId(T("x/file/12?x=1")), T("12?x=1"));
  EXPECT_EQ(ExtractFileId(T("x/file/")), Text());
  EXPECT_EQ(ExtractFileId(T("x/FILE/abc")), Text());
  EXPECT_EQ(ExtractFileId(Text()), Text());
}

TEST(ParseSharePage, CutsDescriptionAndHashIdInAnyLetterCase) {
  const Text page = GbkLiteral(
      u8"<html><HEAD><META NAME=\"description\" CONTENT=\"文件 a&amp;b.zip\" />"
      u8"<form><input type=\"hidden\" name=\"hash_id\" value=\"9f3c\"/></form>");
  const ShareInfo info = ParseSharePage(page);
  EXPECT_EQ(info.description, GbkLiteral(u8"文件 a&amp;b.zip"));  // entities stay as they are
  EXPECT_EQ(info.hashId, T("9f3c"));

  const ShareInfo upper =
      ParseSharePage(T("<INPUT TYPE=\"HIDDEN\" NAME=\"HASH_ID\" VALUE=\"7B\"/>"));
  EXPECT_EQ(upper.hashId, T("7B"));

  const ShareInfo none = ParseSharePage(T("<html>nothing here</html>"));
  EXPECT_EQ(none.description, Text());
  EXPECT_EQ(none.hashId, Text());
}

TEST(CaptchaImageAddress, AppendsSixRandomDigits) {
  const std::string head =
      "http://" + ServiceHost().str() + "/randcodeV2.php?fid=7&rand=0.2555826495";
  for (int i = 0; i < 50; ++i) {
    const std::string address = CaptchaImageAddress(T("7")).str();
    ASSERT_THAT(address, ::testing::StartsWith(head));
    const std::string digits = address.substr(head.size());
    ASSERT_EQ(digits.size(), 6u) << address;
    const int n = std::stoi(digits);
    EXPECT_GE(n, 111111);
    EXPECT_LE(n, 111111 + 32767);
  }
  EXPECT_THAT(CaptchaImageAddress(Text(), T("127.0.0.1:8080")).str(),
              ::testing::StartsWith("http://127.0.0.1:8080/randcodeV2.php?fid=&rand=0.2555826495"));
}

TEST(CaptchaImageAddress, DrawsExactlyOneNumber) {
  // The address's number is 111111 plus one draw; the next three draws must follow it directly.
  const std::string address = CaptchaImageAddress(T("1")).str();
  int draws[4] = {std::stoi(address.substr(address.size() - 6)) - 111111, 0, 0, 0};
  for (int i = 1; i < 4; ++i)
    draws[i] = RandomNumber(0, 32767);
  EXPECT_TRUE(testing::StateAfterDraws(draws).has_value());
}

TEST(LoginAddress, NamesTheLoginEndpoint) {
  EXPECT_EQ(LoginAddress(), T("http://") + ServiceHost() + T("/guest_loginV2.php"));
  EXPECT_EQ(LoginAddress(T("h:1")), T("http://h:1/guest_loginV2.php"));
}

TEST(LoginBody, JoinsTheFieldsAndDropsTheCodesBlanks) {
  EXPECT_EQ(LoginBody(T("7"), T("ab"), T(" 1 2 3 ")), T("file_id=7&hash_id=ab&randcode=123"));
  EXPECT_EQ(LoginBody(Text(), Text(), Text()), T("file_id=&hash_id=&randcode="));
  EXPECT_EQ(LoginBody(T("7"), T("ab"), GbkLiteral(u8"\u3000x y\u3000")),
            T("file_id=7&hash_id=ab&randcode=xy"));
}

TEST(LoginBody, KeepsEachValueOneValue) {
  // A hash id taken from a page cannot add a field of its own, nor a code typed by the user.
  EXPECT_EQ(LoginBody(T("7"), T("x&randcode=1"), T("a=b&c")),
            T("file_id=7&hash_id=x%26randcode%3D1&randcode=a%3Db%26c"));
  EXPECT_EQ(LoginBody(T("1?x=2"), T("-._~"), T("\xD6\xD0")),
            T("file_id=1%3Fx%3D2&hash_id=-._~&randcode=%D6%D0"));
  EXPECT_THAT(CaptchaImageAddress(T("7&rand=1#")).str(),
              ::testing::HasSubstr("fid=7%26rand%3D1%23&rand=0.2555826495"));
}

struct Base64Case {
  std::string_view encoded;
  std::string_view decoded;
};

class DecodeBase64Test : public ::testing::TestWithParam<Base64Case> {};

TEST_P(DecodeBase64Test, Decodes) {
  EXPECT_EQ(DecodeBase64(T(GetParam().encoded)).view(), GetParam().decoded)
      << "'" << GetParam().encoded << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodeBase64Test,
    ::testing::Values(
        Base64Case{"", ""}, Base64Case{" \r\n \r\n", ""}, Base64Case{"QUJD", "ABC"},
        Base64Case{"QUI=", "AB"}, Base64Case{"QQ==", "A"}, Base64Case{"YWJj", "abc"},
        Base64Case{"QU JD\r\n", "ABC"}, Base64Case{"Q\xA1\xA1UJD", "ABC"},
        // Missing characters count as "A" and nothing is removed.
        Base64Case{"QQ", "A\0\0"sv}, Base64Case{"QUI", "AB\0"sv}, Base64Case{"QUJDR", "ABCD\0\0"sv},
        // A stop in a group before the last shortens nothing.
        Base64Case{"QQ==QUJD", "\x41\x0F\x40\x41\x42\x43"},
        // A last group stopped at its first character takes four bytes.
        Base64Case{"QUJD=", "AB"}, Base64Case{"QUJD====", "AB"}, Base64Case{"====", ""},
        // A line feed alone stays and stops its group.
        Base64Case{"QUJD\n", "AB"}, Base64Case{"QUJD\r", "AB"}, Base64Case{"YQ==", "a"},
        Base64Case{"yQ==", "\xC9"},
        // A stopped group keeps the values the group before left after the stop.
        Base64Case{"QUJDx===QQ==", "ABC\xC7\xD2\x43\x41"}, Base64Case{"\xD6\xD0", ""},
        // A lone lead byte at the end goes with the blanks, so no group is left to stop.
        Base64Case{"QUJD\xD6", "ABC"}));

TEST(DecodeBase64, RunsTheEventPumpOncePerGroup) {
  static int pumped = 0;
  pumped = 0;
  SetEventPump([] { ++pumped; });
  DecodeBase64(T("QUJDQUJDQQ"));  // three groups
  SetEventPump(nullptr);
  EXPECT_EQ(pumped, 3);
}

Text LoginPage(std::string_view plainBase64) {
  return T("<div><A CLASS=\"local\" HREF=\"") + T(plainBase64) +
         GbkLiteral(
             u8"\" id=\"local_free\">普通下载</a> <a thunderHref=\"thunder://QUFodHRw\">"
             u8"迅雷不限速下载</a> <a onclick=\"Flashget_SetHref(this)\" "
             u8"fg=\"Flashget://W0ZMQVNI\">快车不限速下载</a></div>");
}

TEST(ParseLoginResponse, DecodesThePlainAddressAndCutsTheLinks) {
  // "http://dl.example/f.zip"
  const AddressSet set = ParseLoginResponse(LoginPage("aHR0cDovL2RsLmV4YW1wbGUvZi56aXA="));
  EXPECT_EQ(set.plainAddress, T("http://dl.example/f.zip"));
  EXPECT_FALSE(set.codeRejected);
  EXPECT_EQ(set.thunderAddress, T("thunder://QUFodHRw"));
  EXPECT_EQ(set.flashgetAddress, T("Flashget://W0ZMQVNI"));
}

TEST(ParseLoginResponse, RejectsShortAddressesButKeepsTheLinks) {
  EXPECT_FALSE(ParseLoginResponse(LoginPage("YWJjZGVm")).codeRejected);  // "abcdef": 6 bytes
  const AddressSet five = ParseLoginResponse(LoginPage("YWJjZGU="));     // "abcde": 5 bytes
  EXPECT_TRUE(five.codeRejected);
  EXPECT_EQ(five.plainAddress, T("abcde"));
  // The address ends at its first zero byte: "ab\0defgh" is two bytes long.
  EXPECT_TRUE(ParseLoginResponse(LoginPage("YWIAZGVmZ2g=")).codeRejected);

  const AddressSet missing =
      ParseLoginResponse(GbkLiteral(u8"<a thunderHref=\"thunder://x\">迅雷不限速下载</a>"));
  EXPECT_TRUE(missing.codeRejected);
  EXPECT_EQ(missing.plainAddress, Text());
  EXPECT_EQ(missing.thunderAddress, T("thunder://x"));
  EXPECT_EQ(missing.flashgetAddress, Text());
}

}  // namespace
}  // namespace vantorel
