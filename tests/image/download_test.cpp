/*
 * Checks that DownloadImage fetches a picture from a local test server and re-encodes it, returns
 * empty bytes on an error status or with format argument 6, and gives up on a silent server after
 * the caller's timeout.
 */
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "image/image.h"
#include "small_png.h"
#include "test_server.h"
#include "web/web_request.h"

namespace vantorel {
namespace {

class DownloadImageTest : public ::testing::Test {
 protected:
  DownloadImageTest() {
    // Routes are registered before Start, so they exist by the first request.
    server_.server().Get("/captcha.png", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(testing::SmallPng(), "image/png");
    });
    server_.server().Get("/missing", [](const httplib::Request&, httplib::Response& r) {
      r.status = 404;
      r.set_content("<html><body>Not Found</body></html>", "text/html");
    });
    server_.Start();
  }

  testing::TestServer server_;
};

TEST_F(DownloadImageTest, FetchesAndReencodes) {
  Text headers;
  const Bytes jpeg = DownloadImage(Text(server_.Url("/captcha.png")), Text(), headers, kImageJpeg);
  // JPEG files open with FF D8 FF, which shows the PNG was re-encoded rather than passed through.
  EXPECT_TRUE(jpeg.view().starts_with("\xFF\xD8\xFF"));
  EXPECT_TRUE(headers.view().starts_with("HTTP/1.1 200 OK\r\n")) << headers.str();
  EXPECT_TRUE(headers.view().ends_with("\r\n\r\n"));

  // GIF unless told otherwise.
  EXPECT_TRUE(
      DownloadImage(Text(server_.Url("/captcha.png")), Text(), headers).view().starts_with("GIF8"));
}

TEST_F(DownloadImageTest, AnErrorPageGivesNothing) {
  Text headers;
  EXPECT_TRUE(DownloadImage(Text(server_.Url("/missing")), Text(), headers, kImageJpeg).empty());
  EXPECT_TRUE(headers.view().starts_with("HTTP/1.1 404")) << headers.str();
  // The page itself loads fine, so the empty result comes from the format argument alone.
  EXPECT_TRUE(DownloadImage(Text(server_.Url("/captcha.png")), Text(), headers, 6).empty());
}

TEST(DownloadImage, GivesUpWhenTheServerNeverAnswers) {
  const testing::SilentServer silent;
  Text headers("left as it was");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(DownloadImage(Text(silent.Url("/c.png")), Text(), headers, kImageJpeg, 1).empty());
  // Its own second, not the web request's 60 (nor its own default of 10).
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // The lower bound shows the one-second timeout was waited out, and the upper bound rules out the
  // longer defaults.
  EXPECT_GE(elapsed, std::chrono::seconds(1));
  EXPECT_LT(elapsed, std::chrono::seconds(10));
  // A request that times out leaves the headers argument untouched.
  EXPECT_EQ(headers, Text("left as it was"));
}

}  // namespace
}  // namespace vantorel
