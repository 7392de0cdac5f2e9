// What a test needs of an X11 window beyond xdotool and xprop (scripts/close-window.py asks one
// to close):
//   x11_probe colours WINDOW X Y W H  prints how many colours the rectangle shows
//   x11_probe shot WINDOW FILE.png [X Y W H]
//                                     saves what it shows, or a rectangle of it (WINDOW "root"
//                                     for the screen)
#include <QImage>
#include <QSet>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <xcb/xcb.h>

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The rectangle as the screen shows it; a null image when it cannot be read.
QImage Grab(xcb_connection_t* connection, xcb_window_t window, int x, int y, int width,
            int height) {
  if (width <= 0 || height <= 0) {
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr),
        &std::free);
    if (!geometry) return {};
    width = geometry->width;
    height = geometry->height;
  }
  const Reply<xcb_get_image_reply_t> reply(
      xcb_get_image_reply(
          connection,
          xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(x),
                        static_cast<std::int16_t>(y), static_cast<std::uint16_t>(width),
                        static_cast<std::uint16_t>(height), ~0u),
          nullptr),
      &std::free);
  // A depth-24 screen gives 32 bits a pixel, blue first on this byte order: Qt's RGB32.
  if (!reply || reply->depth != 24 || xcb_get_image_data_length(reply.get()) < width * height * 4) {
    return {};
  }
  return QImage(xcb_get_image_data(reply.get()), width, height, width * 4, QImage::Format_RGB32)
      .copy();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: x11_probe colours WINDOW X Y W H | shot WINDOW FILE [X Y W H]\n", stderr);
    return 2;
  }
  const std::string command = argv[1];
  xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(connection) != 0) {
    std::fputs("x11_probe: no display\n", stderr);
    return 1;
  }
  const xcb_window_t window = std::strcmp(argv[2], "root") == 0
                                  ? xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root
                                  : static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 0));
  int status = 2;
  if (command == "colours" && argc == 7) {
    const QImage image = Grab(connection, window, std::atoi(argv[3]), std::atoi(argv[4]),
                              std::atoi(argv[5]), std::atoi(argv[6]));
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x)
        colours.insert(image.pixel(x, y));
    }
    std::printf("%lld\n", static_cast<long long>(colours.size()));
    status = image.isNull() ? 1 : 0;
  } else if (command == "shot" && (argc == 4 || argc == 8)) {
    const bool part = argc == 8;
    const QImage image =
        Grab(connection, window, part ? std::atoi(argv[4]) : 0, part ? std::atoi(argv[5]) : 0,
             part ? std::atoi(argv[6]) : 0, part ? std::atoi(argv[7]) : 0);
    status = !image.isNull() && image.save(QString::fromLocal8Bit(argv[3]), "PNG") ? 0 : 1;
  } else {
    std::fputs("x11_probe: unknown command or wrong arguments\n", stderr);
  }
  xcb_disconnect(connection);
  return status;
}
