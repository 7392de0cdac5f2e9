#include "ui/picture_box.h"

#include <QMouseEvent>
#include <QPainter>

namespace vantorel::ui {

PictureBox::PictureBox(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  setBackgroundRole(QPalette::Button);  // the face colour
  setAutoFillBackground(true);
}

void PictureBox::SetPicture(QImage picture) {
  picture_ = std::move(picture);
  update();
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
