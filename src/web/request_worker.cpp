#include "web/request_worker.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "web/curl_library.h"
#include "web/request_headers.h"
#include "web/threads.h"
#include "web/url.h"
#include "web/web_request.h"

namespace vantorel {

namespace {

using EasyHandle = std::unique_ptr<CURL, decltype(&curl::easy_cleanup)>;
using MultiHandle = std::unique_ptr<CURLM, decltype(&curl::multi_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl::slist_free_all)>;

// ---- The process-wide cookie store ---------------------------------------------------------

// One share handle carries the cookies of every request from one to the next, as a browser's
// cookie jar does. Requests on several threads use it at once, hence the locks.
struct CookieShare {
  CURLSH* handle = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
};

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<CookieShare*>(user)->locks[data].lock();
}

void UnlockShare(CURL*, curl_lock_data data, void* user) {
  static_cast<CookieShare*>(user)->locks[data].unlock();
}

// Every request holds the store while its handle is attached, so the last one out, not the end
// of the process, takes it down.
std::shared_ptr<CookieShare> CookieStore() {
  static const std::shared_ptr<CookieShare> store = [] {
    auto share = std::shared_ptr<CookieShare>(new CookieShare, [](CookieShare* s) {
      if (s->handle != nullptr) {
        curl::share_setopt(s->handle, CURLSHOPT_LOCKFUNC, nullptr);
        curl::share_setopt(s->handle, CURLSHOPT_UNLOCKFUNC, nullptr);
        curl::share_cleanup(s->handle);
      }
      delete s;
    });
    share->handle = curl::share_init();
    if (share->handle != nullptr) {
      curl::share_setopt(share->handle, CURLSHOPT_LOCKFUNC, &LockShare);
      curl::share_setopt(share->handle, CURLSHOPT_UNLOCKFUNC, &UnlockShare);
      curl::share_setopt(share->handle, CURLSHOPT_USERDATA, share.get());
      curl::share_setopt(share->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
      curl::share_setopt(share->handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }
    return share;
  }();
  return store;
}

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

// ---- Storing the cookies of a request that sent its own -------------------------------------

// The cookie engine was off for a request that sent cookies of its own, so nothing it received
// was stored: store it now.
void StoreCookies(const std::vector<ReceivedCookie>& cookies, std::string host) {
  if (cookies.empty()) return;
  // Cookie domains name IPv6 hosts without their brackets.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  const std::shared_ptr<CookieShare> store = CookieStore();
  EasyHandle easy(curl::easy_init(), &curl::easy_cleanup);
  if (store->handle == nullptr || !easy) return;
  curl::easy_setopt(easy.get(), CURLOPT_SHARE, store->handle);
  const long long now = std::time(nullptr);
  for (const ReceivedCookie& cookie : cookies) {
    const std::string line = CookieFileLine(host, cookie, now);
    if (!line.empty()) curl::easy_setopt(easy.get(), CURLOPT_COOKIELIST, line.c_str());
  }
  easy.reset();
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
  std::string finalUrl;
};

// The body as it arrives, within its limit. A body of announced length goes into one block of
// that length. Any other is kept in pieces of at most a mebibyte and joined once complete, each
// piece freed as soon as it is copied: a string that doubled as it grew would, on its last step,
// hold the old block and the new one at once, twice the limit for a body that reaches it.
class BodyBuffer {
 public:
  explicit BodyBuffer(std::size_t limit) : limit_(limit) {}

  // The length a response announced, before its first byte; ignored beyond the limit.
  void Reserve(std::size_t length) {
    if (pieces_.empty() && length <= limit_) pieces_.emplace_back().reserve(length);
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
      : body(settings.maxBodyBytes), headers(settings.maxHeaderBytes) {}
  CURL* easy = nullptr;
  BodyBuffer body;
  ResponseHeaderBlock headers;
};

std::size_t ReceiveBody(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* receiver = static_cast<Receiver*>(user);
  const std::size_t bytes = size * count;
  try {
    if (receiver->body.empty()) {
      // One allocation for a body of announced length.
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
    return receiver->headers.Add(std::string_view(data, bytes)) ? bytes : 0;
  } catch (...) {
    return 0;
  }
}

bool IsWebScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

bool SameOrigin(const UrlParts& a, const UrlParts& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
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

// The header lines libcurl sends for one hop. Its own defaults that the request does not ask
// for are switched off: "Expect: 100-continue" (a POST would wait for an answer few servers
// give), an "Accept" line when the request has none, and for a POST the content type.
HeaderList HopHeaderList(const Text& headerText, bool crossOrigin, bool post) {
  HeaderList list(nullptr, &curl::slist_free_all);
  bool hasAccept = false;
  bool hasContentType = false;
  const auto add = [&list](const std::string& line) {
    curl_slist* longer = curl::slist_append(list.get(), line.c_str());
    if (longer == nullptr) return false;
    (void)list.release();
    list.reset(longer);
    return true;
  };
  for (const std::string& line : HeaderLines(headerText, crossOrigin)) {
    const std::string name = HeaderName(line);
    hasAccept |= name == "accept";
    hasContentType |= name == "content-type";
    if (!add(line)) return HeaderList(nullptr, &curl::slist_free_all);
  }
  add("Expect:");
  if (!hasAccept) add("Accept:");
  if (post && !hasContentType) add("Content-Type:");
  return list;
}

// The handles of one exchange, with what they point to. What is not kept for the next request
// is torn down only after the answer has been handed back: closing a connection costs more than
// the rest of a small exchange, and the caller need not wait for it.
struct Transfer {
  explicit Transfer(const WorkerSettings& workerSettings)
      : settings(workerSettings), receiver(workerSettings) {}
  WorkerSettings settings;
  // A handle must leave the share before the share can go, so the store comes first.
  std::shared_ptr<CookieShare> store;
  Receiver receiver;
  std::string agent;
  std::string proxy;
  EasyHandle easy{nullptr, &curl::easy_cleanup};
  MultiHandle multi{nullptr, &curl::multi_cleanup};
  HeaderList headers{nullptr, &curl::slist_free_all};
};

ExchangeOutcome Exchange(Transfer& transfer, const ExchangeRequest& request) {
  ExchangeOutcome outcome;
  const UrlParts first = SplitUrl(request.address.view());
  if (!first.valid || !IsWebScheme(first.scheme)) return outcome;

  // Cookies of its own replace the stored ones for this request: the engine stays off, and the
  // store is not attached, which alone would not switch it on.
  const bool cookieEngine = TrimBoth(request.cookies).empty();
  if (cookieEngine) transfer.store = CookieStore();
  transfer.agent = UserAgentFor(request.extraHeaders).str();
  transfer.proxy = request.proxy.str();
  transfer.easy.reset(curl::easy_init());
  transfer.multi = Connections().Take();
  if (!transfer.easy || !transfer.multi || (cookieEngine && transfer.store->handle == nullptr))
    return outcome;
  CURL* e = transfer.easy.get();
  Receiver& receiver = transfer.receiver;
  receiver.easy = e;
  const WorkerSettings& settings = transfer.settings;

  curl::easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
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
  if (cookieEngine) {
    curl::easy_setopt(e, CURLOPT_SHARE, transfer.store->handle);
    curl::easy_setopt(e, CURLOPT_COOKIEFILE, "");
  }

  // Redirects are followed here rather than inside libcurl, so that every hop is a request of
  // its own: the proxy applies to the http hops only, a POST turned into a GET loses its content
  // lines, and the caller's credentials stay with the first address's origin.
  CURLM* multi = transfer.multi.get();
  const CancelWaker waker([multi] { curl::multi_wakeup(multi); });
  Text method = request.method;
  UrlParts hop = first;
  for (int redirects = 0;; ++redirects) {
    const bool post = method == Text("POST");
    const Text headerText = ComposeHeaderText(request.extraHeaders, request.address, method,
                                              post ? request.formData : Bytes(), request.cookies);
    transfer.headers = HopHeaderList(headerText, !SameOrigin(first, hop), post);
    if (!transfer.headers) return outcome;
    curl::easy_setopt(e, CURLOPT_URL, hop.url.c_str());
    curl::easy_setopt(e, CURLOPT_PROXY, hop.scheme == "http" ? transfer.proxy.c_str() : "");
    curl::easy_setopt(e, CURLOPT_HTTPHEADER, transfer.headers.get());
    if (post) {
      curl::easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE,
                        static_cast<curl_off_t>(request.formData.size()));
      curl::easy_setopt(e, CURLOPT_POSTFIELDS, request.formData.data());
    } else {
      curl::easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    receiver.body.Clear();
    receiver.headers.Clear();
    if (Run(multi, e) != CURLE_OK) return outcome;

    long status = 0;
    char* next = nullptr;
    curl::easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    curl::easy_getinfo(e, CURLINFO_REDIRECT_URL, &next);
    if (!request.followRedirects || next == nullptr || !IsFollowedRedirect(status)) break;
    if (redirects >= settings.maxRedirects) return outcome;
    UrlParts target = SplitUrl(next);
    if (!target.valid || !IsWebScheme(target.scheme)) return outcome;
    // As browsers do: 303 always, and 301 and 302 for a POST, go on with a GET.
    if (status == 303 || (post && (status == 301 || status == 302))) method = Text("GET");
    hop = std::move(target);
  }
  outcome.ok = true;
  outcome.body = receiver.body.Take();
  outcome.headers = receiver.headers.bytes();
  outcome.finalUrl = hop.url;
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
  Text receivedText;
  if (outcome.ok) {
    const CookieHarvest harvest = HarvestCookies(Text(outcome.headers));
    receivedText = harvest.receivedText;
    // With the engine on, libcurl has stored every cookie of every hop already.
    if (!TrimBoth(request.cookies).empty()) {
      StoreCookies(harvest.cookies, SplitUrl(outcome.finalUrl).host);
    }
  }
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
