#include "app/common/wheel_guard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QWheelEvent>

namespace {

constexpr const char *guardedMark = "talvikWheelGuarded";

bool takesWheel(const QObject *o) {
  return qobject_cast<const QComboBox *>(o) || qobject_cast<const QAbstractSpinBox *>(o) ||
         qobject_cast<const QAbstractSlider *>(o);
}

bool insideGuardedForm(const QWidget *w) {
  for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget())
    if (p->property(guardedMark).toBool()) return true;
  return false;
}

// The wheel would otherwise give these their focus first (the wheel-focus policy), so they lose that
// policy and keep click and Tab focus.
void calm(QWidget *w) {
  if (w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
}

// One filter for the whole application: a guarded form's controls can be made at any time, so the
// check happens when they are polished and when a wheel event reaches them.
class Filter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject *watched, QEvent *event) override {
    const QEvent::Type type = event->type();
    if (type != QEvent::Wheel && type != QEvent::Polish) return false;
    if (!watched->isWidgetType() || !takesWheel(watched)) return false;
    auto *w = static_cast<QWidget *>(watched);
    if (!insideGuardedForm(w)) return false;
    if (type == QEvent::Polish) {
      calm(w);
      return false;
    }
    if (w->hasFocus()) return false;
    // Ignored and filtered out: the event goes on to the parents, so the scroll area under it scrolls.
    event->ignore();
    return true;
  }
};

}  // namespace

void WheelGuard::apply(QWidget *form) {
  if (!form || !qApp) return;
  static Filter *filter = [] {
    auto *f = new Filter(qApp);
    qApp->installEventFilter(f);
    return f;
  }();
  Q_UNUSED(filter);
  form->setProperty(guardedMark, true);
  for (QWidget *w : form->findChildren<QWidget *>())
    if (takesWheel(w)) calm(w);
}
