#include "kit/ui/motion.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QWidget>

namespace kit {

namespace {
bool &motionFlag() {
  static bool on = true;
  return on;
}

constexpr const char *fadeMark = "kitMotionFade";
constexpr const char *heightMark = "kitMotionHeight";
constexpr const char *collapseMark = "kitMotionCollapse";

QList<QVariantAnimation *> collapsesOf(const QWidget *widget) {
  QList<QVariantAnimation *> found;
  for (auto *a : widget->findChildren<QVariantAnimation *>(QString(), Qt::FindDirectChildrenOnly))
    if (a->property(collapseMark).toBool() && a->state() == QAbstractAnimation::Running) found << a;
  return found;
}

// Ends a collapse under way where it is: the widget stays shown and its layout decides its height again.
bool stopCollapse(QWidget *widget) {
  const QList<QVariantAnimation *> running = collapsesOf(widget);
  if (running.isEmpty()) return false;
  for (auto *a : running) a->stop();
  widget->setMaximumHeight(QWIDGETSIZE_MAX);
  return true;
}

// The widget's own fade effect, made when it has none; null when it draws through an effect of its own.
QGraphicsOpacityEffect *fadeEffectOf(QWidget *widget) {
  auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
  if (widget->graphicsEffect() && !(effect && effect->property(fadeMark).toBool())) return nullptr;
  if (!effect) {
    effect = new QGraphicsOpacityEffect(widget);
    effect->setProperty(fadeMark, true);
    widget->setGraphicsEffect(effect);
  }
  return effect;
}

void stopFades(QWidget *widget) {
  for (auto *running : widget->findChildren<QPropertyAnimation *>(QString(), Qt::FindDirectChildrenOnly))
    if (running->property(fadeMark).toBool()) running->stop();
}
}  // namespace

bool Motion::enabled() { return motionFlag(); }
void Motion::setEnabled(bool on) { motionFlag() = on; }

void Motion::fadeIn(QWidget *widget, int ms, QEasingCurve curve) {
  if (!widget) return;
  const bool wasCollapsing = stopCollapse(widget);
  if (!enabled() || ms <= 0) {
    // A collapse stopped before its end leaves its effect: the widget is drawn whole again.
    if (auto *own = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect()); wasCollapsing && own && own->property(fadeMark).toBool())
      widget->setGraphicsEffect(nullptr);
    return;
  }
  QGraphicsOpacityEffect *effect = fadeEffectOf(widget);
  if (!effect) return;
  // One fade per widget: a new one takes the place of one under way.
  stopFades(widget);
  auto *fade = new QPropertyAnimation(effect, "opacity", widget);
  fade->setProperty(fadeMark, true);
  // A collapse turned back fades in from where it had got to.
  fade->setStartValue(wasCollapsing ? effect->opacity() : 0.0);
  fade->setEndValue(1.0);
  fade->setDuration(ms);
  fade->setEasingCurve(curve);
  // The effect goes when the fade ends, as drawing through it costs an off-screen pass each frame.
  QPointer<QGraphicsOpacityEffect> mine(effect);
  QObject::connect(fade, &QPropertyAnimation::finished, widget, [widget, mine, fade] {
    if (fade->currentTime() < fade->duration()) return;  // stopped for a newer fade, which keeps the effect
    if (mine && widget->graphicsEffect() == mine) widget->setGraphicsEffect(nullptr);
  });
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void Motion::collapseOut(QWidget *widget, int ms, QEasingCurve curve) {
  if (!widget) return;
  stopCollapse(widget);
  stopFades(widget);
  QGraphicsOpacityEffect *effect = enabled() && ms > 0 && widget->isVisible() ? fadeEffectOf(widget) : nullptr;
  if (!effect) {
    if (auto *own = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect()); own && own->property(fadeMark).toBool())
      widget->setGraphicsEffect(nullptr);
    widget->hide();
    return;
  }
  // From where a fade in left it, down to nothing.
  const double opacity = effect->opacity();
  const int height = widget->height();
  auto *shrink = new QVariantAnimation(widget);
  shrink->setProperty(collapseMark, true);
  shrink->setStartValue(1.0);
  shrink->setEndValue(0.0);
  shrink->setDuration(ms);
  shrink->setEasingCurve(curve);
  QPointer<QGraphicsOpacityEffect> mine(effect);
  QObject::connect(shrink, &QVariantAnimation::valueChanged, widget, [widget, mine, opacity, height](const QVariant &v) {
    const double left = v.toDouble();
    if (mine) mine->setOpacity(opacity * left);
    widget->setMaximumHeight(qRound(height * left));
  });
  // Only a collapse that ran to its end hides the widget; the effect goes with it.
  QObject::connect(shrink, &QVariantAnimation::finished, widget, [widget, mine] {
    widget->hide();
    widget->setMaximumHeight(QWIDGETSIZE_MAX);
    if (mine && widget->graphicsEffect() == mine) widget->setGraphicsEffect(nullptr);
  });
  widget->setMaximumHeight(height);
  shrink->start(QAbstractAnimation::DeleteWhenStopped);
}

bool Motion::collapsing(const QWidget *widget) { return widget && !collapsesOf(widget).isEmpty(); }

void Motion::run(QObject *owner, const char *key, double from, double to, int ms, QEasingCurve curve,
                  std::function<void(double)> step) {
  if (!owner || !step) return;
  for (auto *running : owner->findChildren<QVariantAnimation *>(QString(), Qt::FindDirectChildrenOnly))
    if (running->property("kitMotionRun").toByteArray() == key) running->stop(), running->deleteLater();
  if (!enabled() || ms <= 0) {
    step(to);
    return;
  }
  auto *anim = new QVariantAnimation(owner);
  anim->setProperty("kitMotionRun", QByteArray(key));
  anim->setStartValue(from);
  anim->setEndValue(to);
  anim->setDuration(ms);
  anim->setEasingCurve(curve);
  QObject::connect(anim, &QVariantAnimation::valueChanged, owner, [step](const QVariant &v) { step(v.toDouble()); });
  QObject::connect(anim, &QVariantAnimation::finished, anim, &QObject::deleteLater);
  step(from);
  anim->start();
}

void Motion::followHeight(QWidget *widget, int from, int to, int ms, QEasingCurve curve) {
  if (!widget) return;
  const auto release = [](QWidget *w) {
    w->setMinimumHeight(0);
    w->setMaximumHeight(QWIDGETSIZE_MAX);
  };
  for (auto *running : widget->findChildren<QVariantAnimation *>(QString(), Qt::FindDirectChildrenOnly))
    if (running->property(heightMark).toBool()) running->stop(), running->deleteLater();
  if (!enabled() || ms <= 0 || from == to || !widget->isVisible()) {
    release(widget);
    return;
  }
  auto *grow = new QVariantAnimation(widget);
  grow->setProperty(heightMark, true);
  grow->setStartValue(from);
  grow->setEndValue(to);
  grow->setDuration(ms);
  grow->setEasingCurve(curve);
  QObject::connect(grow, &QVariantAnimation::valueChanged, widget, [widget](const QVariant &v) { widget->setFixedHeight(v.toInt()); });
  QObject::connect(grow, &QVariantAnimation::finished, widget, [widget, grow, release] {
    release(widget);
    grow->deleteLater();
  });
  widget->setFixedHeight(from);
  grow->start();
}

}  // namespace kit
