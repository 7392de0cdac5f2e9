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

}  // namespace
}  // namespace vantorel
