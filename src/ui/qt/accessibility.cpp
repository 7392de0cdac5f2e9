#include "ui/qt/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <mutex>

#include "ui/qt/main_window.h"
#include "ui/qt/picture_box.h"

namespace vantorel::ui {

namespace {

// A label: static text whose name stays what Qt gives it (its own accessible name, else its
// text), and whose text is also offered through the text interface. Nothing in it can be selected
// or edited.
class AccessibleLabel : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit AccessibleLabel(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty()) return Shown();
    return QAccessibleWidget::text(t);
  }

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.readOnly = true;
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  // The text interface. Offsets count UTF-16 units, as Qt's own text interfaces do.
  QString text(int startOffset, int endOffset) const override {
    const QString shown = Shown();
    if (startOffset < 0 || endOffset < startOffset || startOffset > shown.size()) return {};
    return shown.mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(Shown().size()); }

  void selection(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = 0;
  }
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
  }

 private:
  QString Shown() const { return static_cast<const QLabel*>(widget())->text(); }
};

// The picture box: an image, and what a press on it does — it asks for a new captcha.
class AccessiblePicture : public QAccessibleWidget {
 public:
  explicit AccessiblePicture(PictureBox* box) : QAccessibleWidget(box, QAccessible::Graphic) {}

  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    if (action == pressAction() && widget()->isEnabled()) {
      Q_EMIT static_cast<PictureBox*>(widget())->pressed();
    }
  }
};

// Qt asks with each class name from the most derived up; the first answer counts.
QAccessibleInterface* Describe(const QString& className, QObject* object) {
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  if (className == QLatin1String(MainWindow::staticMetaObject.className())) {
    // The window's name is its title, as for any top-level widget.
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
  }
  if (className == QLatin1String(PictureBox::staticMetaObject.className())) {
    return new AccessiblePicture(static_cast<PictureBox*>(object));
  }
  if (className == QLatin1String(QLabel::staticMetaObject.className())) {
    return new AccessibleLabel(static_cast<QLabel*>(object));
  }
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  static std::once_flag installed;
  std::call_once(installed, [] { QAccessible::installFactory(Describe); });
}

}  // namespace vantorel::ui
