// The window as data, the same for both windows: its sixteen controls (what each one is, where it
// sits and what it says at start), its outer size, its class and how it starts. Places and sizes
// are pixels at 96 dots per inch, from the top-left corner of the group box that holds the
// control (of the window's client area for the group boxes themselves).
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "workflow/controls.h"

namespace vantorel::ui {

enum class ControlKind {
  kGroupBox,
  kLabel,          // one line, left-aligned, centred vertically, no border
  kWrappingLabel,  // breaks its lines, from the top, with a thin border
  kEditBox,
  kButton,
  kPictureBox,
};

struct Place {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

struct FormEntry {
  std::u16string_view name;  // the form's own name for it
  ControlKind kind;
  int group;  // the holding group box's index in kForm; -1 for the window itself
  Place place;
  // Its text at start. The picture box draws none: its text names it for a screen reader.
  std::u8string_view caption;
  // What a screen reader calls it where the Qt window names it otherwise than by its caption:
  // the upper group box has no title on screen.
  std::u8string_view accessibleName;
  std::optional<Control> control;  // the name the steps know it by, for the nine they reach
};

inline constexpr int kControlCount = 16;

// The outer size at 96 dots per inch, frame and title bar included.
inline constexpr int kOuterWidth = 570;
inline constexpr int kOuterHeight = 356;

// The window's class, as the window system knows it.
inline constexpr std::u16string_view kWindowClass = u"你我eirfgiowrtg";

// In the order the controls are made: each label right before the box it names, as screen
// readers expect, and the boxes and buttons in the order Tab walks them.
extern const std::array<FormEntry, kControlCount> kForm;

// A control's place in the window's client area, still at 96 dots per inch.
Place ClientPlace(int index);

// The index in kForm of the control the steps call `control`.
int IndexOf(Control control);

// Pixels at 96 dots per inch as pixels at `dpi`, truncated.
constexpr int Scaled(int pixels, int dpi) { return pixels * dpi / 96; }

// Puts the window's controls in their start state: the information label shows the instructions,
// the captcha button is on and the address button off.
void ShowStartState(ControlOperations& controls);

}  // namespace vantorel::ui
