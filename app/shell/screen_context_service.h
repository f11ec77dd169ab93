#pragma once
// Where the user is, for the assistant: the context of the screen in front, the last real screen before
// it, and the idle nudge that invites the user to ask Kesu after a minute without a press.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <unordered_map>
#include <vector>

#include "kit/notifier.h"
#include "kit/ui/navigator.h"

namespace kit {
class Timer;
}

struct ScreenContext {
  QString id;
  QString title;
  QString description;
  bool assistantOffered = false;
  QStringList suggestions;

  bool operator==(const ScreenContext &) const = default;

  // The contexts of the system's screens.
  static const ScreenContext &unknown();
  static const ScreenContext &kesu();
  static const ScreenContext &chats();
  static const ScreenContext &profile();
  static const ScreenContext &wallet();  // the wallet and its history
  static const ScreenContext &bills();
  static const ScreenContext &withdraw();
  static const ScreenContext &cashbook();
  static const ScreenContext &businessDocuments();
};

class ScreenContextService : public kit::ChangeNotifier {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds idleDelay{60'000};

  explicit ScreenContextService(QObject *parent = nullptr);
  ~ScreenContextService() override;

  const ScreenContext &current() const { return currentContext; }
  const ScreenContext &previous() const { return previousContext; }
  bool nudgeVisible() const { return nudgeShown; }
  bool idleTimerRunning() const;

  void setActive(const ScreenContext &context);
  void noteActivity();
  void dismissNudge();
  // Cancels the idle timer; the service stays readable but never raises the nudge again.
  void dispose();

  // Calls noteActivity() on every mouse, touch or tablet press that lands anywhere in `window` (dialogs
  // and sheets included), without consuming it.
  void watchPresses(QWidget *window);

  // The service that the view tree above `widget` provides: set with provide() on an ancestor, or an
  // ancestor's direct child service. Null when there is none.
  static ScreenContextService *of(const QWidget *widget);
  static void provide(QWidget *scope, ScreenContextService *service);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void restartIdleTimer();

  ScreenContext currentContext = ScreenContext::unknown();
  ScreenContext previousContext = ScreenContext::unknown();
  kit::Timer *idle = nullptr;
  bool nudgeShown = false;
  bool dismissed = false;
  bool disposed = false;
  QPointer<QWidget> watchedWindow;
};

// What a subscriber hears from TalvikRouteObserver about its own route.
class RouteAware {
 public:
  virtual ~RouteAware();
  virtual void didPush() {}      // the route was shown (the first subscription counts)
  virtual void didPopNext() {}   // the route above it was closed
  virtual void didPushNext() {}  // a page, dialog or sheet was pushed over it
  virtual void didPop() {}       // the route itself was closed
};

// The one route observer of the application's navigator that tells subscribed screens about their route.
class TalvikRouteObserver : public kit::NavigatorObserver {
 public:
  // Subscribing the same subscriber to the same route again does nothing.
  void subscribe(RouteAware *subscriber, kit::Route *route);
  void unsubscribe(RouteAware *subscriber);
  bool isSubscribed(const RouteAware *subscriber) const;

  void didPush(kit::Route *route, kit::Route *previous) override;
  void didPop(kit::Route *route, kit::Route *previous) override;
  void didRemove(kit::Route *route, kit::Route *previous) override;

 private:
  std::vector<RouteAware *> subscribersOf(kit::Route *route) const;
  std::unordered_map<kit::Route *, std::vector<RouteAware *>> routes;
};

TalvikRouteObserver &talvikRouteObserver();

// A screen that reports its ScreenContext whenever its route is shown, and "unknown" when something is
// pushed over it. The screen passes itself: `class WalletScreen : public QWidget, public ScreenContextAware`
// with `ScreenContextAware(this)` in its constructor's initialiser list after QWidget.
class ScreenContextAware : public RouteAware {
 public:
  explicit ScreenContextAware(QWidget *screen);
  ~ScreenContextAware() override;

  virtual ScreenContext screenContext() const = 0;

  // Looks the service up once and subscribes to the route observer for the screen's route. Runs by
  // itself once the screen has been placed; calling it again is harmless.
  void didChangeDependencies();
  void didPush() override;
  void didPopNext() override;
  void didPushNext() override;

 protected:
  ScreenContextService *screenContextService() const { return service; }

 private:
  class Hook;
  QPointer<ScreenContextService> service;
  QPointer<Hook> hook;  // a child of the screen widget
  bool lookedUp = false;
};
