// Re-encoding a captcha-sized PNG as JPEG, against libpng and libjpeg-turbo called directly: the
// least work that decodes the same file and encodes it with the same default settings.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <jpeglib.h>  // after <cstdio>: it uses FILE without declaring it
#include <png.h>

#include "goals.h"
#include "image/image.h"

namespace vantorel::bench {

namespace {

// A 160 x 107 captcha as such services draw them: a pale, shaded, grainy ground, crossing curves,
// and five thick, tilted, glyph-like strokes in dark colours, anti-aliased.
const Bytes& CaptchaPng() {
  static const Bytes png = [] {
    std::mt19937 random(20240521);
    const auto uniform = [&](int low, int high) {
      return std::uniform_int_distribution<int>(low, high)(random);
    };
    QImage picture(160, 107, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        const int shade = 225 + x / 8 - y / 6 + uniform(-6, 6);
        picture.setPixel(x, y, qRgb(shade, shade + uniform(-4, 4), shade - 12 + uniform(-4, 4)));
      }
    }
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 6; ++i) {
      QPainterPath curve(QPointF(0, uniform(0, 106)));
      curve.cubicTo(uniform(20, 70), uniform(0, 106), uniform(90, 140), uniform(0, 106), 159,
                    uniform(0, 106));
      painter.setPen(QPen(QColor(uniform(60, 200), uniform(60, 200), uniform(60, 200)), 1.5));
      painter.drawPath(curve);
    }
    for (int glyph = 0; glyph < 5; ++glyph) {
      painter.save();
      painter.translate(18 + glyph * 30, 53);
      painter.rotate(uniform(-25, 25));
      QPainterPath strokes(QPointF(uniform(-10, 10), -28));
      for (int i = 0; i < 4; ++i) {
        strokes.quadTo(uniform(-14, 14), uniform(-28, 28), uniform(-12, 12), uniform(-28, 28));
      }
      painter.setPen(QPen(QColor(uniform(0, 90), uniform(0, 90), uniform(20, 120)), 4.5,
                          Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter.drawPath(strokes);
      painter.restore();
    }
    for (int i = 0; i < 300; ++i) {
      painter.setPen(QColor(uniform(0, 160), uniform(0, 160), uniform(0, 160)));
      painter.drawPoint(uniform(0, 159), uniform(0, 106));
    }
    painter.end();

    QByteArray encoded;
    QBuffer device(&encoded);
    device.open(QIODevice::WriteOnly);
    QImageWriter(&device, QByteArray("png")).write(picture);
    return Bytes(std::string_view(encoded.constData(), static_cast<std::size_t>(encoded.size())));
  }();
  return png;
}

void BM_TranscodePngToJpeg(benchmark::State& state) {
  const Bytes& png = CaptchaPng();
  for (auto _ : state) {
    Bytes jpeg;
    if (!TranscodeImage(png, kImageJpeg, jpeg)) state.SkipWithError("no JPEG");
    benchmark::DoNotOptimize(jpeg);
  }
}
BENCHMARK(BM_TranscodePngToJpeg);

// libpng's simplified reader to 8-bit RGB, then libjpeg at its default quality (75, the one Qt
// uses too) into memory, and one copy out, as the subject makes.
Bytes PngToJpegDirectly(const Bytes& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};

  jpeg_compress_struct encoder{};
  jpeg_error_mgr errors{};
  encoder.err = jpeg_std_error(&errors);
  jpeg_create_compress(&encoder);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&encoder, &buffer, &size);
  encoder.image_width = image.width;
  encoder.image_height = image.height;
  encoder.input_components = 3;
  encoder.in_color_space = JCS_RGB;
  jpeg_set_defaults(&encoder);
  jpeg_set_quality(&encoder, 75, TRUE);
  jpeg_start_compress(&encoder, TRUE);
  const std::size_t stride = PNG_IMAGE_ROW_STRIDE(image);
  while (encoder.next_scanline < encoder.image_height) {
    JSAMPROW row = pixels.data() + encoder.next_scanline * stride;
    jpeg_write_scanlines(&encoder, &row, 1);
  }
  jpeg_finish_compress(&encoder);
  jpeg_destroy_compress(&encoder);
  Bytes jpeg(std::string_view(reinterpret_cast<const char*>(buffer), size));
  std::free(buffer);
  return jpeg;
}

void BM_PngToJpegWithLibpngAndLibjpeg(benchmark::State& state) {
  const Bytes& png = CaptchaPng();
  for (auto _ : state) {
    Bytes jpeg = PngToJpegDirectly(png);
    if (jpeg.empty()) state.SkipWithError("no JPEG");
    benchmark::DoNotOptimize(jpeg);
  }
}
BENCHMARK(BM_PngToJpegWithLibpngAndLibjpeg);

VANTOREL_GOAL({"transcode_png_to_jpeg_vs_libpng_libjpeg", Measure::kTimeRatio,
               "BM_TranscodePngToJpeg", "BM_PngToJpegWithLibpngAndLibjpeg", "", "<=", 1.2});

}  // namespace

}  // namespace vantorel::bench
