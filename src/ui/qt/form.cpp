#include "ui/qt/form.h"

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
#include <string_view>

#include "ui/qt/accessibility.h"
#include "ui/qt/picture_box.h"
#include "ui/qt/qt_text.h"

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

// The one label that wraps: at each line break and wherever a line is too long, from the top.
// Plain text only, since it shows what a web page says: a rich-text guess would render markup
// from the page, links and images from local paths included.
QLabel* WrappingLabel(QWidget* parent, QRect geometry) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setFrameStyle(QFrame::Box | QFrame::Plain);
  label->setLineWidth(1);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setGeometry(geometry);
  return label;
}

QPushButton* Button(QWidget* parent, QRect geometry, std::u8string_view text) {
  auto* button = new QPushButton(Caption(text), parent);
  button->setGeometry(geometry);
  button->setAutoDefault(false);
  button->setDefault(false);
  button->setAccessibleName(button->text());
  return button;
}

// The widget made for the table's control called `name`, as the type the form holds it by.
template <typename T>
T* Made(const std::array<QWidget*, kControlCount>& widgets, std::u16string_view name) {
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    if (kForm[i].name == name) return qobject_cast<T*>(widgets[i]);
  }
  return nullptr;
}

}  // namespace

QWidget* Form::Widget(Control control) const {
  const int index = IndexOf(control);
  return index >= 0 ? widgets[static_cast<std::size_t>(index)] : nullptr;
}

Form BuildForm(QWidget* window) {
  InstallAccessibility();
  Form f{};
  const QLabel* caption = nullptr;  // the label that names the next box
  QWidget* previous = nullptr;      // the last box or button made, for the tab order
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    const FormEntry& entry = kForm[i];
    QWidget* const parent =
        entry.group < 0 ? window : f.widgets[static_cast<std::size_t>(entry.group)];
    const QRect geometry(entry.place.left, entry.place.top, entry.place.width, entry.place.height);
    QWidget* made = nullptr;
    switch (entry.kind) {
      case ControlKind::kGroupBox:
        made = GroupBox(parent, geometry, entry.caption,
                        entry.accessibleName.empty() ? entry.caption : entry.accessibleName);
        break;
      case ControlKind::kLabel: {
        QLabel* const label = Label(parent, geometry, entry.caption);
        caption = label;
        made = label;
        break;
      }
      case ControlKind::kWrappingLabel:
        made = WrappingLabel(parent, geometry);
        break;
      case ControlKind::kEditBox:
        made = EditBox(parent, geometry, caption);
        break;
      case ControlKind::kButton:
        made = Button(parent, geometry, entry.caption);
        break;
      case ControlKind::kPictureBox:
        made = new PictureBox(parent);
        made->setGeometry(geometry);
        made->setAccessibleName(Caption(entry.caption));
        break;
    }
    f.widgets[i] = made;
    // Each control answers to its own name, as in a form drawn in a designer.
    made->setObjectName(QString::fromUtf16(entry.name.data(), std::ssize(entry.name)));
    // Tab walks the boxes and buttons in the table's order, from top-left to bottom-right.
    if (entry.kind == ControlKind::kEditBox || entry.kind == ControlKind::kButton) {
      if (previous != nullptr) QWidget::setTabOrder(previous, made);
      previous = made;
    }
  }

  // Each caption kept whole.
  auto* fitter = new CaptionFitter(window);
  for (std::size_t i = 0; i < kForm.size(); ++i) {
    const ControlKind kind = kForm[i].kind;
    if (kind == ControlKind::kLabel || kind == ControlKind::kWrappingLabel ||
        kind == ControlKind::kButton ||
        (kind == ControlKind::kGroupBox && !kForm[i].caption.empty())) {
      f.widgets[i]->installEventFilter(fitter);
    }
  }

  f.分组框2 = Made<QGroupBox>(f.widgets, u"分组框2");
  f.标签1 = Made<QLabel>(f.widgets, u"标签1");
  f.编辑框_文件下载页面地址 = Made<QLineEdit>(f.widgets, u"编辑框_文件下载页面地址");
  f.图片框1 = Made<PictureBox>(f.widgets, u"图片框1");
  f.标签_文件信息显示 = Made<QLabel>(f.widgets, u"标签_文件信息显示");
  f.按钮_获取验证码 = Made<QPushButton>(f.widgets, u"按钮_获取验证码");
  f.标签3 = Made<QLabel>(f.widgets, u"标签3");
  f.编辑框_验证码 = Made<QLineEdit>(f.widgets, u"编辑框_验证码");
  f.按钮_获取地址 = Made<QPushButton>(f.widgets, u"按钮_获取地址");
  f.分组框1 = Made<QGroupBox>(f.widgets, u"分组框1");
  f.标签4 = Made<QLabel>(f.widgets, u"标签4");
  f.编辑框_普通下载地址 = Made<QLineEdit>(f.widgets, u"编辑框_普通下载地址");
  f.标签5 = Made<QLabel>(f.widgets, u"标签5");
  f.编辑框_迅雷下载地址 = Made<QLineEdit>(f.widgets, u"编辑框_迅雷下载地址");
  f.标签2 = Made<QLabel>(f.widgets, u"标签2");
  f.编辑框_快车下载地址 = Made<QLineEdit>(f.widgets, u"编辑框_快车下载地址");
  return f;
}

}  // namespace vantorel::ui
