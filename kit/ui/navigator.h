#pragma once
// A stack of routes in a window. Pushing a route gives a task that completes with the value the route is
// popped with; routes below the top stay alive (their state kept) but hidden under an opaque route.

#include <QPointer>
#include <QWidget>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "kit/completer.h"
#include "kit/task.h"
#include "kit/ui/theme.h"
#include "kit/value.h"

class QAbstractAnimation;

namespace kit {

class Navigator;
class Overlay;
class SnackBars;

namespace detail {

// The result of one pushed route, shared by the route and the task awaiting it. Waiters resume from
// the event loop, so that code after the await never runs inside the navigator's own bookkeeping.
struct RouteCompletion {
  Completer<Value> outcome{ResumeFrom::eventLoop};
  void complete(Value result) { outcome.complete(std::move(result)); }
};

template <typename T>
T fromRouteValue(const Value &v) {
  if constexpr (std::is_same_v<T, Value>) {
    return v;
  } else if constexpr (std::is_same_v<T, bool>) {
    return v.asBool();
  } else if constexpr (std::is_integral_v<T>) {
    return T(v.asInt());
  } else if constexpr (std::is_floating_point_v<T>) {
    return T(v.asDouble());
  } else if constexpr (std::is_same_v<T, QString>) {
    return v.asString();
  } else if constexpr (std::is_same_v<T, Map>) {
    return v.asMap();
  } else if constexpr (std::is_same_v<T, List>) {
    return v.asList();
  } else {
    // std::optional<U>: empty when the route was removed or popped without a value.
    if (v.isNull()) return T{};
    return T{fromRouteValue<typename T::value_type>(v)};
  }
}

}  // namespace detail

class Route : public QObject {
  Q_OBJECT
 public:
  explicit Route(QString name = {}, Value arguments = {});
  ~Route() override;

  const QString &name() const { return routeName; }
  const Value &arguments() const { return routeArguments; }
  Navigator *navigator() const { return nav; }
  bool isCurrent() const;
  bool isFirst() const;
  bool isActive() const { return nav != nullptr; }

  // An opaque route hides the routes below it; a popup (dialog, sheet) leaves them visible under its
  // barrier.
  virtual bool opaque() const = 0;
  // Whether Escape asks this route to pop while it is on top.
  virtual bool popsOnEscape() const { return !opaque(); }

  // The route's own content, built on the first push; null before.
  QWidget *widget() const { return content; }
  // What the navigator lays out: the content for a page, the barrier layer holding it for a popup.
  QWidget *view() const { return viewWidget; }

  // Back interception: maybePop() asks the route first. The default allows the pop unless a handler
  // set here says no.
  virtual Task<bool> willPop();
  void setWillPop(std::function<bool()> handler);
  void setWillPopAsync(std::function<Task<bool>()> handler);

  // Ends this route with `result`, wherever it is in the stack (a pop when it is on top).
  void close(Value result = {});

  // The route whose content holds `widget`, or null.
  static Route *of(QWidget *widget);

 protected:
  virtual QWidget *buildContent() = 0;
  // Wraps the content into the widget placed in the navigator; the default places the content itself.
  virtual QWidget *buildView(QWidget *content) { return content; }
  // Places the view inside the navigator's rectangle.
  virtual void layoutView(const QRect &area);
  // The entrance animation (not started) and what ends it; none by default. The navigator runs it only
  // while kit::Motion is enabled, and jumps it to its end when the stack changes meanwhile.
  struct Entrance {
    QAbstractAnimation *animation = nullptr;
    std::function<void()> finish;
  };
  virtual Entrance entrance() { return {}; }
  // The exit animation (not started) of a route popped off the top, played on `picture`: a still of the
  // route's view laid over its place. None by default. The route and its view go at once, as without
  // an exit, and the picture goes when the animation ends. Asked only while kit::Motion is enabled and
  // the view is shown.
  virtual QAbstractAnimation *exit(QWidget *picture) {
    Q_UNUSED(picture)
    return nullptr;
  }

 private:
  friend class Navigator;
  QString routeName;
  Value routeArguments;
  Navigator *nav = nullptr;
  QPointer<QWidget> content;
  QPointer<QWidget> viewWidget;
  std::shared_ptr<detail::RouteCompletion> completion = std::make_shared<detail::RouteCompletion>();
  std::function<Task<bool>()> willPopHandler;
};

// A full page filling the navigator, entering with the theme's page transition.
class PageRoute : public Route {
  Q_OBJECT
 public:
  using Builder = std::function<QWidget *()>;
  explicit PageRoute(Builder builder, QString name = {}, Value arguments = {});
  bool opaque() const override { return true; }
  // Overrides the theme's transition for this page.
  void setTransition(PageTransition transition) { transitionOverride = transition; }

 protected:
  QWidget *buildContent() override { return builder(); }
  Entrance entrance() override;

 private:
  Builder builder;
  std::optional<PageTransition> transitionOverride;
};

// A route floating over a modal barrier: the base of dialogs and sheets.
class PopupRoute : public Route {
  Q_OBJECT
 public:
  using Builder = std::function<QWidget *()>;
  PopupRoute(Builder builder, QString name, Value arguments);
  bool opaque() const override { return false; }

  bool barrierDismissible() const { return dismissible; }
  void setBarrierDismissible(bool on) { dismissible = on; }
  QColor barrierColor() const;  // invalid: the theme's barrier colour
  void setBarrierColor(const QColor &color) { barrier = color; }

 protected:
  QWidget *buildContent() override { return builder(); }
  QWidget *buildView(QWidget *content) override;
  void layoutView(const QRect &area) override;
  // The widget that holds the content over the barrier (the content itself by default).
  virtual QWidget *wrapContent(QWidget *content) { return content; }
  // Where the content goes inside the barrier layer.
  virtual QRect contentGeometry(const QRect &layer, QWidget *content) const = 0;
  QWidget *holder() const { return contentHolder; }

 private:
  friend class ModalLayer;
  Builder builder;
  bool dismissible = true;
  QColor barrier;
  QPointer<QWidget> contentHolder;
};

// A dialog centred over the barrier, at its size hint within the navigator's margins.
class DialogRoute : public PopupRoute {
  Q_OBJECT
 public:
  explicit DialogRoute(Builder builder, QString name = {}, Value arguments = {});
  void setMaxWidth(int width) { maxWidth = width; }

 protected:
  QRect contentGeometry(const QRect &layer, QWidget *content) const override;

 private:
  int maxWidth = 560;
};

// A bottom sheet: slides up from the bottom edge, with an optional drag handle; dragging it down far
// enough dismisses it.
class SheetRoute : public PopupRoute {
  Q_OBJECT
 public:
  explicit SheetRoute(Builder builder, QString name = {}, Value arguments = {});
  void setShowDragHandle(bool on) { dragHandle = on; }
  bool showDragHandle() const { return dragHandle; }
  // 0: the content's own height (at most 90 % of the navigator); else that fraction of it.
  void setHeightFraction(double fraction) { heightFraction = fraction; }
  void setMaxWidth(int width) { maxWidth = width; }

  // Drag by `dy` pixels from the resting place (positive: down); release decides.
  void dragBy(int dy);
  void releaseDrag();

 protected:
  QWidget *wrapContent(QWidget *content) override;
  QRect contentGeometry(const QRect &layer, QWidget *content) const override;
  Entrance entrance() override;

 private:
  bool dragHandle = true;
  double heightFraction = 0;
  int maxWidth = 640;
  int dragOffset = 0;
};

class NavigatorObserver {
 public:
  virtual ~NavigatorObserver();
  virtual void didPush(Route *route, Route *previous) { Q_UNUSED(route) Q_UNUSED(previous) }
  virtual void didPop(Route *route, Route *previous) { Q_UNUSED(route) Q_UNUSED(previous) }
  virtual void didRemove(Route *route, Route *previous) { Q_UNUSED(route) Q_UNUSED(previous) }
  virtual void didReplace(Route *newRoute, Route *oldRoute) { Q_UNUSED(newRoute) Q_UNUSED(oldRoute) }

 private:
  friend class Navigator;
  std::vector<QPointer<Navigator>> attached;
};

class Navigator : public QWidget {
  Q_OBJECT
 public:
  explicit Navigator(QWidget *parent = nullptr);
  ~Navigator() override;

  // Pushes `route`; the task completes with the value it is popped with (empty when it is removed
  // without one, or when the navigator goes away).
  template <typename T = Value>
  Task<T> push(std::unique_ptr<Route> route) {
    auto popped = pushRoute(std::move(route))->outcome.future();
    Value v = co_await popped;
    co_return detail::fromRouteValue<T>(v);
  }
  // Replaces the current route with `route`; the old one completes with `result`.
  template <typename T = Value>
  Task<T> pushReplacement(std::unique_ptr<Route> route, Value result = {}) {
    auto popped = replaceTop(std::move(route), std::move(result))->outcome.future();
    Value v = co_await popped;
    co_return detail::fromRouteValue<T>(v);
  }

  // Pops the top route with `result`; does nothing without routes.
  void pop(Value result = {});
  // Asks the top route (willPop) and pops it when it agrees and is not the only route. True when the
  // request was handled (popped or intercepted), false when there was nothing to pop.
  Task<bool> maybePop(Value result = {});
  // Pops routes from the top until `predicate` holds for the current one.
  void popUntil(const std::function<bool(Route *)> &predicate);
  void popToFirst();
  // Takes `route` out of the stack, wherever it is.
  void removeRoute(Route *route, Value result = {});

  bool canPop() const { return stack.size() > 1; }
  QList<Route *> routes() const;
  Route *current() const { return stack.empty() ? nullptr : stack.back().get(); }

  void addObserver(NavigatorObserver *observer);
  void removeObserver(NavigatorObserver *observer);

  // The layers above every route of this navigator, and its snack bars.
  Overlay *overlay();
  SnackBars *snackBars();

  // The nearest navigator holding `widget` (the widget itself when it is one); with `rootNavigator`,
  // the outermost one.
  static Navigator *of(QWidget *widget, bool rootNavigator = false);
  // The application's navigator: the first one created, unless another was set.
  static Navigator *root();
  static void setRoot(Navigator *navigator);

 signals:
  void routesChanged();

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  friend class Route;
  std::shared_ptr<detail::RouteCompletion> pushRoute(std::unique_ptr<Route> route);
  std::shared_ptr<detail::RouteCompletion> replaceTop(std::unique_ptr<Route> route, Value result);
  void install(Route *route);
  std::unique_ptr<Route> takeRoute(Route *route);
  void dispose(std::unique_ptr<Route> route, Value result, bool animated = false);
  void finishTransition();
  // Hides and deletes a departing view, after its exit animation when it has one.
  void retire(Route *route, bool animated);
  void updateVisibility();
  Route *below(Route *route) const;
  template <typename F>
  void notify(F &&f);

  std::vector<std::unique_ptr<Route>> stack;
  std::vector<NavigatorObserver *> observers;
  Overlay *overlayLayer = nullptr;
  SnackBars *snacks = nullptr;
  QPointer<QAbstractAnimation> transitionAnimation;
  std::function<void()> transitionFinish;
  Route *transitioning = nullptr;
};

}  // namespace kit
