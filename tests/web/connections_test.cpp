#include <mutex>
#include <set>

#include <gtest/gtest.h>

#include "test_server.h"
#include "web/web_request.h"

namespace vantorel {
namespace {

// Requests one after the other to a server that keeps connections alive share one connection;
// a server that closes them gets a new one each time.
std::set<int> ClientPorts(bool keepAlive, int requests) {
  testing::TestServer server;
  std::mutex mutex;
  std::set<int> ports;
  server.server().Get("/", [&](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    ports.insert(request.remote_port);
    response.set_content("ok", "text/plain");
  });
  if (keepAlive) server.KeepConnectionsAlive();
  server.Start();
  for (int i = 0; i < requests; ++i) {
    Text address(server.Url("/"));
    EXPECT_EQ(WebRequest(address).view(), "ok");
  }
  std::lock_guard lock(mutex);
  return ports;
}

TEST(Connections, AreKeptForTheNextRequestToTheSameServer) {
  EXPECT_EQ(ClientPorts(true, 3).size(), 1u);
  EXPECT_EQ(ClientPorts(false, 3).size(), 3u);
}

}  // namespace
}  // namespace vantorel
