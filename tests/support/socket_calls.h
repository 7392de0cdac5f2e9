// The socket calls the tests' own servers make, the same on every platform: POSIX sockets, or
// Winsock on Windows. A socket travels as an int on both (Windows keeps the values of its handles,
// sockets included, within 32 bits), and -1 stands for none.
#pragma once

#include <cstddef>
#include <string_view>

namespace vantorel::testing {

// A TCP socket listening on 127.0.0.1 at a port of the system's choosing, written to `port`; -1
// when there is none to be had.
int ListenOnLoopbackPort(int backlog, int& port);
// The next connection a listener has ready; -1 when there is none.
int AcceptConnection(int listener);
void CloseSocket(int socket);

// Writes all of `bytes` (a peer that has gone raises no signal); false when the peer has gone.
bool SendAllBytes(int socket, std::string_view bytes);
// Up to `size` bytes; 0 when the peer has closed its end, -1 on an error.
long ReceiveBytes(int socket, char* buffer, std::size_t size);

// Makes the socket's close send a reset rather than an orderly end.
void ResetOnClose(int socket);

// Two connected sockets that stand in for a pipe: a byte sent on [1] makes [0] readable, which
// wakes a server waiting for its listener and for [0] at once.
bool MakeWakePair(int pair[2]);
void Wake(int wakeEnd);

// Waits up to `timeoutMs` (-1 for ever) until one of `count` sockets is readable or its peer has
// hung up. Sets readable[i] for each such socket; the number of them, 0 at the time limit, -1 on
// an error.
int WaitForSockets(const int* sockets, bool* readable, int count, int timeoutMs);

// The connection from local port `localPort` to remote port `remotePort`, taken out of the hands
// of the server that accepted it, so that a handler can write what no HTTP library would: the
// server's own writes on it fail from then on. -1 when not found.
int TakeConnection(int localPort, int remotePort);
// Ends a taken connection in order, or with a reset.
void EndConnection(int connection);
void ResetConnection(int connection);

}  // namespace vantorel::testing
