// Cookies of hosts with real-looking names: requests go through a proxy on 127.0.0.1, which
// answers for every host itself, so that the engine sees the names the addresses give. Each test
// uses names of its own: the cookie store is the process's.
#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "raw_server.h"
#include "web/cookie_store.h"
#include "web/request_worker.h"
#include "web/web_request.h"
#include "web_test_support.h"

namespace vantorel {
namespace {

using testing::Captured;
using testing::RawServer;
using Clock = std::chrono::steady_clock;

std::string CookieLineOf(const std::string& request) {
  const std::size_t at = request.find("\r\nCookie: ");
  if (at == std::string::npos) return "";
  const std::size_t start = at + 10;
  return request.substr(start, request.find("\r\n", start) - start);
}

// A cookie set by a page at one host, and whether a later request to another host carries it.
// A domain that is a public suffix is refused, as browsers and Debian's libcurl refuse it: a
// page of one site would otherwise fix a cookie for every site under the suffix.
TEST(PublicSuffixes, ACookieForAPublicSuffixIsRefused) {
  Captured<std::string> sent;
  RawServer proxy([&sent](RawServer& s, int connection, const std::string& request) {
    const std::size_t target = request.find(' ') + 1;
    const std::string path = request.substr(target, request.find(' ', target) - target);
    if (const std::size_t set = path.find("/set?"); set != std::string::npos) {
      // /set?COOKIE: the cookie's text as given, with "%20" for its blanks.
      std::string cookie = path.substr(set + 5);
      for (std::size_t at; (at = cookie.find("%20")) != std::string::npos;)
        cookie.replace(at, 3, " ");
      s.Send(connection, "HTTP/1.1 200 OK\r\nSet-Cookie: " + cookie +
                             "\r\nContent-Length: 3\r\nConnection: close\r\n\r\nset");
      return;
    }
    sent.Set(CookieLineOf(request));
    s.Send(connection, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nsent");
  });
  const Text through(proxy.Url("").substr(7));  // "127.0.0.1:PORT"
  const auto get = [&through](const std::string& address) {
    Text url(address);
    return WebRequest(url, 0, through);
  };
  const struct {
    const char* page;    // where the cookie is set
    const char* cookie;  // its Set-Cookie value
    const char* later;   // the host asked later
    bool carried;        // whether that request carries it
  } cases[] = {
      {"x.com.cn", "pslComCn=1;%20Domain=com.cn;%20Path=/", "y.com.cn", false},
      {"x.co.uk", "pslCoUk=1;%20Domain=co.uk;%20Path=/", "y.co.uk", false},
      {"x.github.io", "pslGithub=1;%20Domain=github.io;%20Path=/", "y.github.io", false},
      {"x.evil.com.cn", "pslSite=1;%20Domain=evil.com.cn;%20Path=/", "y.evil.com.cn", true},
      {"x.com.cn", "pslHost=1;%20Path=/", "x.com.cn", true},
      {"x.com.cn", "pslHostNamed=1;%20Domain=x.com.cn;%20Path=/", "x.com.cn", true},
  };
  for (const auto& c : cases) {
    const std::string name = std::string(c.cookie).substr(0, std::string(c.cookie).find('='));
    SCOPED_TRACE(name);
    ASSERT_EQ(get("http://" + std::string(c.page) + "/set?" + c.cookie),
              Bytes(std::string_view("set")));
    ASSERT_EQ(get("http://" + std::string(c.later) + "/echo"), Bytes(std::string_view("sent")));
    EXPECT_EQ(sent.Get().find(name + "=1") != std::string::npos, c.carried) << sent.Get();
  }
}

// A server that answers every request with 50 fresh cookies and a redirect to itself: each
// request gives up after its redirects, having met some 1,000 cookies. The store keeps its
// bound, and a later request costs what the first did.
TEST(CookieFlood, ARequestAfterManyFreshCookiesIsAsQuickAsTheFirst) {
  constexpr int kPerAnswer = 50;
  int served = 0;  // on the server's thread only
  RawServer proxy([&served](RawServer& s, int connection, const std::string&) {
    std::string answer = "HTTP/1.1 302 Found\r\nLocation: http://flood.test/again\r\n";
    for (int i = 0; i < kPerAnswer; ++i) {
      answer +=
          "Set-Cookie: flood" + std::to_string(served) + "_" + std::to_string(i) + "=1; Path=/\r\n";
    }
    ++served;
    s.Send(connection, answer + "Content-Length: 0\r\nConnection: close\r\n\r\n");
  });
  const std::string through = proxy.Url("").substr(7);
  std::vector<long long> took;
  for (int request = 0; request < 5; ++request) {
    HandOffStream stream;
    ASSERT_TRUE(stream.WriteArray(RequestRecord{ToBytes(Text("http://flood.test/")),
                                                ToBytes(Text("GET")), ToBytes(Text(through)),
                                                Bytes(), Bytes(), Bytes(), ToBytes(ToText(true))}));
    const Clock::time_point start = Clock::now();
    RequestWorker(stream);
    took.push_back(testing::MillisecondsSince(start));
    const std::size_t stored =
        ProcessCookieStore().CookiesFor({"flood.test"}, std::time(nullptr)).size();
    EXPECT_LE(stored, CookieStore::kPerDomain) << "after request " << request + 1;
  }
  // A fault detector with ten times the headroom, and a little more for a first request that
  // met no cookies at all.
  EXPECT_LT(took.back(), 10 * took.front() + 200)
      << "first " << took.front() << " ms, fifth " << took.back() << " ms";
}

}  // namespace
}  // namespace vantorel
