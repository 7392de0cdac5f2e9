#include "ui/qt/picture_box.h"

#include <QMouseEvent>
#include <QPainter>

#include "ui/qt/qt_text.h"

namespace vantorel::ui {

PictureBox::PictureBox(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  setBackgroundRole(QPalette::Button);  // the face colour
  setAutoFillBackground(true);
  Describe();
}

void PictureBox::SetPicture(QImage picture) {
  picture_ = std::move(picture);
  Describe();
  update();
}

// A screen reader tells from the description whether there is a captcha to read.
void PictureBox::Describe() {
  setAccessibleDescription(picture_.isNull() ? Caption(u8"未显示图片") : Caption(u8"已显示图片"));
}

void PictureBox::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (picture_.isNull()) return;
  QPainter painter(this);
  const QRect inside = contentsRect();
  painter.setClipRect(inside);
  painter.drawImage(inside.topLeft(), picture_);
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
    Q_EMIT pressed();
  }
  QFrame::mousePressEvent(event);
}

// The second press of a double-click arrives here and nowhere else; it counts as a press, so one
// double-click asks twice.
void PictureBox::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

}  // namespace vantorel::ui
