/*
 * Serves the share page, captcha and login that the tests retrieve from, each answering normally
 * or with the fault plan set for its target. Tests set and clear plans between requests under
 * `mutex_`; each request reads its plan once in `Answer`, and `AnswerWithFault` either shapes the
 * httplib response or takes the raw connection from the server to write bytes or hold it open.
 * Optional peers answer without faults and are where redirect faults send clients. A journal, an
 * answering count and one condition variable, all guarded by `mutex_`, let tests read what
 * arrived, wait until no answer is under way, gather concurrent requests and cut waiting handlers
 * short on destruction.
 */
#include "stand_in_service.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string_view>

#include "small_png.h"
#include "socket_calls.h"
#include "text/codepage.h"
#ifdef VANTOREL_TEST_TLS
#include "tls_server.h"
#endif

namespace vantorel::testing {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The service speaks UTF-8, as this source file is written.
constexpr const char* kDescription = "文件：年度报告.zip &amp; 说明（12.5MB）";
// The same with ill-formed sequences: a truncated one, an overlong one, an encoded surrogate,
// and a byte that UTF-8 never uses.
constexpr const char* kIllFormedDescription =
    "文件\xE6\x96：年度\xC0\xAF报告\xED\xA0\x80.zip &amp; 说明（12.5MB）\xFF";
// A Thunder link with a byte that UTF-8 never uses in its middle.
constexpr const char* kIllFormedThunder = "thunder://QUFodHRw\xFFOi8vZGwuZXhhbXBsZS9aWg==";

// The two "200 MB" faults send this many bytes of the repeated filler block.
constexpr std::size_t kHugeBodyBytes = 200'000'000;
// Size of the `kLargeWithoutMarkers` body: filler only, so none of the markers a page should hold.
constexpr std::size_t kLargePageBytes = 10'000'000;
// Hops 0 to 24 redirect and hop 25 answers normally, so a client that follows them all sees
// exactly 25 redirects.
constexpr int kRedirectChainLength = 25;
// Each cookie is its own Set-Cookie header.
constexpr int kManyCookies = 5000;
// The longest a fault keeps a connection that its client does not close.
constexpr auto kLongestHold = 120s;

// Without markers the page lacks the description meta tag and the hidden hash_id input; paths
// containing "bare" and the `kHtmlPage` fault get that page. The ill-formed variant only inserts
// bad bytes around the markers, so the markers themselves still match.
std::string SharePage(bool withMarkers, bool illFormed = false) {
  std::string page = "<!DOCTYPE html><html><head><title>分享文件";
  if (illFormed) page += "\xC3(";  // a lead byte without its continuation
  page += "</title>";
  if (withMarkers) {
    page += std::string("<META NAME=\"description\" CONTENT=\"") +
            (illFormed ? kIllFormedDescription : kDescription) + "\" />";
  }
  page += "</head><body><div class=\"file\">文件下载</div><form>";
  if (withMarkers) {
    if (illFormed) page += "\xF0\x9F\x98";  // a four-byte sequence that lost its last byte
    page += std::string("<input type=\"hidden\" name=\"hash_id\" value=\"") +
            StandInService::kHashId + "\"/>";
    if (illFormed) page += "\x80\xBF";  // continuation bytes without a lead
  }
  page += "</form></body></html>";
  return page;
}

// A rejected login gets only the error page; an accepted one gets the three download links, and
// the ill-formed variant prefixes a truncated sequence and swaps in the ill-formed link.
std::string LoginAnswer(bool accepted, bool illFormed = false) {
  if (!accepted) return "<html><body><p>验证码错误</p></body></html>";
  return std::string("<html><body>") + (illFormed ? "\xE4\xB8" : "") +
         "<a class=\"local\" href=\"" + StandInService::kPlainBase64 +
         "\" id=\"local_free\">普通下载</a><a href=\"#\" thunderHref=\"" +
         (illFormed ? kIllFormedThunder : StandInService::kThunder) +
         "\">迅雷不限速下载</a><a onclick=\"Flashget_SetHref(this)\" fg=\"" +
         StandInService::kFlashget + "\">快车不限速下载</a></body></html>";
}

// ---- Pictures that lie --------------------------------------------------------------------

std::uint32_t Crc32(std::string_view bytes) {
  // Bitwise CRC over each byte, least significant bit first; `0u - (crc & 1u)` is all ones when
  // the low bit is set and zero otherwise, so the constant is XORed in only then, without a
  // branch.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  // The register starts as all ones and is complemented at the end.
  return ~crc;
}

// Most significant byte first: i = 0 shifts by 24, i = 3 by 0. The caller must make sure bytes
// `at` to `at + 3` exist.
void PutBigEndian(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

// The small PNG with a header that claims 50000 x 50000 pixels, its checksum mended so that the
// decoder believes it.
std::string HugePng() {
  // The dimensions are written first and the checksum after, because the checksum covers them.
  std::string png = SmallPng();
  // The signature (8 bytes), then the IHDR chunk: length (4), type (4), width and height (4 each),
  // five more bytes of header, and the checksum over type and data.
  PutBigEndian(png, 16, 50000);
  // Width at 16 = 8 signature + 4 length + 4 type; height follows at 20.
  PutBigEndian(png, 20, 50000);
  // 17 bytes from offset 12 are the 4 type bytes plus 13 data bytes; the checksum sits right after
  // them at 12 + 17 = 29.
  PutBigEndian(png, 29, Crc32(std::string_view(png).substr(12, 17)));
  return png;
}

// A one-pixel GIF whose logical screen, the canvas a decoder allocates, is 65535 x 65535.
std::string HugeGifCanvas() {
  // The length is given explicitly because the bytes contain zeros, which would end a C string.
  return std::string(
      "GIF89a\xFF\xFF\xFF\xFF\x80\x00\x00"        // screen size, a global palette of two colours
      "\x00\x00\x00\xFF\xFF\xFF"                  // black, white
      "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00"  // one image of 1 x 1 at the corner
      "\x02\x02\x44\x01\x00"                      // LZW: clear, colour 0, end
      "\x3B",
      35);
}

// ---- Bodies made as they are sent ----------------------------------------------------------

const std::string& Filler() {
  // Built once on first use; the static initialisation is thread-safe, so concurrent providers
  // share it. Whole lines are added until the block reaches at least 64 KiB.
  static const std::string filler = [] {
    std::string line = "<p>0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTU</p>\n";
    std::string block;
    while (block.size() < 64 * 1024)
      block += line;
    return block;
  }();
  return filler;
}

// ---- Connections taken from the server ----------------------------------------------------

// The connection `request` arrived on, taken out of the server's hands, so that a handler can
// write bytes no HTTP library would write: the server has no other way to let it. -1 when not
// found.
int TakeConnection(const httplib::Request& request) {
  // On the server side of a request, `local_port` is the server's port and `remote_port` the
  // client's, which is the pair the socket layer looks up.
  return vantorel::testing::TakeConnection(request.local_port, request.remote_port);
}

// Waits until the client has closed `connection`, `stop` is readable or `deadline` has passed;
// true when the client has gone. What the client still sends is read and dropped.
bool AwaitClientGone(int connection, int stop, Clock::time_point deadline) {
  // Each wait lasts at most 1000 ms so the deadline is rechecked; for example, with 2.5 s left the
  // waits are 1000, 1000 and 500 ms.
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    const int watched[2] = {connection, stop};
    bool ready[2] = {};
    const int timeout = static_cast<int>(std::min<long long>(left.count(), 1000));
    // A readable stop end means the service is going, which counts as "not gone"; a wait error
    // also gives up.
    if (WaitForSockets(watched, ready, 2, timeout) < 0 || ready[1]) return false;
    if (ready[0]) {
      char buffer[4096];
      // A read of 0 (orderly close) or -1 (error or reset) both count as the client having gone;
      // bytes read are dropped.
      if (ReceiveBytes(connection, buffer, sizeof buffer) <= 0) return true;
    }
  }
}

// A POST stays a POST through 307; a GET goes on with 302, as most servers send.
int RedirectStatus(const httplib::Request& request) { return request.method == "POST" ? 307 : 302; }

// The raw bytes of an answer httplib would have sent, for faults that send it differently.
std::string HeadOf(const httplib::Response& response, const std::string& extraLines) {
  // A handler that sets no status answers 200.
  std::string head = response.status == 403 ? "HTTP/1.1 403 Forbidden\r\n" : "HTTP/1.1 200 OK\r\n";
  // Headers are copied as set, but the status line is only ever 403 or 200, so any other status
  // comes out as 200. The caller supplies the length or transfer-encoding lines and the blank line
  // through `extraLines`.
  for (const auto& [name, value] : response.headers)
    head += name + ": " + value + "\r\n";
  return head + extraLines;
}

}  // namespace

// Readable names for the faults.
const char* FaultName(Fault fault) {
  switch (fault) {
    case Fault::kNone:
      return "none";
    case Fault::kNoAnswer:
      return "no answer";
    case Fault::kLateAnswer:
      return "late answer";
    case Fault::kResetInHeaders:
      return "reset in the headers";
    case Fault::kHugeBody:
      return "200 MB body";
    case Fault::kHugeChunkedBody:
      return "200 MB chunked body";
    case Fault::kTrickle:
      return "trickle";
    case Fault::kInvalidUtf8:
      return "invalid UTF-8";
    case Fault::kRedirectLoop:
      return "redirect loop";
    case Fault::kRedirectChain:
      return "25 redirects";
    case Fault::kRedirectOtherHost:
      return "redirect to another host";
    case Fault::kRedirectTo:
      return "redirect";
    case Fault::kHtmlPage:
      return "HTML page";
    case Fault::kEmptyBody:
      return "empty body";
    case Fault::kTruncated:
      return "truncated";
    case Fault::kHugePng:
      return "PNG of 50000 x 50000";
    case Fault::kHugeGifCanvas:
      return "GIF canvas of 65535 x 65535";
    case Fault::kManyCookies:
      return "5000 cookies";
    case Fault::kLargeHeaders:
      return "20 KB of headers";
    case Fault::kHugeHeaderLine:
      return "1 MB header line";
    case Fault::kLargeWithoutMarkers:
      return "10 MB without markers";
    case Fault::kShortBody:
      return "body shorter than its length";
    case Fault::kMalformedChunks:
      return "malformed chunks";
    case Fault::kSelfSignedHttps:
      return "https, self-signed";
    case Fault::kExpiredHttps:
      return "https, expired";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

const char* TargetName(Target target) {
  switch (target) {
    case Target::kSharePage:
      return "share page";
    case Target::kCaptcha:
      return "captcha";
    case Target::kLogin:
      return "login";
  }
  return "?";
}

// `other` receives the redirect-to-another-host fault; the two TLS servers receive the https
// faults; `otherBase` is the prefix those redirects use.
struct StandInService::Peers {
  TestServer other;
#ifdef VANTOREL_TEST_TLS
  TlsServer selfSigned{TlsServer::Validity::kCurrent};
  TlsServer expired{TlsServer::Validity::kExpired};
#endif
  std::string otherBase;  // "http://localhost:PORT"
};

// The session mixes a random number with the clock, so two services in one process almost surely
// issue different cookies.
StandInService::StandInService(Options options) : captcha_(std::move(options.captcha)) {
  // Every stand-in has its own session, so a cookie left by another test is of no use here.
  session_ = std::to_string(std::random_device{}()) + "s" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());

  // The peers answer normally whatever the faults: they are where faults send clients.
  const auto install = [this](httplib::Server& s, bool faults) {
    // One GET handler for every path; `/gather/` and `/slow/` are checked before any fault, so a
    // fault plan never touches them. Any path other than the captcha and login paths counts as the
    // share page.
    s.Get(R"(/.*)", [this, faults](const httplib::Request& request, httplib::Response& response) {
      if (request.path.starts_with("/gather/")) {
        Gather(request, response);
        return;
      }
      if (request.path.starts_with("/slow/")) {
        Note(request);
        // A `/slow/` request is journaled and then handed to `server_.Stall` for ten seconds,
        // whichever server received it.
        server_.Stall(std::chrono::seconds(10));
        return;
      }
      const Target target = request.path == "/randcodeV2.php"      ? Target::kCaptcha
                            : request.path == "/guest_loginV2.php" ? Target::kLogin
                                                                   : Target::kSharePage;
      // Only the main server applies faults. Peers journal and answer directly, so their answers
      // never enter `answering_` and `WaitUntilQuiet` does not wait for them.
      if (faults) {
        Answer(target, request, response);
      } else {
        Note(request);
        AnswerNormally(target, request, response);
      }
    });
    // Login form posts follow the same split as GET requests.
    s.Post("/guest_loginV2.php",
           [this, faults](const httplib::Request& request, httplib::Response& response) {
             if (faults) {
               Answer(Target::kLogin, request, response);
             } else {
               Note(request);
               AnswerNormally(Target::kLogin, request, response);
             }
           });
    // A posted login under `/slow/` is journaled and stalled instead of answered.
    s.Post("/slow/guest_loginV2.php", [this](const httplib::Request& request, httplib::Response&) {
      Note(request);
      server_.Stall(std::chrono::seconds(10));
    });
  };

  // Must be set before `Start`, since the server creates its task queue when it starts.
  if (options.faultPeers) {
    // Faults hold connections: enough threads that a normal request never queues behind them.
    server_.server().new_task_queue = [] { return new httplib::ThreadPool(24); };
  }
  // Caller routes are registered before the catch-all patterns.
  if (options.routes) options.routes(server_.server());
  install(server_.server(), true);
  if (options.keepAlive) server_.KeepConnectionsAlive();
  // Started with the requested port.
  server_.Start(options.port);

  // Peers exist only with `faultPeers`; redirect and https faults throw without them.
  if (options.faultPeers) {
    peers_ = std::make_unique<Peers>();
    install(peers_->other.server(), false);
    peers_->other.Start();
#ifdef VANTOREL_TEST_TLS
    for (TlsServer* peer : {&peers_->selfSigned, &peers_->expired}) {
      install(peer->server(), false);
      peer->Start();
    }
#endif
    // The Host header of requests to this peer is "localhost:PORT", which is what `AnswerNormally`
    // compares with `Host()`.
    peers_->otherBase = "http://localhost:" + std::to_string(peers_->other.port());
  }
}

// `fds[0]` is watched by waiting handlers and `fds[1]` is written by `Wake`; construction fails
// with an exception if no pair can be made.
StandInService::StopPipe::StopPipe() {
  if (!MakeWakePair(fds)) throw std::runtime_error("stand-in: no pipe");
}

StandInService::StopPipe::~StopPipe() {
  for (const int fd : fds)
    CloseSocket(fd);
}

// Handlers that wait are cut short here; the servers then stop as their members go.
StandInService::~StandInService() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  Wake(stop_.fds[1]);
}

// Under an https fault on the share page, the address points straight at the matching TLS peer;
// otherwise, or without peers, it points at the main server.
std::string StandInService::SharePageUrl() const {
  const std::string path = std::string("/file/") + kFileId;
#ifdef VANTOREL_TEST_TLS
  const Fault fault = FaultOf(Target::kSharePage).fault;
  if (peers_ && fault == Fault::kSelfSignedHttps) return peers_->selfSigned.Url(path);
  if (peers_ && fault == Fault::kExpiredHttps) return peers_->expired.Url(path);
#endif
  return Url(path);
}

// One plan per target; setting another replaces it.
void StandInService::SetFault(Target target, FaultPlan plan) {
  std::lock_guard lock(mutex_);
  faults_[target] = std::move(plan);
}

void StandInService::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

// Returns a copy taken under the lock, so a handler keeps its plan even if the test clears faults
// mid-answer.
FaultPlan StandInService::FaultOf(Target target) const {
  std::lock_guard lock(mutex_);
  const auto found = faults_.find(target);
  return found == faults_.end() ? FaultPlan{} : found->second;
}

// The share page's description text, passed through `GbkLiteral`.
Text StandInService::Description() {
  return GbkLiteral(std::u8string_view(reinterpret_cast<const char8_t*>(kDescription)));
}

// Every journaled POST body, in arrival order, including posts to the `/slow/` login.
std::vector<std::string> StandInService::LoginBodies() const {
  std::vector<std::string> bodies;
  for (const Received& request : Journal()) {
    if (request.method == "POST") bodies.push_back(request.body);
  }
  return bodies;
}

// Missing Cookie or Host headers are recorded as empty strings.
void StandInService::Note(const httplib::Request& request) {
  std::lock_guard lock(mutex_);
  journal_.push_back({request.method, request.path, request.get_header_value("Cookie"),
                      request.body, request.get_header_value("Host")});
}

std::vector<StandInService::Received> StandInService::Journal() const {
  std::lock_guard lock(mutex_);
  return journal_;
}

// Swapping with an empty vector releases the capacity as well as the entries, so memory
// measurements do not count the old journal.
void StandInService::ClearJournal() {
  std::lock_guard lock(mutex_);
  std::vector<Received>().swap(journal_);
}

// True once `answering_` reaches zero within `limit`; false on timeout.
bool StandInService::WaitUntilQuiet(std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return answering_ == 0; });
}

// The Nth arrival of `/gather/N` resets the count, bumps the generation and wakes the others;
// earlier arrivals wait up to 5 s for a new generation or for stopping. For example, with N = 3
// the first two wait and the third releases all three. `stoi` throws if the path does not end in a
// number.
void StandInService::Gather(const httplib::Request& request, httplib::Response& response) {
  const int count = std::stoi(request.path.substr(std::string_view("/gather/").size()));
  std::unique_lock lock(mutex_);
  const int gathering = gatherings_;
  if (++gathered_ >= count) {
    gathered_ = 0;
    ++gatherings_;
    changed_.notify_all();
  } else if (!changed_.wait_for(lock, 5s, [&] { return gatherings_ != gathering || stopping_; })) {
    // Without this, a later group would start with one arrival already counted and be released one
    // request early.
    --gathered_;  // gave up waiting: no longer counted
  }
  response.set_content("together", "text/plain");
}

bool StandInService::Stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

// True when the deadline passed without stopping; false as soon as the service is stopping.
bool StandInService::SleepUntil(Clock::time_point deadline) const {
  std::unique_lock lock(mutex_);
  return !changed_.wait_until(lock, deadline, [this] { return stopping_; });
}

void StandInService::Answer(Target target, const httplib::Request& request,
                            httplib::Response& response) {
  // Journaled before counting, so `WaitUntilQuiet` may return while the journal already holds the
  // request.
  Note(request);
  // Counts the answer as under way until the last copy goes: a body provider keeps one until
  // the body has been sent.
  struct Answering {
    explicit Answering(StandInService& s) : service(s) {
      std::lock_guard lock(service.mutex_);
      ++service.answering_;
    }
    ~Answering() {
      {
        std::lock_guard lock(service.mutex_);
        --service.answering_;
      }
      service.changed_.notify_all();
    }
    StandInService& service;
  };
  const auto answering = std::make_shared<Answering>(*this);
  const FaultPlan plan = FaultOf(target);
  if (plan.fault == Fault::kNone) {
    AnswerNormally(target, request, response);
  } else {
    AnswerWithFault(target, plan, request, response, answering);
  }
}

// Requests to another host skip the cookie check. The captcha needs the session cookie and the
// right fid, else 403; login accepts only when session, file id, hash id and code all match. The
// share page always answers and sets the cookie only on its own host.
void StandInService::AnswerNormally(Target target, const httplib::Request& request,
                                    httplib::Response& response) {
  // The peer on another host is another service: it knows no session of this one.
  const bool ownHost = request.get_header_value("Host") == Host();
  const bool session = !ownHost || request.get_header_value("Cookie").find(
                                       "vsession=" + session_) != std::string::npos;
  switch (target) {
    case Target::kCaptcha:
      if (!session || request.get_param_value("fid") != kFileId) {
        response.status = 403;
        response.set_content("<html>no session</html>", "text/html");
        return;
      }
      ++captchas_;
      response.set_content(captcha_ ? captcha_() : SmallPng(), "image/png");
      return;
    case Target::kLogin: {
      const bool accepted = session && request.get_param_value("file_id") == kFileId &&
                            request.get_param_value("hash_id") == kHashId &&
                            request.get_param_value("randcode") == kCode;
      response.set_content(LoginAnswer(accepted), "text/html; charset=utf-8");
      return;
    }
    case Target::kSharePage:
      ++sharePages_;
      if (ownHost) response.set_header("Set-Cookie", "vsession=" + session_ + "; path=/");
      response.set_content(SharePage(request.path.find("bare") == std::string::npos),
                           "text/html; charset=utf-8");
      return;
  }
}

void StandInService::AnswerWithFault(Target target, const FaultPlan& plan,
                                     const httplib::Request& request, httplib::Response& response,
                                     const std::shared_ptr<void>& answering) {
  // Every hold and delay counts from arrival, not from when the fault branch starts.
  const Clock::time_point arrived = Clock::now();
  const std::string pageType =
      target == Target::kCaptcha ? "image/png" : "text/html; charset=utf-8";
  const int stop = stop_.fds[0];
  // `bytes` of filler with their length announced, made as they are sent.
  const auto sendFiller = [this, answering, &response, &pageType](std::size_t bytes) {
    response.set_content_provider(
        bytes, pageType, [this, answering](size_t offset, size_t length, httplib::DataSink& sink) {
          if (Stopping()) return false;
          const std::string& filler = Filler();
          const std::size_t at = offset % filler.size();
          return sink.write(filler.data() + at, std::min(length, filler.size() - at));
        });
  };
  switch (plan.fault) {
    case Fault::kNone:
      AnswerNormally(target, request, response);
      return;

    // Sends nothing; holds the connection until the client closes it, the service stops, or 120 s
    // after arrival.
    case Fault::kNoAnswer: {
      const int connection = TakeConnection(request);
      if (connection < 0) return;
      AwaitClientGone(connection, stop, arrived + kLongestHold);
      EndConnection(connection);
      return;
    }

    // If stopping ends the sleep, the connection is closed without an answer. The answer says
    // "Connection: close" because the taken connection is closed right after, and the late cookie
    // lets a client tell that this answer arrived.
    case Fault::kLateAnswer: {
      const int connection = TakeConnection(request);
      if (connection < 0) return;
      if (SleepUntil(arrived + plan.delay)) {
        httplib::Response late;
        AnswerNormally(target, request, late);
        late.set_header("Set-Cookie", std::string(kLateCookie) + "=1; path=/");
        SendAllBytes(connection,
                     HeadOf(late, "Content-Length: " + std::to_string(late.body.size()) +
                                      "\r\nConnection: close\r\n\r\n") +
                         late.body);
        ++lateAnswers_;
      }
      EndConnection(connection);
      return;
    }

    // Cut in the middle of a header name, then reset rather than closed.
    case Fault::kResetInHeaders: {
      const int connection = TakeConnection(request);
      if (connection < 0) return;
      SendAllBytes(connection, "HTTP/1.1 200 OK\r\nContent-Type: " + pageType + "\r\nContent-Le");
      ResetConnection(connection);
      return;
    }

    case Fault::kHugeBody:
      sendFiller(kHugeBodyBytes);
      return;

    // No length announced; each call writes a whole block, and the last is trimmed to the
    // remainder, until the offset reaches the total and `done` ends the body.
    case Fault::kHugeChunkedBody:
      response.set_chunked_content_provider(
          pageType, [this, answering](size_t offset, httplib::DataSink& sink) {
            if (Stopping()) return false;
            if (offset >= kHugeBodyBytes) {
              sink.done();
              return true;
            }
            const std::string& filler = Filler();
            return sink.write(filler.data(), std::min(filler.size(), kHugeBodyBytes - offset));
          });
      return;

    // One byte of 3600 per second, so up to an hour; the one-second `AwaitClientGone` acts as the
    // pause and ends the loop early when the client leaves.
    case Fault::kTrickle: {
      const int connection = TakeConnection(request);
      if (connection < 0) return;
      constexpr int kBytes = 3600;
      if (SendAllBytes(connection, "HTTP/1.1 200 OK\r\nContent-Type: " + pageType +
                                       "\r\nContent-Length: " + std::to_string(kBytes) +
                                       "\r\n\r\n")) {
        for (int sent = 0; sent < kBytes; ++sent) {
          if (!SendAllBytes(connection, "<") ||
              AwaitClientGone(connection, stop, Clock::now() + 1s) || Stopping()) {
            break;
          }
        }
      }
      EndConnection(connection);
      return;
    }

    // The share page sets its own cookie because it bypasses `AnswerNormally`. The login is
    // swapped only when the normal answer accepted it, and a captcha answers normally.
    case Fault::kInvalidUtf8:
      if (target == Target::kSharePage) {
        response.set_header("Set-Cookie", "vsession=" + session_ + "; path=/");
        response.set_content(SharePage(true, true), pageType);
      } else if (target == Target::kLogin) {
        AnswerNormally(target, request, response);
        if (response.body.find("local_free") != std::string::npos) {
          response.set_content(LoginAnswer(true, true), pageType);
        }
      } else {
        AnswerNormally(target, request, response);
      }
      return;

    // Redirects to the exact target asked for, so following it never ends.
    case Fault::kRedirectLoop:
      response.set_redirect(request.target, RedirectStatus(request));
      return;

    // Example: `?hop=3` redirects to the same path with `hop=4`, keeping other GET parameters.
    // POST parameters are left out because a 307 resends the body.
    case Fault::kRedirectChain: {
      const int hop = request.has_param("hop") ? std::stoi(request.get_param_value("hop")) : 0;
      if (hop >= kRedirectChainLength) {
        AnswerNormally(target, request, response);
        return;
      }
      std::string next = request.path + "?";
      for (const auto& [name, value] : request.params) {
        // A login's form fields stay in its body.
        if (name != "hop" && request.method == "GET") next += name + "=" + value + "&";
      }
      response.set_redirect(next + "hop=" + std::to_string(hop + 1), RedirectStatus(request));
      return;
    }

    // Sends the same target to the peer on another host.
    case Fault::kRedirectOtherHost:
      if (!peers_) throw std::logic_error("stand-in: redirect without peers");
      response.set_redirect(peers_->otherBase + request.target, RedirectStatus(request));
      return;

    case Fault::kRedirectTo:
      response.set_redirect(plan.location, RedirectStatus(request));
      return;

    case Fault::kHtmlPage:
      if (target == Target::kCaptcha) {
        response.set_content("<html><body><h1>503 Service busy</h1></body></html>",
                             "text/html; charset=utf-8");
      } else if (target == Target::kLogin) {
        response.set_content(LoginAnswer(false), pageType);
      } else {
        response.set_content(SharePage(false), pageType);
      }
      return;

    case Fault::kEmptyBody:
      response.set_content("", pageType);
      return;

    // Cuts four bytes past the marker. The captcha has no marker and keeps half its bytes, as does
    // a page where the marker is not found.
    case Fault::kTruncated: {
      AnswerNormally(target, request, response);
      // Inside the plain address, inside the description, or halfway through the pixels.
      const std::string_view marker = target == Target::kLogin       ? "aHR0cDov"
                                      : target == Target::kSharePage ? "CONTENT=\""
                                                                     : "";
      const std::size_t at = marker.empty() ? std::string::npos : response.body.find(marker);
      response.body.resize(at == std::string::npos ? response.body.size() / 2
                                                   : at + marker.size() + 4);
      return;
    }

    case Fault::kHugePng:
      response.set_content(HugePng(), "image/png");
      return;

    case Fault::kHugeGifCanvas:
      response.set_content(HugeGifCanvas(), "image/gif");
      return;

    case Fault::kManyCookies:
      AnswerNormally(target, request, response);
      for (int i = 0; i < kManyCookies; ++i)
        response.set_header("Set-Cookie",
                            "many" + std::to_string(i) + "=" + std::to_string(i) + "; path=/");
      return;

    // 200 headers with 90-byte values add about 20 KB to the head.
    case Fault::kLargeHeaders:
      AnswerNormally(target, request, response);
      for (int i = 0; i < 200; ++i)
        response.set_header("X-Filler-" + std::to_string(i), std::string(90, 'f'));
      return;

    case Fault::kHugeHeaderLine:
      AnswerNormally(target, request, response);
      // 1 << 20 is 1,048,576 bytes in a single header value.
      response.set_header("X-Huge", std::string(1 << 20, 'h'));
      return;

    case Fault::kLargeWithoutMarkers:
      sendFiller(kLargePageBytes);
      return;

    // The whole normal answer is built before the connection is taken, since it is written by hand
    // afterwards.
    case Fault::kShortBody:
    case Fault::kMalformedChunks: {
      httplib::Response whole;
      AnswerNormally(target, request, whole);
      const int connection = TakeConnection(request);
      if (connection < 0) return;
      if (plan.fault == Fault::kShortBody) {
        // Announces 1000 bytes more than are sent, then closes.
        SendAllBytes(connection,
                     HeadOf(whole, "Content-Length: " + std::to_string(whole.body.size() + 1000) +
                                       "\r\n\r\n") +
                         whole.body);
      } else {
        // A whole first chunk, then a size that is no number.
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", whole.body.size());
        SendAllBytes(connection, HeadOf(whole, "Transfer-Encoding: chunked\r\n\r\n") + size +
                                     whole.body + "\r\nzz\r\nmore\r\n0\r\n\r\n");
      }
      EndConnection(connection);
      return;
    }

    // Redirects to the TLS peer with the same target; the method is kept as for other redirects.
    case Fault::kSelfSignedHttps:
    case Fault::kExpiredHttps: {
#ifdef VANTOREL_TEST_TLS
      if (!peers_) throw std::logic_error("stand-in: https without peers");
      const TlsServer& peer =
          plan.fault == Fault::kSelfSignedHttps ? peers_->selfSigned : peers_->expired;
      response.set_redirect(peer.Url(request.target), RedirectStatus(request));
      return;
#else
      throw std::logic_error("stand-in: https peers need OpenSSL");
#endif
    }
  }
}

}  // namespace vantorel::testing
