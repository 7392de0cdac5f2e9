// The captcha's picture box: a static control with a thin border that the window draws itself,
// the picture at its own size in the form's pixels from the top-left corner, cut off at the box's
// edges, and the system's face colour where there is no picture.
#pragma once

#include "image/pixels.h"

struct HBITMAP__;
struct HDC__;
struct tagRECT;

namespace vantorel::ui {

class PictureBox {
 public:
  PictureBox() = default;
  ~PictureBox();
  PictureBox(const PictureBox&) = delete;
  PictureBox& operator=(const PictureBox&) = delete;

  // Replaces the picture; an empty one leaves the box without a picture. Transparent parts show
  // the face colour.
  void Show(const Pixels& picture);
  // Draws the box's inside, `area`, at `dpi`.
  void Draw(HDC__* dc, const tagRECT& area, int dpi) const;

  bool HasPicture() const { return bitmap_ != nullptr; }
  int PictureWidth() const { return width_; }
  int PictureHeight() const { return height_; }

 private:
  void Clear();

  HBITMAP__* bitmap_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace vantorel::ui
