// The process's cookie store: what servers set, carried from one request to the next as a
// browser's cookie jar carries it, the share page's session cookie on to the captcha picture and
// the login.
//
// The store is the program's own rather than a jar that libcurl shares between transfers, which
// libcurl does not support for transfers that run at once on several threads. Each transfer runs
// a cookie engine of its own: before it starts it is handed the stored cookies of the hosts it
// will talk to, and when it ends it hands back what it holds then, so that what its answers set,
// changed or deleted reaches the store. libcurl reads the Set-Cookie lines and decides which
// cookie goes with which request; the store keeps its engines' cookies between transfers in the
// form libcurl writes and reads them, lines of the Netscape cookie-file format:
//
//   [#HttpOnly_]domain TAB tailmatch TAB path TAB secure TAB expires TAB name TAB value
//
// A cookie is one line, replaced as a whole under the store's lock, so that transfers running at
// once see each cookie's old or new value, never a mixture. The lock is held only while cookies
// are handed over.
//
// The store is bounded as browsers bound theirs, so that a server that sets fresh cookies without
// end can neither grow the process nor slow every later request to it: at most 180 cookies of
// one domain (the cookie's domain as its line gives it, with or without its leading dot) and
// 3000 in all. Beyond either bound the cookies set least recently go first, after any that have
// expired. Cookies last as long as the process or until they expire, whichever comes first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace vantorel {

class CookieStore {
 public:
  static constexpr std::size_t kPerDomain = 180;
  static constexpr std::size_t kInAll = 3000;

  // The stored cookies that may go to any of `hosts`: those whose domain is the host or a domain
  // the host lies in ("example.test" for "www.example.test"). The engine that gets them decides
  // which it sends where; what it is not handed it cannot send. Cookies that have expired by
  // `now` (seconds since 1970) are dropped instead. In the order they were first stored. Host
  // names match in any letter case; an IPv6 host may be written with its brackets.
  std::vector<std::string> CookiesFor(const std::vector<std::string>& hosts, std::int64_t now);

  // Takes back what an engine holds at the end of its transfer (`held`), against what it was
  // handed at its start (`given`): a cookie that is new or has changed since replaces any stored
  // one of the same domain, path and name; one that has expired by `now` is removed. A cookie
  // handed in that the engine no longer holds is removed as well, unless another transfer has
  // stored a new value meanwhile. Lines that are not cookie lines are ignored. A new or changed
  // cookie counts as set now; the bounds are kept.
  void TakeBack(const std::vector<std::string>& given, const std::vector<std::string>& held,
                std::int64_t now);

  std::size_t Size() const;
  void Clear();

 private:
  // domain (lower case, with its leading dot when it covers the domains below it), tailmatch
  // field, path, name: a cookie of the same key replaces another.
  using Key = std::tuple<std::string, std::string, std::string, std::string>;
  struct Stored {
    std::uint64_t order = 0;   // when the cookie was first stored
    std::uint64_t set = 0;     // when it was last set
    std::int64_t expires = 0;  // as the line gives it; 0 for the life of the process
    std::string line;
  };
  using Cookies = std::map<Key, Stored>;
  // Cookies by when they were last set, the first to go first.
  using BySet = std::map<std::uint64_t, Cookies::iterator>;

  // Stores a cookie that is new or has changed, then keeps the bounds.
  void Put(Key key, const std::string& line, std::int64_t expires, std::int64_t now);
  void Erase(Cookies::iterator cookie);
  // Removes what has expired by `now`; quick while nothing has.
  void DropExpired(std::int64_t now);

  mutable std::mutex mutex_;
  Cookies cookies_;
  BySet bySet_;
  // The same for each domain, named without its leading dot.
  std::unordered_map<std::string, BySet> byDomain_;
  std::uint64_t stored_ = 0;
  // The earliest expiry among the cookies, or later: nothing has expired before it.
  std::int64_t nextExpiry_ = INT64_MAX;
};

// Whether a cookie line (in the form above) names an expiry that `now` has reached: a cookie
// that a server deletes comes in this form.
bool CookieLineExpired(std::string_view line, std::int64_t now);

// The store every request of the process shares. Never destroyed: request threads may still run
// while the process ends.
CookieStore& ProcessCookieStore();

}  // namespace vantorel
