// Pictures through WIC, Windows' imaging component: its decoders for the five kinds, each chosen
// by the file's leading bytes, and its BMP, JPEG, PNG and TIFF encoders at their default
// settings; GIF is written with giflib as everywhere.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include "image/gif_writer.h"
#include "image/image.h"
#include "image/image_kind.h"
#include "image/picture_header.h"
#include "image/pixels.h"
#include "image/transcode_codecs.h"
#include "text/codepage.h"

namespace vantorel {

namespace {

using detail::GifLayout;
using detail::ImageKind;

// ---- COM ----------------------------------------------------------------------------------

// An interface pointer that releases what it holds.
template <class Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;

  Interface* get() const noexcept { return pointer_; }
  Interface* operator->() const noexcept { return pointer_; }
  // For the calls that hand out a new pointer; this one must hold none yet.
  Interface** out() noexcept { return &pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

// COM for the calling thread while a conversion runs, as the picture may be converted on any
// thread. A thread whose apartment is already set (a window's, say) keeps it and can use WIC
// there just as well.
class ComApartment {
 public:
  ComApartment() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;

 private:
  HRESULT result_;
};

bool MakeFactory(ComPtr<IWICImagingFactory>& factory) {
  return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWICImagingFactory,
                                    reinterpret_cast<void**>(factory.out())));
}

// ---- Decoding -----------------------------------------------------------------------------

const GUID* Container(ImageKind kind) {
  switch (kind) {
    case ImageKind::kBmp:
      return &GUID_ContainerFormatBmp;
    case ImageKind::kJpeg:
      return &GUID_ContainerFormatJpeg;
    case ImageKind::kGif:
      return &GUID_ContainerFormatGif;
    case ImageKind::kTiff:
      return &GUID_ContainerFormatTiff;
    case ImageKind::kPng:
      return &GUID_ContainerFormatPng;
    case ImageKind::kNone:
      break;
  }
  return nullptr;
}

// The first frame's pixels as 32-bit BGRA, refused before they are asked for when they would
// pass the limit.
bool CopyFrame(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, Pixels& pixels) {
  UINT width = 0;
  UINT height = 0;
  if (FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0 || width > INT_MAX ||
      height > INT_MAX || !WithinPictureLimit(width, height)) {
    return false;
  }
  ComPtr<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(converter.out())) ||
      FAILED(converter->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                   nullptr, 0.0, WICBitmapPaletteTypeCustom))) {
    return false;
  }
  const UINT stride = width * 4;
  pixels.bgra.resize(std::size_t{stride} * height);
  if (FAILED(converter->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.bgra.size()),
                                   pixels.bgra.data()))) {
    return false;
  }
  pixels.width = static_cast<int>(width);
  pixels.height = static_cast<int>(height);
  return true;
}

// A GIF's first image placed on its logical screen; what the image leaves uncovered stays
// transparent.
bool PlaceOnScreen(const GifLayout& layout, Pixels& image) {
  if (layout.screenWidth == static_cast<unsigned>(image.width) &&
      layout.screenHeight == static_cast<unsigned>(image.height) && layout.left == 0 &&
      layout.top == 0) {
    return true;
  }
  Pixels screen;
  screen.width = static_cast<int>(layout.screenWidth);
  screen.height = static_cast<int>(layout.screenHeight);
  screen.bgra.assign(static_cast<std::size_t>(screen.width) * screen.height * 4, 0);
  for (int y = 0; y < image.height; ++y) {
    const unsigned row = layout.top + static_cast<unsigned>(y);
    if (row >= layout.screenHeight || layout.left >= layout.screenWidth) break;
    const unsigned columns =
        std::min<unsigned>(static_cast<unsigned>(image.width), layout.screenWidth - layout.left);
    std::memcpy(screen.bgra.data() + (std::size_t{row} * layout.screenWidth + layout.left) * 4,
                image.At(0, y), std::size_t{columns} * 4);
  }
  image = std::move(screen);
  return true;
}

Pixels Decode(IWICImagingFactory* factory, const Bytes& imageBytes) {
  Pixels pixels;
  const ImageKind kind = detail::SniffImageKind(imageBytes.view());
  const GUID* container = Container(kind);
  // The decoders may allocate the picture as soon as they have read its header (Wine's do), so
  // its size is checked first.
  if (container == nullptr || imageBytes.size() > MAXDWORD ||
      !detail::HeaderWithinPictureLimit(imageBytes.view(), kind)) {
    return pixels;
  }
  const GifLayout layout =
      kind == ImageKind::kGif ? detail::ReadGifLayout(imageBytes.view()) : GifLayout{};
  // The decoder reads the caller's bytes where they are.
  ComPtr<IWICStream> stream;
  ComPtr<IWICBitmapDecoder> decoder;
  ComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(factory->CreateStream(stream.out())) ||
      FAILED(stream->InitializeFromMemory(
          reinterpret_cast<BYTE*>(const_cast<char*>(imageBytes.data())),
          static_cast<DWORD>(imageBytes.size()))) ||
      FAILED(factory->CreateDecoder(*container, nullptr, decoder.out())) ||
      FAILED(decoder->Initialize(stream.get(), WICDecodeMetadataCacheOnDemand)) ||
      FAILED(decoder->GetFrame(0, frame.out())) || !CopyFrame(factory, frame.get(), pixels) ||
      (kind == ImageKind::kGif && !PlaceOnScreen(layout, pixels))) {
    return {};
  }
  return pixels;
}

// ---- Encoding -----------------------------------------------------------------------------

const GUID* Encoder(int format) {
  switch (format) {
    case kImageBmp:
      return &GUID_ContainerFormatBmp;
    case kImageJpeg:
      return &GUID_ContainerFormatJpeg;
    case kImageTiff:
      return &GUID_ContainerFormatTiff;
    case kImagePng:
      return &GUID_ContainerFormatPng;
    default:
      return nullptr;
  }
}

// What an encoder wrote into its memory stream: the stream's own length, which may be less than
// the memory block behind it.
bool TakeStreamBytes(IStream* stream, std::string& out) {
  STATSTG status{};
  HGLOBAL block = nullptr;
  if (FAILED(stream->Stat(&status, STATFLAG_NONAME)) ||
      FAILED(GetHGlobalFromStream(stream, &block)) || status.cbSize.QuadPart == 0 ||
      status.cbSize.QuadPart > GlobalSize(block)) {
    return false;
  }
  const void* locked = GlobalLock(block);
  if (locked == nullptr) return false;
  out.assign(static_cast<const char*>(locked), static_cast<std::size_t>(status.cbSize.QuadPart));
  GlobalUnlock(block);
  return true;
}

// The picture through the WIC encoder for `container`, in the pixel format the encoder settles
// on for 32-bit BGRA (JPEG takes 24-bit colour, for instance).
bool EncodeWithWic(IWICImagingFactory* factory, const Pixels& pixels, const GUID& container,
                   std::string& out) {
  const UINT stride = static_cast<UINT>(pixels.width) * 4;
  const auto size = static_cast<UINT>(pixels.bgra.size());
  BYTE* const data = const_cast<BYTE*>(pixels.bgra.data());
  ComPtr<IStream> stream;
  ComPtr<IWICBitmapEncoder> encoder;
  ComPtr<IWICBitmapFrameEncode> frame;
  ComPtr<IPropertyBag2> options;
  WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.out())) ||
      FAILED(factory->CreateEncoder(container, nullptr, encoder.out())) ||
      FAILED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)) ||
      FAILED(encoder->CreateNewFrame(frame.out(), options.out())) ||
      FAILED(frame->Initialize(options.get())) ||
      FAILED(frame->SetSize(static_cast<UINT>(pixels.width), static_cast<UINT>(pixels.height))) ||
      FAILED(frame->SetPixelFormat(&format))) {
    return false;
  }
  if (IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA)) {
    if (FAILED(frame->WritePixels(static_cast<UINT>(pixels.height), stride, size, data))) {
      return false;
    }
  } else {
    ComPtr<IWICBitmap> bitmap;
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(factory->CreateBitmapFromMemory(
            static_cast<UINT>(pixels.width), static_cast<UINT>(pixels.height),
            GUID_WICPixelFormat32bppBGRA, stride, size, data, bitmap.out())) ||
        FAILED(factory->CreateFormatConverter(converter.out())) ||
        FAILED(converter->Initialize(bitmap.get(), format, WICBitmapDitherTypeNone, nullptr, 0.0,
                                     WICBitmapPaletteTypeCustom)) ||
        FAILED(frame->WriteSource(converter.get(), nullptr))) {
      return false;
    }
  }
  return SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit()) &&
         TakeStreamBytes(stream.get(), out);
}

bool EncodePixelsAsGif(const Pixels& pixels, std::string& out) {
  detail::ColourRows rows;
  rows.width = pixels.width;
  rows.height = pixels.height;
  rows.first = pixels.bgra.data();
  rows.stride = static_cast<std::ptrdiff_t>(pixels.width) * 4;
  rows.pixelBytes = 4;
  rows.red = 2;
  rows.green = 1;
  rows.blue = 0;
  return detail::EncodeGif(rows, out);
}

}  // namespace

Pixels DecodePixels(const Bytes& imageBytes) {
  try {
    const ComApartment apartment;
    ComPtr<IWICImagingFactory> factory;
    if (!MakeFactory(factory)) return {};
    return Decode(factory.get(), imageBytes);
  } catch (const std::bad_alloc&) {
    return {};
  }
}

namespace detail {

bool Reencode(const Bytes& imageBytes, int format, std::string& encoded) {
  const ComApartment apartment;
  ComPtr<IWICImagingFactory> factory;
  if (!MakeFactory(factory)) return false;
  const Pixels pixels = Decode(factory.get(), imageBytes);
  if (pixels.empty()) return false;
  return format == kImageGif ? EncodePixelsAsGif(pixels, encoded)
                             : EncodeWithWic(factory.get(), pixels, *Encoder(format), encoded);
}

void SaveToFile(const Text& path, const std::string& bytes) {
  const std::u16string name = GbkToUtf16(path);
  if (name.empty()) return;
  const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(name.c_str()), GENERIC_WRITE, 0,
                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    DWORD written = 0;
    const auto chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
    if (!WriteFile(file, next, chunk, &written, nullptr) || written == 0) break;
    next += written;
    left -= written;
  }
  CloseHandle(file);
}

}  // namespace detail

}  // namespace vantorel
