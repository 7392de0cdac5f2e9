// A local stand-in of the file-hosting service, on 127.0.0.1: a share page in UTF-8 that sets a
// session cookie, a captcha picture only for that session, and a login endpoint that checks the
// session, the file id, the hash id and the code.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "test_server.h"
#include "text/text.h"

namespace vantorel::testing {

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

  // One request as the stand-in received it.
  struct Received {
    std::string method;
    std::string path;
    std::string cookie;  // the Cookie header line's value
    std::string body;
  };

  struct Options {
    // Connections stay open for further requests, as the real service's do.
    bool keepAlive = false;
    // 0: a port of the system's choosing.
    int port = 0;
    // The captcha picture's bytes; a small PNG when unset.
    std::function<std::string()> captcha;
    // Registers further routes; they take precedence over the service's own.
    std::function<void(httplib::Server&)> routes;
  };

  // `keepAlive`: connections stay open for further requests, as the real service's do.
  explicit StandInService(bool keepAlive = false) : StandInService(Options{keepAlive, 0, {}, {}}) {}
  explicit StandInService(Options options);

  // "127.0.0.1:PORT", the service host the steps are pointed at.
  std::string Host() const { return server_.HostAndPort(); }
  // An address on this server: "http://127.0.0.1:PORT" + path.
  std::string Url(const std::string& path) const { return server_.Url(path); }

  // The description as the share page carries it, in GBK.
  static Text Description();
  // The value of the session cookie the share page sets.
  const std::string& Session() const { return session_; }

  int SharePagesServed() const { return sharePages_.load(); }
  int CaptchasServed() const { return captchas_.load(); }
  std::vector<std::string> LoginBodies() const;
  // Every request received so far, in order.
  std::vector<Received> Journal() const;

 private:
  // Recorded by each handler before it answers, so that a client finds its request in the
  // journal as soon as the answer reaches it.
  void Note(const httplib::Request& request);

  std::string session_;
  std::atomic<int> sharePages_{0};
  std::atomic<int> captchas_{0};
  mutable std::mutex mutex_;
  std::vector<Received> journal_;
  std::function<std::string()> captcha_;
  // Last, so that it stops, and its handlers end, before what they use goes.
  TestServer server_;
};

}  // namespace vantorel::testing
