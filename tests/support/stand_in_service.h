// A local stand-in of the file-hosting service, on 127.0.0.1: a share page in UTF-8 that sets a
// session cookie, a captcha picture only for that session, and a login endpoint that checks the
// session, the file id, the hash id and the code.
//
// Each of its three targets can be made to misbehave (SetFault): answer late or never, reset the
// connection, send a body that never ends, lie about lengths, redirect anywhere, or bring pages,
// pictures and headers no sane service sends. Large bodies are made as they are sent, never held.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "test_server.h"
#include "text/text.h"

namespace vantorel::testing {

class TlsServer;

// The three requests of a retrieval.
enum class Target {
  kSharePage,  // GET of any path but the two below
  kCaptcha,    // GET /randcodeV2.php
  kLogin,      // POST (or, after a redirect, GET) /guest_loginV2.php
};

enum class Fault {
  kNone,
  kNoAnswer,             // the request is read, the connection held open, nothing sent
  kLateAnswer,           // the normal answer, `delay` after the request arrived, with a cookie
  kResetInHeaders,       // half a header block, then a connection reset
  kHugeBody,             // 200 MB announced by Content-Length and sent as far as the client reads
  kHugeChunkedBody,      // 200 MB in chunks, no length announced
  kTrickle,              // headers at once, then one byte of the body a second
  kInvalidUtf8,          // the page with ill-formed UTF-8 around and inside its values
  kRedirectLoop,         // a redirect to the very address asked for
  kRedirectChain,        // 25 redirects before the answer
  kRedirectOtherHost,    // to the same path on another host ("localhost"), which answers normally
  kRedirectTo,           // to `location`, whatever it names
  kHtmlPage,             // an HTML page: for the captcha, no picture; for pages, no markers
  kEmptyBody,            // 200 with an empty body
  kTruncated,            // the normal answer cut in the middle of its values (of its pixels)
  kHugePng,              // a PNG whose header claims 50000 x 50000 pixels
  kHugeGifCanvas,        // a GIF of a few bytes whose logical screen is 65535 x 65535
  kManyCookies,          // the normal answer with 5,000 Set-Cookie lines
  kLargeHeaders,         // the normal answer with 20 KB of header lines
  kHugeHeaderLine,       // the normal answer with one header line of 1 MB
  kLargeWithoutMarkers,  // 10 MB of page without any marker
  kShortBody,            // a Content-Length larger than the body, then the connection closes
  kMalformedChunks,      // chunked transfer with a chunk size that is no number
  kSelfSignedHttps,      // to https with a self-signed certificate (the share page: its address)
  kExpiredHttps,         // to https with a certificate that has expired
};

const char* FaultName(Fault fault);
const char* TargetName(Target target);

struct FaultPlan {
  FaultPlan() = default;
  // A fault on its own converts, so that a table can name just the fault.
  FaultPlan(Fault what, std::string where = "") : fault(what), location(std::move(where)) {}

  Fault fault = Fault::kNone;
  std::string location;                // kRedirectTo
  std::chrono::milliseconds delay{0};  // kLateAnswer
};

class StandInService {
 public:
  static constexpr const char* kFileId = "7";
  static constexpr const char* kHashId = "9f3cc0de";
  static constexpr const char* kCode = "1234";
  // "http://dl.example/files/7/report.zip"
  static constexpr const char* kPlainBase64 = "aHR0cDovL2RsLmV4YW1wbGUvZmlsZXMvNy9yZXBvcnQuemlw";
  static constexpr const char* kPlainAddress = "http://dl.example/files/7/report.zip";
  static constexpr const char* kThunder = "thunder://QUFodHRwOi8vZGwuZXhhbXBsZS9aWg==";
  static constexpr const char* kFlashget = "Flashget://W0ZMQVNIR0VUXWh0dHA=&1234";
  // The cookie a late answer sets: no later request may carry it.
  static constexpr const char* kLateCookie = "vlate";

  // One request as the stand-in (or one of its peers) received it.
  struct Received {
    std::string method;
    std::string path;
    std::string cookie;  // the Cookie header line's value
    std::string body;
    std::string host;  // the Host header line's value
  };

  struct Options {
    // Connections stay open for further requests, as the real service's do.
    bool keepAlive = false;
    // 0: a port of the system's choosing.
    int port = 0;
    // The captcha picture's bytes; a small PNG when unset.
    std::function<std::string()> captcha;
    // Start the peers some faults send clients to: another host, and https servers with a
    // self-signed and with an expired certificate.
    bool faultPeers = false;
    // Registers further routes; they take precedence over the service's own.
    std::function<void(httplib::Server&)> routes;
  };

  // `keepAlive`: connections stay open for further requests, as the real service's do.
  explicit StandInService(bool keepAlive = false)
      : StandInService(Options{keepAlive, 0, {}, false, {}}) {}
  explicit StandInService(Options options);
  ~StandInService();
  StandInService(const StandInService&) = delete;
  StandInService& operator=(const StandInService&) = delete;

  // "127.0.0.1:PORT", the service host the steps are pointed at.
  std::string Host() const { return server_.HostAndPort(); }
  // An address on this server: "http://127.0.0.1:PORT" + path.
  std::string Url(const std::string& path) const { return server_.Url(path); }
  // The share page's address as a user would paste it: on this server, or on the https peer
  // that the share page's fault names.
  std::string SharePageUrl() const;

  // The addresses a normal login answer carries: the ordinary one as the Base64 of its bytes, the
  // two links as the page has them (UTF-8).
  struct Addresses {
    std::string plainBase64 = kPlainBase64;
    std::string thunder = kThunder;
    std::string flashget = kFlashget;
  };
  // Applies to logins answered from now on.
  void SetAddresses(Addresses addresses);

  // Applies to requests that arrive from now on; needs the peers for the redirects to them.
  void SetFault(Target target, FaultPlan plan);
  void ClearFaults();

  // The description as the share page carries it, in GBK.
  static Text Description();
  // The value of the session cookie the share page sets.
  const std::string& Session() const { return session_; }

  int SharePagesServed() const { return sharePages_.load(); }
  int CaptchasServed() const { return captchas_.load(); }
  int LateAnswersSent() const { return lateAnswers_.load(); }
  std::vector<std::string> LoginBodies() const;
  // Every request received so far, by this server and its peers, in order.
  std::vector<Received> Journal() const;
  // Forgets the requests received so far, for long runs that measure the process's memory.
  void ClearJournal();
  // Waits until no request is being answered, however slowly, or `limit` has passed.
  bool WaitUntilQuiet(std::chrono::milliseconds limit) const;

  // A path whose requests are answered only once `count` of them wait together (or after five
  // seconds), so that a client can be sure that its requests ran at once.
  static std::string GatherPath(int count) { return "/gather/" + std::to_string(count); }

 private:
  struct Peers;
  // Readable once the service stops, for waits on sockets.
  struct StopPipe {
    StopPipe();
    ~StopPipe();
    int fds[2] = {-1, -1};
  };

  // Recorded by each handler before it answers, so that a client finds its request in the
  // journal as soon as the answer reaches it.
  void Note(const httplib::Request& request);
  void Gather(const httplib::Request& request, httplib::Response& response);
  void Answer(Target target, const httplib::Request& request, httplib::Response& response);
  void AnswerNormally(Target target, const httplib::Request& request, httplib::Response& response);
  // `answering` is held for as long as the answer is under way, body providers included.
  void AnswerWithFault(Target target, const FaultPlan& plan, const httplib::Request& request,
                       httplib::Response& response, const std::shared_ptr<void>& answering);
  FaultPlan FaultOf(Target target) const;
  // Sleeps until `deadline` or until the service stops; false when cut short.
  bool SleepUntil(std::chrono::steady_clock::time_point deadline) const;
  bool Stopping() const;

  // What the handlers use comes first, so that it outlives the servers, which wait for their
  // handlers when they stop.
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Received> journal_;
  std::map<Target, FaultPlan> faults_;
  Addresses addresses_;
  int answering_ = 0;  // requests whose answer is under way
  int gathered_ = 0;   // requests waiting at the gathering path
  int gatherings_ = 0;
  bool stopping_ = false;
  std::string session_;
  std::atomic<int> sharePages_{0};
  std::atomic<int> captchas_{0};
  std::atomic<int> lateAnswers_{0};
  std::function<std::string()> captcha_;
  StopPipe stop_;
  TestServer server_;
  std::unique_ptr<Peers> peers_;
};

}  // namespace vantorel::testing
