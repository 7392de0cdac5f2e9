#include "ui/win/picture_box.h"

#include <windows.h>

#include "ui/form_layout.h"

namespace vantorel::ui {

namespace {

// One colour channel of a pixel with alpha `alpha` laid over `under`.
BYTE Over(BYTE over, BYTE under, BYTE alpha) {
  return static_cast<BYTE>((over * alpha + under * (255 - alpha) + 127) / 255);
}

}  // namespace

PictureBox::~PictureBox() { Clear(); }

void PictureBox::Clear() {
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
  bitmap_ = nullptr;
  width_ = 0;
  height_ = 0;
}

void PictureBox::Show(const Pixels& picture) {
  Clear();
  if (picture.empty()) return;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height;  // rows from the top, as Pixels holds them
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return;
  // Blue, green, red and a byte that BI_RGB leaves unused, as Pixels holds them, each pixel laid
  // over the face colour.
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const auto* from = picture.bgra.data();
  auto* to = static_cast<BYTE*>(bits);
  const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
  for (std::size_t i = 0; i < count; ++i, from += 4, to += 4) {
    const BYTE alpha = from[3];
    to[0] = Over(from[0], GetBValue(face), alpha);
    to[1] = Over(from[1], GetGValue(face), alpha);
    to[2] = Over(from[2], GetRValue(face), alpha);
    to[3] = 0;
  }
  bitmap_ = bitmap;
  width_ = picture.width;
  height_ = picture.height;
}

void PictureBox::Draw(HDC dc, const RECT& area, int dpi) const {
  FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
  if (bitmap_ == nullptr) return;
  const HDC source = CreateCompatibleDC(dc);
  if (source == nullptr) return;
  const HGDIOBJ before = SelectObject(source, bitmap_);
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
  // The picture's pixels are the form's: at another DPI it grows with the box, pixel by pixel.
  const int width = Scaled(width_, dpi);
  const int height = Scaled(height_, dpi);
  if (width == width_ && height == height_) {
    BitBlt(dc, area.left, area.top, width_, height_, source, 0, 0, SRCCOPY);
  } else {
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchBlt(dc, area.left, area.top, width, height, source, 0, 0, width_, height_, SRCCOPY);
  }
  RestoreDC(dc, saved);
  SelectObject(source, before);
  DeleteDC(source);
}

}  // namespace vantorel::ui
