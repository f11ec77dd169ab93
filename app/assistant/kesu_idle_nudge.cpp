#include "app/assistant/kesu_idle_nudge.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBackingStore>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEngine>
#include <QPainterPath>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "app/shell/navigation/destinations.h"
#include "app/shell/navigation/navigation_service.h"
#include "app/shell/screen_context_service.h"
#include "app/assistant/kesu_avatar.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "kit/clock.h"
#include "kit/preferences.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"

namespace {

constexpr int bubbleSize = 52;
constexpr int tabWidth = 18, tabHeight = 52;
constexpr int glowMargin = 18;
const QColor accent{0xFF00A6D6};

}  // namespace

KesuIdleNudge::KesuIdleNudge(ScreenContextService *s, QWidget *parent) : WindowLayer(parent), service(s) {
  setMouseTracking(true);
  bubble = new KesuAvatar(bubbleSize, true, this);
  bubble->setAttribute(Qt::WA_TransparentForMouseEvents);
  bubble->setFrameRepaint([this] { repaintRingFrame(); });

  pillView = new QWidget(this);
  pillView->setObjectName(QStringLiteral("kesuPill"));
  pillView->setAttribute(Qt::WA_StyledBackground);
  pillView->setStyleSheet(QStringLiteral("QWidget#kesuPill { background: palette(base); border-radius: 22px; }"));
  auto *row = new QHBoxLayout(pillView);
  row->setContentsMargins(6, 6, 6, 6);
  row->setSpacing(8);
  auto *small = new KesuAvatar(32, true, pillView);
  small->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(small);
  pillLabel = new QLabel(QStringLiteral("Ask Kesu"), pillView);
  QFont bold = pillLabel->font();
  bold.setBold(true);
  pillLabel->setFont(bold);
  pillLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
  row->addWidget(pillLabel);
  closeButton = new QToolButton(pillView);
  kit::Icons::showThemed(closeButton, {QStringLiteral("close"), &kit::ColorScheme::onSurfaceVariant, 16});
  closeButton->setToolTip(QStringLiteral("Dismiss"));
  closeButton->setAccessibleName(QStringLiteral("Dismiss"));
  closeButton->setAutoRaise(true);
  closeButton->setFocusPolicy(Qt::NoFocus);
  row->addWidget(closeButton);
  connect(closeButton, &QToolButton::clicked, this, [this] {
    if (service) service->dismissNudge();
  });

  if (service) connect(service, &kit::ChangeNotifier::changed, this, &KesuIdleNudge::follow);
  if (QInputMethod *im = QGuiApplication::inputMethod())
    connect(im, &QInputMethod::keyboardRectangleChanged, this, &KesuIdleNudge::relayout);
  restore();
  // Pages change under the helper without telling it (a sheet grows, a list scrolls): it looks again
  // now and then, and moves only when what it covers changed.
  watchTimer = new kit::Timer(this);
  connect(watchTimer, &kit::Timer::timeout, this, [this] {
    if (shown == Mode::hidden || isDragging || !isVisible()) return;
    const int before = rise;
    relayout();
    if (rise != before) update();
  });
  watchTimer->start(std::chrono::milliseconds(700), true);
  follow();
}

KesuIdleNudge::~KesuIdleNudge() = default;

int KesuIdleNudge::kesuHelperBottom(int inset) { return inset + 96; }

int KesuIdleNudge::bottomInset() const {
  QInputMethod *im = QGuiApplication::inputMethod();
  return im && im->isVisible() ? int(std::lround(im->keyboardRectangle().height())) : 0;
}

KesuIdleNudge::Mode KesuIdleNudge::mode() const {
  if (!service || !service->current().assistantOffered) return Mode::hidden;
  if (isTucked) return Mode::tucked;
  return service->nudgeVisible() ? Mode::pill : Mode::bubble;
}

void KesuIdleNudge::restore() {
  kit::Preferences &prefs = kit::Preferences::instance();
  if (prefs.containsKey(rightKey)) rightEdge = prefs.getDouble(rightKey, defaultRight);
  if (prefs.containsKey(liftKey)) liftUp = prefs.getDouble(liftKey, 0);
  isTucked = prefs.getBool(tuckedKey, false);
}

void KesuIdleNudge::remember() {
  kit::Preferences &prefs = kit::Preferences::instance();
  auto a = prefs.setDouble(rightKey, rightEdge);
  kit::detach(std::move(a), QStringLiteral("KesuIdleNudge.remember"));
  auto b = prefs.setDouble(liftKey, liftUp);
  kit::detach(std::move(b), QStringLiteral("KesuIdleNudge.remember"));
  auto c = prefs.setBool(tuckedKey, isTucked);
  kit::detach(std::move(c), QStringLiteral("KesuIdleNudge.remember"));
}

void KesuIdleNudge::follow() {
  const QString id = service ? service->current().id : QString();
  if (id != lastContextId) {
    lastContextId = id;
    startEntrance();
  }
  relayout();
}

void KesuIdleNudge::startEntrance() {
  if (!kit::Motion::enabled()) {
    entered = 1;
    return;
  }
  if (!entrance) {
    entrance = new QVariantAnimation(this);
    entrance->setStartValue(0.0);
    entrance->setEndValue(1.0);
    entrance->setDuration(420);
    entrance->setEasingCurve(QEasingCurve::OutCubic);
    connect(entrance, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
      entered = v.toDouble();
      if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(pillView->graphicsEffect())) fade->setOpacity(entered);
      if (shown == Mode::pill) relayout();
    });
    connect(entrance, &QVariantAnimation::finished, this, [this] { pillView->setGraphicsEffect(nullptr); });
  }
  entrance->stop();
  auto *fade = new QGraphicsOpacityEffect(pillView);
  fade->setOpacity(0);
  pillView->setGraphicsEffect(fade);
  entered = 0;
  entrance->start();
}

namespace {

// A widget a person taps or reads to act: the helper keeps off it.
bool isControl(const QWidget *w) {
  if (w->property("kesuKeepClear").toBool()) return true;
  if (qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w) ||
      qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w))
    return true;
  if (const auto *label = qobject_cast<const QLabel *>(w))
    return (label->textInteractionFlags() & Qt::LinksAccessibleByMouse) || label->openExternalLinks();
  return false;
}

bool insideLayer(const QWidget *w, const QWidget *window) {
  for (const QWidget *p = w; p && p != window; p = p->parentWidget())
    if (qobject_cast<const WindowLayer *>(p)) return true;
  return false;
}

}  // namespace

QList<QRect> KesuIdleNudge::controlsUnder(const QRect &column) const {
  QList<QRect> out;
  QWidget *window = parentWidget();
  if (!window) return out;
  const QRect all = window->rect();
  // The helper looks again every 700 ms: only the widgets that reach into the column it may stand in
  // are looked at, and a widget beside it is passed over with all of its children (a child shows only
  // inside its parent).
  std::vector<QWidget *> todo;
  const auto childrenOf = [&todo](const QWidget *parent) {
    for (QObject *o : parent->children())
      if (o->isWidgetType()) todo.push_back(static_cast<QWidget *>(o));
  };
  childrenOf(window);
  while (!todo.empty()) {
    QWidget *w = todo.back();
    todo.pop_back();
    if (!w->isVisible() || qobject_cast<const WindowLayer *>(w)) continue;
    if (!QRect(w->mapTo(window, QPoint()), w->size()).intersects(column)) continue;
    childrenOf(w);
    if (!isControl(w)) continue;
    // What of it shows, clipped by the scroll areas and frames around it.
    const QRect seen = w->visibleRegion().boundingRect();
    if (seen.isEmpty()) continue;
    const QRect at = seen.translated(w->mapTo(window, QPoint()));
    // Whole rows and panels are places, not controls the helper could leave free.
    if (at.width() > all.width() * 7 / 10 || at.height() > all.height() / 3) continue;
    out << at;
  }
  return out;
}

QRect KesuIdleNudge::columnOf(const QRect &place, int highest) {
  return QRect(QPoint(place.left(), std::min(highest, place.top())), place.bottomRight());
}

int KesuIdleNudge::riseToClear(const QRect &place, const QList<QRect> &controls, int highest) {
  constexpr int gap = 8;
  QRect at = place;
  // Step above whatever it covers until nothing is under it; past `highest` it keeps its own place.
  for (int tries = 0; tries < 24; ++tries) {
    int top = at.bottom() + 1;
    bool covers = false;
    for (const QRect &c : controls)
      if (c.intersects(at)) {
        covers = true;
        top = std::min(top, c.top());
      }
    if (!covers) return place.top() - at.top();
    at.moveTop(top - gap - at.height());
    if (at.top() < highest) return 0;
  }
  return 0;
}

void KesuIdleNudge::relayout() {
  const Mode was = shown;
  shown = mode();
  const QRect all = area();
  const double w = all.width(), h = all.height();
  const double bottom = kesuHelperBottom(bottomInset()) + liftUp;
  const QString title = service ? service->current().title : QString();

  bubble->setVisible(shown == Mode::bubble);
  pillView->setVisible(shown == Mode::pill);
  if (shown == Mode::pill && !pulseAnimation && kit::Motion::enabled()) {
    pulseAnimation = new QVariantAnimation(this);
    pulseAnimation->setStartValue(0.0);
    pulseAnimation->setKeyValueAt(0.5, 1.0);
    pulseAnimation->setEndValue(0.0);
    pulseAnimation->setDuration(3200);  // 0 to 1 in 1,600 ms and back
    pulseAnimation->setLoopCount(-1);
    connect(pulseAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
      pulseValue = v.toDouble();
      update();
    });
  }
  if (pulseAnimation) {
    if (shown == Mode::pill && pulseAnimation->state() != QAbstractAnimation::Running) pulseAnimation->start();
    if (shown != Mode::pill) pulseAnimation->stop();
  }

  switch (shown) {
    case Mode::hidden:
      hide();
      return;
    case Mode::tucked:
      setGeometry(int(all.x() + w - tabWidth), int(all.y() + h - (bottom + 10) - tabHeight), tabWidth, tabHeight);
      setAccessibleName(QStringLiteral("Show Kesu"));
      break;
    case Mode::pill: {
      const QSize hint = pillView->sizeHint();
      const double r = std::clamp(rightEdge, 0.0, std::max(0.0, w - 200));
      const double entranceRise = 12 * (1 - entered);
      const QRect body(int(all.x() + w - r - hint.width()), int(all.y() + h - bottom - hint.height()), hint.width(),
                       hint.height());
      rise = isDragging ? 0 : riseToClear(body, controlsUnder(columnOf(body, all.y() + int(h * 0.3))), all.y() + int(h * 0.3));
      setGeometry(body.x() - glowMargin, body.y() - glowMargin + int(entranceRise) - rise, hint.width() + 2 * glowMargin,
                  hint.height() + 2 * glowMargin);
      pillView->setGeometry(glowMargin, glowMargin, hint.width(), hint.height());
      setAccessibleName(QStringLiteral("Ask Kesu about ") + title);
      break;
    }
    case Mode::bubble: {
      const int size = isDragging ? int(std::lround(bubbleSize * 1.12)) : bubbleSize;
      bubble->setAvatarSize(size);
      bubble->move(0, 0);
      const QRect body(int(all.x() + w - rightEdge - size), int(all.y() + h - bottom - size), size, size);
      rise = isDragging ? 0 : riseToClear(body, controlsUnder(columnOf(body, all.y() + int(h * 0.3))), all.y() + int(h * 0.3));
      setGeometry(body.translated(0, -rise));
      setAccessibleName(QStringLiteral("Ask Kesu about ") + title + QStringLiteral(". Drag to move, swipe left to hide."));
      break;
    }
  }
  show();
  // A move or a new size repaints it anyway: the look every 700 ms repaints nothing while it stays put.
  if (shown != was) update();
}

void KesuIdleNudge::onDrag(QPointF delta) {
  const QRect all = area();
  isDragging = true;
  rightEdge = std::clamp(rightEdge - delta.x(), -40.0, std::max(-40.0, all.width() - 20.0));
  liftUp = std::clamp(liftUp - delta.y(), -88.0, std::max(-88.0, 0.7 * all.height()));
  relayout();
}

void KesuIdleNudge::onDragEnd(double velocity) {
  const double w = area().width();
  const bool tuck = velocity < -700 || rightEdge < -8 || rightEdge > w - 70;
  isDragging = false;
  if (tuck) {
    isTucked = true;
    rightEdge = defaultRight;
  }
  relayout();
  remember();
}

void KesuIdleNudge::untuck() {
  isTucked = false;
  relayout();
  remember();
}

void KesuIdleNudge::openKesu() {
  if (service) service->dismissNudge();
  QPointer<kit::Navigator> nav = NavigationService::rootNavigator();
  if (!nav) nav = kit::Navigator::root();
  if (!nav) return;
  auto page = Destinations::routeOrRecord(QStringLiteral("KesuIdleNudge.openKesu"), destination::kesu, destination::KesuPage{});
  if (!page) return;
  auto pushed = nav->push(std::move(page));
  kit::detach(std::move(pushed), QStringLiteral("KesuIdleNudge.openKesu"));
}

double KesuIdleNudge::velocityX() const {
  if (samples.size() < 2) return 0;
  const Sample &last = samples.back();
  const Sample *first = &samples.front();
  for (const Sample &s : samples)
    if (last.ms - s.ms <= 100) {
      first = &s;
      break;
    }
  const qint64 dt = last.ms - first->ms;
  return dt > 0 ? (last.x - first->x) * 1000.0 / double(dt) : 0;
}

void KesuIdleNudge::mousePressEvent(QMouseEvent *event) {
  if (event->button() != Qt::LeftButton) return;
  pressed = true;
  pressAt = lastAt = event->globalPosition();
  samples = {{kit::Clock::nowMs(), pressAt.x()}};
  event->accept();
}

void KesuIdleNudge::mouseMoveEvent(QMouseEvent *event) {
  if (!pressed) return;
  const QPointF at = event->globalPosition();
  samples.push_back({kit::Clock::nowMs(), at.x()});
  if (samples.size() > 32) samples.erase(samples.begin());
  const bool moving = isDragging || (at - pressAt).manhattanLength() >= QApplication::startDragDistance();
  if (moving && shown != Mode::tucked) onDrag(at - lastAt);
  if (moving) lastAt = at;
}

void KesuIdleNudge::mouseReleaseEvent(QMouseEvent *event) {
  if (!pressed || event->button() != Qt::LeftButton) return;
  pressed = false;
  const bool moved = (event->globalPosition() - pressAt).manhattanLength() >= QApplication::startDragDistance();
  if (isDragging) {
    onDragEnd(velocityX());
  } else if (shown == Mode::tucked) {
    if (!moved || velocityX() < -200) untuck();
  } else if (!moved && (shown == Mode::bubble || shown == Mode::pill)) {
    openKesu();
  }
}

// The bubble is translucent, so whatever Qt repaints under it paints the page there first, and this
// layer just after: it keeps what the page painted, straight from the window's backing store.
// Painting anything under the helper always passes through here (the layer is never opaque to Qt but
// for a ring frame, and a scroll or move under a widget above it is repainted, never copied), so
// what it holds is the page as it last showed.
void KesuIdleNudge::paintUnderBubble(QPainter &p, const QRegion &region) {
  const QTransform toDevice = p.deviceTransform();
  const double scale = toDevice.m11();
  if (paintingHeld) {
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect &r : region) p.drawImage(QRectF(r), under, QRectF(QPointF(r.topLeft()) * scale, QSizeF(r.size()) * scale));
    return;
  }
  QBackingStore *store = window()->backingStore();
  QPaintDevice *device = p.paintEngine() ? p.paintEngine()->paintDevice() : nullptr;
  // A grab of the widgets has no page under it; a device pixel that is not a whole logical one cannot be
  // copied back alone.
  if (!store || !device || device != store->paintDevice() || device->devType() != QInternal::Image) return;
  const bool whole = toDevice.type() <= QTransform::TxScale && toDevice.m22() == scale && scale == std::round(scale) &&
                     toDevice.dx() == std::round(toDevice.dx()) && toDevice.dy() == std::round(toDevice.dy());
  if (!whole || scale < 1) return;
  const auto &page = *static_cast<const QImage *>(device);
  const int k = int(scale);
  if (under.size() != size() * k || under.format() != page.format()) {
    under = QImage(size() * k, page.format());
    underHeld = QRegion();
  }
  QPainter keep(&under);
  keep.setCompositionMode(QPainter::CompositionMode_Source);
  for (const QRect &r : region) keep.drawImage(QRect(r.topLeft() * k, r.size() * k), page, toDevice.mapRect(QRectF(r)).toRect());
  underHeld += region;
}

// A frame of the ring repaints the bubble alone: opaque to Qt for that one repaint, the helper stands
// for the page under it with what it holds, and nothing under it repaints. Whatever else waits to be
// painted goes first, the usual way, so that what it holds is never older than the page.
void KesuIdleNudge::repaintRingFrame() {
  QWidget *top = window();
  QCoreApplication::sendPostedEvents(top, QEvent::UpdateRequest);
  const QWindow *handle = top->windowHandle();
  if (!handle || handle->surfaceType() != QSurface::RasterSurface || !(QRegion(rect()) - underHeld).isEmpty()) {
    bubble->update();
    return;
  }
  paintingHeld = true;
  setAttribute(Qt::WA_OpaquePaintEvent);
  bubble->repaint();
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  paintingHeld = false;
}

// What it holds belongs to where it stood.
void KesuIdleNudge::moveEvent(QMoveEvent *event) {
  underHeld = QRegion();
  WindowLayer::moveEvent(event);
}

void KesuIdleNudge::resizeEvent(QResizeEvent *event) {
  underHeld = QRegion();
  WindowLayer::resizeEvent(event);
}

void KesuIdleNudge::hideEvent(QHideEvent *event) {
  underHeld = QRegion();
  WindowLayer::hideEvent(event);
}

void KesuIdleNudge::paintEvent(QPaintEvent *event) {
  QPainter p(this);
  if (shown == Mode::bubble) {
    paintUnderBubble(p, event->region());
    return;
  }
  underHeld = QRegion();
  p.setRenderHint(QPainter::Antialiasing);
  if (shown == Mode::tucked) {
    QPainterPath tab;
    const QRectF r = rect();
    tab.addRoundedRect(r.adjusted(0, 0, 12, 0), 10, 10);  // rounded on the left; the right runs off the edge
    p.fillPath(tab, accent);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c = r.center();
    p.drawPolyline(QPolygonF({c + QPointF(3, -6), c + QPointF(-3, 0), c + QPointF(3, 6)}));
  } else if (shown == Mode::pill) {
    // The glow: blur 6 + 10p, spread 2p, accent at 0.10 + 0.16p, drawn as fading rings.
    const double blur = 6 + 10 * pulseValue, spread = 2 * pulseValue;
    QColor c = accent;
    const QRectF body = QRectF(pillView->geometry()).adjusted(-spread, -spread, spread, spread);
    const int rings = 6;
    for (int i = rings; i >= 1; --i) {
      const double grow = blur * i / rings;
      c.setAlphaF((0.10 + 0.16 * pulseValue) / rings);
      QPainterPath ring;
      ring.addRoundedRect(body.adjusted(-grow, -grow, grow, grow), body.height() / 2 + grow, body.height() / 2 + grow);
      p.fillPath(ring, c);
    }
  }
}
