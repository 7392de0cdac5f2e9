// A loopback server that answers with whatever bytes a test writes, for answers no well-behaved
// HTTP server gives: resets, endless header blocks. Connections are served one at a time.
#pragma once

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "socket_calls.h"
#include "test_server.h"

namespace vantorel::testing {

class RawServer {
 public:
  // Called with each connection and what it sent up to the end of its request head; the
  // connection is closed when it returns.
  using Answer = std::function<void(RawServer& server, int connection, const std::string& request)>;

  explicit RawServer(Answer answer) : answer_(std::move(answer)) {
    listener_ = ListenOnLoopback(16, port_);
    if (!MakeWakePair(stopPipe_)) {
      CloseSocket(listener_);
      throw std::runtime_error("raw server: no pipe");
    }
    thread_ = std::thread([this] { Serve(); });
  }

  ~RawServer() {
    stopping_ = true;
    Wake(stopPipe_[1]);
    thread_.join();
    for (const int fd : {listener_, stopPipe_[0], stopPipe_[1]})
      CloseSocket(fd);
  }

  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int port() const { return port_; }

  std::string Url(std::string_view path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

  // Writes all of `bytes`; false when the peer has gone or the server is stopping.
  bool Send(int connection, std::string_view bytes) {
    // In pieces, so that a server stopping is noticed between them.
    constexpr std::size_t kPiece = 64 * 1024;
    while (!bytes.empty()) {
      if (stopping_) return false;
      const std::string_view piece = bytes.substr(0, kPiece);
      if (!SendAllBytes(connection, piece)) return false;
      bytes.remove_prefix(piece.size());
    }
    return true;
  }

  // Closes with a reset rather than an orderly end.
  static void Reset(int connection) { ResetOnClose(connection); }

 private:
  void Serve() {
    const int watched[2] = {listener_, stopPipe_[0]};
    bool ready[2] = {};
    while (WaitForSockets(watched, ready, 2, -1) >= 0 && !ready[1]) {
      if (!ready[0]) continue;
      const int connection = AcceptConnection(listener_);
      if (connection < 0) continue;
      std::string request;
      if (ReadHead(connection, request)) answer_(*this, connection, request);
      CloseSocket(connection);
    }
  }

  static bool ReadHead(int connection, std::string& head) {
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const long got = ReceiveBytes(connection, buffer, sizeof buffer);
      if (got <= 0) return false;
      head.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }

  Answer answer_;
  int listener_ = -1;
  int port_ = -1;
  int stopPipe_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace vantorel::testing
