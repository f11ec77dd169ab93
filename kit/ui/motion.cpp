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
}  // namespace

bool Motion::enabled() { return motionFlag(); }
void Motion::setEnabled(bool on) { motionFlag() = on; }

void Motion::fadeIn(QWidget *widget, int ms, QEasingCurve curve) {
  if (!widget || !enabled() || ms <= 0) return;
  auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget->graphicsEffect());
  if (widget->graphicsEffect() && !(effect && effect->property(fadeMark).toBool())) return;
  if (!effect) {
    effect = new QGraphicsOpacityEffect(widget);
    effect->setProperty(fadeMark, true);
    widget->setGraphicsEffect(effect);
  }
  // One fade per widget: a new one takes the place of one under way.
  for (auto *running : widget->findChildren<QPropertyAnimation *>(QString(), Qt::FindDirectChildrenOnly))
    if (running->property(fadeMark).toBool()) running->stop();
  auto *fade = new QPropertyAnimation(effect, "opacity", widget);
  fade->setProperty(fadeMark, true);
  fade->setStartValue(0.0);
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
