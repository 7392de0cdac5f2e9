#include "ui/qt/window_controls.h"

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QThread>
#include <QWidget>
#include <utility>

#include "image/picture.h"
#include "ui/qt/picture_box.h"
#include "ui/qt/qt_text.h"

namespace vantorel::ui {

namespace {

// Runs `work` on the thread of `window` and returns when it is done. A blocking queued call made
// on that thread itself would wait for ever, so there the work runs directly.
template <class Work>
void OnWindowThread(QObject* window, Work&& work) {
  if (QThread::currentThread() == window->thread()) {
    work();
  } else {
    QMetaObject::invokeMethod(window, std::forward<Work>(work), Qt::BlockingQueuedConnection);
  }
}

// A label breaks its lines at "\r\n"; Qt breaks them at "\n" and would draw the "\r".
QString LabelText(const Text& text) {
  QString shown = ToQString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return shown;
}

}  // namespace

Text WindowControls::GetControlText(Control control) {
  Text text;
  OnWindowThread(window_, [&] {
    QWidget* widget = form_.Widget(control);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) text = FromQString(edit->text());
  });
  return text;
}

void WindowControls::SetControlText(Control control, const Text& text) {
  OnWindowThread(window_, [&] {
    QWidget* widget = form_.Widget(control);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
      edit->setText(ToQString(text));
      edit->setCursorPosition(0);  // the start of a long address, as a new box shows it
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
      const QString before = label->text();
      label->setText(LabelText(text));  // announces the label's new name
      if (label->text() != before) {
        // and its new text, for a screen reader that follows the text interface
        QAccessibleTextUpdateEvent changed(label, 0, before, label->text());
        QAccessible::updateAccessibility(&changed);
      }
    } else {
      return;
    }
    widget->repaint();
  });
}

void WindowControls::SetControlPicture(Control control, const Bytes& picture) {
  // Decoded here, on the calling thread, so that a step does not hold the window up with it.
  QImage image = DecodePicture(picture);
  OnWindowThread(window_, [&] {
    if (auto* box = qobject_cast<PictureBox*>(form_.Widget(control))) {
      box->SetPicture(std::move(image));
      box->repaint();
    }
  });
}

void WindowControls::SetControlDisabled(Control control, bool disabled) {
  OnWindowThread(window_, [&] {
    if (QWidget* widget = form_.Widget(control)) {
      widget->setEnabled(!disabled);
      widget->repaint();
    }
  });
}

}  // namespace vantorel::ui
