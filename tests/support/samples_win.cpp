// The test pictures' files written and read with WIC, Windows' imaging component, through calls
// of the tests' own.
#include <cstring>
#include <string>

#include <windows.h>
#include <objbase.h>
#include <wincodec.h>

#include "samples.h"

namespace vantorel::testing {

namespace {

// Holds one COM reference and releases it on destruction; copying is disabled so that the
// reference is released only once. out() hands the raw slot to a creating call, so it is used here
// only on an empty holder.
template <class Interface>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  Interface* operator->() const { return pointer_; }
  Interface* get() const { return pointer_; }
  Interface** out() { return &pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

// COM and a WIC factory for one call.
struct Wic {
  // apartment is declared before factory, so COM is initialised before the factory is created. A
  // failed CoCreateInstance leaves factory null, and every caller checks for that.
  Wic() : apartment(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {
    CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                     reinterpret_cast<void**>(factory.out()));
  }
  ~Wic() {
    // COM is uninitialised only when this object's CoInitializeEx succeeded, which includes COM
    // having been initialised already in the same mode.
    if (SUCCEEDED(apartment)) CoUninitialize();
  }
  HRESULT apartment;
  Com<IWICImagingFactory> factory;
};

// Returns null for any other name, which makes EncodeSample return an empty file.
const GUID* Container(std::string_view encoder) {
  if (encoder == "bmp") return &GUID_ContainerFormatBmp;
  if (encoder == "jpeg") return &GUID_ContainerFormatJpeg;
  if (encoder == "png") return &GUID_ContainerFormatPng;
  if (encoder == "tiff") return &GUID_ContainerFormatTiff;
  return nullptr;
}

// A decoder that finds the kind by itself, as any program would that is handed a file.
bool OpenFirstFrame(Wic& wic, const Bytes& file, Com<IWICStream>& stream,
                    Com<IWICBitmapDecoder>& decoder, Com<IWICBitmapFrameDecode>& frame) {
  // Each step runs only if the previous one succeeded, and the first failure returns false. The
  // stream reads the file's bytes in place, so file must outlive stream, decoder and frame; the
  // null vendor states no preferred decoder.
  return wic.factory.get() != nullptr && SUCCEEDED(wic.factory->CreateStream(stream.out())) &&
         SUCCEEDED(
             stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(file.data())),
                                          static_cast<DWORD>(file.size()))) &&
         SUCCEEDED(wic.factory->CreateDecoderFromStream(
             stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.out())) &&
         SUCCEEDED(decoder->GetFrame(0, frame.out()));
}

void AppendLittleEndian(std::string& bytes, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i)
    bytes.push_back(static_cast<char>(value >> (8 * i)));
}

}  // namespace

Bytes EncodeSample(const Pixels& picture, const char* encoder) {
  // The holders below are declared after wic, so they are destroyed, and their references
  // released, before wic uninitialises COM.
  Wic wic;
  const GUID* container = Container(encoder);
  const UINT width = static_cast<UINT>(picture.width);
  const UINT height = static_cast<UINT>(picture.height);
  // Rows are packed at 4 bytes a pixel with no padding, matching the bgra layout of Pixels.
  const UINT stride = width * 4;
  Com<IWICBitmap> bitmap;
  Com<IStream> stream;
  Com<IWICBitmapEncoder> writer;
  Com<IWICBitmapFrameEncode> frame;
  Com<IPropertyBag2> options;
  // The source has no alpha to keep: 32-bit BGR, its fourth byte unused.
  if (container == nullptr || wic.factory.get() == nullptr ||
      FAILED(wic.factory->CreateBitmapFromMemory(width, height, GUID_WICPixelFormat32bppBGR, stride,
                                                 static_cast<UINT>(picture.bgra.size()),
                                                 const_cast<BYTE*>(picture.bgra.data()),
                                                 bitmap.out())) ||
      FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.out())) ||
      FAILED(wic.factory->CreateEncoder(*container, nullptr, writer.out())) ||
      FAILED(writer->Initialize(stream.get(), WICBitmapEncoderNoCache)) ||
      FAILED(writer->CreateNewFrame(frame.out(), options.out())) ||
      FAILED(frame->Initialize(options.get())) || FAILED(frame->SetSize(width, height))) {
    // Any failed step returns an empty file, and the holders release whatever was created up to
    // that point.
    return {};
  }
  // SetPixelFormat may replace the requested format with one the encoder supports. The converter
  // then targets whatever format the frame accepted, so the source always arrives in the format
  // being written.
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  Com<IWICFormatConverter> converter;
  if (FAILED(frame->SetPixelFormat(&format)) ||
      FAILED(wic.factory->CreateFormatConverter(converter.out())) ||
      FAILED(converter->Initialize(bitmap.get(), format, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)) ||
      FAILED(frame->WriteSource(converter.get(), nullptr)) || FAILED(frame->Commit()) ||
      FAILED(writer->Commit())) {
    return {};
  }
  // Stat gives the number of bytes written. The global block may be larger than that, so its size
  // is not used.
  STATSTG status{};
  HGLOBAL block = nullptr;
  if (FAILED(stream->Stat(&status, STATFLAG_NONAME)) ||
      FAILED(GetHGlobalFromStream(stream.get(), &block))) {
    return {};
  }
  // The block stays locked only while its bytes are copied into file.
  const void* bytes = GlobalLock(block);
  Bytes file(std::string_view(static_cast<const char*>(bytes),
                              static_cast<std::size_t>(status.cbSize.QuadPart)));
  GlobalUnlock(block);
  return file;
}

Pixels DecodeAnyImage(const Bytes& file) {
  Wic wic;
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  Com<IWICFormatConverter> converter;
  UINT width = 0;
  UINT height = 0;
  Pixels picture;
  if (!OpenFirstFrame(wic, file, stream, decoder, frame) ||
      FAILED(frame->GetSize(&width, &height)) ||
      FAILED(wic.factory->CreateFormatConverter(converter.out())) ||
      FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA,
                                   WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom))) {
    // A failure before the copy returns the picture still empty, with width and height zero.
    return picture;
  }
  // For example, a 3 x 2 frame needs 24 bytes, copied with a stride of 12.
  picture.bgra.resize(std::size_t{width} * height * 4);
  if (FAILED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(picture.bgra.size()),
                                   picture.bgra.data()))) {
    // A failed copy returns a fresh empty picture rather than one that has bytes but no size.
    return {};
  }
  // The width and height are set only after the copy succeeds.
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  return picture;
}

// Needs only the frame's size, which the decoder gives without copying any pixels.
std::pair<int, int> ClaimedSize(const Bytes& file) {
  Wic wic;
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> decoder;
  Com<IWICBitmapFrameDecode> frame;
  UINT width = 0;
  UINT height = 0;
  if (!OpenFirstFrame(wic, file, stream, decoder, frame) ||
      FAILED(frame->GetSize(&width, &height))) {
    return {0, 0};
  }
  return {static_cast<int>(width), static_cast<int>(height)};
}

// WIC reads an icon by itself, but it is none of the five kinds: this one holds a PNG.
std::vector<std::pair<std::string, Bytes>> PicturesOfOtherKinds() {
  // The icon directory is a 6-byte header and one 16-byte entry, so the embedded PNG starts at
  // byte 22.
  const Bytes png = EncodeSample(MakePicture(16, 16), "png");
  std::string icon;
  AppendLittleEndian(icon, 0, 2);              // reserved
  AppendLittleEndian(icon, 1, 2);              // an icon
  AppendLittleEndian(icon, 1, 2);              // one image
  icon += std::string("\x10\x10\x00\x00", 4);  // 16 x 16, no palette, reserved
  AppendLittleEndian(icon, 1, 2);              // planes
  AppendLittleEndian(icon, 32, 2);             // bits a pixel
  AppendLittleEndian(icon, static_cast<std::uint32_t>(png.size()), 4);
  AppendLittleEndian(icon, 22, 4);  // the image follows the directory
  icon.append(png.view());
  return {{"ico", Bytes(std::move(icon))}};
}

}  // namespace vantorel::testing
