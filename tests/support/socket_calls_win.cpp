#include <algorithm>
#include <climits>
#include <cstdint>
#include <mutex>
#include <vector>

#include <winsock2.h>
#include <ws2tcpip.h>

#include "socket_calls.h"

namespace vantorel::testing {

namespace {

SOCKET Handle(int socket) { return static_cast<SOCKET>(static_cast<std::uintptr_t>(socket)); }

int Number(SOCKET socket) {
  return socket == INVALID_SOCKET ? -1 : static_cast<int>(static_cast<std::uintptr_t>(socket));
}

// Winsock needs starting once per process; it is never stopped, as servers may run to the end.
void StartWinsock() {
  static std::once_flag started;
  std::call_once(started, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}

bool LoopbackAddress(SOCKET socket, int (*query)(SOCKET, sockaddr*, int*), sockaddr_in& address) {
  int length = sizeof address;
  return query(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
         address.sin_family == AF_INET;
}

// Handles are multiples of four; a test process holds far fewer than this many.
constexpr std::uintptr_t kHandleValues = 1 << 16;

}  // namespace

int ListenOnLoopbackPort(int backlog, int& port) {
  StartWinsock();
  const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (listener == INVALID_SOCKET ||
      ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener, backlog) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener != INVALID_SOCKET) ::closesocket(listener);
    return -1;
  }
  port = ntohs(address.sin_port);
  return Number(listener);
}

int AcceptConnection(int listener) { return Number(::accept(Handle(listener), nullptr, nullptr)); }

void CloseSocket(int socket) {
  if (socket >= 0) ::closesocket(Handle(socket));
}

bool SendAllBytes(int socket, std::string_view bytes) {
  while (!bytes.empty()) {
    const int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
    const int sent = ::send(Handle(socket), bytes.data(), chunk, 0);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

long ReceiveBytes(int socket, char* buffer, std::size_t size) {
  return ::recv(Handle(socket), buffer, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
}

void ResetOnClose(int socket) {
  const linger abort{1, 0};
  ::setsockopt(Handle(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
               sizeof abort);
}

// Windows has no pipe that its socket wait can watch: a loopback connection stands in for one.
bool MakeWakePair(int pair[2]) {
  int port = 0;
  const int listener = ListenOnLoopbackPort(1, port);
  if (listener < 0) return false;
  const SOCKET client = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(port));
  SOCKET accepted = INVALID_SOCKET;
  if (client != INVALID_SOCKET &&
      ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    accepted = ::accept(Handle(listener), nullptr, nullptr);
  }
  CloseSocket(listener);
  if (accepted == INVALID_SOCKET) {
    if (client != INVALID_SOCKET) ::closesocket(client);
    return false;
  }
  pair[0] = Number(accepted);
  pair[1] = Number(client);
  return true;
}

void Wake(int wakeEnd) { ::send(Handle(wakeEnd), "x", 1, 0); }

int WaitForSockets(const int* sockets, bool* readable, int count, int timeoutMs) {
  std::vector<WSAPOLLFD> fds(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i)
    fds[i] = {Handle(sockets[i]), POLLIN, 0};
  if (::WSAPoll(fds.data(), static_cast<ULONG>(count), timeoutMs) < 0) return -1;
  int ready = 0;
  for (int i = 0; i < count; ++i) {
    readable[i] = fds[i].revents != 0;
    ready += readable[i] ? 1 : 0;
  }
  return ready;
}

// Windows has no way to put something else behind a handle that the server holds, as POSIX's
// dup2 does; so the connection stays the server's socket, found by trying each handle value as a
// socket and comparing its ports, and the server is kept from writing on it by ending the
// connection's sending side when the handler lets it go (EndConnection, ResetConnection). Until
// then the server sits in the handler and does not touch it.
int TakeConnection(int localPort, int remotePort) {
  StartWinsock();
  for (std::uintptr_t value = 4; value < kHandleValues; value += 4) {
    const auto socket = static_cast<SOCKET>(value);
    sockaddr_in local{};
    sockaddr_in remote{};
    if (LoopbackAddress(socket, &::getsockname, local) && ntohs(local.sin_port) == localPort &&
        LoopbackAddress(socket, &::getpeername, remote) && ntohs(remote.sin_port) == remotePort) {
      return Number(socket);
    }
  }
  return -1;
}

void EndConnection(int connection) { ::shutdown(Handle(connection), SD_BOTH); }

// The reset goes out when the server closes its socket, right after the handler: the client
// sees the connection end where the bytes stop, then the reset.
void ResetConnection(int connection) {
  ResetOnClose(connection);
  ::shutdown(Handle(connection), SD_BOTH);
}

}  // namespace vantorel::testing
