#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "text/codepage.h"
#include "web/request_headers.h"
#include "web/url.h"

namespace vantorel {
namespace {

using ::testing::ElementsAre;

const Text kAcceptLine(
    "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, image/pjpeg, "
    "application/x-shockwave-flash, application/vnd.ms-excel, application/vnd.ms-powerpoint, "
    "application/msword, */*\r\n");
const Text kAddress("http://srv/x");

TEST(UserAgent, DefaultOrNamedByTheExtraHeaders) {
  EXPECT_EQ(DefaultUserAgent().size(), 119u);
  EXPECT_EQ(UserAgentFor(Text()), DefaultUserAgent());
  EXPECT_EQ(UserAgentFor(Text("Accept-Language: en\r\n")), DefaultUserAgent());
  EXPECT_EQ(UserAgentFor(Text("user-agent:   Tester \r\n")), Text("Tester"));
  EXPECT_EQ(UserAgentFor(Text("X: 1\r\nUser-Agent: Tester")), Text());
}

TEST(HeaderText, DefaultLinesForAGet) {
  EXPECT_EQ(ComposeHeaderText(Text(), kAddress, Text("GET"), Bytes(), Text()),
            kAcceptLine + Text("Referer: http://srv/x\r\nAccept-Language: zh-cn\r\n"));
}

TEST(HeaderText, NamesAreFoundAnywhereInAnyCase) {
  // "Accept" is found inside "Accept-Language", so no Accept line comes.
  EXPECT_EQ(
      ComposeHeaderText(Text("Accept-Language: en\r\n"), kAddress, Text("GET"), Bytes(), Text()),
      Text("Accept-Language: en\r\nReferer: http://srv/x\r\n"));
  EXPECT_EQ(ComposeHeaderText(Text("referer: r\r\naccept: */*\r\n"), kAddress, Text("GET"), Bytes(),
                              Text()),
            Text("referer: r\r\naccept: */*\r\nAccept-Language: zh-cn\r\n"));
}

TEST(HeaderText, CookieLineComesLastWithAnEmptyLine) {
  const Text get = ComposeHeaderText(Text(), kAddress, Text("GET"), Bytes(), Text("k=v"));
  EXPECT_EQ(TextRight(get, 15), Text("Cookie: k=v\r\n\r\n"));
  // Blanks are no cookies: an empty line beside the stored cookies' would make two.
  const Text blank =
      ComposeHeaderText(Text(), kAddress, Text("GET"), Bytes(), Text(" ") + GbkLiteral(u8"\u3000"));
  EXPECT_EQ(blank, ComposeHeaderText(Text(), kAddress, Text("GET"), Bytes(), Text()));
}

TEST(HeaderText, RefererLeavesOutUserInformationAndFragment) {
  const struct {
    const char* address;
    const char* referer;
  } cases[] = {
      {"http://user:passwd@srv:81/x?q=1#part", "http://srv:81/x?q=1"},
      {"http://user@srv#top", "http://srv"},
      {"https://a:b@c@srv/p@q", "https://srv/p@q"},
      {"user:pw@srv/x", "srv/x"},
      {"http://srv/x?mail=a@b", "http://srv/x?mail=a@b"},
      {"http://srv/x", "http://srv/x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RefererAddress(Text(c.address)), Text(c.referer)) << c.address;
    EXPECT_TRUE(ComposeHeaderText(Text(), Text(c.address), Text("GET"), Bytes(), Text())
                    .view()
                    .find("\r\nReferer: " + std::string(c.referer) + "\r\n") !=
                std::string_view::npos)
        << c.address;
  }
}

TEST(HeaderText, PostContentLinesOnlyWithFormData) {
  const Text base = kAcceptLine + Text("Referer: http://srv/x\r\nAccept-Language: zh-cn\r\n");
  EXPECT_EQ(ComposeHeaderText(Text(), kAddress, Text("POST"), Bytes(std::string_view("a=1&b=2")),
                              Text("k=v")),
            base + Text("Content-Type: application/x-www-form-urlencoded\r\n"
                        "Content-Length: 7\r\nCookie: k=v\r\n\r\n"));
  EXPECT_EQ(ComposeHeaderText(Text(), kAddress, Text("POST"), Bytes(), Text()), base);
  EXPECT_EQ(ComposeHeaderText(Text("Content-Type: text/plain\r\ncontent-length: 7\r\n"), kAddress,
                              Text("POST"), Bytes(std::string_view("a=1&b=2")), Text()),
            Text("Content-Type: text/plain\r\ncontent-length: 7\r\n") + base);
  // Neither GET nor POST: nothing is sent, so no cookie line either.
  EXPECT_EQ(
      ComposeHeaderText(Text(), kAddress, Text("get"), Bytes(std::string_view("x")), Text("k=v")),
      base);
}

TEST(HeaderLines, OneLinePerHeaderWithoutSmuggling) {
  EXPECT_THAT(HeaderLines(Text("A: 1\r\nB: 2\nC: 3\rD: 4\r\n\r\n"), false),
              ElementsAre("A: 1", "B: 2", "C: 3", "D: 4"));
  EXPECT_THAT(HeaderLines(Text("Empty:\r\nBlank:  \r\nNone"), false),
              ElementsAre("Empty;", "Blank;", "None"));
  EXPECT_THAT(
      HeaderLines(Text("Cookie: a=1\r\nauthorization : x\r\nHost: srv:80\r\nX: 1\r\n"), true),
      ElementsAre("X: 1"));
  EXPECT_THAT(HeaderLines(Text("Cookie: a=1\r\n"), false), ElementsAre("Cookie: a=1"));
}

TEST(ResponseHeaderBlock, KeepsTheLastResponsesBlockWithCrLfLineEnds) {
  ResponseHeaderBlock block({100, 1 << 20});
  for (const char* line : {"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 200 OK\n",
                           "Set-Cookie: a=1\r\n", "\r\n", "Trailer: t\r\n", "\r\n"}) {
    ASSERT_TRUE(block.Add(line));
  }
  EXPECT_EQ(block.bytes(), "HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\n\r\n");
  EXPECT_TRUE(block.complete());
}

TEST(ResponseHeaderBlock, RefusesLinesAndBytesBeyondItsLimits) {
  ResponseHeaderBlock block({2, 46});
  EXPECT_TRUE(block.Add("HTTP/1.1 200 OK\r\n"));
  EXPECT_TRUE(block.Add("X: 0123456789\r\n"));
  // A line without its line end counts as it will stand in the block.
  EXPECT_TRUE(block.Add("Y: 12345678"));
  EXPECT_FALSE(block.Add("\r\n"));
  EXPECT_EQ(block.bytes(), "HTTP/1.1 200 OK\r\nX: 0123456789\r\nY: 12345678\r\n");

  // The next hop starts with nothing counted.
  block.Clear();
  EXPECT_TRUE(block.Add("X: 0123456789012345678901234567890123456789\r\n"));

  // Status lines and the empty lines that end blocks are no header lines, but they count as
  // bytes; the lines of an interim answer count towards the hop's.
  ResponseHeaderBlock interim({2, 1 << 10});
  for (const char* line :
       {"HTTP/1.1 103 Early Hints\r\n", "Link: a\r\n", "\r\n", "HTTP/1.1 200 OK\r\n", "B: 1\r\n"}) {
    ASSERT_TRUE(interim.Add(line)) << line;
  }
  EXPECT_FALSE(interim.Add("C: 2\r\n"));
  EXPECT_EQ(interim.bytes(), "HTTP/1.1 200 OK\r\nB: 1\r\n");
}

TEST(CookieHarvest, ReceivedTextFromTheSetCookieLines) {
  const struct {
    const char* headers;
    const char* received;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1; path=/\r\nSet-Cookie: b=2; path=/\r\n\r\n", "a=1;b=2;"},
      // Without ";" the received text gains only ";".
      {"Set-Cookie: d=3\r\n", ";"},
      {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n", ""},
      {"set-cookie: e=5;\r\n", "e=5;"},
      // The twelve bytes go from the front of the line wherever the name was found.
      {"X-Set-Cookie: f=6; p\r\n", ": f=6;"},
      {"Set-Cookie: novalue\r\n", ";"},
      // A line feed right after a byte 0x80 or above does not end the line.
      {"Set-Cookie: g=\xB0\nSet-Cookie: h=8;\r\n", "g=\xB0\nSet-Cookie: h=8;"},
      // A byte 0x1A ends the walk.
      {"Set-Cookie: i=9;\x1ASet-Cookie: j=10;\r\nSet-Cookie: k=11;\r\n", "i=9;"},
      {"Set-Cookie: l=12;", "l=12;"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HarvestCookies(Text(c.headers)), Text(c.received)) << c.headers;
}

}  // namespace
}  // namespace vantorel
