#include <string>

#include <gtest/gtest.h>

#include "image/image.h"
#include "test_server.h"
#include "web/web_request.h"

namespace vantorel {
namespace {

// A 12 x 6 RGB PNG.
const std::string& SmallPng() {
  static const std::string png(
      "\x89\x50\x4E\x47\x0D\x0A\x1A\x0A\x00\x00\x00\x0D\x49\x48\x44\x52"
      "\x00\x00\x00\x0C\x00\x00\x00\x06\x08\x02\x00\x00\x00\x78\x8C\xE8"
      "\xD6\x00\x00\x00\x83\x49\x44\x41\x54\x78\xDA\x0D\xCA\xC1\x00\x44"
      "\x31\x10\x44\xC1\x81\x08\x44\x43\x04\x62\x20\x3E\xC4\x1C\x1F\x40"
      "\x20\x1A\x22\x10\x0D\x11\x98\xDD\x3A\x57\x55\xB1\x0A\x15\xBB\xE8"
      "\xE2\x2B\xA6\x38\x85\x8B\x5B\xA4\x78\x45\x95\x58\x42\x62\x8B\x16"
      "\x9F\x18\x71\x84\xC5\x15\x11\x4F\xFF\xD4\xAC\x46\xCD\x6E\xBA\xF9"
      "\x9A\x69\x4E\xE3\xE6\x36\x69\x5E\xFF\xD3\xB0\x06\x0D\x7B\xE8\xE1"
      "\x1B\x66\x38\x83\x87\x3B\x64\x78\xF3\x4F\x66\x19\x99\x6D\xDA\x7C"
      "\x66\xCC\x31\x36\xD7\xC4\x3C\xFF\x53\x58\x41\x61\x87\x0E\x5F\x98"
      "\x70\x82\xC3\x0D\x09\x2F\xFC\x00\xAE\xA3\x5F\x11\x7D\x00\x03\x4C"
      "\x00\x00\x00\x00\x49\x45\x4E\x44\xAE\x42\x60\x82",
      188);
  return png;
}

class DownloadImageTest : public ::testing::Test {
 protected:
  DownloadImageTest() {
    server_.server().Get("/captcha.png", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(SmallPng(), "image/png");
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
  EXPECT_TRUE(DownloadImage(Text(server_.Url("/captcha.png")), Text(), headers, 6).empty());
}

TEST(DownloadImage, GivesUpWhenTheServerNeverAnswers) {
  const testing::SilentServer silent;
  Text headers("left as it was");
  EXPECT_TRUE(DownloadImage(Text(silent.Url("/c.png")), Text(), headers, kImageJpeg, 1).empty());
  EXPECT_EQ(headers, Text("left as it was"));
}

}  // namespace
}  // namespace vantorel
