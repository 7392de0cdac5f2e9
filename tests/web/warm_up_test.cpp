// The warm-up that a program starts once its window shows, raced by requests that come before it
// is done. Run by ctest in a process of its own, where nothing has loaded the library yet.
#include "web/warm_up.h"

#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_server.h"
#include "web/web_request.h"
#include "web_test_support.h"

namespace vantorel {
namespace {

using testing::TestServer;

TEST(WebWarmUp, RequestsDuringTheWarmUpWaitForItAndTheLibraryLoadsOnce) {
  if (WebLibraryLoads().loads != 0) GTEST_SKIP() << "the library was loaded before the warm-up";
  TestServer server;
  server.server().Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("ready", "text/plain");
  });
  server.Start();
  WarmUpWeb();
  std::vector<std::thread> requests;
  for (int i = 0; i < 4; ++i) {
    requests.emplace_back([&server] {
      Text address(server.Url("/"));
      EXPECT_EQ(WebRequest(address), Bytes(std::string_view("ready")));
    });
  }
  for (std::thread& request : requests)
    request.join();
  const WebLibraryCounts counts = WebLibraryLoads();
  EXPECT_EQ(counts.loads, 1);
  EXPECT_EQ(counts.initialisations, 1);
}

}  // namespace
}  // namespace vantorel
