// The least a Qt program with the same window needs: a 570 x 356 window with sixteen plain
// widgets of the same kinds, places and captions, shown, up to its first paint. The captions are
// the same Chinese ones, so that both programs pay for finding and drawing the same glyphs.
#include <QApplication>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "first_paint.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Vantorel1.0 (和广告说再见)        BY:Quessa"));
  window.setFixedSize(570, 356);
  auto* upper = new QGroupBox(&window);
  upper->setGeometry(9, 4, 544, 176);
  auto* lower = new QGroupBox(QStringLiteral("文件下载地址"), &window);
  lower->setGeometry(9, 187, 544, 125);
  (new QLabel(QStringLiteral("原Brumlet下载页面地址"), upper))->setGeometry(12, 15, 120, 24);
  (new QLineEdit(upper))->setGeometry(137, 15, 391, 24);
  auto* picture = new QFrame(upper);
  picture->setFrameStyle(QFrame::Box | QFrame::Plain);
  picture->setGeometry(11, 49, 160, 107);
  auto* info = new QLabel(QStringLiteral("\n 将原下载页面地址填到上面\n 然后点击[获取验证码] "
                                         "单击或双击验证码图片可更换验证码\n 将验证码填好后 "
                                         "点击[获取地址]\n 获取到地址后 双击相应地址编辑框 "
                                         "自动复制到剪贴板"),
                          upper);
  info->setFrameStyle(QFrame::Box | QFrame::Plain);
  info->setWordWrap(true);
  info->setGeometry(193, 49, 335, 80);
  (new QPushButton(QStringLiteral("获取验证码"), upper))->setGeometry(191, 136, 80, 24);
  (new QLabel(QStringLiteral("输入验证码:"), upper))->setGeometry(284, 136, 72, 24);
  (new QLineEdit(upper))->setGeometry(369, 136, 64, 24);
  (new QPushButton(QStringLiteral("获取地址"), upper))->setGeometry(448, 136, 80, 24);
  const QString captions[] = {QStringLiteral("普通下载地址"), QStringLiteral("迅雷下载地址"),
                              QStringLiteral("快车下载地址")};
  for (int row = 0; row < 3; ++row) {
    (new QLabel(captions[row], lower))->setGeometry(13, 20 + 35 * row, 77, 24);
    (new QLineEdit(lower))->setGeometry(98, 20 + 35 * row, 437, 24);
  }
  window.show();
  vantorel::bench::FirstPaint report(window);
  return QApplication::exec();
}
