/*
 * Holds the window as a constant table of sixteen controls and answers questions about it. Each
 * entry's place is relative to its holding group box, named by its index in the same table, and
 * ClientPlace adds that box's corner to reach client-area coordinates. IndexOf maps a step's
 * Control back to its row. ShowStartState sets the information text and both buttons through
 * ControlOperations.
 */
#include "ui/form_layout.h"

#include "ui/window_texts.h"

namespace vantorel::ui {

namespace {
// Rows of the two group boxes in kForm. If the table is reordered without updating these,
// ClientPlace adds the wrong box's corner.
constexpr int kUpper = 0;  // 分组框2
constexpr int kLower = 9;  // 分组框1
}  // namespace

const std::array<FormEntry, kControlCount> kForm = {{
    {u"分组框2",
     ControlKind::kGroupBox,
     -1,
     {9, 4, 544, 176},
     u8"",
     u8"下载页面与验证码",
     std::nullopt},
    {u"标签1",
     ControlKind::kLabel,
     kUpper,
     {12, 15, 120, 24},
     u8"原Brumlet下载页面地址",
     u8"",
     std::nullopt},
    {u"编辑框_文件下载页面地址",
     ControlKind::kEditBox,
     kUpper,
     {137, 15, 391, 24},
     u8"",
     u8"",
     Control::编辑框_文件下载页面地址},
    {u"图片框1",
     ControlKind::kPictureBox,
     kUpper,
     {11, 49, 160, 107},
     u8"验证码图片",
     u8"",
     Control::图片框1},
    {u"标签_文件信息显示",
     ControlKind::kWrappingLabel,
     kUpper,
     {193, 49, 335, 80},
     u8"",
     u8"",
     Control::标签_文件信息显示},
    {u"按钮_获取验证码",
     ControlKind::kButton,
     kUpper,
     {191, 136, 80, 24},
     u8"获取验证码",
     u8"",
     Control::按钮_获取验证码},
    {u"标签3",
     ControlKind::kLabel,
     kUpper,
     {284, 136, 72, 24},
     u8"输入验证码:",
     u8"",
     std::nullopt},
    {u"编辑框_验证码",
     ControlKind::kEditBox,
     kUpper,
     {369, 136, 64, 24},
     u8"",
     u8"",
     Control::编辑框_验证码},
    {u"按钮_获取地址",
     ControlKind::kButton,
     kUpper,
     {448, 136, 80, 24},
     u8"获取地址",
     u8"",
     Control::按钮_获取地址},
    {u"分组框1",
     ControlKind::kGroupBox,
     -1,
     {9, 187, 544, 125},
     u8"文件下载地址",
     u8"",
     std::nullopt},
    {u"标签4", ControlKind::kLabel, kLower, {13, 20, 77, 24}, u8"普通下载地址", u8"", std::nullopt},
    {u"编辑框_普通下载地址",
     ControlKind::kEditBox,
     kLower,
     {98, 20, 437, 24},
     u8"",
     u8"",
     Control::编辑框_普通下载地址},
    {u"标签5", ControlKind::kLabel, kLower, {13, 55, 77, 24}, u8"迅雷下载地址", u8"", std::nullopt},
    {u"编辑框_迅雷下载地址",
     ControlKind::kEditBox,
     kLower,
     {98, 55, 437, 24},
     u8"",
     u8"",
     Control::编辑框_迅雷下载地址},
    {u"标签2", ControlKind::kLabel, kLower, {13, 89, 77, 24}, u8"快车下载地址", u8"", std::nullopt},
    {u"编辑框_快车下载地址",
     ControlKind::kEditBox,
     kLower,
     {98, 89, 437, 24},
     u8"",
     u8"",
     Control::编辑框_快车下载地址},
}};

// Handles only one level of nesting. For example, 编辑框_普通下载地址 at {98, 20} inside 分组框1 at {9, 187}
// becomes {107, 207}, with its size unchanged. The index must lie in [0, kControlCount).
Place ClientPlace(int index) {
  const FormEntry& entry = kForm[static_cast<std::size_t>(index)];
  Place place = entry.place;
  if (entry.group >= 0) {
    const Place& group = kForm[static_cast<std::size_t>(entry.group)].place;
    place.left += group.left;
    place.top += group.top;
  }
  return place;
}

// Rows without a control hold nullopt, which equals no Control, so only the nine reachable
// controls can match; the result is -1 if none does.
int IndexOf(Control control) {
  for (int i = 0; i < kControlCount; ++i) {
    if (kForm[static_cast<std::size_t>(i)].control == control) return i;
  }
  return -1;
}

void ShowStartState(ControlOperations& controls) {
  controls.SetControlText(Control::标签_文件信息显示, Instructions());
  controls.SetControlDisabled(Control::按钮_获取验证码, false);
  controls.SetControlDisabled(Control::按钮_获取地址, true);
}

}  // namespace vantorel::ui
