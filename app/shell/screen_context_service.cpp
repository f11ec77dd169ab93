/*
 * Tracks which screen is in front, so that the assistant knows where the user is and can show a
 * nudge after a quiet spell. A screen's Hook queues a lookup that finds the service and the
 * screen's route; subscribing to the route observer then makes the screen report its context
 * through setActive(), and later pushes and pops switch that to unknown and back. A change of
 * context resets the idle timer, and presses seen by the application-wide event filter push it
 * back. Screens send their reports through the event loop, so the order of queuing decides which
 * context wins.
 */
#include "app/shell/screen_context_service.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVariant>

#include <algorithm>

#include "kit/clock.h"

namespace {

const char *const serviceProperty = "talvik.screenContextService";

ScreenContext make(QString id, QString title, QString description, bool offered, QStringList suggestions = {}) {
  return ScreenContext{std::move(id), std::move(title), std::move(description), offered, std::move(suggestions)};
}

}  // namespace

// ---- the contexts ------------------------------------------------------------------------------------

const ScreenContext &ScreenContext::unknown() {
  // Built on the first call, so the service's member initialisers can use it whatever the order of
  // static construction. It is not offered, which keeps the idle timer stopped while a dialog
  // covers a screen.
  static const ScreenContext c =
      make(QStringLiteral("unknown"), QStringLiteral("Talvik"), QStringLiteral("The user is somewhere in the Talvik app."), false);
  return c;
}

const ScreenContext &ScreenContext::kesu() {
  static const ScreenContext c =
      make(QStringLiteral("kesu"), QStringLiteral("Kesu SI"), QStringLiteral("The Kesu SI chat screen itself."), false);
  return c;
}

// The suggestions are filled in although the assistant is not offered: in this service the flag
// gates just the idle timer.
const ScreenContext &ScreenContext::chats() {
  static const ScreenContext c =
      make(QStringLiteral("chats"), QStringLiteral("Chats"),
           QStringLiteral("The Talvik chat list, showing the user's conversations."), false,
           {QStringLiteral("Help me write a reply"), QStringLiteral("Summarize a long message"),
            QStringLiteral("Translate a message to Hausa")});
  return c;
}

const ScreenContext &ScreenContext::profile() {
  static const ScreenContext c = make(
      QStringLiteral("profile"), QStringLiteral("Profile"),
      QStringLiteral("The user's Talvik profile screen, where they edit their name, username, photo, and account settings."),
      false,
      {QStringLiteral("Write a short bio for my profile"), QStringLiteral("How do I change my username?"),
       QStringLiteral("Who can see my profile?")});
  return c;
}

const ScreenContext &ScreenContext::wallet() {
  static const ScreenContext c =
      make(QStringLiteral("wallet"), QStringLiteral("Wallet"),
           QStringLiteral("The Talvik Wallet screen, where the user can see their balance, fund the wallet, send money, "
                          "withdraw to a bank account, and open their transaction history."),
           true,
           {QStringLiteral("How do I fund my wallet?"), QStringLiteral("Why is my withdrawal still pending?"),
            QStringLiteral("Explain the charges on my last transfer")});
  return c;
}

const ScreenContext &ScreenContext::bills() {
  static const ScreenContext c =
      make(QStringLiteral("bills"), QStringLiteral("Bills"),
           QStringLiteral("The bill payment screen, used for airtime, data, electricity tokens, and cable TV "
                          "subscriptions, paid from the Talvik Wallet."),
           true,
           {QStringLiteral("How do I buy an electricity token?"), QStringLiteral("I paid but did not get my token"),
            QStringLiteral("Which meter number should I use?")});
  return c;
}

const ScreenContext &ScreenContext::withdraw() {
  static const ScreenContext c =
      make(QStringLiteral("withdraw"), QStringLiteral("Withdraw"),
           QStringLiteral("The withdrawal screen, where the user moves money from their Talvik Wallet to a Nigerian "
                          "bank account."),
           true,
           {QStringLiteral("How long does a withdrawal take?"), QStringLiteral("Why was my account name not found?"),
            QStringLiteral("What are the withdrawal limits?")});
  return c;
}

const ScreenContext &ScreenContext::cashbook() {
  static const ScreenContext c =
      make(QStringLiteral("cashbook"), QStringLiteral("Cashbook"),
           QStringLiteral("The Kesu Cashbook, a simple money-in / money-out record for a small business."), true,
           {QStringLiteral("How do I record money in?"), QStringLiteral("Show me how to read this month"),
            QStringLiteral("What counts as an expense?")});
  return c;
}

const ScreenContext &ScreenContext::businessDocuments() {
  static const ScreenContext c =
      make(QStringLiteral("business_documents"), QStringLiteral("Business Documents"),
           QStringLiteral("The Business Workspace document screen, where the user generates business documents "
                          "(invoices, quotes, proposals, letters) from their saved business profile and exports them "
                          "to PDF or Word."),
           true,
           {QStringLiteral("Draft an invoice for a new customer"), QStringLiteral("Write a proposal cover letter"),
            QStringLiteral("What should a quotation include?")});
  return c;
}

// ---- the service -------------------------------------------------------------------------------------

ScreenContextService::ScreenContextService(QObject *parent) : kit::ChangeNotifier(parent), idle(new kit::Timer(this)) {
  // No check of dismissed or disposed is needed here, because dismissNudge() and dispose() stop
  // the timer and restartIdleTimer() refuses to start it again.
  connect(idle, &kit::Timer::timeout, this, [this] {
    nudgeShown = true;
    notifyListeners();
  });
}

ScreenContextService::~ScreenContextService() { dispose(); }

bool ScreenContextService::idleTimerRunning() const { return idle->isActive(); }

void ScreenContextService::setActive(const ScreenContext &context) {
  // Contexts are told apart by id alone, so two screens sharing an id would count as one. A
  // repeated report leaves the timer, the nudge and a dismissal as they were.
  if (context.id == currentContext.id) return;
  // Kesu and unknown never become the previous context. Going from wallet to unknown (a dialog
  // opens) to kesu leaves previous() at wallet, the last real screen.
  if (currentContext.id != ScreenContext::kesu().id && currentContext.id != ScreenContext::unknown().id)
    previousContext = currentContext;
  currentContext = context;
  // A dismissal lasts until the context changes, so these flags must be cleared before
  // restartIdleTimer(), which reads dismissed.
  dismissed = false;
  nudgeShown = false;
  restartIdleTimer();
  notifyListeners();
}

// Listeners hear of it just when a visible nudge goes away, not on every press. After a dismissal
// the restart merely stops the timer.
void ScreenContextService::noteActivity() {
  if (nudgeShown) {
    nudgeShown = false;
    notifyListeners();
  }
  restartIdleTimer();
}

void ScreenContextService::dismissNudge() {
  dismissed = true;
  if (nudgeShown) {
    nudgeShown = false;
    notifyListeners();
  }
  idle->stop();
}

// Also run by the destructor, so it has to bear a second call: by then watchedWindow is null and
// the filter is not removed again. Later setActive() calls still record the context and notify,
// but start no timer.
void ScreenContextService::dispose() {
  disposed = true;
  idle->stop();
  if (qApp && watchedWindow) qApp->removeEventFilter(this);
  watchedWindow = nullptr;
}

void ScreenContextService::restartIdleTimer() {
  idle->stop();
  if (disposed) return;
  if (currentContext.assistantOffered && !dismissed) idle->start(idleDelay);
}

void ScreenContextService::watchPresses(QWidget *window) {
  if (!qApp || !window) return;
  // The filter sits on the application object, since a filter on the window would miss presses
  // delivered to its child widgets. A later call with another window just moves the watch.
  if (!watchedWindow) qApp->installEventFilter(this);
  watchedWindow = window;
}

bool ScreenContextService::eventFilter(QObject *watched, QEvent *event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
      // The same press also passes through objects that are not widgets, such as QWindow, so the
      // type check must come before the static_cast. Both sides are reduced to their top-level
      // window, so a nested widget may be passed to watchPresses().
      if (watched->isWidgetType() && watchedWindow &&
          static_cast<QWidget *>(watched)->window() == watchedWindow->window())
        noteActivity();
      break;
    default:
      break;
  }
  return false;
}

// The nearest ancestor wins, starting with the widget itself, and at each level the property is
// tried before a direct child. A property holding null does not end the search.
ScreenContextService *ScreenContextService::of(const QWidget *widget) {
  for (const QWidget *w = widget; w; w = w->parentWidget()) {
    const QVariant held = w->property(serviceProperty);
    if (held.isValid())
      if (auto *s = qobject_cast<ScreenContextService *>(held.value<QObject *>())) return s;
    // Direct children only: a recursive search could pick up a service belonging to some other
    // branch below this ancestor.
    if (auto *s = w->findChild<ScreenContextService *>(QString(), Qt::FindDirectChildrenOnly)) return s;
  }
  return nullptr;
}

// The property holds a plain pointer and takes no ownership, so the service must stay alive as
// long as lookups can pass through scope.
void ScreenContextService::provide(QWidget *scope, ScreenContextService *service) {
  if (scope) scope->setProperty(serviceProperty, QVariant::fromValue<QObject *>(service));
}

// ---- the route observer ------------------------------------------------------------------------------

RouteAware::~RouteAware() = default;

TalvikRouteObserver &talvikRouteObserver() {
  static TalvikRouteObserver observer;
  return observer;
}

void TalvikRouteObserver::subscribe(RouteAware *subscriber, kit::Route *route) {
  if (!subscriber || !route) return;
  auto &list = routes[route];
  // This lets didChangeDependencies() run on each show or reparenting without reporting the screen
  // anew.
  if (std::find(list.begin(), list.end(), subscriber) != list.end()) return;
  list.push_back(subscriber);
  // Called after the insertion, so the subscriber already counts as subscribed if it asks or
  // unsubscribes from within didPush().
  subscriber->didPush();
}

// The subscriber does not say which route it is on, so all are searched. Routes left without
// subscribers are dropped, and erase() hands back the next valid iterator.
void TalvikRouteObserver::unsubscribe(RouteAware *subscriber) {
  for (auto it = routes.begin(); it != routes.end();) {
    auto &list = it->second;
    list.erase(std::remove(list.begin(), list.end(), subscriber), list.end());
    it = list.empty() ? routes.erase(it) : std::next(it);
  }
}

// Compares addresses without dereferencing them, so it can be asked about a subscriber that was
// destroyed during a notification.
bool TalvikRouteObserver::isSubscribed(const RouteAware *subscriber) const {
  for (const auto &[route, list] : routes)
    if (std::find(list.begin(), list.end(), subscriber) != list.end()) return true;
  return false;
}

std::vector<RouteAware *> TalvikRouteObserver::subscribersOf(kit::Route *route) const {
  auto it = routes.find(route);
  return it == routes.end() ? std::vector<RouteAware *>{} : it->second;
}

// Subscribers may unsubscribe while hearing of a change, so each hears from a copy of the list and is
// skipped once it has left.
void TalvikRouteObserver::didPush(kit::Route *route, kit::Route *previous) {
  // The new route's own subscribers are not told here; subscribe() makes that call when they join.
  // The first route has no previous one, so nobody hears of it.
  Q_UNUSED(route)
  if (!previous) return;
  for (RouteAware *s : subscribersOf(previous))
    if (isSubscribed(s)) s->didPushNext();
}

void TalvikRouteObserver::didPop(kit::Route *route, kit::Route *previous) {
  for (RouteAware *s : subscribersOf(route))
    if (isSubscribed(s)) s->didPop();
  // Routes are keyed by address, and a later route could be allocated at the same one, so the
  // entry must not outlive the route.
  routes.erase(route);
  if (!previous) return;
  for (RouteAware *s : subscribersOf(previous))
    if (isSubscribed(s)) s->didPopNext();
}

void TalvikRouteObserver::didRemove(kit::Route *route, kit::Route *previous) {
  // Unlike a pop, a removal is silent: neither the removed route's subscribers nor those below it
  // are called.
  Q_UNUSED(previous)
  routes.erase(route);
}

// ---- the mixin ---------------------------------------------------------------------------------------

// Watches the screen widget so that the lookup runs once the screen sits in its route: queued, so that
// it comes after the navigator has told its observers about the push that placed the screen.
class ScreenContextAware::Hook : public QObject {
 public:
  Hook(QWidget *screen, ScreenContextAware *owner) : QObject(screen), screen(screen), owner(owner) {
    screen->installEventFilter(this);
    schedule();
  }
  void schedule() {
    // Several events before the loop runs, say a ParentChange followed by a Show, give a single
    // lookup. The flag is cleared before the lookup, so an event during it can queue another.
    if (scheduled) return;
    scheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          scheduled = false;
          owner->didChangeDependencies();
        },
        Qt::QueuedConnection);
  }
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (watched == screen && (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)) schedule();
    return false;
  }
  QWidget *screen;
  ScreenContextAware *owner;
  bool scheduled = false;
};

// Runs while the derived screen is still being constructed. The Hook's lookup is queued, so the
// pure virtual screenContext() is not reached before the object is complete.
ScreenContextAware::ScreenContextAware(QWidget *screen) : hook(new Hook(screen, this)) {}

ScreenContextAware::~ScreenContextAware() {
  talvikRouteObserver().unsubscribe(this);
  // Deleting the hook discards its queued calls, which would otherwise use this object after its
  // end. If the widget went first, the QPointer is null and the delete does nothing.
  delete hook.data();
}

void ScreenContextAware::didChangeDependencies() {
  if (!hook) return;
  if (!lookedUp) {
    service = ScreenContextService::of(hook->screen);
    // Set on success only, so a screen not yet under a provider tries again at its next show or
    // reparenting.
    lookedUp = service != nullptr;
  }
  if (kit::Route *route = kit::Route::of(hook->screen)) talvikRouteObserver().subscribe(this, route);
}

// Two queued steps, the lookup and then this one, put the new screen's context after the unknown
// queued by the screen it covers. Service and context are read when the call runs, not when it is
// queued.
void ScreenContextAware::didPush() {
  if (!hook) return;
  QMetaObject::invokeMethod(
      hook.data(),
      [this] {
        if (service) service->setActive(screenContext());
      },
      Qt::QueuedConnection);
}

void ScreenContextAware::didPopNext() { didPush(); }

// Queued on the service rather than the hook, so the report still arrives if the screen is deleted
// meanwhile, and is dropped if the service is.
void ScreenContextAware::didPushNext() {
  QPointer<ScreenContextService> s = service;
  if (!s) return;
  QMetaObject::invokeMethod(
      s.data(), [s] { s->setActive(ScreenContext::unknown()); }, Qt::QueuedConnection);
}
