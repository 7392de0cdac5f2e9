#include "ui/form.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "ui/accessibility.h"
#include "ui/picture_box.h"
#include "ui/qt_text.h"

namespace vantorel::ui {

namespace {

// Where a label draws its text: inside its frame and margin, and, when it has a frame but no
// indent of its own, half an "x" further in, as QLabel does.
QRectF LabelTextRect(const QLabel& label, const QFontMetricsF& metrics) {
  const int margin = label.margin();
  QRectF area = QRectF(label.contentsRect()).adjusted(margin, margin, -margin, -margin);
  qreal indent = label.indent();
  if (indent < 0 && label.frameWidth() > 0) {
    indent = std::floor(metrics.horizontalAdvance(QLatin1Char('x')) / 2) - margin;
  }
  if (indent > 0) {
    const Qt::Alignment align = label.alignment();
    if (align & Qt::AlignLeft) area.setLeft(area.left() + indent);
    if (align & Qt::AlignRight) area.setRight(area.right() - indent);
    if (align & Qt::AlignTop) area.setTop(area.top() + indent);
    if (align & Qt::AlignBottom) area.setBottom(area.bottom() - indent);
  }
  return area;
}

// The width a line of text takes: its advance, or its ink where a glyph reaches past that.
qreal LineWidth(const QFontMetricsF& metrics, const QString& text) {
  return std::max(metrics.horizontalAdvance(text), metrics.boundingRect(text).right());
}

// Where a button draws its caption in `font`, as its style lays the button out.
QRect ButtonContents(const QPushButton& button, const QFont& font) {
  QStyleOptionButton option;
  option.initFrom(&button);
  option.fontMetrics = QFontMetrics(font, &button);
  option.text = button.text();
  return button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
}

// Whether the control shows its whole caption in `font`.
bool CaptionFits(const QWidget& control, const QFont& font) {
  const QFontMetricsF metrics(font, &control);
  if (const auto* label = qobject_cast<const QLabel*>(&control)) {
    const QRectF area = LabelTextRect(*label, metrics);
    if (label->wordWrap()) {
      const QRectF needed =
          metrics.boundingRect(area, int(label->alignment()) | Qt::TextWordWrap, label->text());
      return needed.width() <= area.width() && needed.height() <= area.height();
    }
    return LineWidth(metrics, label->text()) <= area.width() && metrics.height() <= area.height();
  }
  if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
    const QRect area = ButtonContents(*button, font);
    return LineWidth(metrics, button->text()) <= area.width() && metrics.height() <= area.height();
  }
  if (const auto* box = qobject_cast<const QGroupBox*>(&control)) {
    if (box->title().isEmpty()) return true;
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.fontMetrics = QFontMetrics(font, box);
    option.text = box->title();
    option.textAlignment = box->alignment();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    // The style gives the title the room it asks for, even past the box's edges.
    const QRect area =
        box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    return LineWidth(metrics, box->title()) <= area.width() && box->rect().contains(area);
  }
  return true;
}

// For a one-line caption, its room over its width in `font`: about the share of the font's size
// at which it would just fit, since a line's width grows nearly in proportion to the size. None
// for a caption that wraps or a group box's title.
std::optional<qreal> WidthShare(const QWidget& control, const QFont& font) {
  const QFontMetricsF metrics(font, &control);
  qreal room = 0;
  QString text;
  if (const auto* label = qobject_cast<const QLabel*>(&control)) {
    if (label->wordWrap()) return std::nullopt;
    room = LabelTextRect(*label, metrics).width();
    text = label->text();
  } else if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
    room = ButtonContents(*button, font).width();
    text = button->text();
  } else {
    return std::nullopt;
  }
  const qreal width = LineWidth(metrics, text);
  if (width <= 0) return std::nullopt;
  return room / width;
}

// Keeps each caption whole. The controls keep their places and sizes and the default font; a
// control whose caption does not fit in that font gets, for itself alone, the largest size, in
// tenths of a point, at which it does. This is done when the control is first polished, once its
// style and its font are settled and it holds its first caption.
//
// Each size tried costs a font of that size, the fallback font for the Chinese glyphs included,
// so the sizes are not walked down from the top: a one-line caption starts at the size its width
// suggests and moves a tenth at a time from there, up while the next size fits and down until
// one does, which takes two or three sizes where the walk took a dozen.
class CaptionFitter : public QObject {
 public:
  explicit CaptionFitter(QObject* owner) : QObject(owner) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Polish) Fit(*static_cast<QWidget*>(watched));
    return false;
  }

 private:
  static void Fit(QWidget& control) {
    QFont font = control.font();
    if (CaptionFits(control, font)) return;
    const std::optional<qreal> share = WidthShare(control, font);
    const bool points = font.pointSizeF() > 0;
    // In tenths; a font sized in pixels takes whole pixels only.
    const int step = points ? 1 : 10;
    const int start =
        points ? static_cast<int>(std::lround(font.pointSizeF() * 10)) : font.pixelSize() * 10;
    const auto resize = [&](int tenths) {
      if (points) {
        font.setPointSizeF(tenths / 10.0);
      } else {
        font.setPixelSize(tenths / 10);
      }
    };
    const auto fitsAt = [&](int tenths) {
      resize(tenths);
      return CaptionFits(control, font);
    };
    constexpr int kSmallest = 10;
    if (start - step < kSmallest) return;
    int size = start - step;
    if (share) {
      const int suggested = static_cast<int>(std::floor(start * *share / step)) * step;
      size = std::clamp(suggested, kSmallest, start - step);
    }
    if (fitsAt(size)) {
      while (size + step < start && fitsAt(size + step))
        size += step;
    } else {
      while (size - step >= kSmallest && !fitsAt(size - step))
        size -= step;
      size = std::max(size - step, kSmallest);
    }
    resize(size);
    control.setFont(font);
  }
};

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
  InstallAccessibility();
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
  QWidget* const order[] = {f.编辑框_文件下载页面地址, f.按钮_获取验证码,     f.编辑框_验证码,
                            f.按钮_获取地址,           f.编辑框_普通下载地址, f.编辑框_迅雷下载地址,
                            f.编辑框_快车下载地址};
  for (std::size_t i = 1; i < std::size(order); ++i) {
    QWidget::setTabOrder(order[i - 1], order[i]);
  }

  // Each control answers to its own name, as in a form drawn in a designer.
  const std::pair<QWidget*, const char16_t*> names[] = {
      {f.分组框2, u"分组框2"},
      {f.标签1, u"标签1"},
      {f.编辑框_文件下载页面地址, u"编辑框_文件下载页面地址"},
      {f.图片框1, u"图片框1"},
      {f.标签_文件信息显示, u"标签_文件信息显示"},
      {f.按钮_获取验证码, u"按钮_获取验证码"},
      {f.标签3, u"标签3"},
      {f.编辑框_验证码, u"编辑框_验证码"},
      {f.按钮_获取地址, u"按钮_获取地址"},
      {f.分组框1, u"分组框1"},
      {f.标签4, u"标签4"},
      {f.编辑框_普通下载地址, u"编辑框_普通下载地址"},
      {f.标签5, u"标签5"},
      {f.编辑框_迅雷下载地址, u"编辑框_迅雷下载地址"},
      {f.标签2, u"标签2"},
      {f.编辑框_快车下载地址, u"编辑框_快车下载地址"},
  };
  for (const auto& [widget, name] : names) {
    widget->setObjectName(QString::fromUtf16(name));
  }

  auto* fitter = new CaptionFitter(window);
  for (QWidget* captioned :
       std::initializer_list<QWidget*>{f.标签1, f.标签_文件信息显示, f.按钮_获取验证码, f.标签3,
                                       f.按钮_获取地址, f.分组框1, f.标签4, f.标签5, f.标签2}) {
    captioned->installEventFilter(fitter);
  }
  return f;
}

}  // namespace vantorel::ui
