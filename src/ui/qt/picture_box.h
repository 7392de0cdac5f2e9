// The captcha's picture box: a thin border, the picture at its own size from the top-left corner
// (cut off at the edges), the face colour where there is no picture. Pressing it asks for a new
// captcha. Its accessible description says whether it shows a picture.
#pragma once

#include <QFrame>
#include <QImage>

namespace vantorel::ui {

class PictureBox : public QFrame {
  Q_OBJECT

 public:
  explicit PictureBox(QWidget* parent);

  // The null image clears the box.
  void SetPicture(QImage picture);
  const QImage& picture() const { return picture_; }

 Q_SIGNALS:
  // A left or right button went down on the box, also as the second press of a double-click.
  void pressed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void Describe();

  QImage picture_;
};

}  // namespace vantorel::ui
