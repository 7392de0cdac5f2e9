// The window's sixteen controls as Qt widgets, made as the form's table (form_layout.h) describes
// them: places and sizes in logical pixels from the top-left corner of the control that holds
// each one.
#pragma once

#include <array>

#include "ui/form_layout.h"
#include "workflow/controls.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace vantorel::ui {

class PictureBox;

struct Form {
  QGroupBox* 分组框2;
  QLabel* 标签1;
  QLineEdit* 编辑框_文件下载页面地址;
  PictureBox* 图片框1;
  QLabel* 标签_文件信息显示;
  QPushButton* 按钮_获取验证码;
  QLabel* 标签3;
  QLineEdit* 编辑框_验证码;
  QPushButton* 按钮_获取地址;
  QGroupBox* 分组框1;
  QLabel* 标签4;
  QLineEdit* 编辑框_普通下载地址;
  QLabel* 标签5;
  QLineEdit* 编辑框_迅雷下载地址;
  QLabel* 标签2;
  QLineEdit* 编辑框_快车下载地址;

  // All sixteen, in the table's order.
  std::array<QWidget*, kControlCount> widgets;

  // The widget a control operation names.
  QWidget* Widget(Control control) const;
};

// Creates the controls inside `window`, which owns them.
Form BuildForm(QWidget* window);

}  // namespace vantorel::ui
