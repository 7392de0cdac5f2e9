// A loopback server that answers with whatever bytes a test writes, for answers no well-behaved
// HTTP server gives: resets, endless header blocks. Connections are served one at a time.
#pragma once

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "test_server.h"

namespace vantorel::testing {

class RawServer {
 public:
  // Called with each connection and what it sent up to the end of its request head; the
  // connection is closed when it returns.
  using Answer = std::function<void(RawServer& server, int connection, const std::string& request)>;

  explicit RawServer(Answer answer) : answer_(std::move(answer)) {
    listener_ = ListenOnLoopback(16, port_);
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0) {
      ::close(listener_);
      throw std::runtime_error("raw server: no pipe");
    }
    thread_ = std::thread([this] { Serve(); });
  }

  ~RawServer() {
    stopping_ = true;
    (void)!::write(stopPipe_[1], "x", 1);
    thread_.join();
    for (const int fd : {listener_, stopPipe_[0], stopPipe_[1]})
      ::close(fd);
  }

  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  int port() const { return port_; }

  std::string Url(std::string_view path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

  // Writes all of `bytes`; false when the peer has gone or the server is stopping.
  bool Send(int connection, std::string_view bytes) {
    while (!bytes.empty()) {
      if (stopping_) return false;
      const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // Closes with a reset rather than an orderly end.
  static void Reset(int connection) {
    const linger abort{1, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }

 private:
  void Serve() {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    while (::poll(fds, 2, -1) >= 0 && (fds[1].revents & POLLIN) == 0) {
      if ((fds[0].revents & POLLIN) == 0) continue;
      const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      std::string request;
      if (ReadHead(connection, request)) answer_(*this, connection, request);
      ::close(connection);
    }
  }

  static bool ReadHead(int connection, std::string& head) {
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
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
