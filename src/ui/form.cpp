#include "ui/form.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <limits>

#include "ui/picture_box.h"
#include "ui/qt_text.h"

namespace vantorel::ui {

namespace {

QGroupBox* GroupBox(QWidget* parent, QRect geometry, std::u8string_view title,
                    std::u8string_view accessibleName) {
  auto* box = new QGroupBox(Caption(title), parent);
  box->setGeometry(geometry);
  box->setAccessibleName(Caption(accessibleName));
  return box;
}

// A caption beside a box: one line, left-aligned, centred vertically, no border.
QLabel* Label(QWidget* parent, QRect geometry, std::u8string_view text) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(Caption(text));
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label->setGeometry(geometry);
  label->setAccessibleName(label->text());
  return label;
}

// Single-line, editable, black on white with a sunken frame, and no length limit: QLineEdit cuts
// text at 32767 characters unless told otherwise, and addresses can be longer.
QLineEdit* EditBox(QWidget* parent, QRect geometry, const QLabel* caption) {
  auto* edit = new QLineEdit(parent);
  edit->setGeometry(geometry);
  edit->setMaxLength(std::numeric_limits<int>::max());
  edit->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QPalette colours = edit->palette();
  colours.setColor(QPalette::Base, Qt::white);
  colours.setColor(QPalette::Text, Qt::black);
  edit->setPalette(colours);
  edit->setAccessibleName(caption->text());
  return edit;
}

QPushButton* Button(QWidget* parent, QRect geometry, std::u8string_view text) {
  auto* button = new QPushButton(Caption(text), parent);
  button->setGeometry(geometry);
  button->setAutoDefault(false);
  button->setDefault(false);
  button->setAccessibleName(button->text());
  return button;
}

}  // namespace

QWidget* Form::Widget(Control control) const {
  switch (control) {
    case Control::编辑框_文件下载页面地址:
      return 编辑框_文件下载页面地址;
    case Control::标签_文件信息显示:
      return 标签_文件信息显示;
    case Control::图片框1:
      return 图片框1;
    case Control::编辑框_验证码:
      return 编辑框_验证码;
    case Control::编辑框_普通下载地址:
      return 编辑框_普通下载地址;
    case Control::编辑框_迅雷下载地址:
      return 编辑框_迅雷下载地址;
    case Control::编辑框_快车下载地址:
      return 编辑框_快车下载地址;
    case Control::按钮_获取验证码:
      return 按钮_获取验证码;
    case Control::按钮_获取地址:
      return 按钮_获取地址;
  }
  return nullptr;
}

Form BuildForm(QWidget* window) {
  Form f{};
  f.分组框2 = GroupBox(window, {9, 4, 544, 176}, u8"", u8"下载页面与验证码");
  f.标签1 = Label(f.分组框2, {12, 15, 120, 24}, u8"原Brumlet下载页面地址");
  f.编辑框_文件下载页面地址 = EditBox(f.分组框2, {137, 15, 391, 24}, f.标签1);

  f.图片框1 = new PictureBox(f.分组框2);
  f.图片框1->setGeometry(11, 49, 160, 107);
  f.图片框1->setAccessibleName(Caption(u8"验证码图片"));

  // The one label that wraps: at each line break and wherever a line is too long, from the top.
  // Plain text only, since it shows what a web page says: a rich-text guess would render markup
  // from the page, links and images from local paths included.
  f.标签_文件信息显示 = new QLabel(f.分组框2);
  f.标签_文件信息显示->setTextFormat(Qt::PlainText);
  f.标签_文件信息显示->setFrameStyle(QFrame::Box | QFrame::Plain);
  f.标签_文件信息显示->setLineWidth(1);
  f.标签_文件信息显示->setWordWrap(true);
  f.标签_文件信息显示->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  f.标签_文件信息显示->setGeometry(193, 49, 335, 80);

  f.按钮_获取验证码 = Button(f.分组框2, {191, 136, 80, 24}, u8"获取验证码");
  f.标签3 = Label(f.分组框2, {284, 136, 72, 24}, u8"输入验证码:");
  f.编辑框_验证码 = EditBox(f.分组框2, {369, 136, 64, 24}, f.标签3);
  f.按钮_获取地址 = Button(f.分组框2, {448, 136, 80, 24}, u8"获取地址");

  f.分组框1 = GroupBox(window, {9, 187, 544, 125}, u8"文件下载地址", u8"文件下载地址");
  f.标签4 = Label(f.分组框1, {13, 20, 77, 24}, u8"普通下载地址");
  f.编辑框_普通下载地址 = EditBox(f.分组框1, {98, 20, 437, 24}, f.标签4);
  f.标签5 = Label(f.分组框1, {13, 55, 77, 24}, u8"迅雷下载地址");
  f.编辑框_迅雷下载地址 = EditBox(f.分组框1, {98, 55, 437, 24}, f.标签5);
  f.标签2 = Label(f.分组框1, {13, 89, 77, 24}, u8"快车下载地址");
  f.编辑框_快车下载地址 = EditBox(f.分组框1, {98, 89, 437, 24}, f.标签2);

  // Tab walks the boxes and buttons from top-left to bottom-right.
  QWidget* const order[] = {f.编辑框_文件下载页面地址, f.按钮_获取验证码, f.编辑框_验证码,
                                  f.按钮_获取地址,           f.编辑框_普通下载地址,
                                  f.编辑框_迅雷下载地址,     f.编辑框_快车下载地址};
  for (std::size_t i = 1; i < std::size(order); ++i) {
    QWidget::setTabOrder(order[i - 1], order[i]);
  }
  return f;
}

}  // namespace vantorel::ui
