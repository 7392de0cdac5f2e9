#include "web/url.h"

#include <gtest/gtest.h>

namespace vantorel {
namespace {

struct AddressCase {
  const char* address;
  const char* host;
  const char* path;
  int port;
};

TEST(AddressSplitting, HostPathAndPort) {
  const AddressCase cases[] = {
      {"http://srv", "srv", "/", 80},
      {"http://SRV:88/p/q?r=1", "srv", "/p/q?r=1", 88},
      {"srv/x", "srv", "/x", 80},
      {"srv:8080", "srv", "/", 8080},
      {"http://www.example.com/file/abc", "www.example.com", "/file/abc", 80},
      // The host ends at "?" and "#" as well as at "/".
      {"http://srv?x=1:2", "srv", "/?x=1:2", 80},
      {"http://srv#top", "srv", "/", 80},
      {"http://srv/p?q#frag", "srv", "/p?q", 80},
      // A scheme inside the query is just part of the query.
      {"http://srv/?to=https://srv2/", "srv", "/?to=https://srv2/", 80},
      // An https address keeps its explicit port.
      {"https://srv:81/x", "srv", "/x", 81},
      {"https://srv/x", "srv", "/x", 443},
      // A user name is never the host.
      {"http://user:secret@srv:81/x", "srv", "/x", 81},
      {"http://srv/a/../b", "srv", "/a/../b", 80},
      {"http://[::1]:8080/x", "[::1]", "/x", 8080},
      {"http://srv/\xC4\xE3\xBA\xC3?q=\xC4\xE3", "srv", "/\xC4\xE3\xBA\xC3?q=\xC4\xE3", 80},
      // The host as written, where the parser would write a numeric host the way inet_aton
      // reads it (0.0.0.8, 127.0.0.1, 0.0.0.16), shorten an IPv6 literal or decode an escape.
      {"http://8:81/x", "8", "/x", 81},
      {"http://127.1/", "127.1", "/", 80},
      {"http://0X10/a", "0x10", "/a", 80},
      {"010", "010", "/", 80},
      {"http://user@2130706433:8080?q", "2130706433", "/?q", 8080},
      {"HTTPS://[0:0::1]:8443/x", "[0:0::1]", "/x", 8443},
      {"http://%41%42c/", "%41%42c", "/", 80},
      // Addresses the parser refuses.
      {"http://srv:abc/x", "", "/", 0},
      {"http://srv:99999/", "", "/", 0},
      {"http://a b/", "", "/", 0},
      {"", "", "/", 0},
  };
  for (const AddressCase& c : cases) {
    const Text address(c.address);
    EXPECT_EQ(UrlHost(address), Text(c.host)) << c.address;
    EXPECT_EQ(UrlPath(address), Text(c.path)) << c.address;
    EXPECT_EQ(UrlPort(address), c.port) << c.address;
  }
}

TEST(AddressSplitting, SchemeComesFromTheStartOnly) {
  EXPECT_EQ(SplitUrl("http://srv/?to=https://srv2/").scheme, "http");
  EXPECT_EQ(SplitUrl("HTTPS://srv/").scheme, "https");
  EXPECT_EQ(SplitUrl("srv/x").scheme, "http");
  EXPECT_EQ(SplitUrl("http://srv/p?q#frag").url, "http://srv/p?q");
  EXPECT_FALSE(SplitUrl(std::string_view("http://srv/\0x", 13)).valid);
}

// UrlHost gives the host as written; the request still goes where the parser reads it.
TEST(AddressSplitting, NumericHostIsConnectedToAsTheParserReadsIt) {
  EXPECT_EQ(SplitUrl("http://8:81/x").host, "0.0.0.8");
  EXPECT_EQ(SplitUrl("http://8:81/x").url, "http://0.0.0.8:81/x");
  EXPECT_EQ(SplitUrl("http://127.1/").host, "127.0.0.1");
  EXPECT_EQ(SplitUrl("http://0x10/").host, "0.0.0.16");
}

}  // namespace
}  // namespace vantorel
