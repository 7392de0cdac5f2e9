// Real servers on 127.0.0.1 inside the test process, each on a port of the system's choosing.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>

namespace vantorel::testing {

// An HTTP server: register handlers on server(), then Start().
class TestServer {
 public:
  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  httplib::Server& server() { return server_; }
  // Lets clients keep a connection for further requests, as real servers do; each answer closes
  // its connection otherwise. Call before Start(); stopping then takes up to a second longer.
  void KeepConnectionsAlive();
  // Listens on 127.0.0.1 at `port`, or at a port of the system's choosing for 0.
  void Start(int port = 0);
  int port() const { return port_; }
  // "http://127.0.0.1:PORT" followed by `path`.
  std::string Url(std::string_view path = "/") const;
  // "127.0.0.1:PORT".
  std::string HostAndPort() const;

  // For handlers that stall: sleeps for `duration`, or less when the server is stopping.
  // Returns false when it was cut short.
  bool Stall(std::chrono::milliseconds duration);

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = -1;
  std::mutex mutex_;
  std::condition_variable stopping_;
  bool stopped_ = false;
};

// A socket listening on 127.0.0.1 at a port of the system's choosing, written to `port`.
// Throws when there is none to be had.
int ListenOnLoopback(int backlog, int& port);

// A port on 127.0.0.1 with nothing behind it: connections to it are refused at once.
int UnusedLoopbackPort();

// A TCP listener that accepts connections and never answers; they are closed when it goes.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  int port() const { return port_; }
  std::string Url(std::string_view path = "/") const;
  int AcceptedCount() const { return accepted_.load(); }

 private:
  int listener_ = -1;
  int port_ = -1;
  int wakePipe_[2] = {-1, -1};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

}  // namespace vantorel::testing
