// The service's stand-in as a program of its own, for driving the real program against it:
//   vantorel_stand_in PORT
// It listens on 127.0.0.1:PORT, prints "session VALUE" and "ready" on standard output, and runs
// until it is sent SIGTERM or SIGINT, with the peers some faults send clients to (another host,
// https servers). Beside the service's own addresses it answers some that
// only a test asks for: /test/code (the captcha's code), /test/journal (one line per request
// received: method, path, Cookie value and body, separated by tabs), /test/fault?target=T&fault=F
// (makes target share, captcha or login misbehave as the fault named F, as the stand-in names its
// faults), /test/clear (no more faults) and /test/addresses?plain=B&thunder=T&flashget=F (the
// addresses of the logins answered from then on: the ordinary one as the Base64 of its bytes, the
// links as the page carries them, in UTF-8).
#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "stand_in_service.h"

namespace {

using vantorel::testing::Fault;
using vantorel::testing::StandInService;
using vantorel::testing::Target;

// A captcha as such services draw them: the code in dark, slanted digits over light noise.
std::string DrawCaptcha() {
  QImage picture(120, 44, QImage::Format_RGB32);
  picture.fill(QColor(236, 242, 250));
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  QRandomGenerator noise(20261213);
  for (int i = 0; i < 14; ++i) {
    painter.setPen(QPen(QColor(150 + noise.bounded(80), 160 + noise.bounded(80), 200), 1));
    painter.drawLine(noise.bounded(120), noise.bounded(44), noise.bounded(120), noise.bounded(44));
  }
  QFont font = painter.font();
  font.setPixelSize(28);
  font.setBold(true);
  painter.setFont(font);
  const std::string code = StandInService::kCode;
  for (std::size_t i = 0; i < code.size(); ++i) {
    painter.save();
    painter.translate(14 + 26 * static_cast<int>(i), 34);
    painter.rotate(static_cast<int>(i % 2 == 0 ? -12 : 10));
    painter.setPen(QColor(30 + 40 * static_cast<int>(i), 40, 110));
    painter.drawText(0, 0, QString(QLatin1Char(code[i])));
    painter.restore();
  }
  painter.end();
  QByteArray png;
  QBuffer device(&png);
  device.open(QIODevice::WriteOnly);
  picture.save(&device, "PNG");
  return png.toStdString();
}

std::optional<Fault> FaultNamed(const std::string& name) {
  for (int f = 0; f <= static_cast<int>(Fault::kExpiredHttps); ++f) {
    if (name == FaultName(static_cast<Fault>(f))) return static_cast<Fault>(f);
  }
  return std::nullopt;
}

std::string Journal(const StandInService& service) {
  std::string lines;
  for (const StandInService::Received& r : service.Journal()) {
    lines += r.method + '\t' + r.path + '\t' + r.cookie + '\t' + r.body + '\n';
  }
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PORT\n", argv[0]);
    return 2;
  }
  const int port = std::atoi(argv[1]);
  // Fonts for drawing the captcha, without a display.
  qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
  QGuiApplication application(argc, argv);
  const std::string captcha = DrawCaptcha();

  // SIGTERM and SIGINT are taken by sigwait below, on this thread only.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  StandInService* self = nullptr;
  StandInService::Options options;
  options.keepAlive = true;
  options.port = port;
  // Its https peers, for a share page reached over https.
  options.faultPeers = true;
  options.captcha = [&captcha] { return captcha; };
  options.routes = [&self](httplib::Server& server) {
    server.Get("/test/code", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(StandInService::kCode, "text/plain");
    });
    server.Get("/test/journal", [&self](const httplib::Request&, httplib::Response& response) {
      response.set_content(Journal(*self), "text/plain; charset=utf-8");
    });
    server.Get("/test/fault",
               [&self](const httplib::Request& request, httplib::Response& response) {
                 const std::string target = request.get_param_value("target");
                 const std::optional<Fault> fault = FaultNamed(request.get_param_value("fault"));
                 if (!fault || (target != "share" && target != "captcha" && target != "login")) {
                   response.status = 400;
                   return;
                 }
                 self->SetFault(target == "captcha" ? Target::kCaptcha
                                : target == "login" ? Target::kLogin
                                                    : Target::kSharePage,
                                *fault);
                 response.set_content("ok", "text/plain");
               });
    server.Get(
        "/test/addresses", [&self](const httplib::Request& request, httplib::Response& response) {
          self->SetAddresses({request.get_param_value("plain"), request.get_param_value("thunder"),
                              request.get_param_value("flashget")});
          response.set_content("ok", "text/plain");
        });
    server.Get("/test/clear", [&self](const httplib::Request&, httplib::Response& response) {
      self->ClearFaults();
      response.set_content("ok", "text/plain");
    });
  };
  StandInService service(options);
  self = &service;
  std::printf("session %s\nready\n", service.Session().c_str());
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stop, &signal);
  return 0;
}
