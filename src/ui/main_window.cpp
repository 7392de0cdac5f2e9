#include "ui/main_window.h"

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

#include "ui/picture_box.h"
#include "ui/qt_text.h"
#include "ui/window_class.h"
#include "web/threads.h"

namespace vantorel::ui {

namespace {

const Text& Instructions() {
  static const Text text = GbkLiteral(
      u8"\r\n 将原下载页面地址填到上面\r\n 然后点击[获取验证码] 单击或双击验证码图片可更换验证码"
      u8"\r\n 将验证码填好后 点击[获取地址]\r\n 获取到地址后 双击相应地址编辑框 自动复制到剪贴板");
  return text;
}

const Text& Title() {
  static const Text text = GbkLiteral(u8"Vantorel1.0 (和广告说再见)        BY:Quessa");
  return text;
}

struct CopyMessages {
  Text plain = GbkLiteral(u8"已经成功复制普通地址\r\n");
  Text thunder = GbkLiteral(u8"已经成功复制迅雷地址\r\n");
  Text flashget = GbkLiteral(u8"已经成功复制快车地址\r\n");
};

const CopyMessages& Messages() {
  static const CopyMessages messages;
  return messages;
}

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
      state_(state),
      settings_(std::move(settings)),
      form_(BuildForm(this)),
      controls_(this, form_) {
  setWindowTitle(ToQString(Title()));
  setFixedSize(kOuterSize);
  move(CentredOrigin());

  controls_.SetControlText(Control::标签_文件信息显示, Instructions());
  controls_.SetControlDisabled(Control::按钮_获取验证码, false);
  controls_.SetControlDisabled(Control::按钮_获取地址, true);
  form_.编辑框_文件下载页面地址->setFocus();

  connect(form_.按钮_获取验证码, &QPushButton::clicked, this, &MainWindow::StartCaptchaStep);
  connect(form_.按钮_获取地址, &QPushButton::clicked, this, &MainWindow::StartAddressStep);
  connect(form_.图片框1, &PictureBox::pressed, this, &MainWindow::StartCaptchaStep);
  for (QLineEdit* watched : {form_.编辑框_验证码, form_.编辑框_普通下载地址,
                             form_.编辑框_迅雷下载地址, form_.编辑框_快车下载地址}) {
    watched->installEventFilter(this);
  }

  fitting_.setSingleShot(true);
  fitting_.setInterval(kSettleTime);
  connect(&fitting_, &QTimer::timeout, this, &MainWindow::FitToFrame);
}

QPoint MainWindow::CentredOrigin() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  const QRect area = screen->geometry();
  // Integer division truncates toward zero, also for a screen smaller than the window.
  return area.topLeft() +
         QPoint((area.width() - kOuterSize.width()) / 2, (area.height() - kOuterSize.height()) / 2);
}

void MainWindow::StartCaptchaStep() {
  StartStep(&RetrievalSteps::FetchCaptcha);
  controls_.SetControlDisabled(Control::按钮_获取地址, false);
  controls_.SetControlDisabled(Control::按钮_获取验证码, true);
}

void MainWindow::StartAddressStep() {
  StartStep(&RetrievalSteps::FetchAddresses);
  controls_.SetControlDisabled(Control::按钮_获取验证码, false);
  controls_.SetControlDisabled(Control::按钮_获取地址, true);
}

void MainWindow::StartStep(void (RetrievalSteps::*step)() const) {
  // Neither waits for the step nor looks at steps already running: any number may run at once.
  std::shared_ptr<StepCensus> census = census_;
  ++census->started;
  ++census->running;
  ThreadHandle thread =
      StartThread([steps = RetrievalSteps(state_, controls_, settings_), step, census] {
        (steps.*step)();
        --census->running;
      });
  if (!thread) --census->running;
  state_.workerThread.Set(std::move(thread));
}

void MainWindow::CopyAddress(const SharedValue<Text>& field, const Text& message) {
  // The field as the last address step left it, never what the box shows now.
  const Text address = field.Get();
  QGuiApplication::clipboard()->setText(ToQString(address));
  controls_.SetControlText(Control::标签_文件信息显示, ConcatText(message, address));
}

// Observes and passes on: the box still gets its key or its double-click.
bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched == form_.编辑框_验证码 &&
      IsEnter(*static_cast<QKeyEvent*>(event))) {
    StartAddressStep();
  } else if (event->type() == QEvent::MouseButtonDblClick &&
             static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched == form_.编辑框_普通下载地址) {
      CopyAddress(state_.plainAddress, Messages().plain);
    } else if (watched == form_.编辑框_迅雷下载地址) {
      CopyAddress(state_.thunderAddress, Messages().thunder);
    } else if (watched == form_.编辑框_快车下载地址) {
      CopyAddress(state_.flashgetAddress, Messages().flashget);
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

QMargins MainWindow::CurrentFrame() const {
  if (const std::optional<QMargins> reported = ReportedFrame(*this)) return *reported;
  // On X11 a window manager that says nothing draws no frame Qt could know for sure: Qt's own
  // guess compares the window's size with its parent's, and reads nonsense while the manager
  // is resizing the window.
  if (QGuiApplication::platformName() == QStringLiteral("xcb")) return {};
  const QWindow* window = windowHandle();
  return window != nullptr ? window->frameMargins() : QMargins();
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
  if (windowHandle() == nullptr ||
      (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) {
    return;
  }
  const QMargins frame = CurrentFrame();
  if (frame == fittedFrame_ || !FrameLeavesRoom(frame)) return;
  fittedFrame_ = frame;
  setFixedSize(kOuterSize.shrunkBy(frame));
}

}  // namespace vantorel::ui
