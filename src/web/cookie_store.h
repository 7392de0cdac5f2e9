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
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace vantorel {

class CookieStore {
 public:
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
  // stored a new value meanwhile. Lines that are not cookie lines are ignored.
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
    std::int64_t expires = 0;  // as the line gives it; 0 for the life of the process
    std::string line;
  };

  mutable std::mutex mutex_;
  std::map<Key, Stored> cookies_;
  std::uint64_t stored_ = 0;
};

// The store every request of the process shares. Never destroyed: request threads may still run
// while the process ends.
CookieStore& ProcessCookieStore();

}  // namespace vantorel
