// The real window on the offscreen platform: its controls, its handlers and the control
// operations, driven as a user and as the steps drive them.
#include "ui/qt/main_window.h"

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "image/image.h"
#include "small_png.h"
#include "stand_in_service.h"
#include "text/codepage.h"
#include "ui/qt/picture_box.h"
#include "ui/qt/qt_text.h"
#include "web/web_request.h"

namespace vantorel::ui {
namespace {

using testing::StandInService;

// The longest a step against the stand-in may take to show its result: a fault detector. The step
// takes milliseconds, and well under a second under a sanitizer on a busy machine; a step that
// waits for the program's 60-second timeout, or never ends, takes longer.
constexpr int kStepEnds = 30000;

Text Gbk(std::u8string_view utf8) { return GbkLiteral(utf8); }

// What a label shows, with its line breaks as the steps wrote them.
Text LabelText(const QLabel* label) {
  QString text = label->text();
  text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return FromQString(text);
}

Text ClipboardText() { return FromQString(QGuiApplication::clipboard()->text()); }

// The pixels a caption adds to its control: the bounding box, in device pixels, of what differs
// between the control drawn with the caption and without it.
QRect CaptionInk(QWidget* control, const std::function<void(const QString&)>& setCaption,
                 const QString& caption) {
  setCaption(QString());
  const QImage blank = control->grab().toImage();
  setCaption(caption);
  const QImage shown = control->grab().toImage();
  QRect ink;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      if (shown.pixel(x, y) != blank.pixel(x, y)) ink |= QRect(x, y, 1, 1);
    }
  }
  return ink;
}

// Whether the control draws its whole caption: as much of it as the same control given `more`
// room draws.
bool ShownWhole(QWidget* control, const std::function<void(const QString&)>& setCaption,
                const QString& caption, QSize more) {
  const QRect inItsBox = CaptionInk(control, setCaption, caption);
  const QRect place = control->geometry();
  control->resize(place.size() + more);
  const QRect withRoom = CaptionInk(control, setCaption, caption);
  control->setGeometry(place);
  return !inItsBox.isEmpty() && inItsBox.size() == withRoom.size();
}

// The room a one-line caption has: a label's contents, a button's contents as its style lays
// them out.
qreal RoomFor(const QWidget* control) {
  if (const auto* button = qobject_cast<const QPushButton*>(control)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
  }
  return control->contentsRect().width();
}

qreal WidthOf(const QString& caption, const QFont& font, const QWidget* control) {
  const QFontMetricsF metrics(font, control);
  return std::max(metrics.horizontalAdvance(caption), metrics.boundingRect(caption).right());
}

// Whether the information label's wrapped text fits its height in `font`: inside the one-pixel
// frame and the half "x" a framed label keeps as its indent.
bool WrappedFits(const QLabel* label, const QFont& font) {
  const QFontMetricsF metrics(font, label);
  const qreal indent = std::floor(metrics.horizontalAdvance(QLatin1Char('x')) / 2);
  const QRectF area = QRectF(label->contentsRect()).adjusted(indent, indent, 0, 0);
  return metrics.boundingRect(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, label->text())
             .height() <= area.height();
}

QFont Bigger(QFont font) {
  font.setPointSizeF(font.pointSizeF() + 0.1);
  return font;
}

Bytes Png(const QImage& picture) {
  QByteArray file;
  QBuffer device(&file);
  device.open(QIODevice::WriteOnly);
  picture.save(&device, "PNG");
  return Bytes(file.toStdString());
}

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 public:
  MainWindowTest() { InitWeb(); }

 private Q_SLOTS:
  void init();
  void cleanup();

  void controls_data();
  void controls();
  void window();
  void captionsAreWhole_data();
  void captionsAreWhole();
  void accessibleNamesAndTabOrder();
  void accessibleRoles_data();
  void accessibleRoles();
  void theWindowAndThePictureForAScreenReader();
  void theInformationLabelOffersItsText();
  void tabOrderWhateverTheButtons_data();
  void tabOrderWhateverTheButtons();

  void enterStartsAnAddressStepWhateverTheButtons();
  void otherKeysStartNothingAndReachTheBox();
  void enterInAnAddressBoxStartsNothing_data();
  void enterInAnAddressBoxStartsNothing();
  void picturePressesStartCaptchaSteps_data();
  void picturePressesStartCaptchaSteps();
  void aDoubleClickOnThePictureStartsTwoSteps();
  void buttonsSwitchOnEachStep();

  void copyBeforeAnyStepCopiesTheEmptyText();
  void copyTakesTheFieldNotTheBox();
  void onlyTheLeftButtonCopies_data();
  void onlyTheLeftButtonCopies();
  void markupFromAPageIsShownAsText();
  void thePictureShowsAtItsOwnSizeFromTheCorner();
  void controlOperationsFromAStepThread();
  void aLongAddressShowsItsStart();
  void aWholeRetrieval();

 private:
  // Waits, running the event loop, until every step started so far has ended.
  void WaitForSteps();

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
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void MainWindowTest::cleanup() {
  WaitForSteps();
  window_.reset();
  state_.reset();
  service_.reset();
}

void MainWindowTest::WaitForSteps() {
  if (window_) QTRY_COMPARE_WITH_TIMEOUT(window_->StepsRunning(), 0, kStepEnds);
}

// ---- The form ---------------------------------------------------------------------------------

void MainWindowTest::controls_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QByteArray>("text");  // GBK
  QTest::addColumn<bool>("border");
  QTest::addColumn<bool>("tabStop");
  QTest::addColumn<bool>("enabled");
  QTest::addColumn<int>("alignment");
  QTest::addColumn<bool>("wordWrap");

  const auto gbk = [](std::u8string_view utf8) {
    return QByteArray::fromStdString(Gbk(utf8).str());
  };
  const int left = Qt::AlignLeft | Qt::AlignVCenter;
  const int top = Qt::AlignLeft | Qt::AlignTop;
  const int centre = Qt::AlignCenter;
  const QString group = QStringLiteral("QGroupBox"), label = QStringLiteral("QLabel"),
                edit = QStringLiteral("QLineEdit"), button = QStringLiteral("QPushButton"),
                picture = QStringLiteral("vantorel::ui::PictureBox");
  const QString window = QStringLiteral("window"), upper = QStringLiteral("分组框2"),
                lower = QStringLiteral("分组框1");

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

  QWidget* widget = window_->findChild<QWidget*>(name);
  QVERIFY(widget != nullptr);
  const QWidget* expectedParent =
      parent == QStringLiteral("window") ? window_.get() : window_->findChild<QWidget*>(parent);
  QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), kind);
  QCOMPARE(widget->parentWidget(), expectedParent);
  QCOMPARE(widget->geometry(), geometry);
  QVERIFY(widget->isVisible());
  QCOMPARE(widget->isEnabled(), enabled);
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
    QCOMPARE(QByteArray::fromStdString(LabelText(label).str()), text);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->frameShape() == QFrame::Box, border);
    if (border) QCOMPARE(label->lineWidth(), 1);
    QCOMPARE(int(label->alignment()), alignment);
    QCOMPARE(label->wordWrap(), wordWrap);
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    QCOMPARE(QByteArray::fromStdString(FromQString(button->text()).str()), text);
    QVERIFY(!button->isDefault());
    QVERIFY(!button->autoDefault());
  } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
    QCOMPARE(QByteArray::fromStdString(FromQString(box->title()).str()), text);
  } else if (auto* picture = qobject_cast<PictureBox*>(widget)) {
    QVERIFY(picture->picture().isNull());
    QCOMPARE(picture->frameShape(), QFrame::Box);
    QCOMPARE(picture->lineWidth(), 1);
  }
}

void MainWindowTest::window() {
  const Text title = Gbk(u8"Vantorel1.0 (和广告说再见)        BY:Quessa");
  QCOMPARE(title.str().substr(title.size() - 18, 12), ")" + std::string(8, ' ') + "BY:");
  QCOMPARE(FromQString(window_->windowTitle()), title);

  // The outer size holds the frame this platform reports; the client area gets the rest, and
  // cannot be resized.
  const QSize client = QSize(570, 356).shrunkBy(window_->windowHandle()->frameMargins());
  QCOMPARE(window_->frameGeometry().size(), QSize(570, 356));
  QCOMPARE(window_->size(), client);
  QCOMPARE(window_->minimumSize(), client);
  QCOMPARE(window_->maximumSize(), client);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QCOMPARE(window_->frameGeometry().topLeft(),
           QPoint((screen.width() - 570) / 2, (screen.height() - 356) / 2));
  if (screen.size() == QSize(1025, 769)) {
    // Both halves end in .5 there: truncated, never rounded up.
    QCOMPARE(window_->frameGeometry().topLeft(), QPoint(227, 206));
  }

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

// Every caption, and the instructions at start, drawn whole at this run's scale; a control whose
// caption does not fit in the window's font has the largest size, in tenths of a point, at which
// it does, and only then a font of its own.
void MainWindowTest::captionsAreWhole_data() {
  QTest::addColumn<qreal>("points");
  QTest::newRow("the default font") << 0.0;
  // Desktops that give their windows a larger font: nearly every caption needs a smaller one.
  QTest::newRow("a 12-point font") << 12.0;
}

void MainWindowTest::captionsAreWhole() {
  QFETCH(qreal, points);
  struct FontRestored {
    QFont font = QApplication::font();
    ~FontRestored() { QApplication::setFont(font); }
  } restored;
  if (points > 0) {
    QFont larger = restored.font;
    larger.setPointSizeF(points);
    QApplication::setFont(larger);
    window_ = std::make_unique<MainWindow>(*state_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  }
  const Form& form = window_->form();
  const QFont normal = window_->font();
  const auto report = [](const QWidget* control) {
    qInfo("%s: %.1f pt", qUtf8Printable(control->objectName()), control->font().pointSizeF());
  };

  QLabel* const labels[] = {form.标签1, form.标签3, form.标签4, form.标签5, form.标签2};
  QPushButton* const buttons[] = {form.按钮_获取验证码, form.按钮_获取地址};
  std::vector<QWidget*> oneLine(std::begin(labels), std::end(labels));
  oneLine.insert(oneLine.end(), std::begin(buttons), std::end(buttons));
  for (QWidget* control : oneLine) {
    auto* label = qobject_cast<QLabel*>(control);
    auto* button = qobject_cast<QPushButton*>(control);
    const QString caption = label ? label->text() : button->text();
    const auto setCaption = [label, button](const QString& text) {
      if (label) label->setText(text);
      if (button) button->setText(text);
    };
    const QByteArray name = control->objectName().toUtf8();
    report(control);
    QVERIFY2(ShownWhole(control, setCaption, caption, {320, 0}), name.constData());
    if (WidthOf(caption, normal, control) <= RoomFor(control)) {
      QVERIFY2(control->font() == normal, name.constData());
    } else {
      QCOMPARE(control->font().family(), normal.family());
      QVERIFY2(WidthOf(caption, control->font(), control) <= RoomFor(control), name.constData());
      QVERIFY2(WidthOf(caption, Bigger(control->font()), control) > RoomFor(control),
               name.constData());
    }
  }

  QLabel* info = form.标签_文件信息显示;
  report(info);
  QVERIFY(ShownWhole(info, [info](const QString& text) { info->setText(text); }, info->text(),
                     {0, 300}));
  if (WrappedFits(info, normal)) {
    QVERIFY(info->font() == normal);
  } else {
    QVERIFY(WrappedFits(info, info->font()));
    QVERIFY(!WrappedFits(info, Bigger(info->font())));
  }

  // Without a title the frame's top line would move up; a blank keeps it where it is.
  QGroupBox* lower = form.分组框1;
  report(lower);
  const auto setTitle = [lower](const QString& text) {
    lower->setTitle(text.isEmpty() ? QStringLiteral(" ") : text);
  };
  QVERIFY(ShownWhole(lower, setTitle, lower->title(), {320, 0}));
}

void MainWindowTest::accessibleNamesAndTabOrder() {
  const Form& form = window_->form();
  for (QWidget* widget : window_->findChildren<QWidget*>()) {
    if (widget->parentWidget() != window_.get() && widget->parentWidget() != form.分组框1 &&
        widget->parentWidget() != form.分组框2) {
      continue;  // a widget's own parts, such as a line edit's clear button
    }
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    QVERIFY(accessible != nullptr);
    QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), widget->metaObject()->className());
  }
  QCOMPARE(window_->form().编辑框_验证码->accessibleName(), form.标签3->text());

  window_->activateWindow();
  QTRY_COMPARE(QApplication::focusWidget(), form.编辑框_文件下载页面地址);
  // Tab walks the tab stops from top-left to bottom-right, skipping the disabled button.
  QWidget* const expected[] = {form.按钮_获取验证码,     form.编辑框_验证码,
                               form.编辑框_普通下载地址, form.编辑框_迅雷下载地址,
                               form.编辑框_快车下载地址, form.编辑框_文件下载页面地址};
  for (QWidget* next : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), next);
  }
}

// The role and name a screen reader gets for the window and each control.
void MainWindowTest::accessibleRoles_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("role");
  QTest::addColumn<QByteArray>("accessibleName");  // GBK

  const auto gbk = [](std::u8string_view utf8) {
    return QByteArray::fromStdString(Gbk(utf8).str());
  };
  const struct {
    const char16_t* name;
    QAccessible::Role role;
    std::u8string_view accessibleName;
  } rows[] = {
      {u"window", QAccessible::Window, u8"Vantorel1.0 (和广告说再见)        BY:Quessa"},
      {u"分组框2", QAccessible::Grouping, u8"下载页面与验证码"},
      {u"标签1", QAccessible::StaticText, u8"原Brumlet下载页面地址"},
      {u"编辑框_文件下载页面地址", QAccessible::EditableText, u8"原Brumlet下载页面地址"},
      {u"图片框1", QAccessible::Graphic, u8"验证码图片"},
      {u"标签_文件信息显示", QAccessible::StaticText,
       u8"\n 将原下载页面地址填到上面\n 然后点击[获取验证码] 单击或双击验证码图片可更换验证码\n "
       u8"将验证码填好后 点击[获取地址]\n 获取到地址后 双击相应地址编辑框 自动复制到剪贴板"},
      {u"按钮_获取验证码", QAccessible::PushButton, u8"获取验证码"},
      {u"标签3", QAccessible::StaticText, u8"输入验证码:"},
      {u"编辑框_验证码", QAccessible::EditableText, u8"输入验证码:"},
      {u"按钮_获取地址", QAccessible::PushButton, u8"获取地址"},
      {u"分组框1", QAccessible::Grouping, u8"文件下载地址"},
      {u"标签4", QAccessible::StaticText, u8"普通下载地址"},
      {u"编辑框_普通下载地址", QAccessible::EditableText, u8"普通下载地址"},
      {u"标签5", QAccessible::StaticText, u8"迅雷下载地址"},
      {u"编辑框_迅雷下载地址", QAccessible::EditableText, u8"迅雷下载地址"},
      {u"标签2", QAccessible::StaticText, u8"快车下载地址"},
      {u"编辑框_快车下载地址", QAccessible::EditableText, u8"快车下载地址"},
  };
  for (const auto& row : rows) {
    const QString name = QString::fromUtf16(row.name);
    QTest::newRow(name.toUtf8().constData()) << name << int(row.role) << gbk(row.accessibleName);
  }
}

void MainWindowTest::accessibleRoles() {
  QFETCH(QString, name);
  QFETCH(int, role);
  QFETCH(QByteArray, accessibleName);
  QObject* object = name == QStringLiteral("window") ? static_cast<QObject*>(window_.get())
                                                     : window_->findChild<QWidget*>(name);
  QVERIFY(object != nullptr);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
  QVERIFY(accessible != nullptr);
  QCOMPARE(int(accessible->role()), role);
  QCOMPARE(QByteArray::fromStdString(FromQString(accessible->text(QAccessible::Name)).str()),
           accessibleName);
}

void MainWindowTest::theWindowAndThePictureForAScreenReader() {
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(window_.get());
  QCOMPARE(window->role(), QAccessible::Window);
  QCOMPARE(window->text(QAccessible::Name), window_->windowTitle());

  PictureBox* box = window_->form().图片框1;
  QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(box);
  QCOMPARE(picture->role(), QAccessible::Graphic);
  QCOMPARE(picture->text(QAccessible::Description), Caption(u8"未显示图片"));

  window_->controls().SetControlPicture(Control::图片框1, Bytes(testing::SmallPng()));
  QCOMPARE(picture->text(QAccessible::Description), Caption(u8"已显示图片"));
  window_->controls().SetControlPicture(Control::图片框1, Bytes());
  QCOMPARE(picture->text(QAccessible::Description), Caption(u8"未显示图片"));

  // Pressed through its action, as a press of the mouse, it asks for a new captcha.
  QAccessibleActionInterface* action = picture->actionInterface();
  QVERIFY(action != nullptr);
  QCOMPARE(action->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  action->doAction(QAccessibleActionInterface::pressAction());
  QCOMPARE(window_->StepsStarted(), 1);
  QVERIFY(!window_->form().按钮_获取验证码->isEnabled());
}

void MainWindowTest::theInformationLabelOffersItsText() {
  QLabel* label = window_->form().标签_文件信息显示;
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
  QAccessibleTextInterface* text = accessible->textInterface();
  QVERIFY(text != nullptr);
  QCOMPARE(text->text(0, text->characterCount()), label->text());
  QCOMPARE(accessible->text(QAccessible::Name), label->text());

  // The change is announced by Qt's label as a change of its name (the end-to-end accessibility
  // run listens for it) and by the window as a change of its text.
  window_->controls().SetControlText(Control::标签_文件信息显示, Gbk(u8"\r\n第一行\r\n第二行"));
  QCOMPARE(text->characterCount(), 8);
  QCOMPARE(text->text(0, 8), QStringLiteral("\n第一行\n第二行"));
  QCOMPARE(text->text(1, 4), QStringLiteral("第一行"));
  QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("\n第一行\n第二行"));
  QVERIFY(accessible->state().readOnly);

  // The captions are labels too, and name the boxes beside them.
  QAccessibleInterface* caption = QAccessible::queryAccessibleInterface(window_->form().标签4);
  QVERIFY(caption->textInterface() != nullptr);
  QCOMPARE(caption->textInterface()->text(0, 6), Caption(u8"普通下载地址"));
}

// Tab from the share-page address walks the tab stops in one order whatever the buttons' states,
// skipping a disabled button: 获取验证码, the code box, then 获取地址.
void MainWindowTest::tabOrderWhateverTheButtons_data() {
  QTest::addColumn<bool>("captchaEnabled");
  QTest::addColumn<bool>("addressEnabled");
  QTest::newRow("at start") << true << false;
  QTest::newRow("after a captcha step") << false << true;
  QTest::newRow("both enabled") << true << true;
  QTest::newRow("both disabled") << false << false;
}

void MainWindowTest::tabOrderWhateverTheButtons() {
  QFETCH(bool, captchaEnabled);
  QFETCH(bool, addressEnabled);
  const Form& form = window_->form();
  window_->controls().SetControlDisabled(Control::按钮_获取验证码, !captchaEnabled);
  window_->controls().SetControlDisabled(Control::按钮_获取地址, !addressEnabled);
  window_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(window_.get()));
  form.编辑框_文件下载页面地址->setFocus();
  QTRY_COMPARE(QApplication::focusWidget(), form.编辑框_文件下载页面地址);

  QCOMPARE(form.按钮_获取验证码->isEnabled(), captchaEnabled);
  QCOMPARE(form.按钮_获取地址->isEnabled(), addressEnabled);
  QWidget* const order[] = {form.按钮_获取验证码,        form.编辑框_验证码,
                            form.按钮_获取地址,          form.编辑框_普通下载地址,
                            form.编辑框_迅雷下载地址,    form.编辑框_快车下载地址,
                            form.编辑框_文件下载页面地址};
  for (QWidget* next : order) {
    if (!next->isEnabled()) continue;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), next->objectName());
  }
}

// ---- Handlers ---------------------------------------------------------------------------------

void MainWindowTest::enterStartsAnAddressStepWhateverTheButtons() {
  const Form& form = window_->form();
  QVERIFY(!form.按钮_获取地址->isEnabled());
  QSignalSpy reached(form.编辑框_验证码, &QLineEdit::returnPressed);
  QTest::keyClick(form.编辑框_验证码, Qt::Key_Return);
  QTest::keyClick(form.编辑框_验证码, Qt::Key_Enter);  // the keypad's
  QCOMPARE(window_->StepsStarted(), 2);
  QCOMPARE(reached.count(), 2);  // the key still reached the box
  QVERIFY(form.按钮_获取验证码->isEnabled());
  QVERIFY(!form.按钮_获取地址->isEnabled());
  QVERIFY(state_->workerThread.Get());
}

void MainWindowTest::otherKeysStartNothingAndReachTheBox() {
  const Form& form = window_->form();
  QTest::keyClicks(form.编辑框_验证码, QStringLiteral("a1 "));
  QTest::keyClick(form.编辑框_验证码, Qt::Key_Escape);
  QCOMPARE(form.编辑框_验证码->text(), QStringLiteral("a1 "));
  QCOMPARE(window_->StepsStarted(), 0);
  QVERIFY(!state_->workerThread.Get());
}

// Only the code box starts an address step on Enter.
void MainWindowTest::enterInAnAddressBoxStartsNothing_data() {
  QTest::addColumn<QString>("box");
  for (const char16_t* box : {u"编辑框_文件下载页面地址", u"编辑框_普通下载地址",
                              u"编辑框_迅雷下载地址", u"编辑框_快车下载地址"}) {
    const QString name = QString::fromUtf16(box);
    QTest::newRow(name.toUtf8().constData()) << name;
  }
}

void MainWindowTest::enterInAnAddressBoxStartsNothing() {
  QFETCH(QString, box);
  auto* edit = window_->findChild<QLineEdit*>(box);
  QVERIFY(edit != nullptr);
  QTest::keyClicks(edit, QStringLiteral("http://x/file/1"));
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClick(edit, Qt::Key_Enter);
  QCOMPARE(window_->StepsStarted(), 0);
  QVERIFY(!state_->workerThread.Get());
  QVERIFY(window_->form().按钮_获取验证码->isEnabled());
  QVERIFY(!window_->form().按钮_获取地址->isEnabled());
}

void MainWindowTest::picturePressesStartCaptchaSteps_data() {
  QTest::addColumn<Qt::MouseButton>("button");
  QTest::addColumn<int>("steps");
  QTest::newRow("left") << Qt::LeftButton << 1;
  QTest::newRow("right") << Qt::RightButton << 1;
  QTest::newRow("middle") << Qt::MiddleButton << 0;
}

void MainWindowTest::picturePressesStartCaptchaSteps() {
  QFETCH(Qt::MouseButton, button);
  QFETCH(int, steps);
  const Form& form = window_->form();
  QTest::mouseClick(form.按钮_获取验证码, Qt::LeftButton);  // the button is disabled now
  QCOMPARE(window_->StepsStarted(), 1);
  QVERIFY(!form.按钮_获取验证码->isEnabled());

  QTest::mouseClick(form.图片框1, button);
  QCOMPARE(window_->StepsStarted(), 1 + steps);
  QVERIFY(!form.按钮_获取验证码->isEnabled());
  QVERIFY(form.按钮_获取地址->isEnabled());
}

// Notes which thread workerThread names as each button of the picture box comes up again, that
// is after the press before it has been handled.
class HandleAtRelease : public QObject {
 public:
  explicit HandleAtRelease(const RetrievalState& state) : state_(state) {}
  std::vector<ThreadHandle> seen;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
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
  const QPoint at = window_->form().分组框2->mapTo(window_.get(), centre);
  // Through the window system's path, as a real double-click arrives: press, release, press,
  // release, with Qt making the second press a double-click.
  QTest::mouseDClick(handle, Qt::LeftButton, {}, at);
  QCOMPARE(window_->StepsStarted(), 2);
  QCOMPARE(releases.seen.size(), std::size_t{2});
  QVERIFY(releases.seen[0]);
  QVERIFY(releases.seen[1] != releases.seen[0]);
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
  QGuiApplication::clipboard()->setText(QStringLiteral("left over"));
  QTest::mouseDClick(window_->form().编辑框_普通下载地址, Qt::LeftButton);
  QCOMPARE(ClipboardText(), Text());
  QCOMPARE(LabelText(window_->form().标签_文件信息显示), Gbk(u8"已经成功复制普通地址\r\n"));
}

void MainWindowTest::copyTakesTheFieldNotTheBox() {
  const Form& form = window_->form();
  state_->plainAddress.Set(Text("http://dl.example/a"));
  state_->thunderAddress.Set(Text("thunder://QUFh"));
  state_->flashgetAddress.Set(Gbk(u8"Flashget://W0Z=&下载"));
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
    QCOMPARE(LabelText(form.标签_文件信息显示), ConcatText(c.message, c.field));
  }
  QVERIFY(form.编辑框_迅雷下载地址->text().contains(QStringLiteral("typed")));
}

// A double-click with another button copies nothing and leaves the message as it was.
void MainWindowTest::onlyTheLeftButtonCopies_data() {
  QTest::addColumn<Qt::MouseButton>("button");
  QTest::addColumn<bool>("copies");
  QTest::newRow("left") << Qt::LeftButton << true;
  QTest::newRow("right") << Qt::RightButton << false;
  QTest::newRow("middle") << Qt::MiddleButton << false;
}

void MainWindowTest::onlyTheLeftButtonCopies() {
  QFETCH(Qt::MouseButton, button);
  QFETCH(bool, copies);
  const Form& form = window_->form();
  state_->plainAddress.Set(Text("http://dl.example/a"));
  state_->thunderAddress.Set(Text("thunder://QUFh"));
  state_->flashgetAddress.Set(Text("Flashget://W0Z="));
  const Text before = LabelText(form.标签_文件信息显示);
  const std::pair<QLineEdit*, Text> boxes[] = {
      {form.编辑框_普通下载地址, Text("http://dl.example/a")},
      {form.编辑框_迅雷下载地址, Text("thunder://QUFh")},
      {form.编辑框_快车下载地址, Text("Flashget://W0Z=")}};
  for (const auto& [box, field] : boxes) {
    QGuiApplication::clipboard()->setText(QStringLiteral("left over"));
    QTest::mouseDClick(box, button);
    if (copies) {
      QCOMPARE(ClipboardText(), field);
    } else {
      QCOMPARE(ClipboardText(), Text("left over"));
      QCOMPARE(LabelText(form.标签_文件信息显示), before);
    }
  }
}

// ---- Control operations -----------------------------------------------------------------------

void MainWindowTest::markupFromAPageIsShownAsText() {
  QLabel* label = window_->form().标签_文件信息显示;
  const Text markup("<b>x</b><img src=\"/etc/hostname\"><a href=\"file:///\">y</a>&amp;");
  window_->controls().SetControlText(Control::标签_文件信息显示, markup);
  QCOMPARE(LabelText(label), markup);
  // Shown as rich text, the markup would take the width of "xy&" and an image; as plain text it
  // takes the width of every character written.
  const int markupWidth = label->fontMetrics().horizontalAdvance(label->text());
  QVERIFY(markupWidth > label->fontMetrics().horizontalAdvance(QStringLiteral("xy&")) * 5);
  QCOMPARE(label->textFormat(), Qt::PlainText);
}

void MainWindowTest::thePictureShowsAtItsOwnSizeFromTheCorner() {
  PictureBox* box = window_->form().图片框1;
  const QColor face = box->palette().color(QPalette::Button);
  // Inside the one-pixel border: the face colour, with no picture.
  QCOMPARE(box->grab().toImage().pixelColor(80, 50), face);

  // A picture larger than the box, its top-left pixel marked: it starts at the box's corner
  // inside the border, keeps its size and is cut at the edges; the box keeps its own size.
  QImage picture(300, 200, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  picture.setPixelColor(0, 0, Qt::red);
  picture.setPixelColor(157, 104, Qt::green);  // the last pixel the box can show
  window_->controls().SetControlPicture(Control::图片框1, Png(picture));
  const QImage shown = box->grab().toImage();
  QCOMPARE(box->size(), QSize(160, 107));
  QCOMPARE(shown.pixelColor(1, 1), QColor(Qt::red));
  QCOMPARE(shown.pixelColor(2, 2), QColor(Qt::blue));
  QCOMPARE(shown.pixelColor(158, 105), QColor(Qt::green));
  QCOMPARE(shown.pixelColor(159, 106), QColor(Qt::black));  // the border, drawn over nothing

  // A small picture leaves the face colour around it.
  window_->controls().SetControlPicture(Control::图片框1, Bytes(testing::SmallPng()));
  const QImage small = box->grab().toImage();
  QCOMPARE(small.pixelColor(80, 50), face);
  QVERIFY(small.pixelColor(1, 1) != face);
}

void MainWindowTest::controlOperationsFromAStepThread() {
  Bytes jpeg;
  QVERIFY(TranscodeImage(Bytes(testing::SmallPng()), kImageJpeg, jpeg));
  const Form& form = window_->form();
  QTest::keyClicks(form.编辑框_验证码, QStringLiteral("42"));

  // The step thread checks each change as soon as the call returns: the call returns only when
  // the window's thread has made it.
  std::atomic<int> stage{0};
  Text typed, afterSet;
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
  QTRY_COMPARE(stage.load(), 1);
  step.join();

  QCOMPARE(typed, Text("42"));
  QCOMPARE(afterSet, Gbk(u8"http://例子/1"));
  QCOMPARE(form.标签_文件信息显示->text(), QStringLiteral("\n第一行\n第二行"));
  QCOMPARE(form.图片框1->picture().size(), QSize(12, 6));
  QVERIFY(!form.按钮_获取验证码->isEnabled());

  // Bytes that are no picture, and no bytes, leave the box without one.
  window_->controls().SetControlPicture(Control::图片框1, Bytes("<html>"));
  QVERIFY(form.图片框1->picture().isNull());
}

// A step that fills a box with an address longer than the box shows the address's start, as a
// new box would, not its tail.
void MainWindowTest::aLongAddressShowsItsStart() {
  QLineEdit* box = window_->form().编辑框_普通下载地址;
  const std::string address = "http://dl.example/" + std::string(300, 'z') + "/tail.zip";
  std::atomic<bool> done{false};
  std::thread step([&] {
    window_->controls().SetControlText(Control::编辑框_普通下载地址, Text(address));
    done = true;
  });
  QTRY_VERIFY(done.load());
  step.join();
  QCOMPARE(box->cursorPosition(), 0);
  const QImage shown = box->grab().toImage();

  // The same box holding only the address's first characters, which fit, draws the same start.
  box->setText(QString::fromLatin1(address.substr(0, 16)));
  box->setCursorPosition(0);
  const QImage start = box->grab().toImage();
  const QRect left(0, 0, int(60 * shown.devicePixelRatio()), shown.height());
  QCOMPARE(shown.copy(left), start.copy(left));
}

// ---- The whole road ---------------------------------------------------------------------------

void MainWindowTest::aWholeRetrieval() {
  const Form& form = window_->form();
  QTest::keyClicks(form.编辑框_文件下载页面地址, QString::fromStdString(service_->Url("/file/7")));
  QTest::mouseClick(form.按钮_获取验证码, Qt::LeftButton);
  QTRY_VERIFY_WITH_TIMEOUT(!form.图片框1->picture().isNull(), kStepEnds);
  QCOMPARE(LabelText(form.标签_文件信息显示), StandInService::Description());

  QTest::keyClicks(form.编辑框_验证码, QString::fromLatin1(StandInService::kCode));
  QTest::keyClick(form.编辑框_验证码, Qt::Key_Return);
  QTRY_VERIFY_WITH_TIMEOUT(!form.编辑框_快车下载地址->text().isEmpty(), kStepEnds);
  QCOMPARE(form.编辑框_普通下载地址->text(), QString::fromLatin1(StandInService::kPlainAddress));
  QCOMPARE(form.编辑框_迅雷下载地址->text(), QString::fromLatin1(StandInService::kThunder));
  QCOMPARE(form.编辑框_快车下载地址->text(), QString::fromLatin1(StandInService::kFlashget));

  QTest::mouseDClick(form.编辑框_迅雷下载地址, Qt::LeftButton);
  QCOMPARE(ClipboardText(), Text(StandInService::kThunder));
}

}  // namespace vantorel::ui

QTEST_MAIN(vantorel::ui::MainWindowTest)
#include "main_window_test.moc"
