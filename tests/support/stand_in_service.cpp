#include "stand_in_service.h"

#include <chrono>
#include <random>

#include "text/codepage.h"

namespace vantorel::testing {

namespace {

// The service speaks UTF-8, as this source file is written.
constexpr const char* kDescription = "文件：年度报告.zip &amp; 说明（12.5MB）";

std::string SharePage(bool withMarkers) {
  std::string page = "<!DOCTYPE html><html><head><title>分享文件</title>";
  if (withMarkers) {
    page += std::string("<META NAME=\"description\" CONTENT=\"") + kDescription + "\" />";
  }
  page += "</head><body><div class=\"file\">文件下载</div><form>";
  if (withMarkers) {
    page += std::string("<input type=\"hidden\" name=\"hash_id\" value=\"") +
            StandInService::kHashId + "\"/>";
  }
  page += "</form></body></html>";
  return page;
}

std::string LoginAnswer(bool accepted) {
  if (!accepted) return "<html><body><p>验证码错误</p></body></html>";
  return std::string("<html><body><a class=\"local\" href=\"") + StandInService::kPlainBase64 +
         "\" id=\"local_free\">普通下载</a><a href=\"#\" thunderHref=\"" +
         StandInService::kThunder +
         "\">迅雷不限速下载</a><a onclick=\"Flashget_SetHref(this)\" fg=\"" +
         StandInService::kFlashget + "\">快车不限速下载</a></body></html>";
}

}  // namespace

StandInService::StandInService(bool keepAlive) {
  // Every stand-in has its own session, so a cookie left by another test is of no use here.
  session_ = std::to_string(std::random_device{}()) + "s" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  httplib::Server& s = server_.server();

  s.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    if (request.path == "/randcodeV2.php") {
      const bool session =
          request.get_header_value("Cookie").find("vsession=" + session_) != std::string::npos;
      if (!session || request.get_param_value("fid") != kFileId) {
        response.status = 403;
        response.set_content("<html>no session</html>", "text/html");
        return;
      }
      ++captchas_;
      response.set_content(CaptchaPng(), "image/png");
      return;
    }
    if (request.path.starts_with("/slow/")) {
      server_.Stall(std::chrono::seconds(10));
      return;
    }
    ++sharePages_;
    response.set_header("Set-Cookie", "vsession=" + session_ + "; path=/");
    response.set_content(SharePage(request.path.find("bare") == std::string::npos),
                         "text/html; charset=utf-8");
  });

  s.Post(
      "/guest_loginV2.php", [this](const httplib::Request& request, httplib::Response& response) {
        {
          std::lock_guard lock(mutex_);
          loginBodies_.push_back(request.body);
        }
        const bool accepted =
            request.get_header_value("Cookie").find("vsession=" + session_) != std::string::npos &&
            request.get_param_value("file_id") == kFileId &&
            request.get_param_value("hash_id") == kHashId &&
            request.get_param_value("randcode") == kCode;
        response.set_content(LoginAnswer(accepted), "text/html; charset=utf-8");
      });
  s.Post("/slow/guest_loginV2.php", [this](const httplib::Request&, httplib::Response&) {
    server_.Stall(std::chrono::seconds(10));
  });
  if (keepAlive) server_.KeepConnectionsAlive();
  server_.Start();
}

Text StandInService::Description() {
  return GbkLiteral(std::u8string_view(reinterpret_cast<const char8_t*>(kDescription)));
}

std::vector<std::string> StandInService::LoginBodies() const {
  std::lock_guard lock(mutex_);
  return loginBodies_;
}

const std::string& CaptchaPng() {
  // 12 x 6 pixels of RGB, made with zlib.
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

}  // namespace vantorel::testing
