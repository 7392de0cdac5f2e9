#include "test_server.h"

#include <stdexcept>

#include "socket_calls.h"

namespace vantorel::testing {

TestServer::TestServer() {
  // Each answer closes its connection: a server stopping waits for every open connection to go
  // idle for its keep-alive time, and clients keep theirs open for the next request.
  server_.set_keep_alive_max_count(1);
  // As servers that keep connections alive do: without it, an answer written in two pieces on a
  // reused connection waits for the client's delayed acknowledgement, some 40 ms.
  server_.set_tcp_nodelay(true);
}

void TestServer::KeepConnectionsAlive() {
  server_.set_keep_alive_max_count(100);
  // Stopping waits this long for a connection that a client keeps open.
  server_.set_keep_alive_timeout(1);
}

TestServer::~TestServer() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  stopping_.notify_all();
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

void TestServer::Start(int port) {
  if (port == 0) {
    port_ = server_.bind_to_any_port("127.0.0.1");
  } else if (server_.bind_to_port("127.0.0.1", port)) {
    port_ = port;
  }
  if (port_ <= 0) throw std::runtime_error("test server: cannot bind 127.0.0.1");
  // bind_to_any_port already listens, so clients may connect before the loop below runs.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() does nothing until the loop runs, so a server stopped sooner would never end.
  while (!server_.is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string TestServer::Url(std::string_view path) const {
  return "http://" + HostAndPort() + std::string(path);
}

std::string TestServer::HostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }

bool TestServer::Stall(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  return !stopping_.wait_for(lock, duration, [this] { return stopped_; });
}

int ListenOnLoopback(int backlog, int& port) {
  const int listener = ListenOnLoopbackPort(backlog, port);
  if (listener < 0) throw std::runtime_error("cannot listen on 127.0.0.1");
  return listener;
}

int UnusedLoopbackPort() {
  int port = 0;
  CloseSocket(ListenOnLoopback(1, port));
  return port;
}

SilentServer::SilentServer() {
  listener_ = ListenOnLoopback(64, port_);
  if (!MakeWakePair(wakePipe_)) {
    CloseSocket(listener_);
    throw std::runtime_error("silent server: no pipe");
  }
  thread_ = std::thread([this] {
    std::vector<int> held;
    const int watched[2] = {listener_, wakePipe_[0]};
    bool ready[2] = {};
    while (WaitForSockets(watched, ready, 2, -1) >= 0 && !ready[1]) {
      if (ready[0]) {
        const int connection = AcceptConnection(listener_);
        if (connection >= 0) {
          held.push_back(connection);
          ++accepted_;
        }
      }
    }
    for (const int connection : held)
      CloseSocket(connection);
  });
}

SilentServer::~SilentServer() {
  if (wakePipe_[1] >= 0) Wake(wakePipe_[1]);
  if (thread_.joinable()) thread_.join();
  for (const int fd : {listener_, wakePipe_[0], wakePipe_[1]})
    CloseSocket(fd);
}

std::string SilentServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace vantorel::testing
