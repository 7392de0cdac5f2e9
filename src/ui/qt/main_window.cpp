#include "ui/qt/main_window.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <chrono>

#include "ui/qt/picture_box.h"
#include "ui/qt/qt_text.h"
#include "ui/window_texts.h"

namespace vantorel::ui {

namespace {

bool IsEnter(const QKeyEvent& key) {
  return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

// Long enough for the events of one change by the window manager (its state, its frame, the
// window's place and size) to have come in; short enough that the window is fitted before the
// user has looked at it.
constexpr std::chrono::milliseconds kSettleTime{50};

}  // namespace

MainWindow::MainWindow(RetrievalState& state, ServiceSettings settings)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      form_(BuildForm(this)),
      controls_(this, form_),
      handlers_(state, controls_, std::move(settings), [](const Text& text) {
        // Qt's clipboard reports no failure: the window system takes the text as offered.
        QGuiApplication::clipboard()->setText(ToQString(text));
        return true;
      }) {
  setWindowTitle(ToQString(WindowTitle()));
  setFixedSize(kOuterSize);
  move(CentredOrigin());

  ShowStartState(controls_);
  form_.编辑框_文件下载页面地址->setFocus();

  connect(form_.按钮_获取验证码, &QPushButton::clicked, this, &MainWindow::StartCaptchaStep);
  connect(form_.按钮_获取地址, &QPushButton::clicked, this, &MainWindow::StartAddressStep);
  connect(form_.图片框1, &PictureBox::pressed, this, &MainWindow::StartCaptchaStep);
  for (QLineEdit* watched : {form_.编辑框_验证码, form_.编辑框_普通下载地址,
                             form_.编辑框_迅雷下载地址, form_.编辑框_快车下载地址}) {
    watched->installEventFilter(this);
  }

  x11Placement_ =
      X11Placement::ForWindow(*this, kOuterSize, CentredOrigin(),
                              [this](const QMargins& frame) { return FrameLeavesRoom(frame); });
  if (!x11Placement_) {
    fitting_.setSingleShot(true);
    fitting_.setInterval(kSettleTime);
    connect(&fitting_, &QTimer::timeout, this, &MainWindow::FitToFrame);
  }
}

QPoint MainWindow::CentredOrigin() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  const QRect area = screen->geometry();
  // Integer division truncates toward zero, also for a screen smaller than the window.
  return area.topLeft() +
         QPoint((area.width() - kOuterSize.width()) / 2, (area.height() - kOuterSize.height()) / 2);
}

// Observes and passes on: the box still gets its key or its double-click.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched == form_.编辑框_验证码 &&
      IsEnter(*static_cast<QKeyEvent*>(event))) {
    handlers_.StartAddressStep();
  } else if (event->type() == QEvent::MouseButtonDblClick &&
             static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    for (const Control box : {Control::编辑框_普通下载地址, Control::编辑框_迅雷下载地址,
                              Control::编辑框_快车下载地址}) {
      if (watched == form_.Widget(box)) handlers_.CopyAddress(box);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (shutdown_) {
    event->ignore();
    shutdown_();
    return;
  }
  QWidget::closeEvent(event);
}

bool MainWindow::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (x11Placement_) return handled;
  switch (event->type()) {
    case QEvent::Show:
      // A frame known when the window is shown is fitted before the first paint.
      FitToFrame();
      [[fallthrough]];
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
      fitting_.start();
      break;
    default:
      break;
  }
  return handled;
}

bool MainWindow::FrameLeavesRoom(const QMargins& frame) const {
  if (frame.left() < 0 || frame.top() < 0 || frame.right() < 0 || frame.bottom() < 0) {
    return false;
  }
  // The controls end where the two group boxes do.
  const QRect controls = form_.分组框2->geometry().united(form_.分组框1->geometry());
  const QSize client = kOuterSize.shrunkBy(frame);
  return client.width() > controls.right() && client.height() > controls.bottom();
}

void MainWindow::FitToFrame() {
  // Maximised, full screen, minimised or tiled, the window manager decides the window's size and
  // its frame (often none); what it reports then is not the frame of the window as the user left
  // it, and resizing the window would end that state. Once the state is undone, the frame is
  // the one fitted before.
  if (x11Placement_ || windowHandle() == nullptr ||
      (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
    return;
  }
  // Qt's own title bar natively on Wayland.
  const QMargins frame = windowHandle()->frameMargins();
  if (frame == fittedFrame_ || !FrameLeavesRoom(frame)) return;
  fittedFrame_ = frame;
  setFixedSize(kOuterSize.shrunkBy(frame));
}

}  // namespace vantorel::ui
