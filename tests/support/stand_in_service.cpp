#include "stand_in_service.h"

#include <chrono>
#include <random>

#include "small_png.h"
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

StandInService::StandInService(Options options) : captcha_(std::move(options.captcha)) {
  // Every stand-in has its own session, so a cookie left by another test is of no use here.
  session_ = std::to_string(std::random_device{}()) + "s" +
             std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  httplib::Server& s = server_.server();
  if (options.routes) options.routes(s);

  s.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    Note(request);
    if (request.path == "/randcodeV2.php") {
      const bool session =
          request.get_header_value("Cookie").find("vsession=" + session_) != std::string::npos;
      if (!session || request.get_param_value("fid") != kFileId) {
        response.status = 403;
        response.set_content("<html>no session</html>", "text/html");
        return;
      }
      ++captchas_;
      response.set_content(captcha_ ? captcha_() : SmallPng(), "image/png");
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
        Note(request);
        const bool accepted =
            request.get_header_value("Cookie").find("vsession=" + session_) != std::string::npos &&
            request.get_param_value("file_id") == kFileId &&
            request.get_param_value("hash_id") == kHashId &&
            request.get_param_value("randcode") == kCode;
        response.set_content(LoginAnswer(accepted), "text/html; charset=utf-8");
      });
  s.Post("/slow/guest_loginV2.php", [this](const httplib::Request& request, httplib::Response&) {
    Note(request);
    server_.Stall(std::chrono::seconds(10));
  });
  if (options.keepAlive) server_.KeepConnectionsAlive();
  server_.Start(options.port);
}

Text StandInService::Description() {
  return GbkLiteral(std::u8string_view(reinterpret_cast<const char8_t*>(kDescription)));
}

std::vector<std::string> StandInService::LoginBodies() const {
  std::vector<std::string> bodies;
  for (const Received& request : Journal()) {
    if (request.method == "POST") bodies.push_back(request.body);
  }
  return bodies;
}

void StandInService::Note(const httplib::Request& request) {
  std::lock_guard lock(mutex_);
  journal_.push_back(
      {request.method, request.path, request.get_header_value("Cookie"), request.body});
}

std::vector<StandInService::Received> StandInService::Journal() const {
  std::lock_guard lock(mutex_);
  return journal_;
}

}  // namespace vantorel::testing
