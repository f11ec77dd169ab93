/*
 * Keeps a stack of owned routes, each with a view that fills the navigator, and gives every pushed
 * route a completion that receives its result. Pushing, replacing, popping and removing first
 * bring a running entrance to its end, then change the stack, update which views are visible,
 * notify observers and emit routesChanged. Routes leaving that way pass through dispose(), which
 * cuts the link to the navigator, retires the view and completes the result. Barrier presses,
 * Escape and sheet drags go through maybePop(), which asks the route first, whereas pop() does not
 * ask.
 */
#include "kit/ui/navigator.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <functional>

#include "kit/ui/motion.h"
#include "kit/ui/overlay.h"
#include "kit/ui/route_errors.h"
#include "kit/ui/snack_bars.h"

namespace kit {

namespace {
RouteBuildErrorHook &routeBuildErrorHook() {
  static RouteBuildErrorHook hook;
  return hook;
}


// The QPointer turns null by itself when the navigator it points to is destroyed.
QPointer<Navigator> &rootNavigator() {
  static QPointer<Navigator> nav;
  return nav;
}
}  // namespace

// ---- Route ------------------------------------------------------------------------------------------

Route::Route(QString name, Value arguments) : routeName(std::move(name)), routeArguments(std::move(arguments)) {}

// A route destroyed without dispose(), as when its navigator goes, completes here with an empty
// value.
Route::~Route() {
  if (viewWidget) delete viewWidget.data();
  completion->complete({});
}

bool Route::isCurrent() const { return nav && nav->current() == this; }

bool Route::isFirst() const { return nav && !nav->stack.empty() && nav->stack.front().get() == this; }

Task<bool> Route::willPop() {
  if (!willPopHandler) co_return true;
  auto answer = willPopHandler();
  co_return co_await std::move(answer);
}

// An empty function clears the handler; wrapping it would leave a non-empty one that throws when
// asked.
void Route::setWillPop(std::function<bool()> handler) {
  if (!handler) {
    willPopHandler = {};
    return;
  }
  willPopHandler = [handler = std::move(handler)]() -> Task<bool> { co_return handler(); };
}

void Route::setWillPopAsync(std::function<Task<bool>()> handler) { willPopHandler = std::move(handler); }

// The top route is popped, with its leaving animation; one further down is taken out without.
// Neither way asks willPop(). After the route has left its navigator a further call does nothing.
void Route::close(Value result) {
  if (!nav) return;
  if (isCurrent())
    nav->pop(std::move(result));
  else
    nav->removeRoute(this, std::move(result));
}

// Climbs until a direct child of a navigator is the view of one of its routes. A direct child that
// is no route's view, such as an overlay, lets the search go on to outer navigators.
Route *Route::of(QWidget *widget) {
  for (QWidget *w = widget; w; w = w->parentWidget()) {
    auto *nav = qobject_cast<Navigator *>(w->parentWidget());
    if (!nav) continue;
    for (Route *r : nav->routes()) {
      if (r->view() == w) return r;
    }
  }
  return nullptr;
}

void Route::layoutView(const QRect &area) {
  if (viewWidget) viewWidget->setGeometry(area);
}

// ---- PageRoute --------------------------------------------------------------------------------------

PageRoute::PageRoute(Builder b, QString name, Value arguments)
    : Route(std::move(name), std::move(arguments)), builder(std::move(b)) {}

// The route's own transition wins over the theme's. An empty result means the page simply appears.
Route::Entrance PageRoute::entrance() {
  const ThemeData &t = theme();
  const PageTransition kind = transitionOverride.value_or(t.pageTransition);
  QWidget *v = view();
  if (!v || kind == PageTransition::None || t.transitionMs <= 0) return {};
  // The present position is the animation's end, so the view must have been laid out before this
  // is called; install() sees to that.
  const QPoint end = v->pos();
  auto *group = new QParallelAnimationGroup;
  auto *slide = new QPropertyAnimation(v, "pos", group);
  slide->setDuration(t.transitionMs);
  slide->setEndValue(end);
  if (kind == PageTransition::FadeUp) {
    auto *effect = new QGraphicsOpacityEffect(v);
    effect->setOpacity(0);
    v->setGraphicsEffect(effect);
    auto *fade = new QPropertyAnimation(effect, "opacity", group);
    fade->setDuration(t.transitionMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    fade->setEasingCurve(t.transitionCurve);
    // With a height of 800 and an offset of 0.25, the page starts 200 pixels below its place.
    slide->setStartValue(end + QPoint(0, int(std::lround(v->height() * t.transitionOffset))));
    slide->setEasingCurve(t.transitionCurve);
  } else {
    slide->setStartValue(end + QPoint(v->width(), 0));
    slide->setEasingCurve(QEasingCurve::OutCubic);
  }
  // The finishing step removes the opacity effect, so the page is no longer drawn through it. The
  // guard covers a view deleted in the meantime.
  QPointer<QWidget> guard(v);
  return {group, [guard] {
            if (guard) guard->setGraphicsEffect(nullptr);
          }};
}

// ---- PopupRoute and its barrier layer ---------------------------------------------------------------

// Covers the navigator with the barrier colour; takes barrier clicks and Escape.
class ModalLayer : public QWidget {
 public:
  // Strong focus lets the layer receive Escape itself. Without a system background, the pages
  // below show through a translucent barrier colour.
  ModalLayer(PopupRoute *route) : route(route) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.fillRect(rect(), route->barrierColor());
  }
  void mousePressEvent(QMouseEvent *e) override {
    // Accepting the press keeps it from travelling on to the widgets behind the layer.
    e->accept();
    QWidget *holder = route->holder();
    // A press inside the content that no child accepted also arrives here and must not count as a
    // barrier press.
    if (holder && holder->geometry().contains(e->position().toPoint())) return;
    // A layer covered by another route does not react; only the top route may be dismissed this
    // way.
    if (route->barrierDismissible() && route->isCurrent()) {
      detach(route->navigator()->maybePop(), QStringLiteral("Navigator.barrier"));
    }
  }
  void keyPressEvent(QKeyEvent *e) override {
    if (e->key() == Qt::Key_Escape && route->popsOnEscape() && route->isCurrent()) {
      e->accept();
      detach(route->navigator()->maybePop(), QStringLiteral("Navigator.escape"));
      return;
    }
    // A key not used here goes to the base class, which lets it travel on to the parent.
    QWidget::keyPressEvent(e);
  }

 private:
  PopupRoute *route;
};

PopupRoute::PopupRoute(Builder b, QString name, Value arguments)
    : Route(std::move(name), std::move(arguments)), builder(std::move(b)) {}

QColor PopupRoute::barrierColor() const { return barrier.isValid() ? barrier : theme().barrierColor; }

namespace {

// Calls `place` whenever the watched widget asks for a new layout, so that a dialog whose content grows
// (a line of error shown under a field) is placed again at its new size instead of overlapping itself.
class RelayoutOnRequest : public QObject {
 public:
  // Being a child of the watched widget, the filter is destroyed together with it.
  RelayoutOnRequest(QWidget *watched, std::function<void()> place) : QObject(watched), place(std::move(place)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::LayoutRequest && watched == parent()) place();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> place;
};

}  // namespace

// The content sits in a holder, the holder in the barrier layer, and the layer is what the
// navigator treats as the route's view.
QWidget *PopupRoute::buildView(QWidget *content) {
  auto *layer = new ModalLayer(this);
  contentHolder = wrapContent(content);
  contentHolder->setParent(layer);
  // Changing a widget's parent hides it, so it has to be shown again.
  contentHolder->show();
  // A dialog is placed again when its content grows; a sheet decides for itself (wrapContent).
  if (dynamic_cast<DialogRoute *>(this))
    new RelayoutOnRequest(contentHolder, [this, layer] {
      if (contentHolder) contentHolder->setGeometry(contentGeometry(layer->rect(), contentHolder));
    });
  return layer;
}

// The layer is sized first, because the holder's place is computed from the layer's new rectangle.
void PopupRoute::layoutView(const QRect &area) {
  Route::layoutView(area);
  if (view() && contentHolder) contentHolder->setGeometry(contentGeometry(view()->rect(), contentHolder));
}

DialogRoute::DialogRoute(Builder b, QString name, Value arguments)
    : PopupRoute(std::move(b), std::move(name), std::move(arguments)) {}

// Centres the content with at least 40 pixels free at the sides and 24 above and below. In a 1000
// x 700 layer, a 700 x 300 hint with a maxWidth of 560 and no height for width becomes 560 x 300
// at (220, 200).
QRect DialogRoute::contentGeometry(const QRect &layer, QWidget *content) const {
  const QSize hint = content->sizeHint().expandedTo(content->minimumSizeHint());
  const int w = std::max(0, std::min({hint.width(), maxWidth, layer.width() - 80}));
  // Wrapped text needs more height when narrower, so the height is asked for at the width already
  // limited.
  int h = content->hasHeightForWidth() ? content->heightForWidth(w) : hint.height();
  h = std::max(0, std::min(h, layer.height() - 48));
  return QRect(layer.x() + (layer.width() - w) / 2, layer.y() + (layer.height() - h) / 2, w, h);
}

// ---- SheetRoute -------------------------------------------------------------------------------------

namespace {

// The sheet's surface: the drag handle above the content; a drag that no child takes moves the sheet.
class SheetSurface : public QFrame {
 public:
  SheetSurface(SheetRoute *route, QWidget *content, bool handle) : route(route) {
    setObjectName(QStringLiteral("kitSheetSurface"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, handle ? 0 : 8, 0, 0);
    layout->setSpacing(0);
    if (handle) {
      auto *strip = new QWidget(this);
      strip->setObjectName(QStringLiteral("kitSheetDragHandle"));
      strip->setFixedHeight(28);
      strip->setCursor(Qt::OpenHandCursor);
      strip->setAttribute(Qt::WA_TransparentForMouseEvents);  // the surface takes its drags
      // The strip is a plain widget; its handle is painted from the surface's event filter.
      strip->installEventFilter(this);
      layout->addWidget(strip);
    }
    layout->addWidget(content, 1);
  }

 protected:
  // The surface installs this filter on the strip alone, which is what makes the cast valid.
  // Returning true replaces the strip's own painting.
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Paint) {
      auto *strip = static_cast<QWidget *>(watched);
      QPainter p(strip);
      p.setRenderHint(QPainter::Antialiasing);
      QColor c = theme().colors.onSurfaceVariant;
      c.setAlphaF(0.4f);
      p.setPen(Qt::NoPen);
      p.setBrush(c);
      p.drawRoundedRect(QRectF(strip->width() / 2.0 - 16, 12, 32, 4), 2, 2);
      return true;
    }
    return QFrame::eventFilter(watched, event);
  }
  void mousePressEvent(QMouseEvent *e) override {
    // Global coordinates are needed because the surface moves under the pointer; a local position
    // would shift with each move.
    dragStart = e->globalPosition().y();
    dragging = true;
    e->accept();
  }
  void mouseMoveEvent(QMouseEvent *e) override {
    if (!dragging) return;
    // This is the whole distance since the press, not the step since the last move.
    route->dragBy(int(e->globalPosition().y() - dragStart));
    e->accept();
  }
  void mouseReleaseEvent(QMouseEvent *e) override {
    if (!dragging) return;
    dragging = false;
    route->releaseDrag();
    e->accept();
  }

 private:
  SheetRoute *route;
  qreal dragStart = 0;
  bool dragging = false;
};

}  // namespace

SheetRoute::SheetRoute(Builder b, QString name, Value arguments)
    : PopupRoute(std::move(b), std::move(name), std::move(arguments)) {}

QWidget *SheetRoute::wrapContent(QWidget *content) {
  auto *surface = new SheetSurface(this, content, dragHandle);
  // A sheet as tall as its content follows it when it grows or shrinks, so that what appears at its
  // end (the button under a search's result) stays on screen; it keeps its drag offset meanwhile.
  if (heightFraction <= 0)
    new RelayoutOnRequest(surface, [this, surface] {
      QWidget *layer = surface->parentWidget();
      if (!layer) return;
      const QRect placed = contentGeometry(layer->rect(), surface);
      // Only a changed height moves the sheet, so layout requests that leave it as it is cost no
      // new geometry.
      if (placed.height() != surface->height()) surface->setGeometry(placed);
    });
  return surface;
}

// Places the sheet at the bottom, centred. In an 800 x 600 layer with a maxWidth of 640, content
// 400 high lands at (80, 200); content 700 high is cut to 540.
QRect SheetRoute::contentGeometry(const QRect &layer, QWidget *content) const {
  const int w = std::min(layer.width(), maxWidth);
  int h;
  if (heightFraction > 0) {
    h = int(std::lround(layer.height() * std::min(heightFraction, 1.0)));
  } else {
    const int natural = content->hasHeightForWidth() ? content->heightForWidth(w) : content->sizeHint().height();
    h = std::min(natural, int(layer.height() * 0.9));
  }
  // QRect::bottom() is one less than top plus height, hence the + 1. The drag offset pushes the
  // sheet down without changing its size.
  return QRect(layer.x() + (layer.width() - w) / 2, layer.bottom() + 1 - h + dragOffset, w, h);
}

void SheetRoute::dragBy(int dy) {
  // Dragging upwards gives a negative distance, which counts as 0, so the sheet does not rise
  // above its resting place.
  dragOffset = std::max(0, dy);
  if (navigator()) layoutView(navigator()->rect());
}

void SheetRoute::releaseDrag() {
  QWidget *h = holder();
  // A sheet 400 high has to be dragged more than 120 pixels to be dismissed; a shorter drag puts
  // it back.
  const bool dismiss = h && dragOffset > h->height() * 0.3;
  dragOffset = 0;
  if (dismiss && isCurrent()) {
    detach(navigator()->maybePop(), QStringLiteral("SheetRoute.drag"));
  } else if (navigator()) {
    layoutView(navigator()->rect());
  }
}

Route::Entrance SheetRoute::entrance() {
  QWidget *h = holder();
  if (!h || !view()) return {};
  auto *slide = new QPropertyAnimation(h, "pos");
  slide->setDuration(250);
  // The slide starts with the sheet's top at the lower edge of the view, so it is wholly out of
  // sight, and ends where the layout has already put it.
  slide->setStartValue(QPoint(h->x(), view()->height()));
  slide->setEndValue(h->pos());
  slide->setEasingCurve(QEasingCurve::OutCubic);
  return {slide, {}};
}

// ---- NavigatorObserver ------------------------------------------------------------------------------

NavigatorObserver::~NavigatorObserver() {
  // Works on a copy, because removeObserver() erases from the attached list during the loop.
  auto navs = attached;
  for (auto &nav : navs) {
    if (nav) nav->removeObserver(this);
  }
}

// ---- Navigator --------------------------------------------------------------------------------------

Navigator::Navigator(QWidget *parent) : QWidget(parent) {
  // The first navigator made becomes the root and stays so until it is destroyed or setRoot()
  // names another.
  if (!rootNavigator()) rootNavigator() = this;
}

// The transition ends while its route still exists, and the observers are detached before the
// routes go, so tearing down the stack notifies none of them.
Navigator::~Navigator() {
  finishTransition();
  for (auto *o : std::vector<NavigatorObserver *>(observers)) removeObserver(o);
  // Routes complete (empty) in their destructors, top first.
  while (!stack.empty()) {
    auto r = std::move(stack.back());
    stack.pop_back();
    // Whatever runs on completion finds a route without a navigator, on which close() does
    // nothing.
    r->nav = nullptr;
  }
  if (rootNavigator() == this) rootNavigator() = nullptr;
}

// The loop runs over a copy and checks each observer against the live list, so a callback may
// remove itself or others. One added during a callback is first told of the next event.
template <typename F>
void Navigator::notify(F &&f) {
  for (auto *o : std::vector<NavigatorObserver *>(observers)) {
    if (std::find(observers.begin(), observers.end(), o) != observers.end()) f(o);
  }
}

void setRouteBuildErrorHook(RouteBuildErrorHook hook) { routeBuildErrorHook() = std::move(hook); }

// A hook that is unset, returns null or throws leads to the warning and a blank widget, so the
// caller gets a widget in each of these cases.
QWidget *contentForFailedBuild(std::exception_ptr error, const QString &routeName) {
  if (const RouteBuildErrorHook &hook = routeBuildErrorHook()) {
    try {
      if (QWidget *panel = hook(error, routeName)) return panel;
    } catch (...) {
    }
  }
  try {
    // Rethrowing is how the message is reached, since an exception_ptr does not expose what it
    // holds.
    std::rethrow_exception(error);
  } catch (const std::exception &e) {
    qWarning("Building the route \"%s\" failed: %s", qPrintable(routeName), e.what());
  } catch (...) {
    qWarning("Building the route \"%s\" failed", qPrintable(routeName));
  }
  return new QWidget;
}


QList<Route *> Navigator::routes() const {
  QList<Route *> list;
  for (auto &r : stack) list << r.get();
  return list;
}

Route *Navigator::below(Route *route) const {
  // Starts at 1, as the bottom route has nothing below it; that route and one not on the stack
  // both give null.
  for (size_t i = 1; i < stack.size(); ++i) {
    if (stack[i].get() == route) return stack[i - 1].get();
  }
  return nullptr;
}

void Navigator::install(Route *route) {
  // Set before the content is built, so the builder can already reach the navigator through its
  // route.
  route->nav = this;
  QWidget *content = nullptr;
  try {
    content = route->buildContent();
  } catch (...) {
    // The route is already on the stack at this point, so a throwing builder must still leave it
    // with a view.
    content = contentForFailedBuild(std::current_exception(), route->name());
  }
  if (!content) content = new QWidget;
  route->content = content;
  QWidget *view = route->buildView(content);
  route->viewWidget = view;
  view->setParent(this);
  route->layoutView(rect());
  view->show();
  view->raise();
  // The new view was just raised above everything, so the overlay's entries have to be lifted over
  // it again.
  if (overlayLayer) overlayLayer->raiseEntries();
  // A dialog whose content took the focus as it was shown (a scanner's field) keeps it there.
  QWidget *focused = view->window()->focusWidget();
  // A popup's layer needs the focus to hear Escape; an opaque page is left to manage its own.
  if (!route->opaque() && !(focused && view->isAncestorOf(focused))) view->setFocus();
}

std::shared_ptr<detail::RouteCompletion> Navigator::pushRoute(std::unique_ptr<Route> route) {
  finishTransition();
  Route *r = route.get();
  // The completion is shared and fetched before the route is moved into the stack, so the caller
  // can hold it after the route has been deleted.
  auto completion = r->completion;
  Route *previous = current();
  stack.push_back(std::move(route));
  install(r);
  if (Motion::enabled() && isVisible()) {
    Route::Entrance e = r->entrance();
    if (e.animation) {
      transitionAnimation = e.animation;
      transitionFinish = std::move(e.finish);
      // Must be set before updateVisibility(), which keeps the page below visible for as long as
      // this route is entering.
      transitioning = r;
      connect(e.animation, &QAbstractAnimation::finished, this, &Navigator::finishTransition);
      e.animation->start();
    }
  }
  updateVisibility();
  notify([&](NavigatorObserver *o) { o->didPush(r, previous); });
  emit routesChanged();
  return completion;
}

// Swaps without any animation. The result goes to the old route, and on an empty stack this adds
// the route and tells observers that nothing was replaced.
std::shared_ptr<detail::RouteCompletion> Navigator::replaceTop(std::unique_ptr<Route> route, Value result) {
  finishTransition();
  std::unique_ptr<Route> old;
  if (!stack.empty()) {
    old = std::move(stack.back());
    stack.pop_back();
  }
  Route *r = route.get();
  auto completion = r->completion;
  stack.push_back(std::move(route));
  install(r);
  updateVisibility();
  // Observers are told before the old route is disposed of, so they can still look at it.
  notify([&](NavigatorObserver *o) { o->didReplace(r, old.get()); });
  if (old) dispose(std::move(old), std::move(result));
  emit routesChanged();
  return completion;
}

// Serves both the natural end of an entrance and one cut short, and may be called when none is
// running. The other stack operations call it before touching the stack, so the entering route is
// still there.
void Navigator::finishTransition() {
  if (!transitionAnimation) {
    transitioning = nullptr;
    return;
  }
  QAbstractAnimation *anim = transitionAnimation;
  // Clearing the member and disconnecting first keeps stop() from leading back into this method.
  transitionAnimation = nullptr;
  disconnect(anim, nullptr, this, nullptr);
  anim->stop();
  // Jumping to the end applies the final values even when the animation was interrupted early.
  anim->setCurrentTime(anim->totalDuration());
  if (transitionFinish) transitionFinish();
  transitionFinish = {};
  anim->deleteLater();
  Route *r = transitioning;
  transitioning = nullptr;
  // The animation's end position was fixed when it started, so the view is laid out again for the
  // present size.
  if (r && r->nav == this) r->layoutView(rect());
  updateVisibility();
}

void Navigator::updateVisibility() {
  // Visible: the top route down to the highest opaque one; an entering page still shows what is below.
  size_t firstVisible = 0;
  // With page A, page B and a dialog, the search stops at B: B and the dialog show, A is hidden.
  // While B is still entering it is passed over, so A stays visible too. With no opaque route
  // found, all are shown.
  for (size_t i = stack.size(); i-- > 0;) {
    Route *r = stack[i].get();
    if (r->opaque() && r != transitioning) {
      firstVisible = i;
      break;
    }
  }
  for (size_t i = 0; i < stack.size(); ++i) {
    QWidget *v = stack[i]->view();
    if (v) v->setVisible(i >= firstVisible);
  }
}

// The link to the navigator goes first, so a close() made while the result is delivered has no
// effect. Deletion waits for the event loop, as the call may come from a handler inside the route.
void Navigator::dispose(std::unique_ptr<Route> route, Value result, bool animated) {
  route->nav = nullptr;
  retire(route.get(), animated);
  route->completion->complete(std::move(result));
  route.release()->deleteLater();
}

void Navigator::retire(Route *route, bool animated) {
  QWidget *v = route->view();
  if (!v) return;
  if (animated && Motion::enabled() && v->isVisible()) {
    // The view itself goes at once, so that what it hands back on hiding comes back in time; a still of
    // it leaves in its place.
    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("leavingRoute"));
    // The still has to be taken before the view is hidden below.
    picture->setPixmap(v->grab());
    picture->setGeometry(v->geometry());
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (QAbstractAnimation *leaving = route->exit(picture)) {
      // The picture owns the animation, so deleting the picture at the end frees both.
      leaving->setParent(picture);
      connect(leaving, &QAbstractAnimation::finished, picture, &QObject::deleteLater);
      picture->show();
      picture->raise();
      if (overlayLayer) overlayLayer->raiseEntries();
      leaving->start();
    } else {
      delete picture;
    }
  }
  v->hide();
  v->deleteLater();  // may be the sender of the click that closes it
}

// Hands over ownership, or gives null for a route that is not on this stack, which removeRoute()
// treats as nothing to do.
std::unique_ptr<Route> Navigator::takeRoute(Route *route) {
  for (auto it = stack.begin(); it != stack.end(); ++it) {
    if (it->get() == route) {
      auto taken = std::move(*it);
      stack.erase(it);
      return taken;
    }
  }
  return nullptr;
}

// Pops without asking willPop() and will also take the last route; maybePop() has the checks.
void Navigator::pop(Value result) {
  finishTransition();
  if (stack.empty()) return;
  auto r = std::move(stack.back());
  stack.pop_back();
  Route *previous = current();
  updateVisibility();
  // Only a popup below gets the focus back, so that its layer hears Escape again.
  if (previous && !previous->opaque() && previous->view()) previous->view()->setFocus();
  notify([&](NavigatorObserver *o) { o->didPop(r.get(), previous); });
  dispose(std::move(r), std::move(result), true);
  emit routesChanged();
}

// True means the request was dealt with, even when the route refused; false means there was
// nothing to pop.
Task<bool> Navigator::maybePop(Value result) {
  QPointer<Route> top = current();
  if (!top) co_return false;
  QPointer<Navigator> self(this);
  auto asked = top->willPop();
  const bool allowed = co_await std::move(asked);
  // The answer may take a while. If the navigator or route is gone by then, or another route has
  // come on top, nothing is popped, so the answer cannot close the wrong route.
  if (!self || !top || !top->isCurrent()) co_return true;
  if (!allowed) co_return true;
  if (!canPop()) co_return false;
  pop(std::move(result));
  co_return true;
}

// The bottom route stays even when the predicate accepts none. Each popped route completes with an
// empty value and is not asked first.
void Navigator::popUntil(const std::function<bool(Route *)> &predicate) {
  while (stack.size() > 1 && !predicate(current())) pop();
}

void Navigator::popToFirst() {
  while (stack.size() > 1) pop();
}

void Navigator::removeRoute(Route *route, Value result) {
  finishTransition();
  // Has to be looked up before the route is taken out, since its neighbour cannot be found
  // afterwards.
  Route *previous = below(route);
  auto r = takeRoute(route);
  if (!r) return;
  updateVisibility();
  notify([&](NavigatorObserver *o) { o->didRemove(r.get(), previous); });
  dispose(std::move(r), std::move(result));
  emit routesChanged();
}

void Navigator::addObserver(NavigatorObserver *observer) {
  if (!observer || std::find(observers.begin(), observers.end(), observer) != observers.end()) return;
  observers.push_back(observer);
  // The link is kept on both sides, so whichever is destroyed first can detach itself from the
  // other.
  observer->attached.push_back(this);
}

void Navigator::removeObserver(NavigatorObserver *observer) {
  observers.erase(std::remove(observers.begin(), observers.end(), observer), observers.end());
  if (!observer) return;
  auto &a = observer->attached;
  // Entries of navigators already destroyed are cleared out on the same pass.
  a.erase(std::remove_if(a.begin(), a.end(), [this](const QPointer<Navigator> &n) { return !n || n == this; }),
          a.end());
}

Overlay *Navigator::overlay() {
  if (!overlayLayer) overlayLayer = new Overlay(this);
  return overlayLayer;
}

SnackBars *Navigator::snackBars() {
  if (!snacks) snacks = new SnackBars(this);
  return snacks;
}

// The widget itself counts if it is a navigator. With the flag set, the climb continues to the
// outermost one among its ancestors, which need not be the one root() returns.
Navigator *Navigator::of(QWidget *widget, bool rootNavigator) {
  Navigator *found = nullptr;
  for (QWidget *w = widget; w; w = w->parentWidget()) {
    if (auto *nav = qobject_cast<Navigator *>(w)) {
      found = nav;
      if (!rootNavigator) break;
    }
  }
  return found;
}

Navigator *Navigator::root() { return rootNavigator(); }

void Navigator::setRoot(Navigator *navigator) { rootNavigator() = navigator; }

void Navigator::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // A running entrance aims at positions from the old size, so it is ended before the routes are
  // laid out. Hidden routes are resized too and are ready when uncovered.
  if (transitioning) finishTransition();
  for (auto &r : stack) r->layoutView(rect());
  if (overlayLayer) overlayLayer->relayout();
}

}  // namespace kit
