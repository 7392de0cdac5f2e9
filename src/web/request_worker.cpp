#include "web/request_worker.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "text/chars.h"
#include "web/cookie_store.h"
#include "web/curl_library.h"
#include "web/request_headers.h"
#include "web/threads.h"
#include "web/url.h"
#include "web/web_request.h"

namespace vantorel {

namespace {

using EasyHandle = std::unique_ptr<CURL, decltype(&curl::easy_cleanup)>;
using MultiHandle = std::unique_ptr<CURLM, decltype(&curl::multi_cleanup)>;
using StringList = std::unique_ptr<curl_slist, decltype(&curl::slist_free_all)>;

// ---- Idle connections ----------------------------------------------------------------------

// A multi handle keeps the connections its transfers leave open, so the next request to the
// same server need not connect again, as a browser would not. libcurl's shared connection cache
// is not safe across threads, so connections travel with their multi handle instead: a handle
// is either here, idle, or in the one transfer that took it, never in two places at once.
class IdleConnections {
 public:
  MultiHandle Take() {
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        MultiHandle multi = std::move(idle_.back());
        idle_.pop_back();
        return multi;
      }
    }
    return MultiHandle(curl::multi_init(), &curl::multi_cleanup);
  }

  void Give(MultiHandle multi) {
    std::lock_guard lock(mutex_);
    if (idle_.size() < kKept) idle_.push_back(std::move(multi));
    // Beyond that, the handle and its connections close as `multi` goes.
  }

 private:
  // As many as requests that usually run at once; each holds a few connections at most.
  static constexpr std::size_t kKept = 4;
  std::mutex mutex_;
  std::vector<MultiHandle> idle_;
};

// Request threads may outlive every static object, so the pool is never destroyed; the system
// closes its connections with the process.
IdleConnections& Connections() {
  static IdleConnections* const connections = new IdleConnections;
  return *connections;
}

// ---- Cookies --------------------------------------------------------------------------------

// The hosts whose stored cookies a hop's engine may need: the one it connects to and, where the
// caller's Host line names another, that one, which libcurl then matches cookies against.
std::vector<std::string> CookieHosts(const UrlParts& hop, std::string_view hostLine) {
  std::vector<std::string> hosts{hop.host};
  if (!hostLine.empty()) {
    // The Host line's name without its port; an IPv6 address keeps its brackets.
    const std::size_t end = hostLine.starts_with('[') ? hostLine.find(']') + 1 : hostLine.find(':');
    hosts.emplace_back(hostLine.substr(0, end));
  }
  return hosts;
}

// Hands the engine of `easy` the stored cookies of `hosts`, or none when the request sends its
// own; switches the engine on either way, so that what the answer sets is kept. Returns what it
// handed in. An abandoned request stops handing in: its transfer will not run.
std::vector<std::string> HandCookiesIn(CURL* easy, const std::vector<std::string>& hosts,
                                       bool storedCookies) {
  std::vector<std::string> given;
  if (storedCookies) given = ProcessCookieStore().CookiesFor(hosts, std::time(nullptr));
  for (std::size_t i = 0; i < given.size(); ++i) {
    if (CancelRequested()) {
      given.resize(i);
      break;
    }
    curl::easy_setopt(easy, CURLOPT_COOKIELIST, given[i].c_str());
  }
  curl::easy_setopt(easy, CURLOPT_COOKIEFILE, "");
  return given;
}

// Appends what the engine of `easy` holds, as cookie lines, to `lines`; false when it cannot tell.
bool EngineCookies(CURL* easy, std::vector<std::string>& lines) {
  curl_slist* raw = nullptr;
  if (curl::easy_getinfo(easy, CURLINFO_COOKIELIST, &raw) != CURLE_OK) return false;
  const StringList list(raw, &curl::slist_free_all);
  for (const curl_slist* item = raw; item != nullptr; item = item->next)
    lines.emplace_back(item->data);
  return true;
}

// Hands what the engine of `easy` holds at the end of its transfer back to the store: what the
// answer set, changed and deleted. `deletions` are the deleted cookies the engine held on the
// way (see ReceiveHeader), older than what it holds at the end.
void HandCookiesBack(CURL* easy, const std::vector<std::string>& given,
                     std::vector<std::string> deletions) {
  if (!EngineCookies(easy, deletions)) return;
  ProcessCookieStore().TakeBack(given, deletions, std::time(nullptr));
}

// ---- One exchange ---------------------------------------------------------------------------

struct ExchangeRequest {
  Text address;
  Text method;
  Text proxy;
  Text extraHeaders;
  Bytes formData;
  Text cookies;
  bool followRedirects = false;
};

struct ExchangeOutcome {
  bool ok = false;
  std::string body;
  std::string headers;
};

// The body as it arrives, within its limit, kept in pieces of at most a mebibyte and joined once
// complete, each piece freed as soon as it is copied: a string that doubled as it grew would, on
// its last step, hold the old block and the new one at once, twice the limit for a body that
// reaches it. A length the response announces is taken on trust only for a small first block:
// memory is spent as bytes come, so that a length announced with no body behind it costs little.
class BodyBuffer {
 public:
  explicit BodyBuffer(std::size_t limit) : limit_(limit) {}

  // The length a response announced, before its first byte; ignored beyond the limit.
  void Reserve(std::size_t length) {
    if (pieces_.empty() && length <= limit_) {
      pieces_.emplace_back().reserve(std::min(length, kFirstBlock));
    }
  }
  // False, keeping nothing, when the body would grow beyond the limit. May throw bad_alloc.
  bool Append(const char* data, std::size_t count) {
    if (count > limit_ - size_) return false;
    while (count > 0) {
      if (pieces_.empty() || pieces_.back().size() >= PieceSize(pieces_.back())) {
        std::string& piece = pieces_.emplace_back();
        // The first piece grows as a small body needs; later ones are as large as pieces go.
        if (pieces_.size() > 1) piece.reserve(kPiece);
      }
      std::string& piece = pieces_.back();
      const std::size_t part = std::min(count, PieceSize(piece) - piece.size());
      piece.append(data, part);
      data += part;
      count -= part;
      size_ += part;
    }
    return true;
  }
  bool empty() const noexcept { return size_ == 0; }
  void Clear() noexcept {
    pieces_.clear();
    size_ = 0;
  }
  // The whole body, leaving the buffer empty. One piece is handed over as it is.
  std::string Take() {
    std::string whole;
    if (pieces_.size() == 1) {
      whole = std::move(pieces_.front());
    } else if (!pieces_.empty()) {
      whole.reserve(size_);
      for (std::string& piece : pieces_) {
        whole.append(piece);
        std::string().swap(piece);
      }
    }
    Clear();
    return whole;
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 20;
  static constexpr std::size_t kFirstBlock = std::size_t{64} << 10;
  static std::size_t PieceSize(const std::string& piece) noexcept {
    return std::max(piece.capacity(), kPiece);
  }

  std::size_t limit_;
  std::size_t size_ = 0;
  std::vector<std::string> pieces_;
};

// Where the transfer's callbacks put what arrives. The callbacks run inside libcurl, so no
// exception may leave them; a full buffer or a failed allocation aborts the transfer instead.
struct Receiver {
  explicit Receiver(const WorkerSettings& settings)
      : body(settings.maxBodyBytes),
        headers(HeaderLimits{settings.maxHeaderLines, settings.maxHeaderBytes}) {}
  CURL* easy = nullptr;
  BodyBuffer body;
  ResponseHeaderBlock headers;
  // An engine that was handed no cookies drops one that an answer deletes (sets expired) when
  // the next cookie comes, and the store would never learn of it: right after a Set-Cookie line
  // that may delete, the deleted cookies it holds are kept here.
  bool watchDeletions = false;
  std::vector<std::string> deletions;
};

// Whether a Set-Cookie line may delete a cookie: only an expiry in the past does.
bool MayDelete(std::string_view line) {
  const std::string lower = detail::LowerAscii(line);
  return lower.starts_with("set-cookie:") &&
         (lower.find("max-age") != std::string::npos || lower.find("expires") != std::string::npos);
}

std::size_t ReceiveBody(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* receiver = static_cast<Receiver*>(user);
  const std::size_t bytes = size * count;
  try {
    if (receiver->body.empty()) {
      // One allocation for a small body of announced length.
      curl_off_t announced = -1;
      curl::easy_getinfo(receiver->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
      if (announced > 0) receiver->body.Reserve(static_cast<std::size_t>(announced));
    }
    return receiver->body.Append(data, bytes) ? bytes : 0;
  } catch (...) {
    return 0;
  }
}

std::size_t ReceiveHeader(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* receiver = static_cast<Receiver*>(user);
  const std::size_t bytes = size * count;
  try {
    const std::string_view line(data, bytes);
    if (!receiver->headers.Add(line)) return 0;
    // libcurl has read the line into the engine before it hands it here.
    if (receiver->watchDeletions && MayDelete(line)) {
      std::vector<std::string> held;
      EngineCookies(receiver->easy, held);
      const std::int64_t now = std::time(nullptr);
      for (std::string& cookie : held) {
        if (CookieLineExpired(cookie, now)) receiver->deletions.push_back(std::move(cookie));
      }
    }
    return bytes;
  } catch (...) {
    return 0;
  }
}

bool IsWebScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

bool SameOrigin(const UrlParts& a, const UrlParts& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

// What of the first address a hop's Referer line gives: the browsers' default policy, so that
// a path and query (a share code among them) reach no other site, and nothing of an https
// address travels over plain http.
RefererPart RefererFor(const UrlParts& first, const UrlParts& hop) {
  if (first.scheme == "https" && hop.scheme != "https") return RefererPart::kNone;
  return SameOrigin(first, hop) ? RefererPart::kAddress : RefererPart::kOrigin;
}

bool IsFollowedRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Runs the transfer `easy` is set up for to its end on `multi`, or until KillThread asks this
// thread to stop: the waker cuts the poll short, so that takes well under a millisecond.
CURLcode Run(CURLM* multi, CURL* easy) {
  if (curl::multi_add_handle(multi, easy) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  for (;;) {
    if (CancelRequested()) break;
    int running = 0;
    if (curl::multi_perform(multi, &running) != CURLM_OK) break;
    if (running == 0) {
      int queued = 0;
      while (const CURLMsg* message = curl::multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
          result = message->data.result;
      }
      break;
    }
    if (curl::multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) break;
  }
  curl::multi_remove_handle(multi, easy);
  return result;
}

// The header lines of one hop, as libcurl takes them.
struct HopHeaders {
  StringList list{nullptr, &curl::slist_free_all};
  // The values of the request's Cookie lines, joined as one line joins them: libcurl sends them
  // in one line with the cookies of its engine, where a line of their own would make two.
  std::string cookies;
  // The value of the caller's Host line, when the hop keeps one.
  std::string host;
};

// Sorts a hop's header text into what libcurl takes. Its own defaults that the request does not
// ask for are switched off: "Expect: 100-continue" (a POST would wait for an answer few servers
// give), an "Accept" line when the request has none, and for a POST the content type. False when
// memory runs out.
bool ComposeHop(const Text& headerText, bool crossOrigin, bool post, HopHeaders& hop) {
  bool hasAccept = false;
  bool hasContentType = false;
  const auto add = [&hop](const std::string& line) {
    curl_slist* longer = curl::slist_append(hop.list.get(), line.c_str());
    if (longer == nullptr) return false;
    (void)hop.list.release();
    hop.list.reset(longer);
    return true;
  };
  for (const std::string& line : HeaderLines(headerText, crossOrigin)) {
    const std::string name = HeaderName(line);
    if (name == "cookie") {
      const std::string value = HeaderValue(line);
      if (!value.empty()) hop.cookies.append(hop.cookies.empty() ? "" : "; ").append(value);
      continue;
    }
    if (name == "host") hop.host = HeaderValue(line);
    hasAccept |= name == "accept";
    hasContentType |= name == "content-type";
    if (!add(line)) return false;
  }
  return add("Expect:") && (hasAccept || add("Accept:")) &&
         (!post || hasContentType || add("Content-Type:"));
}

// The handles of one exchange, with what they point to. What is not kept for the next request
// is torn down only after the answer has been handed back: closing a connection costs more than
// the rest of a small exchange, and the caller need not wait for it.
struct Transfer {
  explicit Transfer(const WorkerSettings& workerSettings)
      : settings(workerSettings), receiver(workerSettings) {}
  WorkerSettings settings;
  Receiver receiver;
  std::string agent;
  std::string proxy;
  EasyHandle easy{nullptr, &curl::easy_cleanup};
  MultiHandle multi{nullptr, &curl::multi_cleanup};
  HopHeaders headers;
};

// A handle of its own for each hop: an engine that holds only the cookies meant for the hop's
// host, and no state of an earlier hop (libcurl keeps the cookie host of an earlier Host line on
// a handle that is used again). The connections stay with the multi handle.
CURL* StartHop(Transfer& transfer, const std::string& url, const UrlParts& hop, bool post,
               const Bytes& formData) {
  transfer.easy.reset(curl::easy_init());
  CURL* e = transfer.easy.get();
  if (e == nullptr) return nullptr;
  Receiver& receiver = transfer.receiver;
  receiver.easy = e;
  const WorkerSettings& settings = transfer.settings;
  curl::easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // An abandoned transfer is removed at once, without waiting for a name lookup that is still
  // under way (libcurl 7.87 and later; older ones refuse the option and wait).
  curl::easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
  curl::easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl::easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl::easy_setopt(e, CURLOPT_USERAGENT, transfer.agent.c_str());
  // Set, even empty, so that libcurl never falls back to the proxy environment variables.
  curl::easy_setopt(e, CURLOPT_NOPROXY, "");
  curl::easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl::easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(settings.maxBodyBytes));
  curl::easy_setopt(e, CURLOPT_WRITEFUNCTION, &ReceiveBody);
  curl::easy_setopt(e, CURLOPT_WRITEDATA, &receiver);
  curl::easy_setopt(e, CURLOPT_HEADERFUNCTION, &ReceiveHeader);
  curl::easy_setopt(e, CURLOPT_HEADERDATA, &receiver);
  if (!settings.trustedCertificates.empty()) {
    curl_blob certificates{const_cast<char*>(settings.trustedCertificates.data()),
                           settings.trustedCertificates.size(), CURL_BLOB_COPY};
    curl::easy_setopt(e, CURLOPT_CAINFO_BLOB, &certificates);
  }
  curl::easy_setopt(e, CURLOPT_URL, url.c_str());
  curl::easy_setopt(e, CURLOPT_PROXY, hop.scheme == "http" ? transfer.proxy.c_str() : "");
  curl::easy_setopt(e, CURLOPT_HTTPHEADER, transfer.headers.list.get());
  if (!transfer.headers.cookies.empty()) {
    curl::easy_setopt(e, CURLOPT_COOKIE, transfer.headers.cookies.c_str());
  }
  if (post) {
    curl::easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(formData.size()));
    curl::easy_setopt(e, CURLOPT_POSTFIELDS, formData.data());
  } else {
    curl::easy_setopt(e, CURLOPT_HTTPGET, 1L);
  }
  receiver.body.Clear();
  receiver.headers.Clear();
  receiver.watchDeletions = false;
  receiver.deletions.clear();
  return e;
}

ExchangeOutcome Exchange(Transfer& transfer, const ExchangeRequest& request) {
  ExchangeOutcome outcome;
  const UrlParts first = SplitUrl(request.address.view());
  if (!first.valid || !IsWebScheme(first.scheme)) return outcome;

  // Cookies of its own replace the stored ones for this request: its engines are handed none,
  // but what the answers set is stored all the same.
  const bool storedCookies = TrimBoth(request.cookies).empty();
  transfer.agent = UserAgentFor(request.extraHeaders).str();
  transfer.proxy = request.proxy.str();
  transfer.multi = Connections().Take();
  if (!transfer.multi) return outcome;

  // Redirects are followed here rather than inside libcurl, so that every hop is a request of
  // its own: the proxy applies to the http hops only, a POST turned into a GET loses its content
  // lines, and the caller's credentials stay with the first address's origin.
  CURLM* multi = transfer.multi.get();
  const CancelWaker waker([multi] { curl::multi_wakeup(multi); });
  Text method = request.method;
  UrlParts hop = first;
  for (int redirects = 0;; ++redirects) {
    const bool post = method == Text("POST");
    const bool crossOrigin = !SameOrigin(first, hop);
    const Text headerText = ComposeHeaderText(request.extraHeaders, request.address, method,
                                              post ? request.formData : Bytes(), request.cookies,
                                              RefererFor(first, hop));
    transfer.easy.reset();
    transfer.headers = HopHeaders();
    if (!ComposeHop(headerText, crossOrigin, post, transfer.headers)) return outcome;
    // A user name and password in the address are the first origin's too.
    const std::string url = crossOrigin ? WithoutUserInformation(hop.url) : hop.url;
    CURL* e = url.empty() ? nullptr : StartHop(transfer, url, hop, post, request.formData);
    if (e == nullptr) return outcome;
    const std::vector<std::string> given =
        HandCookiesIn(e, CookieHosts(hop, transfer.headers.host), storedCookies);
    transfer.receiver.watchDeletions = given.empty();
    const CURLcode result = Run(multi, e);
    // An abandoned request changes no cookie: its caller has given up on the answer.
    if (!CancelRequested()) HandCookiesBack(e, given, std::move(transfer.receiver.deletions));
    if (result != CURLE_OK) return outcome;

    long status = 0;
    char* next = nullptr;
    curl::easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    curl::easy_getinfo(e, CURLINFO_REDIRECT_URL, &next);
    if (!request.followRedirects || next == nullptr || !IsFollowedRedirect(status)) break;
    if (redirects >= transfer.settings.maxRedirects) return outcome;
    UrlParts target = SplitUrl(next);
    if (!target.valid || !IsWebScheme(target.scheme)) return outcome;
    // As browsers do: 303 always, and 301 and 302 for a POST, go on with a GET.
    if (status == 303 || (post && (status == 301 || status == 302))) method = Text("GET");
    hop = std::move(target);
  }
  outcome.ok = true;
  outcome.body = transfer.receiver.body.Take();
  outcome.headers = transfer.receiver.headers.bytes();
  return outcome;
}

}  // namespace

void RequestWorker(HandOffStream& stream, const WorkerSettings& settings) {
  InitWeb();
  RequestRecord record;
  stream.Rewind();
  if (!stream.ReadArray(record)) return;
  record.resize(kRecordSlots);

  ExchangeRequest request;
  request.address = BytesToText(record[kSlotAddressOrBody]);
  request.method = BytesToText(record[kSlotMethodOrCookies]);
  request.proxy = BytesToText(record[kSlotProxy]);
  request.extraHeaders = BytesToText(record[kSlotExtraHeaders]);
  request.formData = record[kSlotFormData];
  request.cookies = BytesToText(record[kSlotCookiesOrHeaders]);
  request.followRedirects = BytesToText(record[kSlotFollowRedirects]) == ToText(true);

  const bool sends = request.method == Text("GET") || request.method == Text("POST");
  Transfer transfer(settings);
  ExchangeOutcome outcome = sends ? Exchange(transfer, request) : ExchangeOutcome{};
  // A transfer that ran to its end leaves its connection fit for the next request; one that was
  // stopped halfway leaves its multi handle to close with it. The handle goes back before the
  // answer does, so that the caller's next request, which may start at once, finds it.
  if (outcome.ok && !CancelRequested() && transfer.multi) {
    transfer.easy.reset();
    Connections().Give(std::move(transfer.multi));
  }
  const Text receivedText = outcome.ok ? HarvestCookies(Text(outcome.headers)) : Text();
  // A failed exchange leaves no response values behind: neither the request's method and
  // cookies nor half a body stand in for an answer.
  record[kSlotAddressOrBody] = Bytes(std::move(outcome.body));
  record[kSlotMethodOrCookies] = ToBytes(receivedText);
  record[kSlotCookiesOrHeaders] = Bytes(std::move(outcome.headers));
  stream.Rewind();
  stream.WriteArray(record);
  // The stream holds the answer now; a 64 MiB body need not live three times over while the
  // caller copies it out.
  record = RequestRecord();
  stream.Finish();
}

}  // namespace vantorel
