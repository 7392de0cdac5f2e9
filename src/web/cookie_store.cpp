#include "web/cookie_store.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>
#include <unordered_set>
#include <utility>

#include "text/chars.h"

namespace vantorel {

namespace {

using detail::LowerAscii;

constexpr std::string_view kHttpOnly = "#HttpOnly_";

// What the store needs of one line that libcurl wrote: the fields that name the cookie and its
// expiry. The value is left as it is.
struct CookieLine {
  std::string domain;  // lower case, as written (with a leading dot for a domain and those below)
  std::string tailmatch;
  std::string path;
  std::string name;
  std::int64_t expires = 0;  // 0 for a cookie that lasts as long as the process

  bool ExpiredBy(std::int64_t now) const { return expires != 0 && expires <= now; }
};

std::optional<CookieLine> ReadLine(std::string_view line) {
  if (line.starts_with(kHttpOnly)) {
    line.remove_prefix(kHttpOnly.size());
  } else if (line.starts_with('#')) {
    return std::nullopt;  // a comment
  }
  // Seven fields; the value, the last, is whatever follows the sixth tab.
  std::string_view fields[6];
  for (std::string_view& field : fields) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    field = line.substr(0, tab);
    line.remove_prefix(tab + 1);
  }
  CookieLine cookie;
  cookie.domain = LowerAscii(fields[0]);
  cookie.tailmatch = fields[1];
  cookie.path = fields[2];
  cookie.name = fields[5];
  const std::string_view expires = fields[4];
  const auto [end, error] =
      std::from_chars(expires.data(), expires.data() + expires.size(), cookie.expires);
  if (error != std::errc() || end != expires.data() + expires.size() || cookie.domain.empty()) {
    return std::nullopt;
  }
  return cookie;
}

// A host as cookie domains name it: lower case, an IPv6 address without its brackets.
std::string CookieHost(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return LowerAscii(host);
}

// The domains whose cookies may go to `host`: the host and each domain it lies in, each with and
// without the leading dot ("www.example.test", ".www.example.test", "example.test",
// ".example.test", "test", ".test"). Wider than the engine's own rule, which also looks at the
// tailmatch field: the engine has the last word.
void AddDomainsOf(std::string_view host, std::set<std::string>& domains) {
  while (!host.empty()) {
    domains.emplace(host);
    // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on "." + std::string.
    std::string dotted(1, '.');
    dotted.append(host);
    domains.insert(std::move(dotted));
    const std::size_t dot = host.find('.');
    if (dot == std::string_view::npos) break;
    host.remove_prefix(dot + 1);
  }
}

std::string_view WithoutDot(std::string_view domain) {
  if (domain.starts_with('.')) domain.remove_prefix(1);
  return domain;
}

}  // namespace

std::vector<std::string> CookieStore::CookiesFor(const std::vector<std::string>& hosts,
                                                 std::int64_t now) {
  std::set<std::string> domains;
  for (const std::string& host : hosts) {
    if (!host.empty()) AddDomainsOf(CookieHost(host), domains);
  }
  std::vector<std::pair<std::uint64_t, std::string>> found;
  {
    std::lock_guard lock(mutex_);
    DropExpired(now);
    for (const std::string& domain : domains) {
      for (auto it = cookies_.lower_bound(Key{domain, {}, {}, {}});
           it != cookies_.end() && std::get<0>(it->first) == domain; ++it) {
        found.emplace_back(it->second.order, it->second.line);
      }
    }
  }
  // Engines send cookies of equal paths in the order they were made, as browsers do.
  std::sort(found.begin(), found.end());
  std::vector<std::string> lines;
  lines.reserve(found.size());
  for (auto& [order, line] : found)
    lines.push_back(std::move(line));
  return lines;
}

void CookieStore::TakeBack(const std::vector<std::string>& given,
                           const std::vector<std::string>& held, std::int64_t now) {
  // The changes are worked out before the lock is taken; only applying them needs it. Most
  // cookies come back as they were handed in, and only the others need reading.
  const std::unordered_set<std::string_view> handedIn(given.begin(), given.end());
  std::unordered_set<std::string_view> kept;
  struct Change {
    Key key;
    const std::string* line;  // nullptr: deleted
    std::int64_t expires;
  };
  std::vector<Change> changed;
  std::set<Key> changedKeys;
  for (const std::string& line : held) {
    // Unchanged since it was handed in: what another transfer stored meanwhile stays.
    if (handedIn.contains(line)) {
      kept.insert(line);
      continue;
    }
    const std::optional<CookieLine> cookie = ReadLine(line);
    if (!cookie) continue;
    Key key{cookie->domain, cookie->tailmatch, cookie->path, cookie->name};
    changedKeys.insert(key);
    // A server deletes a cookie by setting it again, expired.
    const bool deleted = cookie->ExpiredBy(now);
    changed.push_back({std::move(key), deleted ? nullptr : &line, cookie->expires});
  }
  // Handed in, and neither kept nor changed: the engine dropped it, as it does when a cookie
  // expires on the way.
  std::vector<std::pair<Key, const std::string*>> gone;
  if (kept.size() < handedIn.size()) {
    for (const std::string& line : given) {
      if (kept.contains(line)) continue;
      const std::optional<CookieLine> cookie = ReadLine(line);
      if (!cookie) continue;
      Key key{cookie->domain, cookie->tailmatch, cookie->path, cookie->name};
      if (!changedKeys.contains(key)) gone.emplace_back(std::move(key), &line);
    }
  }
  if (changed.empty() && gone.empty()) return;

  std::lock_guard lock(mutex_);
  DropExpired(now);
  for (Change& change : changed) {
    if (change.line == nullptr) {
      if (const auto it = cookies_.find(change.key); it != cookies_.end()) Erase(it);
    } else {
      Put(std::move(change.key), *change.line, change.expires, now);
    }
  }
  for (const auto& [key, line] : gone) {
    // A newer value from elsewhere stays.
    if (const auto it = cookies_.find(key); it != cookies_.end() && it->second.line == *line) {
      Erase(it);
    }
  }
}

void CookieStore::Put(Key key, const std::string& line, std::int64_t expires, std::int64_t now) {
  const std::uint64_t set = ++stored_;
  auto [it, added] = cookies_.try_emplace(std::move(key));
  Stored& stored = it->second;
  BySet& ofDomain = byDomain_[std::string(WithoutDot(std::get<0>(it->first)))];
  if (added) {
    stored.order = set;
  } else {
    // A replaced cookie keeps its place in the order it is sent in, and counts as set now.
    bySet_.erase(stored.set);
    ofDomain.erase(stored.set);
  }
  stored.set = set;
  stored.expires = expires;
  stored.line = line;
  bySet_.emplace(set, it);
  ofDomain.emplace(set, it);
  if (expires != 0) nextExpiry_ = std::min(nextExpiry_, expires);
  if (!added) return;
  // Expired cookies go before any that still count.
  if (ofDomain.size() > kPerDomain || cookies_.size() > kInAll) DropExpired(now);
  if (ofDomain.size() > kPerDomain) Erase(ofDomain.begin()->second);
  if (cookies_.size() > kInAll) Erase(bySet_.begin()->second);
}

void CookieStore::Erase(Cookies::iterator cookie) {
  const std::uint64_t set = cookie->second.set;
  bySet_.erase(set);
  const auto domain = byDomain_.find(std::string(WithoutDot(std::get<0>(cookie->first))));
  if (domain != byDomain_.end()) {
    domain->second.erase(set);
    if (domain->second.empty()) byDomain_.erase(domain);
  }
  cookies_.erase(cookie);
}

void CookieStore::DropExpired(std::int64_t now) {
  if (now < nextExpiry_) return;
  nextExpiry_ = INT64_MAX;
  for (auto it = cookies_.begin(); it != cookies_.end();) {
    const std::int64_t expires = it->second.expires;
    if (expires != 0 && expires <= now) {
      Erase(it++);
    } else {
      if (expires != 0) nextExpiry_ = std::min(nextExpiry_, expires);
      ++it;
    }
  }
}

std::size_t CookieStore::Size() const {
  std::lock_guard lock(mutex_);
  return cookies_.size();
}

void CookieStore::Clear() {
  std::lock_guard lock(mutex_);
  cookies_.clear();
  bySet_.clear();
  byDomain_.clear();
  nextExpiry_ = INT64_MAX;
}

bool CookieLineExpired(std::string_view line, std::int64_t now) {
  const std::optional<CookieLine> cookie = ReadLine(line);
  return cookie && cookie->ExpiredBy(now);
}

CookieStore& ProcessCookieStore() {
  static CookieStore* const store = new CookieStore;
  return *store;
}

}  // namespace vantorel
