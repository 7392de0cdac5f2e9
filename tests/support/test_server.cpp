#include "test_server.h"

#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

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
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener, backlog) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener >= 0) ::close(listener);
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port = ntohs(address.sin_port);
  return listener;
}

int UnusedLoopbackPort() {
  int port = 0;
  ::close(ListenOnLoopback(1, port));
  return port;
}

SilentServer::SilentServer() {
  listener_ = ListenOnLoopback(64, port_);
  if (::pipe2(wakePipe_, O_CLOEXEC) != 0) {
    ::close(listener_);
    throw std::runtime_error("silent server: no pipe");
  }
  thread_ = std::thread([this] {
    std::vector<int> held;
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
    while (::poll(fds, 2, -1) >= 0 && (fds[1].revents & POLLIN) == 0) {
      if (fds[0].revents & POLLIN) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0) {
          held.push_back(connection);
          ++accepted_;
        }
      }
    }
    for (const int connection : held)
      ::close(connection);
  });
}

SilentServer::~SilentServer() {
  if (wakePipe_[1] >= 0) (void)!::write(wakePipe_[1], "x", 1);
  if (thread_.joinable()) thread_.join();
  for (const int fd : {listener_, wakePipe_[0], wakePipe_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

std::string SilentServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace vantorel::testing
