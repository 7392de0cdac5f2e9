#include "web/cookie_store.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <set>
#include <unordered_set>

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

// Whether a cookie of `domain` may go to `host`: the domain is the host, or a domain the host
// lies in. Wider than the engine's own rule, which also looks at the tailmatch field: the engine
// has the last word.
bool MayGoTo(std::string_view domain, std::string_view host) {
  if (domain.starts_with('.')) domain.remove_prefix(1);
  if (domain.empty() || host.size() < domain.size() || !host.ends_with(domain)) return false;
  return host.size() == domain.size() || host[host.size() - domain.size() - 1] == '.';
}

}  // namespace

std::vector<std::string> CookieStore::CookiesFor(const std::vector<std::string>& hosts,
                                                 std::int64_t now) {
  std::vector<std::string> names;
  names.reserve(hosts.size());
  for (const std::string& host : hosts) {
    if (!host.empty()) names.push_back(CookieHost(host));
  }
  std::vector<std::pair<std::uint64_t, std::string>> found;
  {
    std::lock_guard lock(mutex_);
    for (auto it = cookies_.begin(); it != cookies_.end();) {
      if (it->second.expires != 0 && it->second.expires <= now) {
        it = cookies_.erase(it);
        continue;
      }
      const std::string& domain = std::get<0>(it->first);
      if (std::any_of(names.begin(), names.end(),
                      [&domain](const std::string& host) { return MayGoTo(domain, host); })) {
        found.emplace_back(it->second.order, it->second.line);
      }
      ++it;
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
  for (Change& change : changed) {
    if (change.line == nullptr) {
      cookies_.erase(change.key);
    } else if (const auto it = cookies_.find(change.key); it != cookies_.end()) {
      // A replaced cookie keeps its place in the order.
      it->second.expires = change.expires;
      it->second.line = *change.line;
    } else {
      cookies_.emplace(std::move(change.key), Stored{++stored_, change.expires, *change.line});
    }
  }
  for (const auto& [key, line] : gone) {
    // A newer value from elsewhere stays.
    if (const auto it = cookies_.find(key); it != cookies_.end() && it->second.line == *line) {
      cookies_.erase(it);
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
}

CookieStore& ProcessCookieStore() {
  static CookieStore* const store = new CookieStore;
  return *store;
}

}  // namespace vantorel
