// The real window on the offscreen platform: its controls, its handlers and the control
// operations, driven as a user and as the steps drive them.
#include "ui/main_window.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "image/image.h"
#include "small_png.h"
#include "stand_in_service.h"
#include "text/codepage.h"
#include "ui/picture_box.h"
#include "ui/qt_text.h"
#include "web/web_request.h"

namespace vantorel::ui {
namespace {

using testing::StandInService;

// Shorthand for GbkLiteral, so expected texts can be written as UTF-8 literals and compared with
// the GBK Text that FromQString and the control operations give back.
Text Gbk(std::u8string_view utf8) { return GbkLiteral(utf8); }

// What a label shows, with its line breaks as the steps wrote them.
Text LabelText(const QLabel* label) {
  // The window turns the "\r\n" a step writes into the "\n" a QLabel holds: "\r\n第一行" is set,
  // "\n第一行" is shown. Putting "\r\n" back lets a label be compared with the exact Text that was
  // set.
  QString text = label->text();
  text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return FromQString(text);
}

// Reads the clipboard back as Text, so copied addresses compare byte for byte with the fields they
// came from.
Text ClipboardText() { return FromQString(QGuiApplication::clipboard()->text()); }

// Encodes a picture as PNG in memory. The QBuffer writes into the QByteArray, and the whole array,
// zero bytes included, becomes the Bytes that SetControlControlPicture-style calls take.
Bytes Png(const QImage& picture) {
  QByteArray file;
  QBuffer device(&file);
  device.open(QIODevice::WriteOnly);
  picture.save(&device, "PNG");
  return Bytes(file.toStdString());
}

}  // namespace

// One Qt Test object. Each private slot is a test, and a _data slot feeds rows to the slot of the
// same name. init and cleanup run around every test and every data row, so each one gets a fresh
// service, state and window.
class MainWindowTest : public QObject {
  Q_OBJECT

 public:
  // Runs once, when QTEST_MAIN creates this object, before any init builds a window.
  MainWindowTest() { InitWeb(); }

 private Q_SLOTS:
  void init();
  void cleanup();

  void controls_data();
  void controls();
  void window();
  void accessibleNamesAndTabOrder();

  void enterStartsAnAddressStepWhateverTheButtons();
  void otherKeysStartNothingAndReachTheBox();
  void picturePressesStartCaptchaSteps_data();
  void picturePressesStartCaptchaSteps();
  void aDoubleClickOnThePictureStartsTwoSteps();
  void buttonsSwitchOnEachStep();

  void copyBeforeAnyStepCopiesTheEmptyText();
  void copyTakesTheFieldNotTheBox();
  void markupFromAPageIsShownAsText();
  void thePictureShowsAtItsOwnSizeFromTheCorner();
  void controlOperationsFromAStepThread();
  void aWholeRetrieval();

 private:
  // Waits, running the event loop, until every step started so far has ended.
  void WaitForSteps();

  // Declared in the order init builds them. cleanup frees them in the reverse order, because the
  // window holds a reference to state_ and is pointed at service_'s host.
  std::unique_ptr<StandInService> service_;
  std::unique_ptr<RetrievalState> state_;
  std::unique_ptr<MainWindow> window_;
};

void MainWindowTest::init() {
  service_ = std::make_unique<StandInService>();
  state_ = std::make_unique<RetrievalState>();
  ServiceSettings settings;
  settings.host = Text(service_->Host());
  window_ = std::make_unique<MainWindow>(*state_, settings);
  // Waiting for exposure lets geometry, focus and grab see a window that is really shown. Without
  // it they could read it before it is mapped.
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void MainWindowTest::cleanup() {
  // No step thread may still be calling into the window or the state when they are freed, so all
  // steps must end before anything is reset.
  WaitForSteps();
  window_.reset();
  state_.reset();
  service_.reset();
}

void MainWindowTest::WaitForSteps() {
  // Polls StepsRunning while spinning the event loop, for at most 20000 ms. It does nothing when
  // there is no window.
  if (window_) QTRY_COMPARE_WITH_TIMEOUT(window_->StepsRunning(), 0, 20000);
}

// ---- The form ---------------------------------------------------------------------------------

void MainWindowTest::controls_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QRect>("geometry");
  // Expected texts are GBK bytes, so a wrong conversion shows up as a byte difference rather than
  // a QString one.
  QTest::addColumn<QByteArray>("text");  // GBK
  QTest::addColumn<bool>("border");
  QTest::addColumn<bool>("tabStop");
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<int>("alignment");
  QTest::addColumn<bool>("wordWrap");

  // Turns a UTF-8 literal into the GBK bytes of the "text" column.
  const auto gbk = [](std::u8string_view utf8) {
    return QByteArray::fromStdString(Gbk(utf8).str());
  };
  const int left = Qt::AlignLeft | Qt::AlignVCenter;
  const int top = Qt::AlignLeft | Qt::AlignTop;
  const int centre = Qt::AlignCenter;
  const QString group = QStringLiteral("QGroupBox"), label = QStringLiteral("QLabel"),
                edit = QStringLiteral("QLineEdit"), button = QStringLiteral("QPushButton"),
                picture = QStringLiteral("vantorel::ui::PictureBox");
  // Parents are named as in the form. "window" stands for the main window itself.
  const QString window = QStringLiteral("window"), upper = QStringLiteral("分组框2"),
                lower = QStringLiteral("分组框1");

  // A group box's alignment, word wrap and border cells are never checked by controls(). Alignment
  // and wrap are read only for line edits and labels, and border only for line edits and labels.
  QTest::newRow("分组框2") << upper << group << window << QRect(9, 4, 544, 176) << QByteArray()
                           << true << false << true << 0 << false;
  QTest::newRow("标签1") << QStringLiteral("标签1") << label << upper << QRect(12, 15, 120, 24)
                         << gbk(u8"原Brumlet下载页面地址") << false << false << true << left
                         << false;
  QTest::newRow("编辑框_文件下载页面地址")
      << QStringLiteral("编辑框_文件下载页面地址") << edit << upper << QRect(137, 15, 391, 24)
      << QByteArray() << true << true << true << left << false;
  QTest::newRow("图片框1") << QStringLiteral("图片框1") << picture << upper
                           << QRect(11, 49, 160, 107) << QByteArray() << true << false << true << 0
                           << false;
  // The CRLFs here are compared through LabelText, so they must survive the window's conversion to
  // "\n" and back.
  QTest::newRow("标签_文件信息显示")
      << QStringLiteral("标签_文件信息显示") << label << upper << QRect(193, 49, 335, 80)
      << gbk(u8"\r\n 将原下载页面地址填到上面\r\n 然后点击[获取验证码] "
             u8"单击或双击验证码图片可更换验证码\r\n 将验证码填好后 点击[获取地址]\r\n "
             u8"获取到地址后 双击相应地址编辑框 自动复制到剪贴板")
      << true << false << true << top << true;
  QTest::newRow("按钮_获取验证码")
      << QStringLiteral("按钮_获取验证码") << button << upper << QRect(191, 136, 80, 24)
      << gbk(u8"获取验证码") << true << true << true << centre << false;
  QTest::newRow("标签3") << QStringLiteral("标签3") << label << upper << QRect(284, 136, 72, 24)
                         << gbk(u8"输入验证码:") << false << false << true << left << false;
  QTest::newRow("编辑框_验证码") << QStringLiteral("编辑框_验证码") << edit << upper
                                 << QRect(369, 136, 64, 24) << QByteArray() << true << true << true
                                 << left << false;
  // The only control that starts disabled: getting an address is offered only after a captcha
  // step.
  QTest::newRow("按钮_获取地址") << QStringLiteral("按钮_获取地址") << button << upper
                                 << QRect(448, 136, 80, 24) << gbk(u8"获取地址") << true << true
                                 << false << centre << false;
  QTest::newRow("分组框1") << lower << group << window << QRect(9, 187, 544, 125)
                           << gbk(u8"文件下载地址") << true << false << true << 0 << false;
  QTest::newRow("标签4") << QStringLiteral("标签4") << label << lower << QRect(13, 20, 77, 24)
                         << gbk(u8"普通下载地址") << false << false << true << left << false;
  QTest::newRow("编辑框_普通下载地址")
      << QStringLiteral("编辑框_普通下载地址") << edit << lower << QRect(98, 20, 437, 24)
      << QByteArray() << true << true << true << left << false;
  QTest::newRow("标签5") << QStringLiteral("标签5") << label << lower << QRect(13, 55, 77, 24)
                         << gbk(u8"迅雷下载地址") << false << false << true << left << false;
  QTest::newRow("编辑框_迅雷下载地址")
      << QStringLiteral("编辑框_迅雷下载地址") << edit << lower << QRect(98, 55, 437, 24)
      << QByteArray() << true << true << true << left << false;
  QTest::newRow("标签2") << QStringLiteral("标签2") << label << lower << QRect(13, 89, 77, 24)
                         << gbk(u8"快车下载地址") << false << false << true << left << false;
  QTest::newRow("编辑框_快车下载地址")
      << QStringLiteral("编辑框_快车下载地址") << edit << lower << QRect(98, 89, 437, 24)
      << QByteArray() << true << true << true << left << false;
}

void MainWindowTest::controls() {
  QFETCH(QString, name);
  QFETCH(QString, kind);
  QFETCH(QString, parent);
  QFETCH(QRect, geometry);
  QFETCH(QByteArray, text);
  QFETCH(bool, border);
  QFETCH(bool, tabStop);
  QFETCH(bool, enabled);
  QFETCH(int, alignment);
  QFETCH(bool, wordWrap);

  // Controls are looked up by object name. A missing or renamed control fails here, before any
  // property is read.
  QWidget* widget = window_->findChild<QWidget*>(name);
  QVERIFY(widget != nullptr);
  const QWidget* expectedParent =
      parent == QStringLiteral("window") ? window_.get() : window_->findChild<QWidget*>(parent);
  // The class name includes the namespace, so a PictureBox must be exactly
  // vantorel::ui::PictureBox.
  QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), kind);
  QCOMPARE(widget->parentWidget(), expectedParent);
  QCOMPARE(widget->geometry(), geometry);
  QVERIFY(widget->isVisible());
  QCOMPARE(widget->isEnabled(), enabled);
  // A tab stop is any focus policy that includes Qt::TabFocus.
  QCOMPARE(bool(widget->focusPolicy() & Qt::TabFocus), tabStop);

  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    QCOMPARE(edit->text(), QString());
    QCOMPARE(edit->hasFrame(), border);
    QCOMPARE(int(edit->alignment()), alignment);
    QVERIFY(!edit->isReadOnly());
    QCOMPARE(edit->echoMode(), QLineEdit::Normal);
    QCOMPARE(edit->palette().color(QPalette::Base), QColor(Qt::white));
    QCOMPARE(edit->palette().color(QPalette::Text), QColor(Qt::black));
    // No length limit: a text far beyond QLineEdit's default 32767 characters stays whole.
    const Text longAddress(std::string(100000, 'a'));
    window_->controls().SetControlText(Control::编辑框_普通下载地址, longAddress);
    QCOMPARE(window_->controls().GetControlText(Control::编辑框_普通下载地址), longAddress);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    // The label is read through LabelText, so its "\n" breaks become the "\r\n" of the GBK row
    // text.
    QCOMPARE(QByteArray::fromStdString(LabelText(label).str()), text);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // A bordered label has a box frame one pixel wide. Borderless labels have no box frame at all.
    QCOMPARE(label->frameShape() == QFrame::Box, border);
    if (border) QCOMPARE(label->lineWidth(), 1);
    QCOMPARE(int(label->alignment()), alignment);
    QCOMPARE(label->wordWrap(), wordWrap);
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    QCOMPARE(QByteArray::fromStdString(FromQString(button->text()).str()), text);
    // No button is default or auto-default. enterStartsAnAddressStepWhateverTheButtons relies on
    // Return in the code box starting the step through the box's own handler.
    QVERIFY(!button->isDefault());
    QVERIFY(!button->autoDefault());
  } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
    QCOMPARE(QByteArray::fromStdString(FromQString(box->title()).str()), text);
  } else if (auto* picture = qobject_cast<PictureBox*>(widget)) {
    // The picture box starts with no picture.
    QVERIFY(picture->picture().isNull());
    QCOMPARE(picture->frameShape(), QFrame::Box);
    QCOMPARE(picture->lineWidth(), 1);
  }
}

void MainWindowTest::window() {
  const Text title = Gbk(u8"Vantorel1.0 (和广告说再见)        BY:Quessa");
  // "BY:Quessa" is 9 bytes, so the 12 bytes that start 18 from the end must be ")", the eight
  // spaces and "BY:". This proves the run of spaces survived the encoding.
  QCOMPARE(title.str().substr(title.size() - 18, 12), ")" + std::string(8, ' ') + "BY:");
  QCOMPARE(FromQString(window_->windowTitle()), title);

  // The outer size holds the frame this platform reports; the client area gets the rest, and
  // cannot be resized.
  const QSize client = QSize(570, 356).shrunkBy(window_->windowHandle()->frameMargins());
  // QSize(570, 356) is the outer size. shrunkBy takes away this platform's frame margins to give
  // the fixed client size that size, minimumSize and maximumSize must all equal.
  QCOMPARE(window_->frameGeometry().size(), QSize(570, 356));
  QCOMPARE(window_->size(), client);
  QCOMPARE(window_->minimumSize(), client);
  QCOMPARE(window_->maximumSize(), client);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Centred on the primary screen with integer division, so an odd leftover width rounds down.
  QCOMPARE(window_->frameGeometry().topLeft(),
           QPoint((screen.width() - 570) / 2, (screen.height() - 356) / 2));

  const Qt::WindowFlags flags = window_->windowFlags();
  QVERIFY(flags & Qt::WindowMinimizeButtonHint);
  QVERIFY(flags & Qt::WindowCloseButtonHint);
  QVERIFY(flags & Qt::WindowSystemMenuHint);
  QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
  QVERIFY(!(flags & Qt::WindowStaysOnTopHint));
  QCOMPARE(window_->windowType(), Qt::Window);
  QCOMPARE(window_->parentWidget(), nullptr);
  QVERIFY(!window_->isModal());
}

void MainWindowTest::accessibleNamesAndTabOrder() {
  const Form& form = window_->form();
  for (QWidget* widget : window_->findChildren<QWidget*>()) {
    // Only the form's own controls are checked: those directly on the window or inside either
    // group box.
    if (widget->parentWidget() != window_.get() && widget->parentWidget() != form.分组框1 &&
        widget->parentWidget() != form.分组框2) {
      continue;  // a widget's own parts, such as a line edit's clear button
    }
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible != nullptr);
    QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), widget->metaObject()->className());
  }
  // The code box takes its accessible name from the label in front of it.
  QCOMPARE(window_->form().编辑框_验证码->accessibleName(), form.标签3->text());

  window_->activateWindow();
  // Focus starts in the page-address box once the window is active.
  QTRY_COMPARE(QApplication::focusWidget(), form.编辑框_文件下载页面地址);
  // Tab walks the tab stops from top-left to bottom-right, skipping the disabled button.
  QWidget* const expected[] = {form.按钮_获取验证码,     form.编辑框_验证码,
                               form.编辑框_普通下载地址, form.编辑框_迅雷下载地址,
                               form.编辑框_快车下载地址, form.编辑框_文件下载页面地址};
  // Six Tab presses: five walk through the list, and the sixth wraps back to the first box.
  for (QWidget* next : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), next);
  }
}

// ---- Handlers ---------------------------------------------------------------------------------

void MainWindowTest::enterStartsAnAddressStepWhateverTheButtons() {
  const Form& form = window_->form();
  QVERIFY(!form.按钮_获取地址->isEnabled());
  // Counts returnPressed on the box, to show the key is still delivered there after the handler
  // starts a step.
  QSignalSpy reached(form.编辑框_验证码, &QLineEdit::returnPressed);
  QTest::keyClick(form.编辑框_验证码, Qt::Key_Return);
  // Return and the keypad's Enter each start one step, which together make the 2 below, even
  // though the address button is disabled.
  QTest::keyClick(form.编辑框_验证码, Qt::Key_Enter);  // the keypad's
  QCOMPARE(window_->StepsStarted(), 2);
  QCOMPARE(reached.count(), 2);  // the key still reached the box
  // The address step leaves the captcha button enabled and the address button disabled.
  QVERIFY(form.按钮_获取验证码->isEnabled());
  QVERIFY(!form.按钮_获取地址->isEnabled());
  QVERIFY(state_->workerThread.Get());
}

void MainWindowTest::otherKeysStartNothingAndReachTheBox() {
  const Form& form = window_->form();
  // Letters, digits, a space and Escape reach the box as typing. No step starts and no worker
  // thread is recorded.
  QTest::keyClicks(form.编辑框_验证码, QStringLiteral("a1 "));
  QTest::keyClick(form.编辑框_验证码, Qt::Key_Escape);
  QCOMPARE(form.编辑框_验证码->text(), QStringLiteral("a1 "));
  QCOMPARE(window_->StepsStarted(), 0);
  QVERIFY(!state_->workerThread.Get());
}

void MainWindowTest::picturePressesStartCaptchaSteps_data() {
  QTest::addColumn<Qt::MouseButton>("button");
  QTest::addColumn<int>("steps");
  QTest::newRow("left") << Qt::LeftButton << 1;
  QTest::newRow("right") << Qt::RightButton << 1;
  // A middle click on the picture starts no captcha step; left and right clicks each start one.
  QTest::newRow("middle") << Qt::MiddleButton << 0;
}

void MainWindowTest::picturePressesStartCaptchaSteps() {
  QFETCH(Qt::MouseButton, button);
  QFETCH(int, steps);
  const Form& form = window_->form();
  QTest::mouseClick(form.按钮_获取验证码, Qt::LeftButton);  // the button is disabled now
  QCOMPARE(window_->StepsStarted(), 1);
  QVERIFY(!form.按钮_获取验证码->isEnabled());

  // A press on the picture starts a captcha step whatever the buttons' state. The buttons keep the
  // state the first captcha step gave them.
  QTest::mouseClick(form.图片框1, button);
  QCOMPARE(window_->StepsStarted(), 1 + steps);
  QVERIFY(!form.按钮_获取验证码->isEnabled());
  QVERIFY(form.按钮_获取地址->isEnabled());
}

// Notes which thread workerThread names as each button of the picture box comes up again, that
// is after the press before it has been handled.
class HandleAtRelease : public QObject {
 public:
  // Holds a reference to the state, so it must not outlive state_. Here it lives only within one
  // test.
  explicit HandleAtRelease(const RetrievalState& state) : state_(state) {}
  std::vector<ThreadHandle> seen;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    // Records the thread at each release, after the press before it has been handled. Returning
    // false lets the event still reach the box.
    if (event->type() == QEvent::MouseButtonRelease) seen.push_back(state_.workerThread.Get());
    return false;
  }

 private:
  const RetrievalState& state_;
};

void MainWindowTest::aDoubleClickOnThePictureStartsTwoSteps() {
  HandleAtRelease releases(*state_);
  window_->form().图片框1->installEventFilter(&releases);
  QWindow* handle = window_->windowHandle();
  const QPoint centre = window_->form().图片框1->geometry().center();
  // The centre is in the group box's coordinates, and mouseDClick on a QWindow takes window
  // coordinates, so it is mapped up to the window.
  const QPoint at = window_->form().分组框2->mapTo(window_.get(), centre);
  // Through the window system's path, as a real double-click arrives: press, release, press,
  // release, with Qt making the second press a double-click.
  QTest::mouseDClick(handle, Qt::LeftButton, {}, at);
  QCOMPARE(window_->StepsStarted(), 2);
  QCOMPARE(releases.seen.size(), std::size_t{2});
  // The first press had already started a step before the first release, so a thread is already
  // recorded.
  QVERIFY(releases.seen[0]);
  // The double-click press started a second step on a new thread.
  QVERIFY(releases.seen[1] != releases.seen[0]);
  // Nothing after the second release changed the recorded thread.
  QVERIFY(state_->workerThread.Get() == releases.seen[1]);
}

void MainWindowTest::buttonsSwitchOnEachStep() {
  const Form& form = window_->form();
  QTest::mouseClick(form.按钮_获取验证码, Qt::LeftButton);
  QVERIFY(!form.按钮_获取验证码->isEnabled());
  QVERIFY(form.按钮_获取地址->isEnabled());
  QTest::mouseClick(form.按钮_获取地址, Qt::LeftButton);
  QVERIFY(form.按钮_获取验证码->isEnabled());
  QVERIFY(!form.按钮_获取地址->isEnabled());
  QCOMPARE(window_->StepsStarted(), 2);
  // Nothing else changes them: not the steps' ends.
  WaitForSteps();
  QVERIFY(form.按钮_获取验证码->isEnabled());
  QVERIFY(!form.按钮_获取地址->isEnabled());
}

// ---- Copying ----------------------------------------------------------------------------------

void MainWindowTest::copyBeforeAnyStepCopiesTheEmptyText() {
  // Text left on the clipboard first, so an empty result proves the copy overwrote it.
  QGuiApplication::clipboard()->setText(QStringLiteral("left over"));
  QTest::mouseDClick(window_->form().编辑框_普通下载地址, Qt::LeftButton);
  QCOMPARE(ClipboardText(), Text());
  // The message ends in "\r\n" and is followed by the copied field, which is empty before any
  // step.
  QCOMPARE(LabelText(window_->form().标签_文件信息显示), Gbk(u8"已经成功复制普通地址\r\n"));
}

void MainWindowTest::copyTakesTheFieldNotTheBox() {
  const Form& form = window_->form();
  state_->plainAddress.Set(Text("http://dl.example/a"));
  state_->thunderAddress.Set(Text("thunder://QUFh"));
  state_->flashgetAddress.Set(Gbk(u8"Flashget://W0Z=&下载"));
  // The thunder box shows a text, and typing adds "typed" to it. The copy must still take the
  // field stored in the state.
  window_->controls().SetControlText(Control::编辑框_迅雷下载地址, Text("thunder://QUFh"));
  form.编辑框_迅雷下载地址->setFocus();
  QTest::keyClicks(form.编辑框_迅雷下载地址, QStringLiteral("typed"));

  struct Case {
    QLineEdit* box;
    Text field;
    Text message;
  } cases[] = {
      {form.编辑框_普通下载地址, Text("http://dl.example/a"), Gbk(u8"已经成功复制普通地址\r\n")},
      {form.编辑框_迅雷下载地址, Text("thunder://QUFh"), Gbk(u8"已经成功复制迅雷地址\r\n")},
      {form.编辑框_快车下载地址, Gbk(u8"Flashget://W0Z=&下载"), Gbk(u8"已经成功复制快车地址\r\n")},
  };
  for (const Case& c : cases) {
    QTest::mouseDClick(c.box, Qt::LeftButton);
    QCOMPARE(ClipboardText(), c.field);
    // The label shows the message followed by the copied field.
    QCOMPARE(LabelText(form.标签_文件信息显示), ConcatText(c.message, c.field));
  }
  // The typed text stays in the box: copying does not rewrite what the box shows.
  QVERIFY(form.编辑框_迅雷下载地址->text().contains(QStringLiteral("typed")));
}

// ---- Control operations -----------------------------------------------------------------------

void MainWindowTest::markupFromAPageIsShownAsText() {
  QLabel* label = window_->form().标签_文件信息显示;
  const Text markup("<b>x</b><img src=\"/etc/hostname\"><a href=\"file:///\">y</a>&amp;");
  // Text from a page goes to the label unchanged.
  window_->controls().SetControlText(Control::标签_文件信息显示, markup);
  QCOMPARE(LabelText(label), markup);
  // Shown as rich text, the markup would take the width of "xy&" and an image; as plain text it
  // takes the width of every character written.
  const int markupWidth = label->fontMetrics().horizontalAdvance(label->text());
  // Five times the width of "xy&" leaves a wide margin: as plain text, every tag and attribute
  // takes width too.
  QVERIFY(markupWidth > label->fontMetrics().horizontalAdvance(QStringLiteral("xy&")) * 5);
  QCOMPARE(label->textFormat(), Qt::PlainText);
}

void MainWindowTest::thePictureShowsAtItsOwnSizeFromTheCorner() {
  PictureBox* box = window_->form().图片框1;
  // The face colour is the palette's Button colour, which shows wherever no picture is drawn.
  const QColor face = box->palette().color(QPalette::Button);
  // Inside the one-pixel border: the face colour, with no picture.
  QCOMPARE(box->grab().toImage().pixelColor(80, 50), face);

  // A picture larger than the box, its top-left pixel marked: it starts at the box's corner
  // inside the border, keeps its size and is cut at the edges; the box keeps its own size.
  QImage picture(300, 200, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  picture.setPixelColor(0, 0, Qt::red);
  // The box is 160 by 107 with a one-pixel border, so the inside runs from 1 to 158 across and 1
  // to 105 down. Picture pixel (157, 104) lands at (158, 105).
  picture.setPixelColor(157, 104, Qt::green);  // the last pixel the box can show
  window_->controls().SetControlPicture(Control::图片框1, Png(picture));
  const QImage shown = box->grab().toImage();
  // A larger picture does not resize the box.
  QCOMPARE(box->size(), QSize(160, 107));
  QCOMPARE(shown.pixelColor(1, 1), QColor(Qt::red));
  QCOMPARE(shown.pixelColor(2, 2), QColor(Qt::blue));
  // Picture pixel (157, 104) is drawn one pixel in from the corner.
  QCOMPARE(shown.pixelColor(158, 105), QColor(Qt::green));
  QCOMPARE(shown.pixelColor(159, 106), QColor(Qt::black));  // the border, drawn over nothing

  // A small picture leaves the face colour around it.
  window_->controls().SetControlPicture(Control::图片框1, Bytes(testing::SmallPng()));
  // The small picture covers only the top-left area. The centre still shows the face colour.
  const QImage small = box->grab().toImage();
  QCOMPARE(small.pixelColor(80, 50), face);
  QVERIFY(small.pixelColor(1, 1) != face);
}

void MainWindowTest::controlOperationsFromAStepThread() {
  Bytes jpeg;
  // The same small picture as JPEG, to show that a JPEG is accepted as well as a PNG.
  QVERIFY(TranscodeImage(Bytes(testing::SmallPng()), kImageJpeg, jpeg));
  const Form& form = window_->form();
  QTest::keyClicks(form.编辑框_验证码, QStringLiteral("42"));

  // The step thread checks each change as soon as the call returns: the call returns only when
  // the window's thread has made it.
  std::atomic<int> stage{0};
  Text typed, afterSet;
  // Every call here blocks until the window's thread has carried it out, so each read right after
  // a set already sees the new value.
  std::thread step([&] {
    ControlOperations& controls = window_->controls();
    typed = controls.GetControlText(Control::编辑框_验证码);
    controls.SetControlText(Control::编辑框_普通下载地址, Gbk(u8"http://例子/1"));
    afterSet = controls.GetControlText(Control::编辑框_普通下载地址);
    controls.SetControlText(Control::标签_文件信息显示, Gbk(u8"\r\n第一行\r\n第二行"));
    controls.SetControlPicture(Control::图片框1, jpeg);
    controls.SetControlDisabled(Control::按钮_获取验证码, true);
    stage = 1;
  });
  // QTRY_COMPARE spins the event loop, which lets the window's thread serve the step thread's
  // calls. Joining at once would block the window's thread while the step thread waits on it.
  QTRY_COMPARE(stage.load(), 1);
  step.join();

  QCOMPARE(typed, Text("42"));
  QCOMPARE(afterSet, Gbk(u8"http://例子/1"));
  // The "\r\n" set from the step thread is held by the label as "\n".
  QCOMPARE(form.标签_文件信息显示->text(), QStringLiteral("\n第一行\n第二行"));
  // The decoded JPEG keeps the small picture's 12 by 6 size.
  QCOMPARE(form.图片框1->picture().size(), QSize(12, 6));
  QVERIFY(!form.按钮_获取验证码->isEnabled());

  // Bytes that are no picture, and no bytes, leave the box without one.
  window_->controls().SetControlPicture(Control::图片框1, Bytes("<html>"));
  QVERIFY(form.图片框1->picture().isNull());
}

// ---- The whole road ---------------------------------------------------------------------------

void MainWindowTest::aWholeRetrieval() {
  const Form& form = window_->form();
  QTest::keyClicks(form.编辑框_文件下载页面地址, QString::fromStdString(service_->Url("/file/7")));
  QTest::mouseClick(form.按钮_获取验证码, Qt::LeftButton);
  // Waits up to 10 s for the captcha picture, then checks the description the step wrote into the
  // label.
  QTRY_VERIFY_WITH_TIMEOUT(!form.图片框1->picture().isNull(), 10000);
  QCOMPARE(LabelText(form.标签_文件信息显示), StandInService::Description());

  QTest::keyClicks(form.编辑框_验证码, QString::fromLatin1(StandInService::kCode));
  QTest::keyClick(form.编辑框_验证码, Qt::Key_Return);
  QTRY_VERIFY_WITH_TIMEOUT(!form.编辑框_快车下载地址->text().isEmpty(), 10000);
  QCOMPARE(form.编辑框_普通下载地址->text(), QString::fromLatin1(StandInService::kPlainAddress));
  QCOMPARE(form.编辑框_迅雷下载地址->text(), QString::fromLatin1(StandInService::kThunder));
  QCOMPARE(form.编辑框_快车下载地址->text(), QString::fromLatin1(StandInService::kFlashget));

  // A double-click on a filled address box copies that address.
  QTest::mouseDClick(form.编辑框_迅雷下载地址, Qt::LeftButton);
  QCOMPARE(ClipboardText(), Text(StandInService::kThunder));
}

}  // namespace vantorel::ui

// Creates the application and runs every private slot in declaration order. The moc include is
// needed because a Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(vantorel::ui::MainWindowTest)
#include "main_window_test.moc"
