// The process's cookie store: on lines written by hand, and under many transfers at once.
#include "web/cookie_store.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "test_server.h"
#include "web/web_request.h"
#include "web_test_support.h"

namespace vantorel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::TestServer;

constexpr std::int64_t kNow = 1'700'000'000;

// A cookie line as libcurl writes it.
std::string Line(const std::string& domain, const std::string& name, const std::string& value,
                 std::int64_t expires = 0, const std::string& path = "/") {
  const bool tailmatch = domain.starts_with('.');
  return domain + "\t" + (tailmatch ? "TRUE" : "FALSE") + "\t" + path + "\tFALSE\t" +
         std::to_string(expires) + "\t" + name + "\t" + value;
}

// A store holding `lines`, as an engine that was handed nothing hands them back.
void Store(CookieStore& store, const std::vector<std::string>& lines) {
  store.TakeBack({}, lines, kNow);
}

TEST(CookieStore, HandsAHostItsOwnCookiesAndThoseOfTheDomainsItLiesIn) {
  CookieStore store;
  const std::string own = Line("www.example.test", "own", "1");
  const std::string domain = Line(".example.test", "domain", "2");
  const std::string plainDomain = Line("example.test", "plain", "3");
  const std::string alike = Line("ample.test", "alike", "4");
  const std::string below = Line("a.www.example.test", "below", "5");
  const std::string other = Line("127.0.0.1", "other", "6");
  const std::string v6 = Line("::1", "v6", "7");
  const std::string secure = "#HttpOnly_www.example.test\tFALSE\t/\tTRUE\t0\tsecure\t8";
  Store(store, {own, domain, plainDomain, alike, below, other, v6, secure});

  const struct {
    std::vector<std::string> hosts;
    std::vector<std::string> lines;
  } cases[] = {
      // The engine decides whether a domain without a leading dot covers the hosts below it.
      {{"www.example.test"}, {own, domain, plainDomain, secure}},
      {{"WWW.Example.TEST"}, {own, domain, plainDomain, secure}},
      {{"example.test"}, {domain, plainDomain}},
      {{"127.0.0.1", "example.test"}, {domain, plainDomain, other}},
      {{"[::1]"}, {v6}},
      {{"test"}, {}},
      {{""}, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got = store.CookiesFor(c.hosts, kNow);
    std::vector<std::string> wanted = c.lines;
    std::sort(got.begin(), got.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(got, wanted) << c.hosts.front();
  }
}

TEST(CookieStore, TakesBackWhatAnAnswerSetChangedAndDeleted) {
  CookieStore store;
  const std::vector<std::string> given = {Line("srv", "same", "1"), Line("srv", "changed", "1"),
                                          Line("srv", "deleted", "1"),
                                          Line("srv", "dropped", "1", kNow + 100)};
  Store(store, given);
  store.TakeBack(
      given,
      {Line("srv", "same", "1"), Line("srv", "changed", "2"), Line("srv", "deleted", "", 1),
       Line("srv", "new", "3"), Line("srv", "new", "4", 0, "/sub")},
      kNow);
  EXPECT_THAT(store.CookiesFor({"srv"}, kNow),
              ElementsAre(Line("srv", "same", "1"), Line("srv", "changed", "2"),
                          Line("srv", "new", "3"), Line("srv", "new", "4", 0, "/sub")));
}

TEST(CookieStore, AnUnchangedOrDroppedCookieLeavesANewerValueFromElsewhere) {
  CookieStore store;
  const std::vector<std::string> first = {Line("srv", "s", "old"), Line("srv", "t", "old")};
  Store(store, first);
  const std::vector<std::string> given = store.CookiesFor({"srv"}, kNow);
  ASSERT_EQ(given, first);
  // Another transfer stores new values meanwhile.
  store.TakeBack(given, {Line("srv", "s", "new"), Line("srv", "t", "new")}, kNow);
  // This one hands back s as it got it, and no longer holds t.
  store.TakeBack(given, {Line("srv", "s", "old")}, kNow);
  EXPECT_THAT(store.CookiesFor({"srv"}, kNow),
              ElementsAre(Line("srv", "s", "new"), Line("srv", "t", "new")));
  // Held by nobody else, a dropped cookie goes.
  store.TakeBack(store.CookiesFor({"srv"}, kNow), {Line("srv", "s", "new")}, kNow);
  EXPECT_THAT(store.CookiesFor({"srv"}, kNow), ElementsAre(Line("srv", "s", "new")));
}

TEST(CookieStore, ExpiredCookiesAreDroppedNotHandedOut) {
  CookieStore store;
  Store(store, {Line("srv", "soon", "1", kNow + 10), Line("srv", "session", "2")});
  EXPECT_EQ(store.CookiesFor({"srv"}, kNow).size(), 2u);
  EXPECT_THAT(store.CookiesFor({"srv"}, kNow + 10), ElementsAre(Line("srv", "session", "2")));
  EXPECT_EQ(store.Size(), 1u);
}

TEST(CookieStore, HandsOutCookiesInTheOrderTheyWereFirstStored) {
  CookieStore store;
  Store(store, {Line("srv", "b", "1")});
  Store(store, {Line("srv", "a", "1")});
  Store(store, {Line("srv", "b", "2")});
  EXPECT_THAT(store.CookiesFor({"srv"}, kNow),
              ElementsAre(Line("srv", "b", "2"), Line("srv", "a", "1")));
}

TEST(CookieStore, IgnoresLinesThatHoldNoCookie) {
  CookieStore store;
  Store(store, {"", "# Netscape HTTP Cookie File", "srv\tFALSE\t/\tFALSE\t0\tname",
                "srv\tFALSE\t/\tFALSE\tsoon\tname\tvalue", "\tFALSE\t/\tFALSE\t0\tname\tvalue"});
  EXPECT_EQ(store.Size(), 0u);
  EXPECT_THAT(store.CookiesFor({"srv"}, kNow), IsEmpty());
}

// ---- Bounds ----------------------------------------------------------------------------------

// What a server that sets fresh cookies without end leaves: within both bounds, the cookies set
// last kept, the oldest gone.
TEST(CookieStore, KeepsItsBoundsAndLetsTheLeastRecentlySetGo) {
  const struct {
    const char* name;
    int domains;
    int names;
    std::size_t kept;       // in all
    std::size_t perDomain;  // the most of one domain
  } cases[] = {
      {"10,000 names for one domain", 1, 10'000, CookieStore::kPerDomain, CookieStore::kPerDomain},
      {"100 domains of 100 names", 100, 100, CookieStore::kInAll, 100},
      {"a host and the domain above it count apart", 2, 150, 300, 150},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CookieStore store;
    const auto domainOf = [&c](int d) {
      // The third case: a host and the domain it lies in, whose cookies the host also gets.
      if (c.domains == 2) return std::string(d == 0 ? "www.flood.test" : ".flood.test");
      return "d" + std::to_string(d) + ".flood.test";
    };
    std::vector<std::string> all;  // in the order set
    for (int d = 0; d < c.domains; ++d) {
      // In answers of 50, as libcurl takes at most 50 from one answer.
      std::vector<std::string> answer;
      for (int n = 0; n < c.names; ++n) {
        answer.push_back(Line(domainOf(d), "n" + std::to_string(n), "v"));
        all.push_back(answer.back());
        if (answer.size() == 50 || n + 1 == c.names) {
          Store(store, answer);
          answer.clear();
        }
      }
    }
    EXPECT_EQ(store.Size(), c.kept);
    std::size_t most = 0;
    std::vector<std::string> held;
    for (int d = 0; d < c.domains; ++d) {
      const std::string host = domainOf(d).starts_with('.') ? "flood.test" : domainOf(d);
      std::vector<std::string> lines = store.CookiesFor({host}, kNow);
      std::erase_if(lines, [&](const std::string& line) { return !line.starts_with(domainOf(d)); });
      most = std::max(most, lines.size());
      held.insert(held.end(), lines.begin(), lines.end());
    }
    EXPECT_EQ(most, c.perDomain);
    // The cookies kept are the last ones set.
    std::sort(held.begin(), held.end());
    std::vector<std::string> newest(all.end() - static_cast<long>(c.kept), all.end());
    std::sort(newest.begin(), newest.end());
    EXPECT_EQ(held, newest);
  }
}

TEST(CookieStore, ACookieSetAgainCountsAsNewAndExpiredOnesGoFirst) {
  CookieStore store;
  Store(store, {Line("srv", "first", "1"), Line("srv", "soon", "1", kNow + 5)});
  for (int n = 2; n < static_cast<int>(CookieStore::kPerDomain); ++n)
    Store(store, {Line("srv", "n" + std::to_string(n), "1")});
  ASSERT_EQ(store.Size(), CookieStore::kPerDomain);
  // Set again, the oldest becomes the newest; the one that has expired goes before it.
  Store(store, {Line("srv", "first", "2")});
  store.TakeBack({}, {Line("srv", "over1", "1")}, kNow + 5);
  store.TakeBack({}, {Line("srv", "over2", "1")}, kNow + 5);
  const std::vector<std::string> lines = store.CookiesFor({"srv"}, kNow + 5);
  EXPECT_EQ(lines.size(), CookieStore::kPerDomain);
  const auto has = [&lines](const std::string& name) {
    return std::any_of(lines.begin(), lines.end(), [&name](const std::string& line) {
      return line.find("\t" + name + "\t") != std::string::npos;
    });
  };
  EXPECT_TRUE(has("first"));
  EXPECT_FALSE(has("soon"));
  EXPECT_FALSE(has("n2"));  // the least recently set of the rest
  EXPECT_TRUE(has("n3"));
  EXPECT_TRUE(has("over1"));
  EXPECT_TRUE(has("over2"));
}

// ---- Many transfers at once ----------------------------------------------------------------

// Sixteen threads, each making request after request that reads the cookies it was sent and sets
// new ones: a cookie of the thread's own, which it must find as it last set it, and one that all
// of them set, which must always come whole. At the end each thread's cookie is deleted and must
// be gone. What the old shared jar of libcurl 8.12-8.14 crashed on.
TEST(CookieStoreUnderLoad, ManyTransfersAtOnceSeeWholeValuesAndTheirOwnLatest) {
  constexpr int kThreads = 16;
  constexpr int kRounds = 40;
  // Long enough that a value torn between two writes would show.
  const std::string filler(300, 'z');
  TestServer server;
  server.server().Get("/round", [&filler](const httplib::Request& req, httplib::Response& res) {
    const std::string name = req.get_param_value("name");
    const std::string value = req.get_param_value("value");
    if (value.empty()) {
      res.set_header("Set-Cookie", name + "=; path=/; Max-Age=0");
    } else if (value != "read") {
      res.set_header("Set-Cookie", name + "=" + value + filler + "; path=/");
      res.set_header("Set-Cookie", "loadShared=" + name + "_" + value + filler + "; path=/");
    }
    res.set_content(req.get_header_value("Cookie"), "text/plain");
  });
  server.Start();
  // One request alone first: the test server makes its own statics on its first request, and a
  // shared build of it (Debian 13's) does so unseen by the race detector.
  Text first(server.Url("/round?name=loadWarm&value="));
  WebRequest(first);

  std::atomic<int> failures{0};
  std::vector<std::string> reports(kThreads);
  const auto sent = [](const std::string& cookieLine) {
    std::map<std::string, std::string> cookies;
    for (std::size_t at = 0; at < cookieLine.size();) {
      const std::size_t end = std::min(cookieLine.find("; ", at), cookieLine.size());
      const std::string pair = cookieLine.substr(at, end - at);
      cookies[pair.substr(0, pair.find('='))] = pair.substr(std::min(pair.find('='), pair.size()));
      at = end + 2;
    }
    return cookies;
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string name = "load" + std::to_string(t);
      const auto fail = [&](const std::string& what) {
        if (reports[t].empty()) reports[t] = name + ": " + what;
        ++failures;
      };
      for (int round = 0; round <= kRounds; ++round) {
        const std::string value = round < kRounds ? "r" + std::to_string(round) : "";
        Text address(server.Url("/round?name=" + name + "&value=" + value));
        const std::map<std::string, std::string> cookies =
            sent(std::string(WebRequest(address).view()));
        const auto own = cookies.find(name);
        if (round > 0) {
          const std::string last = "=r" + std::to_string(round - 1) + filler;
          if (own == cookies.end() || own->second != last) fail("round " + std::to_string(round));
        }
        if (const auto shared = cookies.find("loadShared"); shared != cookies.end()) {
          const std::string& whole = shared->second;
          if (whole.size() < filler.size() || !whole.ends_with(filler) ||
              whole.find('z') != whole.size() - filler.size()) {
            fail("shared cookie torn: " + whole.substr(0, 40));
          }
        } else if (round > 0) {
          fail("no shared cookie in round " + std::to_string(round));
        }
      }
      Text address(server.Url("/round?name=" + name + "&value=read"));
      if (sent(std::string(WebRequest(address).view())).contains(name))
        fail("the deleted cookie came back");
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  // Other tests talk to 127.0.0.1 too.
  Text address(server.Url("/round?name=loadShared&value="));
  WebRequest(address);
  std::string all;
  for (const std::string& report : reports)
    all += report.empty() ? "" : report + "\n";
  EXPECT_EQ(failures.load(), 0) << all;
}

}  // namespace
}  // namespace vantorel
