#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "allocation_probe.h"
#include "image/image.h"
#include "image/pixels.h"
#include "samples.h"
#include "text/codepage.h"

namespace vantorel {
namespace {

using namespace std::string_view_literals;
using testing::AllocationProbe;
using testing::DecodeAnyImage;
using testing::EncodeSample;
using testing::MakeFilled;
using testing::MakeGif;
using testing::MakePicture;
using testing::MakeTiff;
using testing::SetPixel;
using testing::WithClaimedSize;

constexpr bool kWindows =
#ifdef _WIN32
    true;
#else
    false;
#endif

constexpr int kWidth = 29;  // odd sizes, so that row padding shows
constexpr int kHeight = 17;

// What `output` holds before a call that must leave it alone.
const Bytes& Untouched() {
  static const Bytes bytes("left as it was"sv);
  return bytes;
}

// Whether `bytes` starts the way a file of `format` must.
bool HasMagic(int format, std::string_view bytes) {
  switch (format) {
    case kImageBmp:
      return bytes.starts_with("BM"sv);
    case kImageJpeg:
      return bytes.starts_with("\xFF\xD8\xFF"sv);
    case kImageGif:
      return bytes.starts_with("GIF87a"sv) || bytes.starts_with("GIF89a"sv);
    case kImageTiff:
      return bytes.starts_with("II*\0"sv) || bytes.starts_with("MM\0*"sv);
    case kImagePng:
      return bytes.starts_with("\x89PNG\r\n\x1A\n"sv);
    default:
      return false;
  }
}

// ---- Every input kind to every output kind --------------------------------------------------

struct InputKind {
  const char* name;
  Bytes (*make)(const Pixels& picture);
};

const InputKind kInputKinds[] = {
    {"bmp", [](const Pixels& p) { return EncodeSample(p, "bmp"); }},
    {"jpeg", [](const Pixels& p) { return EncodeSample(p, "jpeg"); }},
    {"gif", [](const Pixels& p) { return MakeGif(p); }},
    {"tiff", [](const Pixels& p) { return EncodeSample(p, "tiff"); }},
    {"png", [](const Pixels& p) { return EncodeSample(p, "png"); }},
};

class EveryKind : public ::testing::TestWithParam<std::tuple<InputKind, int>> {};

TEST_P(EveryKind, WritesTheChosenKindAtTheSameSize) {
  const auto& [input, format] = GetParam();
  const Bytes source = input.make(MakePicture(kWidth, kHeight));
  ASSERT_FALSE(source.empty());

  Bytes output = Untouched();
  ASSERT_TRUE(TranscodeImage(source, format, output));
  EXPECT_TRUE(HasMagic(format, output.view()));
  const Pixels decoded = DecodeAnyImage(output);
  EXPECT_EQ(decoded.width, kWidth);
  EXPECT_EQ(decoded.height, kHeight);

  // Whatever is written can be read again.
  Bytes again;
  EXPECT_TRUE(TranscodeImage(output, kImagePng, again));
}

std::string CaseName(const ::testing::TestParamInfo<EveryKind::ParamType>& info) {
  static const char* const kOutputs[] = {"", "bmp", "jpeg", "gif", "tiff", "png"};
  return std::string(std::get<0>(info.param).name) + "_to_" + kOutputs[std::get<1>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Image, EveryKind,
                         ::testing::Combine(::testing::ValuesIn(kInputKinds),
                                            ::testing::Values(kImageBmp, kImageJpeg, kImageGif,
                                                              kImageTiff, kImagePng)),
                         CaseName);

TEST(TranscodeImage, ReadsBigEndianTiff) {
  // The sample encoders write little-endian TIFF; this one is built by hand: 3 x 2 grey pixels.
  const Bytes tiff = MakeTiff(true, 3, 2, "\x00\x40\x80\xC0\xE0\xFF"sv);
  Bytes output;
  ASSERT_TRUE(TranscodeImage(tiff, kImagePng, output));
  const Pixels decoded = DecodeAnyImage(output);
  ASSERT_EQ(decoded.width, 3);
  ASSERT_EQ(decoded.height, 2);
  for (const int channel : {0, 1, 2}) {
    EXPECT_EQ(decoded.At(1, 0)[channel], 0x40);
    EXPECT_EQ(decoded.At(2, 1)[channel], 0xFF);
  }
}

// ---- The picture survives -----------------------------------------------------------------

// Sixteen-pixel blocks of eight saturated colours: within reach of every encoder, lossy or not.
Pixels ColourBlocks() {
  Pixels picture = MakeFilled(48, 32, 0, 0, 0);
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const int colour = (x / 16 + 3 * (y / 16)) % 8;
      SetPixel(picture, x, y, colour & 1 ? 255 : 0, colour & 2 ? 255 : 0, colour & 4 ? 255 : 0);
    }
  }
  return picture;
}

// The mean of |a - b| over the three colour channels of every pixel.
double MeanError(const Pixels& a, const Pixels& b) {
  double sum = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      for (int channel = 0; channel < 3; ++channel)
        sum += std::abs(a.At(x, y)[channel] - b.At(x, y)[channel]);
    }
  }
  return sum / (3.0 * a.width * a.height);
}

bool SameSize(const Pixels& a, const Pixels& b) {
  return a.width == b.width && a.height == b.height;
}

TEST(TranscodeImage, KeepsThePicture) {
  struct Case {
    int format;
    double tolerance;
  };
  // The lossless kinds keep every bit, and so does GIF for a picture of at most 256 colours; JPEG
  // blurs the edges between blocks. A swapped channel or a shifted row costs far more.
  const Case cases[] = {
      {kImageBmp, 0}, {kImageTiff, 0}, {kImagePng, 0}, {kImageGif, 0}, {kImageJpeg, 8}};
  const Pixels picture = ColourBlocks();
  const Bytes png = EncodeSample(picture, "png");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    Bytes output;
    ASSERT_TRUE(TranscodeImage(png, c.format, output));
    const Pixels decoded = DecodeAnyImage(output);
    ASSERT_TRUE(SameSize(decoded, picture));
    EXPECT_LE(MeanError(decoded, picture), c.tolerance);
  }
}

TEST(TranscodeImage, WritesAOneColourGif) {
  // One colour makes a one-entry palette; a GIF colour table needs two.
  const Pixels picture = MakeFilled(5, 4, 255, 3, 0);
  Bytes output;
  ASSERT_TRUE(TranscodeImage(EncodeSample(picture, "png"), kImageGif, output));
  const Pixels decoded = DecodeAnyImage(output);
  ASSERT_TRUE(SameSize(decoded, picture));
  const std::uint8_t* pixel = decoded.At(4, 3);
  EXPECT_EQ((std::vector<int>{pixel[2], pixel[1], pixel[0]}), (std::vector<int>{255, 3, 0}));
}

TEST(TranscodeImage, QuantizesAGifOnlyBeyond256Colours) {
  // 272 pixels, the first `colours` of them each of its own colour, the rest black. Up to 256
  // colours the palette is the picture's own; from 257 on the quantizer picks it, at 5 bits a
  // primary, which moves the low bits of these colours but keeps them near.
  struct Case {
    int colours;
    bool exact;
  };
  // Counts that are no power of two leave the end of the colour table unused.
  for (const Case c : {Case{2, true}, Case{3, true}, Case{5, true}, Case{9, true}, Case{256, true},
                       Case{257, false}, Case{272, false}}) {
    SCOPED_TRACE(c.colours);
    Pixels picture = MakeFilled(16, 17, 0, 0, 0);
    for (int k = 1; k < c.colours; ++k) {
      SetPixel(picture, k % 16, k / 16, static_cast<std::uint8_t>(k % 256),
               static_cast<std::uint8_t>(5 + 128 * (k / 256)),
               static_cast<std::uint8_t>(3 + k % 7));
    }
    Bytes output;
    ASSERT_TRUE(TranscodeImage(EncodeSample(picture, "png"), kImageGif, output));
    const Pixels decoded = DecodeAnyImage(output);
    ASSERT_TRUE(SameSize(decoded, picture));
    const double error = MeanError(decoded, picture);
    if (c.exact) {
      EXPECT_EQ(error, 0);
    } else {
      EXPECT_GT(error, 0);
      EXPECT_LE(error, 8);
    }
  }
}

// ---- Plain pixels, for a window without an image library ---------------------------------

TEST(DecodePixels, GivesEveryPixelFromTheTopInBlueGreenRedAlpha) {
  const Pixels picture = MakePicture(kWidth, kHeight);
  const Pixels decoded = DecodePixels(EncodeSample(picture, "png"));
  ASSERT_TRUE(SameSize(decoded, picture));
  EXPECT_EQ(decoded.bgra, picture.bgra);
}

TEST(DecodePixels, PlacesAGifsImageOnItsLogicalScreen) {
  // A 5 x 4 transparent screen with one white pixel at its top left corner.
  const Pixels decoded = DecodePixels(testing::MakeSparseGif(5, 4));
  ASSERT_EQ(decoded.width, 5);
  ASSERT_EQ(decoded.height, 4);
  EXPECT_EQ((std::vector<int>(decoded.At(0, 0), decoded.At(0, 0) + 4)),
            (std::vector<int>{255, 255, 255, 255}));
  EXPECT_EQ(decoded.At(4, 3)[3], 0);
}

TEST(DecodePixels, GivesNothingForWhatIsNoPicture) {
  EXPECT_TRUE(DecodePixels(Bytes("<html>busy</html>"sv)).empty());
  EXPECT_TRUE(DecodePixels(testing::MakePngBomb(30000)).empty());
}

// ---- What yields false --------------------------------------------------------------------

TEST(TranscodeImage, RefusesFormatsOutsideOneToFive) {
  const Bytes png = EncodeSample(MakePicture(kWidth, kHeight), "png");
  for (const int format : {0, 6, -1, 7, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(format);
    Bytes output = Untouched();
    EXPECT_FALSE(TranscodeImage(png, format, output));
    EXPECT_EQ(output, Untouched());
  }
}

TEST(TranscodeImage, RefusesWhatIsNoneOfTheFiveKinds) {
  const Bytes png = EncodeSample(MakePicture(kWidth, kHeight), "png");
  const std::string_view pngBytes = png.view();
  std::vector<std::pair<std::string, Bytes>> cases = {
      {"empty", Bytes()},
      {"error page", Bytes("<html><head><title>404 Not Found</title></head>"
                           "<body><h1>Not Found</h1></body></html>\r\n"sv)},
      {"png after a blank", ConcatBytes(Bytes(" "sv), png)},
      {"png signature alone", Bytes(pngBytes.substr(0, 8))},
      {"png cut after its header", Bytes(pngBytes.substr(0, 33))},
      {"png cut in its pixels", Bytes(pngBytes.substr(0, pngBytes.size() / 2))},
      {"bmp magic alone", Bytes("BM"sv)},
      {"gif magic alone", Bytes("GIF89a"sv)},
      {"jpeg magic and noise", Bytes("\xFF\xD8\xFF\xE0 not really a jpeg"sv)},
      {"tiff magic alone", Bytes("II*\0"sv)},
  };
  // Every row is there, only the end chunk is missing: Qt refuses the file, while Windows' own
  // decoder shows the picture, as it does for such a file anywhere else.
  if (!kWindows)
    cases.emplace_back("png without its end", Bytes(pngBytes.substr(0, pngBytes.size() - 12)));
  // Pictures the platform decodes by itself, but none of the five kinds.
  for (auto& [name, file] : testing::PicturesOfOtherKinds()) {
    ASSERT_FALSE(DecodeAnyImage(file).empty()) << name;
    cases.emplace_back(std::move(name), std::move(file));
  }
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    for (const int format : {kImageBmp, kImageJpeg, kImageGif, kImageTiff, kImagePng}) {
      Bytes output = Untouched();
      EXPECT_FALSE(TranscodeImage(bytes, format, output)) << format;
      EXPECT_EQ(output, Untouched());
    }
  }
}

TEST(TranscodeImage, RefusesHugePicturesBeforeAllocatingThem) {
  // Real files whose headers are then made to claim 50000 x 50000 pixels.
  const Pixels small = MakePicture(8, 8);
  const struct {
    const char* name;
    Bytes bytes;
  } originals[] = {
      {"bmp", EncodeSample(small, "bmp")},
      {"jpeg", EncodeSample(small, "jpeg")},
      {"gif", MakeGif(small)},
      {"tiff", EncodeSample(small, "tiff")},
      {"big-endian tiff", MakeTiff(true, 8, 8, std::string(64, '\x80'))},
      {"png", EncodeSample(small, "png")},
  };
  std::vector<std::pair<std::string, Bytes>> cases;
  for (const auto& original : originals) {
    // The rewriting itself must leave a good file, or the test would prove nothing.
    Bytes output;
    ASSERT_TRUE(TranscodeImage(WithClaimedSize(original.bytes, 8, 8), kImageJpeg, output))
        << original.name;
    cases.emplace_back(original.name, WithClaimedSize(original.bytes, 50000, 50000));
  }
  // 30000 x 30000 1-bit pixels in a real zlib stream: 0.7 MB inflating to 112 MB of rows, and
  // 3.6 GB once decoded at 32 bits a pixel.
  cases.emplace_back("png bomb", testing::MakePngBomb(30000));

  const std::size_t limit = std::size_t{kPictureAllocationLimitMb} << 20;
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(bytes.empty());
    Bytes output = Untouched();
    const AllocationProbe probe;
    EXPECT_FALSE(TranscodeImage(bytes, kImageJpeg, output));
    EXPECT_EQ(output, Untouched());
    if (const auto largest = probe.Largest()) {
      EXPECT_LE(*largest, limit);
    }
  }
}

TEST(TranscodeImage, ConvertsAPictureThatFillsTheLimitWithinIt) {
  // 8192 x 4096 pixels at 4 bytes are exactly the program's 128 MiB, from a 50-byte file; one row
  // more is refused, whatever limit the image library would set by itself.
  const std::size_t limit = std::size_t{kPictureAllocationLimitMb} << 20;
  ASSERT_EQ(limit, std::size_t{8192} * 4096 * 4);
  Bytes refused = Untouched();
  EXPECT_FALSE(TranscodeImage(testing::MakeSparseGif(8192, 4097), kImageBmp, refused));
  EXPECT_EQ(refused, Untouched());
  const Bytes gif = testing::MakeSparseGif(8192, 4096);
  // The uncompressed kinds write files about as large as the picture itself (TIFF keeps the
  // alpha channel, so slightly larger).
  for (const int format : {kImageBmp, kImageTiff}) {
    SCOPED_TRACE(format);
    Bytes output;
    const AllocationProbe probe;
    ASSERT_TRUE(TranscodeImage(gif, format, output));
    if (const auto largest = probe.Largest()) {
      EXPECT_LE(*largest, limit + (std::size_t{1} << 20));  // the picture and a file's headers
    }
    EXPECT_EQ(testing::ClaimedSize(output), std::make_pair(8192, 4096));  // from the header alone
  }
}

TEST(TranscodeImage, RefusesSizesTheEncoderCannotWrite) {
  // GIF keeps its sizes in 16 bits and JPEG stops at 65500 pixels a side; the other three can.
  const Bytes wide = EncodeSample(MakePicture(70000, 1), "png");
  const Bytes tall = EncodeSample(MakePicture(1, 70000), "png");
  for (const int format : {kImageGif, kImageJpeg}) {
    SCOPED_TRACE(format);
    Bytes output = Untouched();
    EXPECT_FALSE(TranscodeImage(wide, format, output));
    EXPECT_FALSE(TranscodeImage(tall, format, output));
    EXPECT_EQ(output, Untouched());
  }
  for (const int format : {kImageBmp, kImageTiff, kImagePng}) {
    SCOPED_TRACE(format);
    Bytes output;
    ASSERT_TRUE(TranscodeImage(wide, format, output));
    EXPECT_EQ(DecodeAnyImage(output).width, 70000);
  }
}

// ---- Saving to a file ---------------------------------------------------------------------

class SavePath : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device seed;
    dir_ = std::filesystem::temp_directory_path() /
           ("transcode-test-" + std::to_string(seed()) + std::to_string(seed()));
    ASSERT_TRUE(std::filesystem::create_directory(dir_));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  Text PathText(std::string_view name) const {
    return Text(dir_.string() + "/" + std::string(name));
  }

  std::vector<std::filesystem::path> Files() const {
    return {std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()};
  }

  static std::string Contents(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  }

  const Bytes png_ = EncodeSample(MakePicture(kWidth, kHeight), "png");
  std::filesystem::path dir_;
};

TEST_F(SavePath, WritesNoFileWhenBlank) {
  const std::string_view wide = "\xA1\xA1"sv;  // the full-width space
  for (const Text& path : {Text(), Text("   "), Text(wide), Text(" " + std::string(wide) + " ")}) {
    SCOPED_TRACE(path.str());
    // Relative names land in the working directory: run there too, to see nothing appear.
    const auto before = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    Bytes output;
    const bool converted = TranscodeImage(png_, kImageJpeg, path, output);
    std::filesystem::current_path(before);
    EXPECT_TRUE(converted);
    EXPECT_TRUE(HasMagic(kImageJpeg, output.view()));
    EXPECT_THAT(Files(), ::testing::IsEmpty());
  }
}

TEST_F(SavePath, UsesTheNameWithItsBlanks) {
  Bytes output;
  ASSERT_TRUE(TranscodeImage(png_, kImageGif, PathText(" shot.gif "), output));
  // Windows drops the blanks at the end of every file name it is given.
  const auto written = dir_ / (kWindows ? " shot.gif" : " shot.gif ");
  EXPECT_THAT(Files(), ::testing::ElementsAre(written));
  EXPECT_EQ(Contents(written), output.view());
}

TEST_F(SavePath, TakesTheNameAsGbk) {
  static const Text name = GbkLiteral(u8"验证码.bmp");
  ASSERT_EQ(name.size(), 10u);
  Bytes output;
  ASSERT_TRUE(TranscodeImage(png_, kImageBmp, PathText(name.view()), output));
  EXPECT_EQ(Contents(dir_ / std::filesystem::path(u8"验证码.bmp")), output.view());
}

TEST_F(SavePath, ReplacesAnExistingFile) {
  const auto path = dir_ / "shot.png";
  std::ofstream(path, std::ios::binary) << std::string(100000, 'x');
  Bytes output;
  ASSERT_TRUE(TranscodeImage(png_, kImagePng, PathText("shot.png"), output));
  EXPECT_EQ(Contents(path), output.view());
}

TEST_F(SavePath, StillConvertsWhenTheFileCannotBeWritten) {
  for (const Text& path : {PathText("missing/shot.png"), PathText("")}) {
    SCOPED_TRACE(path.str());
    Bytes output = Untouched();
    EXPECT_TRUE(TranscodeImage(png_, kImagePng, path, output));
    EXPECT_TRUE(HasMagic(kImagePng, output.view()));
  }
  EXPECT_THAT(Files(), ::testing::IsEmpty());
}

// ---- Threads ------------------------------------------------------------------------------

TEST(TranscodeImage, ConversionsOnSeveralThreadsAgree) {
  // Steps on different threads may convert at once; each must get what it would get alone.
  const Bytes png = EncodeSample(MakePicture(160, 107), "png");
  std::vector<Bytes> expected(6);
  for (int format = kImageBmp; format <= kImagePng; ++format) {
    ASSERT_TRUE(TranscodeImage(png, format, expected[format]));
  }
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < mismatches.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 10; ++round) {
        for (int format = kImageBmp; format <= kImagePng; ++format) {
          Bytes output;
          if (!TranscodeImage(png, format, output) || !(output == expected[format])) {
            ++mismatches[t];
          }
        }
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_THAT(mismatches, ::testing::Each(0));
}

}  // namespace
}  // namespace vantorel
