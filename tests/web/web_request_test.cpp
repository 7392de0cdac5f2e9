// WebRequest against real servers on 127.0.0.1 inside the test process.
//
// Every server here lives on 127.0.0.1 and cookies ignore ports, so all tests share one cookie
// jar: each test uses cookie names of its own.
#include "web/web_request.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "raw_server.h"
#include "test_server.h"
#include "text/codepage.h"
#include "text/events.h"
#include "web/cookie_store.h"
#include "web/request_headers.h"
#include "web_test_support.h"

namespace vantorel {
namespace {

using namespace std::chrono_literals;
using testing::Captured;
using testing::MillisecondsSince;
using testing::RawServer;
using testing::SilentServer;
using testing::TestServer;
using Clock = std::chrono::steady_clock;

// Before any test runs, while the process has a single thread: proxy variables that would
// break every direct request here, and one that would take the proxied request off its proxy,
// if the web layer read them.
class ProxyVariables : public ::testing::Environment {
 public:
  void SetUp() override {
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      Set(name, "http://127.0.0.1:1");
    }
    Set("no_proxy", "proxied.invalid");
    Set("NO_PROXY", "proxied.invalid");
  }

 private:
  static void Set(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);  // Windows' C library has no setenv
#else
    setenv(name, value, 1);
#endif
  }
};
[[maybe_unused]] ::testing::Environment* const kProxyVariables =
    ::testing::AddGlobalTestEnvironment(new ProxyVariables);

Text Address(const std::string& url) { return Text(url); }
Bytes Raw(std::string_view bytes) { return Bytes(bytes); }

bool Contains(const Text& text, std::string_view part) {
  return text.view().find(part) != std::string_view::npos;
}

// A request head's lines after the request line, as "Name: value".
int CountLines(const std::string& head, std::string_view prefix) {
  int count = 0;
  for (std::size_t at = 0;
       (at = head.find(std::string("\r\n") + std::string(prefix), at)) != std::string::npos; ++at) {
    ++count;
  }
  return count;
}

// ---- The exchange --------------------------------------------------------------------------

TEST(WebRequest, GetReturnsTheBodyAndTheFinalResponseHeaders) {
  TestServer server;
  server.server().Get("/page", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("X-Answer", "42");
    res.set_content("hello", "text/plain");
  });
  server.Start();
  Text address = Address(server.Url("/page"));
  Text headers("untouched");
  const Bytes body = WebRequest(address, 0, Text(), Text(), Bytes(), Text(), 60, &headers);
  EXPECT_EQ(body, Raw("hello"));
  EXPECT_EQ(TextLeft(headers, 17), Text("HTTP/1.1 200 OK\r\n"));
  EXPECT_TRUE(Contains(headers, "\r\nX-Answer: 42\r\n"));
  EXPECT_EQ(TextRight(headers, 4), Text("\r\n\r\n"));
  // Exactly one block.
  EXPECT_EQ(headers.view().find("\r\n\r\n"), headers.size() - 4);
}

TEST(WebRequest, BodiesComeBackByteForByte) {
  std::string large(300000, '\0');
  for (std::size_t i = 0; i < large.size(); ++i)
    large[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  TestServer server;
  server.server().Get("/empty", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("", "application/octet-stream");
  });
  server.server().Get("/zeros", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string("a\0b\0\0c", 6), "application/octet-stream");
  });
  server.server().Get("/large", [&large](const httplib::Request&, httplib::Response& res) {
    res.set_content(large, "application/octet-stream");
  });
  server.Start();
  Text empty = Address(server.Url("/empty"));
  Text zeros = Address(server.Url("/zeros"));
  Text big = Address(server.Url("/large"));
  EXPECT_EQ(WebRequest(empty), Bytes());
  EXPECT_EQ(WebRequest(zeros), Raw(std::string_view("a\0b\0\0c", 6)));
  EXPECT_EQ(WebRequest(big).view(), large);
}

TEST(WebRequest, SendsTheDefaultHeaderLinesAndNoneOfLibcurlsOwn) {
  // With nothing stored, whatever other tests have left.
  ProcessCookieStore().Clear();
  Captured<std::string> head;
  RawServer server([&head](RawServer& s, int connection, const std::string& request) {
    head.Set(request);
    s.Send(connection, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  });
  Text address = Address(server.Url("/x?q=1"));
  ASSERT_EQ(WebRequest(address), Raw("ok"));
  const std::string sent = head.Get();
  EXPECT_EQ(sent.substr(0, 19), "GET /x?q=1 HTTP/1.1");
  EXPECT_EQ(CountLines(sent, "User-Agent: "), 1);
  EXPECT_EQ(CountLines(sent, "User-Agent: " + DefaultUserAgent().str() + "\r\n"), 1);
  EXPECT_EQ(CountLines(sent, "Accept: "), 1);
  EXPECT_EQ(CountLines(sent,
                       "Accept: image/gif, image/bmp, image/x-xbitmap, image/jpeg, "
                       "image/pjpeg, application/x-shockwave-flash, "
                       "application/vnd.ms-excel, application/vnd.ms-powerpoint, "
                       "application/msword, */*\r\n"),
            1);
  EXPECT_EQ(CountLines(sent, "Referer: " + server.Url("/x?q=1") + "\r\n"), 1);
  EXPECT_EQ(CountLines(sent, "Accept-Language: zh-cn\r\n"), 1);
  EXPECT_EQ(CountLines(sent, "Expect"), 0);
  EXPECT_EQ(CountLines(sent, "Cookie"), 0) << sent;
}

TEST(WebRequest, ExtraHeadersReplaceTheDefaults) {
  Captured<std::string> head;
  RawServer server([&head](RawServer& s, int connection, const std::string& request) {
    head.Set(request);
    s.Send(connection, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
  });
  Text address = Address(server.Url("/x"));
  WebRequest(address, 0, Text(), Text("user-agent: Tester\r\nAccept-Language: en\r\n"));
  const std::string sent = head.Get();
  EXPECT_EQ(CountLines(sent, "User-Agent: "), 0);
  EXPECT_EQ(CountLines(sent, "user-agent: Tester\r\n"), 1);
  EXPECT_EQ(CountLines(sent, "Accept-Language: en\r\n"), 1);
  // "Accept" occurs inside "Accept-Language", so no Accept line at all.
  EXPECT_EQ(CountLines(sent, "Accept: "), 0);
  EXPECT_EQ(CountLines(sent, "Referer: "), 1);
}

TEST(WebRequest, MethodOnePostsTheFormDataAnyOtherGets) {
  Captured<std::string> seen;
  TestServer server;
  const auto record = [&seen](const httplib::Request& req, httplib::Response& res) {
    seen.Set(req.method + "|" + req.body + "|" + req.get_header_value("Content-Type") + "|" +
             req.get_header_value("Content-Length"));
    res.set_content("done", "text/plain");
  };
  server.server().Post("/form", record);
  server.server().Get("/form", record);
  server.Start();
  Text address = Address(server.Url("/form"));
  EXPECT_EQ(WebRequest(address, 1, Text(), Text(), Raw("a=1&b=%D6%D0")), Raw("done"));
  EXPECT_EQ(seen.Get(), "POST|a=1&b=%D6%D0|application/x-www-form-urlencoded|12");
  // Form data is bytes, zero bytes included.
  EXPECT_EQ(WebRequest(address, 1, Text(), Text(), Raw(std::string_view("a\0b", 3))), Raw("done"));
  EXPECT_EQ(seen.Get(), std::string("POST|a\0b|application/x-www-form-urlencoded|3", 44));
  // A POST without form data sends no content type and no data.
  EXPECT_EQ(WebRequest(address, 1), Raw("done"));
  EXPECT_EQ(seen.Get(), "POST|||0");
  for (const int method : {0, 2, -1}) {
    EXPECT_EQ(WebRequest(address, method, Text(), Text(), Raw("ignored")), Raw("done"));
    EXPECT_EQ(seen.Get(), "GET|||") << method;
  }
}

TEST(WebRequest, ConversionCodesTurnTheBodyIntoGbk) {
  TestServer server;
  // "简体中文" in UTF-8, then a zero byte and more.
  const std::string utf8 = "\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87";
  // "中國話" in Big5: the traditional 國 and 話 come back simplified.
  const std::string big5 = "\xA4\xA4\xB0\xEA\xB8\xDC";
  server.server().Get("/utf8", [&utf8](const httplib::Request&, httplib::Response& res) {
    res.set_content(utf8 + std::string("\0tail", 5), "text/html; charset=utf-8");
  });
  server.server().Get("/big5", [&big5](const httplib::Request&, httplib::Response& res) {
    res.set_content(big5, "text/html; charset=big5");
  });
  server.Start();
  Text utf8Address = Address(server.Url("/utf8"));
  Text big5Address = Address(server.Url("/big5"));
  EXPECT_EQ(WebRequest(utf8Address, 0, Text(), Text(), Bytes(), Text(), 60, nullptr, kUtf8ToGbk),
            ToBytes(GbkLiteral(u8"简体中文")));
  EXPECT_EQ(WebRequest(big5Address, 0, Text(), Text(), Bytes(), Text(), 60, nullptr,
                       kBig5ToSimplifiedGbk),
            ToBytes(GbkLiteral(u8"中国话")));
  // Code 0, and any code not listed, leave the body raw, zero byte and all.
  for (const int conversion : {int{kRawBody}, 3, -1}) {
    EXPECT_EQ(WebRequest(utf8Address, 0, Text(), Text(), Bytes(), Text(), 60, nullptr, conversion),
              Raw(utf8 + std::string("\0tail", 5)))
        << conversion;
  }
}

// ---- The address ---------------------------------------------------------------------------

TEST(WebRequest, AddressWithoutSchemeGainsHttpInTheCallersVariable) {
  TestServer server;
  server.server().Get("/x", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("x", "text/plain");
  });
  server.Start();
  Text bare = Address(server.HostAndPort() + "/x");
  EXPECT_EQ(WebRequest(bare), Raw("x"));
  EXPECT_EQ(bare, Address(server.Url("/x")));

  Text plain = Address(server.Url("/x"));
  WebRequest(plain);
  EXPECT_EQ(plain, Address(server.Url("/x")));

  // Only exact lower-case bytes count as a scheme.
  Text capitals = Address("HTTP://" + server.HostAndPort() + "/x");
  WebRequest(capitals, 0, Text(), Text(), Bytes(), Text(), 5);
  EXPECT_EQ(capitals, Address("http://HTTP://" + server.HostAndPort() + "/x"));
}

TEST(WebRequest, BlankAddressReturnsEmptyAndTouchesNothing) {
  ASSERT_TRUE(WaitForRequestThreads(10s));
  Text headers("kept headers");
  Text cookies("kept cookies");
  Text blank = Text(" ") + GbkLiteral(u8"\u3000") + Text(" ");
  const Text before = blank;
  EXPECT_EQ(WebRequest(blank, 0, Text(), Text(), Bytes(), Text(), 60, &headers, 0, &cookies),
            Bytes());
  EXPECT_EQ(blank, before);
  EXPECT_EQ(headers, Text("kept headers"));
  EXPECT_EQ(cookies, Text("kept cookies"));
  EXPECT_EQ(RequestThreadsRunning(), 0);
}

// ---- Cookies -------------------------------------------------------------------------------

TEST(WebRequest, CookiesSetByOneRequestAreSentByTheNextOnAnotherThread) {
  // The received-cookie text follows the order of the Set-Cookie lines, so they come from a
  // server that sends them in the order written. Cookies ignore ports: the echo server is sent
  // what the other one set.
  RawServer setter([](RawServer& s, int connection, const std::string&) {
    s.Send(connection,
           "HTTP/1.1 200 OK\r\nSet-Cookie: jarA=1; path=/\r\nSet-Cookie: jarB=2; path=/\r\n"
           "Content-Length: 3\r\n\r\nset");
  });
  Captured<std::string> cookieHeader;
  TestServer server;
  server.server().Get("/echo",
                      [&cookieHeader](const httplib::Request& req, httplib::Response& res) {
                        cookieHeader.Set(req.get_header_value("Cookie"));
                        res.set_content("echo", "text/plain");
                      });
  server.Start();
  Text received("untouched");
  std::thread([&] {
    Text address = Address(setter.Url("/set"));
    WebRequest(address, 0, Text(), Text(), Bytes(), Text(), 60, nullptr, 0, &received);
  }).join();
  EXPECT_EQ(received, Text("jarA=1;jarB=2;"));
  std::thread([&] {
    Text address = Address(server.Url("/echo"));
    WebRequest(address);
  }).join();
  EXPECT_TRUE(Contains(Text(cookieHeader.Get()), "jarA=1")) << cookieHeader.Get();
  EXPECT_TRUE(Contains(Text(cookieHeader.Get()), "jarB=2")) << cookieHeader.Get();
}

// Every way an answer deletes a cookie, whether or not the request sent cookies of its own.
// The deleting answer also sets a cookie after it, as the engine then drops the deleted one.
TEST(WebRequest, ACookieTheServerDeletesIsGoneForLaterRequests) {
  Captured<std::string> cookieHeader;
  TestServer server;
  server.server().Get(R"(/set/(\w+))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("Set-Cookie", req.matches[1].str() + "=1; path=/");
    res.set_content("", "text/plain");
  });
  static const char* const kWays[] = {"Max-Age=0", "Max-Age=-1",
                                      "Expires=Thu, 01 Jan 1970 00:00:01 GMT"};
  server.server().Get(
      R"(/delete/(\d)/(\w+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_header("Set-Cookie",
                       req.matches[2].str() + "=; path=/; " + kWays[std::stoi(req.matches[1])]);
        res.set_header("Set-Cookie", "deleteAfter=1; path=/");
        res.set_content("", "text/plain");
      });
  server.server().Get("/echo",
                      [&cookieHeader](const httplib::Request& req, httplib::Response& res) {
                        cookieHeader.Set(req.get_header_value("Cookie"));
                        res.set_content("", "text/plain");
                      });
  server.Start();
  const auto get = [&server](const std::string& path, const Text& cookies = Text()) {
    Text address = Address(server.Url(path));
    WebRequest(address, 0, Text(), Text(), Bytes(), cookies);
  };
  const struct {
    const char* name;
    int way;          // in kWays
    const char* own;  // the request's own cookies
  } cases[] = {
      {"deleteMaxAge", 0, ""},   {"deleteMaxAgeOwn", 0, "own=1"},
      {"deleteNegative", 1, ""}, {"deleteNegativeOwn", 1, "own=1"},
      {"deleteExpires", 2, ""},  {"deleteExpiresOwn", 2, "own=1"},
  };
  for (const auto& c : cases) {
    const std::string name = c.name;
    SCOPED_TRACE(name);
    get("/set/" + name);
    get("/set/deleteKept");
    get("/echo");
    ASSERT_TRUE(Contains(Text(cookieHeader.Get()), name + "=1")) << cookieHeader.Get();
    get("/delete/" + std::to_string(c.way) + "/" + name, Text(c.own));
    get("/echo");
    EXPECT_FALSE(Contains(Text(cookieHeader.Get()), name + "=")) << cookieHeader.Get();
    EXPECT_TRUE(Contains(Text(cookieHeader.Get()), "deleteKept=1")) << cookieHeader.Get();
  }
}

TEST(WebRequest, ExplicitCookiesReplaceTheStoredOnesButWhatTheyBringIsStored) {
  Captured<std::string> cookieHeader;
  TestServer server;
  server.server().Get("/set", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "ownStored=1; path=/");
    res.set_content("", "text/plain");
  });
  server.server().Get("/echo",
                      [&cookieHeader](const httplib::Request& req, httplib::Response& res) {
                        cookieHeader.Set(req.get_header_value("Cookie"));
                        res.set_header("Set-Cookie", "ownBrought=2; path=/");
                        res.set_content("", "text/plain");
                      });
  server.Start();
  Text set = Address(server.Url("/set"));
  Text echo = Address(server.Url("/echo"));
  WebRequest(set);
  Text received;
  WebRequest(echo, 0, Text(), Text(), Bytes(), Text("ownK=v"), 60, nullptr, 0, &received);
  EXPECT_EQ(cookieHeader.Get(), "ownK=v");
  EXPECT_EQ(received, Text("ownBrought=2;"));
  // The next request without cookies of its own sends the stored ones, the new one included.
  WebRequest(echo);
  const Text sent(cookieHeader.Get());
  EXPECT_TRUE(Contains(sent, "ownStored=1")) << cookieHeader.Get();
  EXPECT_TRUE(Contains(sent, "ownBrought=2")) << cookieHeader.Get();
  EXPECT_FALSE(Contains(sent, "ownK")) << cookieHeader.Get();
}

TEST(WebRequest, CookiesStoredForARequestWithItsOwnKeepTheirAttributes) {
  Captured<std::string> cookieHeader;
  TestServer server;
  server.server().Get("/set", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "attrRoot=1; Path=/");
    res.set_header("Set-Cookie", "attrSub=2; path=/sub; HttpOnly");
    res.set_header("Set-Cookie", "attrGone=3; Max-Age=0");
    res.set_content("", "text/plain");
  });
  const auto echo = [&cookieHeader](const httplib::Request& req, httplib::Response& res) {
    cookieHeader.Set(req.get_header_value("Cookie"));
    res.set_content("", "text/plain");
  };
  server.server().Get("/echo", echo);
  server.server().Get("/sub/echo", echo);
  server.Start();
  Text set = Address(server.Url("/set"));
  WebRequest(set, 0, Text(), Text(), Bytes(), Text("attrOwn=0"));
  Text root = Address(server.Url("/echo"));
  WebRequest(root);
  Text sent(cookieHeader.Get());
  EXPECT_TRUE(Contains(sent, "attrRoot=1")) << sent.str();
  EXPECT_FALSE(Contains(sent, "attrSub")) << sent.str();
  EXPECT_FALSE(Contains(sent, "attrGone")) << sent.str();
  Text sub = Address(server.Url("/sub/echo"));
  WebRequest(sub);
  sent = Text(cookieHeader.Get());
  EXPECT_TRUE(Contains(sent, "attrSub=2")) << sent.str();
}

// ---- Redirects -----------------------------------------------------------------------------

TEST(WebRequest, RedirectsAreFollowedOrNotAsAsked) {
  TestServer server;
  server.server().Get("/from", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Set-Cookie", "hopCookie=1; path=/");
    res.set_redirect("/to");
    res.set_content("moved", "text/plain");
  });
  server.server().Get("/to", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("arrived:" + req.get_header_value("Cookie"), "text/plain");
  });
  server.Start();
  Text address = Address(server.Url("/from"));
  Text headers;
  Text received;
  const Bytes body =
      WebRequest(address, 0, Text(), Text(), Bytes(), Text(), 60, &headers, 0, &received);
  EXPECT_EQ(TextLeft(BytesToText(body), 8), Text("arrived:"));
  // The cookie the redirect set was stored and sent on to the target.
  EXPECT_TRUE(Contains(BytesToText(body), "hopCookie=1")) << body.view();
  EXPECT_EQ(TextLeft(headers, 17), Text("HTTP/1.1 200 OK\r\n"));
  EXPECT_FALSE(Contains(headers, "302")) << headers.str();
  // Only the final response's cookies are reported, though the hop's were stored.
  EXPECT_EQ(received, Text());

  EXPECT_EQ(
      WebRequest(address, 0, Text(), Text(), Bytes(), Text(), 60, &headers, 0, &received, false),
      Raw("moved"));
  EXPECT_EQ(TextLeft(headers, 20), Text("HTTP/1.1 302 Found\r\n"));
  EXPECT_EQ(received, Text("hopCookie=1;"));
}

TEST(WebRequest, RedirectedPostBecomesAGetExceptFor307And308) {
  Captured<std::string> seen;
  TestServer server;
  server.server().Post(R"(/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    res.set_redirect("/target", std::stoi(req.matches[1].str()));
  });
  const auto target = [&seen](const httplib::Request& req, httplib::Response& res) {
    seen.Set(req.method + "|" + req.body + "|" + req.get_header_value("Content-Type"));
    res.set_content("t", "text/plain");
  };
  server.server().Get("/target", target);
  server.server().Post("/target", target);
  server.Start();
  constexpr std::string_view kGet = "GET||";
  constexpr std::string_view kPost = "POST|k=v|application/x-www-form-urlencoded";
  const std::pair<int, std::string_view> cases[] = {
      {301, kGet}, {302, kGet}, {303, kGet}, {307, kPost}, {308, kPost}};
  for (const auto& [status, expected] : cases) {
    SCOPED_TRACE(status);
    seen.Set("");
    Text address = Address(server.Url("/" + std::to_string(status)));
    EXPECT_EQ(WebRequest(address, 1, Text(), Text(), Raw("k=v")), Raw("t"));
    EXPECT_EQ(seen.Get(), expected);
  }
}

TEST(WebRequest, OwnCookiesStayWithTheFirstOrigin) {
  Captured<std::string> elsewhere;
  Captured<std::string> home;
  TestServer other;
  other.server().Get("/", [&elsewhere](const httplib::Request& req, httplib::Response& res) {
    elsewhere.Set(req.has_header("Cookie") ? req.get_header_value("Cookie") : "none");
    res.set_content("other", "text/plain");
  });
  other.Start();
  TestServer server;
  server.server().Get("/away", [&other](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(other.Url("/"));
  });
  server.server().Get(
      "/stay", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/here"); });
  server.server().Get("/here", [&home](const httplib::Request& req, httplib::Response& res) {
    home.Set(req.get_header_value("Cookie"));
    res.set_content("here", "text/plain");
  });
  server.Start();
  Text away = Address(server.Url("/away"));
  EXPECT_EQ(WebRequest(away, 0, Text(), Text(), Bytes(), Text("originOwn=1")), Raw("other"));
  EXPECT_EQ(elsewhere.Get(), "none");
  Text stay = Address(server.Url("/stay"));
  EXPECT_EQ(WebRequest(stay, 0, Text(), Text(), Bytes(), Text("originOwn=1")), Raw("here"));
  EXPECT_EQ(home.Get(), "originOwn=1");
}

// ---- Two origins on one server ------------------------------------------------------------

// One server under two names, 127.0.0.1 and localhost: two origins to a client. It sets a cookie
// (/set/NAME sets NAME=1), redirects (/to?url=...), and keeps the header lines of every request
// to /to and /headers as they came, repeated lines and empty values included. /to?...url=X
// redirects to X, whatever comes before "url=".
class TwoOrigins : public ::testing::Test {
 protected:
  struct Seen {
    std::vector<std::pair<std::string, std::string>> lines;  // names in lower case

    std::vector<std::string> Values(std::string_view name) const {
      std::vector<std::string> values;
      for (const auto& [key, value] : lines) {
        if (key == name) values.push_back(value);
      }
      return values;
    }
    std::string Value(std::string_view name) const {
      const std::vector<std::string> values = Values(name);
      return values.empty() ? "(none)" : values.front();
    }
  };

  TwoOrigins()
      : server_([this](RawServer& s, int connection, const std::string& request) {
          const std::string target = request.substr(4, request.find(' ', 4) - 4);
          if (target.starts_with("/set/")) {
            s.Send(connection, "HTTP/1.1 200 OK\r\nSet-Cookie: " + target.substr(5) +
                                   "=1; path=/\r\nContent-Length: 3\r\n\r\nset");
            return;
          }
          Keep(request);
          if (target.starts_with("/to?")) {
            s.Send(connection,
                   "HTTP/1.1 302 Found\r\nLocation: " + target.substr(target.find("url=") + 4) +
                       "\r\nContent-Length: 0\r\n\r\n");
          } else {
            s.Send(connection, "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nheaders");
          }
        }) {}

  // "{A}", "{B}" and "{C}" become 127.0.0.1:PORT, localhost:PORT and LOCALHOST:PORT.
  std::string Expand(std::string pattern) const {
    const std::string port = std::to_string(server_.port());
    const std::pair<std::string, std::string> names[] = {
        {"{A}", "127.0.0.1:" + port}, {"{B}", "localhost:" + port}, {"{C}", "LOCALHOST:" + port}};
    for (const auto& [from, to] : names) {
      for (std::size_t at; (at = pattern.find(from)) != std::string::npos;)
        pattern.replace(at, from.size(), to);
    }
    return pattern;
  }

  void Keep(const std::string& request) {
    Seen seen;
    std::size_t at = request.find("\r\n") + 2;
    for (std::size_t end; (end = request.find("\r\n", at)) != std::string::npos && end > at;
         at = end + 2) {
      const std::string line = request.substr(at, end - at);
      const std::size_t colon = line.find(':');
      std::string name = line.substr(0, colon);
      for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const std::size_t value = std::min(line.find_first_not_of(' ', colon + 1), line.size());
      seen.lines.emplace_back(name, line.substr(value));
    }
    journal_.Update([&seen](std::vector<Seen>& journal) { journal.push_back(std::move(seen)); });
  }

  Captured<std::vector<Seen>> journal_;
  RawServer server_;
};

// One request and what the server must have seen of it. Cookie names are this table's own:
// other tests store cookies for 127.0.0.1 too.
struct OriginCase {
  const char* name;
  std::vector<const char*> setUp;  // fetched first, to store cookies
  const char* address;
  const char* extraHeaders;
  const char* cookies;
  // The last request the server got:
  const char* host;                    // its Host line
  const char* referer;                 // its Referer line; nullptr: not looked at
  int cookieLines;                     // how many Cookie lines it has; -1: not looked at
  std::vector<const char*> sent;       // each in its Cookie line
  std::vector<const char*> notSent;    // none in its Cookie line
  std::vector<const char*> lines;      // header lines it has, "name: value"
  std::vector<const char*> firstSent;  // each in the Cookie line of the first request
  std::vector<const char*> leaks;      // in no line that localhost got, nor in any Referer
  std::vector<const char*> staysHome;  // in no line that localhost got
};

class OriginCases : public TwoOrigins {
 protected:
  void Check(const OriginCase& c) {
    SCOPED_TRACE(c.name);
    for (const char* setUp : c.setUp) {
      Text address = Address(Expand(setUp));
      ASSERT_EQ(WebRequest(address), Raw("set"));
    }
    journal_.Set({});
    Text address = Address(Expand(c.address));
    ASSERT_EQ(
        WebRequest(address, 0, Text(), Text(Expand(c.extraHeaders)), Bytes(), Text(c.cookies)),
        Raw("headers"));
    const std::vector<Seen> journal = journal_.Get();
    ASSERT_FALSE(journal.empty());
    const Seen& last = journal.back();
    const auto cookieLine = [](const Seen& seen) {
      std::string all;
      for (const std::string& value : seen.Values("cookie"))
        all += value + "|";
      return all;
    };
    EXPECT_EQ(last.Value("host"), Expand(c.host));
    if (c.referer != nullptr) {
      EXPECT_EQ(last.Value("referer"), Expand(c.referer));
    }
    if (c.cookieLines >= 0) {
      EXPECT_EQ(last.Values("cookie").size(), static_cast<std::size_t>(c.cookieLines))
          << cookieLine(last);
    }
    for (const char* cookie : c.sent)
      EXPECT_NE(cookieLine(last).find(cookie), std::string::npos) << cookieLine(last);
    for (const char* cookie : c.notSent)
      EXPECT_EQ(cookieLine(last).find(cookie), std::string::npos) << cookieLine(last);
    for (const char* line : c.lines) {
      const std::string wanted = Expand(line);
      const std::size_t colon = wanted.find(": ");
      const std::vector<std::string> values = last.Values(wanted.substr(0, colon));
      EXPECT_NE(std::find(values.begin(), values.end(), wanted.substr(colon + 2)), values.end())
          << wanted;
    }
    for (const char* cookie : c.firstSent)
      EXPECT_NE(cookieLine(journal.front()).find(cookie), std::string::npos)
          << cookieLine(journal.front());
    for (const Seen& seen : journal) {
      const bool otherOrigin = seen.Value("host") == Expand("{B}");
      for (const auto& [name, value] : seen.lines) {
        if (!otherOrigin && name != "referer") continue;
        const std::string line = name + ": " + value;
        for (const char* leak : c.leaks)
          EXPECT_EQ(line.find(Expand(leak)), std::string::npos) << line;
        for (const char* home : c.staysHome) {
          if (otherOrigin) {
            EXPECT_EQ(line.find(Expand(home)), std::string::npos) << line;
          }
        }
      }
    }
  }
};

TEST_F(OriginCases, RedirectsLeaveWhatBelongsToTheFirstOriginBehind) {
  const OriginCase cases[] = {
      {"another origin's Referer is the first address's origin alone",
       {},
       "http://user:passwd@{A}/to?url=http://{B}/headers#frag",
       "",
       "",
       "{B}",
       "http://{A}/",
       -1,
       {},
       {},
       {},
       {},
       {"passwd", "frag", "authorization: "},
       {"/to?"}},
      {"a share code in the first address's query reaches no other origin",
       {},
       "http://{A}/to?pwd=secret&url=http://{B}/headers",
       "",
       "",
       "{B}",
       "http://{A}/",
       -1,
       {},
       {},
       {},
       {},
       {},
       {"pwd=secret"}},
      {"the same origin's Referer is the first address",
       {},
       "http://{A}/to?pwd=secret&url=http://{A}/headers#frag",
       "",
       "",
       "{A}",
       "http://{A}/to?pwd=secret&url=http://{A}/headers",
       -1,
       {},
       {},
       {},
       {},
       {},
       {}},
      {"a cookie stored for the first origin and a caller's Host line stay behind",
       {"http://{A}/set/xo_store"},
       "http://{A}/to?url=http://{B}/headers",
       "Host: {A}\r\n",
       "",
       "{B}",
       nullptr,
       -1,
       {},
       {"xo_store"},
       {},
       {"xo_store=1"},
       {"host: {A}"},
       {}},
      {"the caller's Authorization and Cookie lines stay behind",
       {},
       "http://{A}/to?url=http://{B}/headers",
       "Authorization: Basic eDp5\r\nCookie: xo_line=1\r\n",
       "",
       "{B}",
       nullptr,
       -1,
       {},
       {"xo_line"},
       {},
       {"xo_line=1"},
       {"authorization: "},
       {}},
      {"cookies of its own stay behind",
       {},
       "http://{A}/to?url=http://{B}/headers",
       "",
       "xo_own=1",
       "{B}",
       nullptr,
       -1,
       {},
       {"xo_own"},
       {},
       {"xo_own=1"},
       {},
       {}},
      {"the other origin gets its own stored cookies",
       {"http://{B}/set/xo_there"},
       "http://{A}/to?url=http://{B}/headers",
       "",
       "",
       "{B}",
       nullptr,
       1,
       {"xo_there=1"},
       {},
       {},
       {},
       {},
       {}},
      {"a host in other letters is the same origin: lines and stored cookies stay",
       {"http://{B}/set/xo_case"},
       "http://{B}/to?url=http://{C}/headers",
       "X-Extra: 1\r\nAuthorization: Basic eDp5\r\n",
       "",
       "{C}",
       nullptr,
       1,
       {"xo_case=1"},
       {},
       {"x-extra: 1", "authorization: Basic eDp5"},
       {"xo_case=1"},
       {},
       {}},
      {"a host in other letters is the same origin: cookies of its own stay",
       {},
       "http://{B}/to?url=http://{C}/headers",
       "",
       "xo_case_own=1",
       "{C}",
       nullptr,
       1,
       {"xo_case_own=1"},
       {"xo_case="},
       {},
       {"xo_case_own=1"},
       {},
       {}},
  };
  for (const OriginCase& c : cases)
    Check(c);
}

TEST_F(OriginCases, EveryRequestSendsOneCookieLineAtMost) {
  const OriginCase cases[] = {
      {"a blank cookies argument counts as none",
       {"http://{A}/set/xo_blank"},
       "http://{A}/headers",
       "",
       " ",
       "{A}",
       "http://{A}/headers",
       1,
       {"xo_blank=1"},
       {},
       {},
       {},
       {},
       {}},
      {"a caller's Cookie line joins the stored cookies",
       {"http://{A}/set/xo_joined"},
       "http://{A}/headers",
       "Cookie: xo_extra=2\r\n",
       "",
       "{A}",
       nullptr,
       1,
       {"xo_joined=1", "xo_extra=2"},
       {},
       {},
       {},
       {},
       {}},
      {"cookies of its own replace the stored ones",
       {"http://{A}/set/xo_replaced"},
       "http://{A}/headers",
       "",
       "xo_mine=3",
       "{A}",
       nullptr,
       1,
       {"xo_mine=3"},
       {"xo_replaced"},
       {},
       {},
       {},
       {}},
      {"cookies of its own and a caller's Cookie line go in one line",
       {},
       "http://{A}/headers",
       "Cookie: xo_extra=4\r\n",
       "xo_mine=4",
       "{A}",
       nullptr,
       1,
       {"xo_mine=4", "xo_extra=4"},
       {},
       {},
       {},
       {},
       {}},
  };
  for (const OriginCase& c : cases)
    Check(c);
}

TEST(WebRequest, LoadsAndInitialisesTheLibraryOncePerProcess) {
  TestServer server;
  server.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("once", "text/plain");
  });
  server.Start();
  for (int i = 0; i < 4; ++i) {
    std::thread([&server] {
      Text address = Address(server.Url("/"));
      EXPECT_EQ(WebRequest(address), Raw("once"));
    }).join();
  }
  const WebLibraryCounts counts = WebLibraryLoads();
  EXPECT_EQ(counts.loads, 1);
  EXPECT_EQ(counts.initialisations, 1);
}

// ---- Proxies -------------------------------------------------------------------------------

TEST(WebRequest, ProxyServesHttpRequestsOnly) {
  Captured<std::string> proxied;
  TestServer proxy;
  proxy.server().Get(".*", [&proxied](const httplib::Request& req, httplib::Response& res) {
    proxied.Set(req.target);
    res.set_content("via proxy", "text/plain");
  });
  proxy.Start();
  Text http = Address("http://proxied.invalid/p?q=1");
  EXPECT_EQ(WebRequest(http, 0, Text(proxy.HostAndPort())), Raw("via proxy"));
  EXPECT_EQ(proxied.Get(), "http://proxied.invalid/p?q=1");

  // An https request goes straight to its host: the silent server sees the connection.
  proxied.Set("");
  SilentServer silent;
  Text https = Address("https://127.0.0.1:" + std::to_string(silent.port()) + "/");
  EXPECT_EQ(WebRequestWithin(1000ms, https, 0, Text(proxy.HostAndPort())),
            ToBytes(TimeoutMessage()));
  EXPECT_EQ(silent.AcceptedCount(), 1);
  EXPECT_EQ(proxied.Get(), "");
}

// ---- Timeouts ------------------------------------------------------------------------------

TEST(WebRequest, ARequestWhoseThreadCannotBeMadeFailsAtOnce) {
  TestServer server;
  server.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("answered", "text/plain");
  });
  server.Start();
  Text address = Address(server.Url("/"));
  Text headers("kept");
  RefuseThreadsForTesting(true);
  const Clock::time_point start = Clock::now();
  const Bytes body = WebRequestWithin(20s, address, 0, Text(), Text(), Bytes(), Text(), &headers);
  const long long took = MillisecondsSince(start);
  RefuseThreadsForTesting(false);
  // A failure, not the timeout message, and long before the timeout: a fault detector.
  EXPECT_EQ(body, Bytes());
  EXPECT_EQ(headers, Text("kept"));
  EXPECT_LT(took, 2000);
  EXPECT_EQ(WebRequestWithin(20s, address), Raw("answered"));
}

// A name lookup that never ends: scripts/silent-resolver-test.sh runs this where the resolver
// takes every question and answers none. Skipped elsewhere, where lookups of unknown names end.
TEST(WebRequest, AnAbandonedRequestDoesNotWaitForItsNameLookup) {
  if (std::getenv("VANTOREL_SILENT_RESOLVER") == nullptr) {
    GTEST_SKIP() << "needs a resolver that never answers (scripts/silent-resolver-test.sh)";
  }
  ASSERT_TRUE(WaitForRequestThreads(5s));
  Text address("http://unanswered.example/");
  const Clock::time_point start = Clock::now();
  EXPECT_EQ(WebRequestWithin(1000ms, address), ToBytes(TimeoutMessage()));
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(RequestThreadsRunning(), 0) << MillisecondsSince(start) << " ms after the start";
  // The lookup itself may go on in libcurl's resolver thread; no request thread waits for it.
  EXPECT_TRUE(WaitForRequestThreads(5s));
}

TEST(WebRequest, TimeoutMessageIsTheFixedGbkText) {
  EXPECT_EQ(TimeoutMessage().size(), 94u);
  EXPECT_EQ(TextLeft(TimeoutMessage(), 8), GbkLiteral(u8"超时返回"));
}

TEST(WebRequest, SilentServerGivesTheTimeoutMessageOnTimeAndLeavesOutputsAlone) {
  SilentServer silent;
  Text address = Address(silent.Url("/"));
  Text headers("kept headers");
  Text cookies("kept cookies");
  const auto start = Clock::now();
  const Bytes body =
      WebRequest(address, 0, Text(), Text(), Bytes(), Text(), 1, &headers, 1, &cookies);
  const long long elapsed = MillisecondsSince(start);
  // Raw bytes, although a conversion was asked for.
  EXPECT_EQ(body, ToBytes(TimeoutMessage()));
  EXPECT_GE(elapsed, 1000);
  EXPECT_LT(elapsed, 3000);
  EXPECT_EQ(headers, Text("kept headers"));
  EXPECT_EQ(cookies, Text("kept cookies"));
  // The abandoned request ends by itself, woken at once rather than at its next poll.
  EXPECT_TRUE(WaitForRequestThreads(500ms));
}

TEST(WebRequest, ZeroOrNegativeTimeoutAnswersAtOnce) {
  TestServer server;
  server.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("fast", "text/plain");
  });
  server.Start();
  for (const int timeout : {0, -1, -2147483647 - 1}) {
    Text address = Address(server.Url("/"));
    Text headers("kept");
    const auto start = Clock::now();
    EXPECT_EQ(WebRequest(address, 0, Text(), Text(), Bytes(), Text(), timeout, &headers),
              ToBytes(TimeoutMessage()));
    EXPECT_LT(MillisecondsSince(start), 2000);
    EXPECT_EQ(headers, Text("kept"));
  }
}

TEST(WebRequest, AnAnswerInTimeIsNotTheTimeoutMessage) {
  TestServer server;
  server.server().Get("/slow", [&server](const httplib::Request&, httplib::Response& res) {
    server.Stall(100ms);
    res.set_content("slow", "text/plain");
  });
  server.Start();
  Text address = Address(server.Url("/slow"));
  EXPECT_EQ(WebRequestWithin(5s, address), Raw("slow"));
}

std::atomic<int> pumpCalls{0};
std::atomic<int> pumpDelayMs{0};
void CountingPump() {
  ++pumpCalls;
  std::this_thread::sleep_for(std::chrono::milliseconds(pumpDelayMs.load()));
}

class WithEventPump : public ::testing::Test {
 protected:
  void SetUp() override {
    pumpCalls = 0;
    SetEventPump(&CountingPump);
  }
  void TearDown() override { SetEventPump(nullptr); }
};

TEST_F(WithEventPump, TheWaitRunsThePumpEveryFewMilliseconds) {
  SilentServer silent;
  Text address = Address(silent.Url("/"));
  const auto start = Clock::now();
  EXPECT_EQ(WebRequestWithin(1000ms, address), ToBytes(TimeoutMessage()));
  const long long elapsed = MillisecondsSince(start);
  EXPECT_GE(elapsed, 1000);
  EXPECT_LT(elapsed, 2000);
  EXPECT_GE(pumpCalls, 10);
}

TEST_F(WithEventPump, EventsArrivingAllTheTimeDoNotStretchTheTimeout) {
  pumpDelayMs = 25;
  SilentServer silent;
  Text address = Address(silent.Url("/"));
  const auto start = Clock::now();
  EXPECT_EQ(WebRequestWithin(500ms, address), ToBytes(TimeoutMessage()));
  pumpDelayMs = 0;
  EXPECT_LT(MillisecondsSince(start), 500 + 25 + 1000);
}

TEST_F(WithEventPump, AnAnswerEndsTheWaitBeforeTheTimeout) {
  TestServer server;
  server.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("pumped", "text/plain");
  });
  server.Start();
  Text address = Address(server.Url("/"));
  const auto start = Clock::now();
  EXPECT_EQ(WebRequest(address), Raw("pumped"));
  EXPECT_LT(MillisecondsSince(start), 5000);
  EXPECT_GE(pumpCalls, 1);
}

}  // namespace
}  // namespace vantorel
