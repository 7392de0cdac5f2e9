#include "ui/qt/program.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMetaObject>
#include <QPixmap>
#include <QTimer>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "image/image.h"
#include "image/picture.h"
#include "text/codepage.h"
#include "text/events.h"
#include "text/random.h"
#include "ui/form_layout.h"
#include "ui/process_end.h"
#include "ui/qt/main_window.h"
#include "ui/qt/wayland_window.h"
#include "ui/qt/window_system.h"
#include "ui/qt/x11_window.h"
#include "web/threads.h"
#include "web/warm_up.h"

namespace vantorel::ui {

namespace {

// The desktop entry's name without ".desktop": a Wayland compositor finds the window's entry,
// and with it the icon and the launcher it belongs under, by this id.
constexpr char16_t kDesktopEntry[] = u"io.github.quessa.Vantorel";

// The packaged icon, built into the program so that a build that was never installed has it.
QString IconFile(int size) {
  return QStringLiteral(":/icons/%1x%1/io.github.quessa.Vantorel.png").arg(size);
}

// The packaged icon's sizes, from the build's one list (packaging/icons/sizes). Those below
// kLargeIcon, which a window manager shows in a title bar, a task bar or a menu, are handed to it
// before the window is mapped; the large ones, for task switchers and dense screens, follow once
// the window has painted. Qt reads every picture as it is added and an X window manager is
// handed every size at once, and the two large pictures hold nine tenths of the icon's pixels:
// reading and handing them over before the map took longer than the rest of the window's set-up.
constexpr int kIconSizes[] = {VANTOREL_ICON_SIZES};
constexpr int kLargeIcon = 128;

// One of the icon's pictures, read as PNG by Qt's own reader. QIcon::addFile and a reader left
// to recognise the format first load every image format plugin installed, to ask each whether
// it reads the file: on a desktop with the usual plugins that took longer than the rest of the
// icon, before the window could be mapped.
QImage IconPicture(int size) {
  QImageReader reader(IconFile(size), "png");
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}

QIcon FirstIcon() {
  QIcon icon;
  for (const int size : kIconSizes) {
    if (size >= kLargeIcon) continue;
    const QImage picture = IconPicture(size);
    if (!picture.isNull()) icon.addPixmap(QPixmap::fromImage(picture));
  }
  return icon;
}

// Runs `work` once, on the window's thread, as soon as the window's first paint is over.
class AfterFirstPaint : public QObject {
 public:
  AfterFirstPaint(QWidget& window, std::function<void()> work)
      : QObject(&window), work_(std::move(work)) {
    window.installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && work_) {
      watched->removeEventFilter(this);
      QTimer::singleShot(0, this, std::exchange(work_, nullptr));
    }
    return false;
  }

 private:
  std::function<void()> work_;
};

// The icon's large sizes, read here and added to the application's icon on the window's thread,
// where pixmaps are made; the window hands the whole icon over again.
void CompleteIcon() {
  std::vector<QImage> pictures;
  for (const int size : kIconSizes) {
    if (size >= kLargeIcon) pictures.push_back(IconPicture(size));
  }
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [pictures = std::move(pictures)] {
        QIcon icon = QApplication::windowIcon();
        for (const QImage& picture : pictures) {
          if (!picture.isNull()) icon.addPixmap(QPixmap::fromImage(picture));
        }
        QApplication::setWindowIcon(icon);
      },
      Qt::QueuedConnection);
}

// The way a captcha goes from the wire to its box, once, on the icon's smallest picture: decoded,
// encoded as JPEG and decoded again, so that Qt's JPEG plugin and its library are loaded and set
// up before the first captcha needs them.
void WarmUpPictures() {
  QFile file(IconFile(kIconSizes[0]));
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray png = file.readAll();
  Bytes jpeg;
  if (TranscodeImage(Bytes(std::string_view(png.constData(), static_cast<std::size_t>(png.size()))),
                     kImageJpeg, jpeg)) {
    DecodePicture(jpeg);
  }
}

// What can wait for the first paint, done off the window's thread: the icon's large sizes, and
// what the first retrieval would otherwise pay for beyond later ones (libcurl, the step's and the
// request's threads, the table through which every page is converted to GBK, made at its first
// use, and the picture decoders).
void AfterTheWindowShows() {
  WarmUpWeb();
  StartThread([] {
    CompleteIcon();
    Utf8BytesToGbk(Bytes(std::string("\xE9\xA1\xB5")));
    WarmUpPictures();
  });
}

}  // namespace

Program::Program(int& argc, char** argv, ServiceSettings settings) {
  QApplication::setApplicationName(QStringLiteral("Vantorel"));
  QApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
  QApplication::setOrganizationName(QStringLiteral("Quessa"));
  QGuiApplication::setDesktopFileName(QString::fromUtf16(kDesktopEntry));
  {
    const PlatformStartGuard guard(
        qEnvironmentVariable("QT_QPA_PLATFORM", QStringLiteral("default")).toStdString());
    application_ = std::make_unique<QApplication>(argc, argv);
  }
  QApplication::setWindowIcon(FirstIcon());

  // The process ends only through EndProcess, from Shutdown, so this runs exactly once.
  AtProcessEnd(ReleaseRetrievalState);

  window_ = std::make_unique<MainWindow>(ProcessRetrievalState(), std::move(settings));
  window_->SetShutdown(Shutdown);
  CreateWithWindowClass(
      *window_, QString::fromUtf16(kWindowClass.data(), std::ssize(kWindowClass)).toStdString());
  OfferFixedSizeOnly(*window_);
  if (QGuiApplication::platformName().startsWith(QStringLiteral("wayland"))) {
    HoldWaylandWindows(MainWindow::kOuterSize, [window = window_.get()] { window->FitToFrame(); });
  }
  window_->show();
  SeedRandom();
  new AfterFirstPaint(*window_, AfterTheWindowShows);

  SetEventPump([] { QCoreApplication::processEvents(); });
}

Program::~Program() = default;

void Program::Run() {
  QApplication::exec();
  // The loop ended without the window being closed (the session is ending, say): the same end.
  Shutdown();
}

}  // namespace vantorel::ui
