#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "process_probe.h"
#include "socket_calls.h"

namespace vantorel::testing {

namespace {

// The inode of the TCP socket from `localPort` to `remotePort`, as the kernel lists it, or 0.
unsigned long SocketInode(int localPort, int remotePort) {
  std::ifstream table("/proc/self/net/tcp");
  std::string line;
  std::getline(table, line);  // the column names
  while (std::getline(table, line)) {
    // "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...", addresses
    // as hex "ADDRESS:PORT".
    std::istringstream fields(line);
    std::string slot, local, remote, skip;
    unsigned long inode = 0;
    fields >> slot >> local >> remote;
    for (int i = 0; i < 6; ++i)
      fields >> skip;
    fields >> inode;
    const auto port = [](const std::string& address) {
      return std::stoi(address.substr(address.find(':') + 1), nullptr, 16);
    };
    if (fields && port(local) == localPort && port(remote) == remotePort) return inode;
  }
  return 0;
}

}  // namespace

int ListenOnLoopbackPort(int backlog, int& port) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener, backlog) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener >= 0) ::close(listener);
    return -1;
  }
  port = ntohs(address.sin_port);
  return listener;
}

int AcceptConnection(int listener) { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }

void CloseSocket(int socket) {
  if (socket >= 0) ::close(socket);
}

bool SendAllBytes(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

long ReceiveBytes(int socket, char* buffer, std::size_t size) {
  return static_cast<long>(::recv(socket, buffer, size, 0));
}

void ResetOnClose(int socket) {
  const linger abort{1, 0};
  ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

bool MakeWakePair(int pair[2]) { return ::pipe2(pair, O_CLOEXEC) == 0; }

void Wake(int wakeEnd) { (void)!::write(wakeEnd, "x", 1); }

int WaitForSockets(const int* sockets, bool* readable, int count, int timeoutMs) {
  std::vector<pollfd> fds(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    fds[i] = {sockets[i], POLLIN | POLLRDHUP, 0};
  int ready = ::poll(fds.data(), fds.size(), timeoutMs);
  if (ready < 0) return errno == EINTR ? 0 : -1;
  ready = 0;
  for (int i = 0; i < count; ++i) {
    readable[i] = fds[i].revents != 0;
    ready += readable[i] ? 1 : 0;
  }
  return ready;
}

// The socket is found by its inode, through names alone: the other descriptors of the process
// belong to other threads, which may close them at any moment. The server's descriptor then
// names /dev/null, so that what the server still writes there fails (a send on a file that is no
// socket fails without a signal) and its close closes nothing of ours.
int TakeConnection(int localPort, int remotePort) {
  const unsigned long inode = SocketInode(localPort, remotePort);
  if (inode == 0) return -1;
  const std::string name = "socket:[" + std::to_string(inode) + "]";
  int found = -1;
  for (const OpenFile& file : OpenFiles()) {
    if (file.target == name) {
      found = file.fd;
      break;
    }
  }
  if (found < 0) return -1;
  const int mine = ::fcntl(found, F_DUPFD_CLOEXEC, 0);
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (mine < 0 || null < 0 || ::dup3(null, found, O_CLOEXEC) < 0) {
    for (const int fd : {mine, null}) {
      if (fd >= 0) ::close(fd);
    }
    return -1;
  }
  ::close(null);
  return mine;
}

void EndConnection(int connection) { ::close(connection); }

void ResetConnection(int connection) {
  ResetOnClose(connection);
  ::close(connection);
}

}  // namespace vantorel::testing
