/*
 * Runs the counter screen's background work and tells the views through notifyListeners() whenever
 * a field they draw from changes. The constructor starts the shared-device read, the terminal
 * check and a first flush as detached tasks, then hooks up the signals that start a flush again.
 * Those tasks can outlive the object, so each takes a weak reference to `alive` before it first
 * suspends and stops touching members once that has expired. Sending is serialised by `flushing`,
 * and the idle sign-out hangs on `shared` and one timer that touch() restarts.
 */
#include "app/business/counter/counter_screen_state.h"

#include <QWidget>

#include "app/accounts/auth_service.h"
#include "app/app_scope.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/connectivity_service.h"
#include "cloud/auth/auth.h"
#include "cloud/firestore/firestore.h"
#include "kit/preferences.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

CounterScreenState::CounterScreenState(QWidget *screen, QString businessId, QString businessName, bool seesAllSales,
                                       Options options)
    : businessId(std::move(businessId)),
      businessName(std::move(businessName)),
      seesAllSales(seesAllSales),
      screen(screen),
      prefs(options.prefs ? *options.prefs : kit::Preferences::instance()),
      queue(options.queue ? *options.queue : CounterQueue::instance()),
      bridge(options.terminal),
      connectivity(options.connectivity) {
  connect(&idleTimer, &kit::Timer::timeout, this, [this] { kit::detach(idleSignOut(), u"CounterScreen.idle"_s); });
  // 1. the shared-device switch, 2. the card terminal, 3. the queue (sent at once), 4. the connection.
  kit::detach(readShared(), u"CounterScreen.shared"_s);
  kit::detach(loadTerminal(), u"CounterScreen.terminal"_s);
  // Connected before the load, so a change the load announces is not missed.
  queueLink = connect(&queue, &kit::ChangeNotifier::changed, this, [this] { onQueueChanged(); });
  // The member, not the parameter of the same name, which the initialiser list has already moved
  // from.
  queue.load(this->businessId);
  // Called by hand so that `queued` is right from the start, even if the load announces nothing.
  onQueueChanged();
  kit::detach(flushQueue(), u"CounterScreen.flush"_s);
  if (!connectivity && screen)
    if (AppScope *scope = AppScope::of(screen)) connectivity = &scope->connectivity();
  if (connectivity) connectivityLink = connect(connectivity, &kit::ChangeNotifier::changed, this, [this] { onConnectivity(); });
  // A cloud across the network can go away while the device stays online; its return sends the queue too.
  if (cloud::Firestore *db = AppCloud::firestore())
    db->onReachabilityChanged(this, [this](bool reachable) {
      // With nothing waiting, a returning cloud starts no flush.
      if (reachable && queued > 0) kit::detach(flushQueue(), u"CounterScreen.flush"_s);
    });
}

CounterScreenState::~CounterScreenState() {
  *alive = false;
  idleTimer.stop();
  disconnect(queueLink);
  disconnect(connectivityLink);
}

QString CounterScreenState::title() const {
  return businessName.isEmpty() ? u"Counter"_s : u"Counter · "_s + businessName;
}

// Both values are trimmed first, so a display name of blanks only counts as none and the e-mail
// address is used instead.
QString CounterScreenState::signedInText(const std::optional<QString> &displayName, const std::optional<QString> &email) {
  const QString name = displayName.value_or(QString()).trimmed();
  if (!name.isEmpty()) return u"Signed in as "_s + name;
  const QString mail = email.value_or(QString()).trimmed();
  return u"Signed in as "_s + (mail.isEmpty() ? u"this account"_s : mail);
}

QString CounterScreenState::signedInText() const {
  cloud::Auth *auth = AppCloud::auth();
  const std::optional<cloud::User> user = auth ? auth->currentUser() : std::nullopt;
  if (!user) return signedInText(std::nullopt, std::nullopt);
  return signedInText(user->displayName, user->email);
}

kit::Task<void> CounterScreenState::readShared() {
  std::weak_ptr<bool> guard = alive;
  const bool on = prefs.getBool(sharedKey, false);
  if (guard.expired()) co_return;
  shared = on;
  notifyListeners();
  // Comes after `shared` is set, because touch() starts the timer only in shared mode.
  touch();
  co_return;
}

// `terminalStatus` ends as the server's answer, "unknown" when no identity can be found, or the
// error's words. `hasTerminal` is set before any of that and stays true when registering fails.
kit::Task<void> CounterScreenState::loadTerminal() {
  std::weak_ptr<bool> guard = alive;
  if (!bridge) co_return;  // no card terminal app on this device
  bridge->reportDetection();
  auto asking = bridge->isAvailable();
  const bool present = co_await asking;
  if (guard.expired() || !present) co_return;
  hasTerminal = true;
  notifyListeners();
  try {
    auto reading = bridge->terminal();
    std::optional<CounterTerminal> identity = co_await reading;
    if (guard.expired()) co_return;
    // A terminal that gives no serial is registered under its terminal id.
    if (identity && identity->serial.isEmpty()) identity->serial = identity->terminalId;
    if (!identity || identity->serial.isEmpty()) {
      const QStringList stored = prefs.getStringList(terminalKey(businessId));
      // The list holds terminal id, serial, merchant id and merchant address, in the order written
      // below after approval. A shorter list, or one without a serial, counts as nothing stored.
      if (stored.size() < 4 || stored.at(1).isEmpty()) {
        terminalStatus = u"unknown"_s;
        notifyListeners();
        co_return;
      }
      identity = CounterTerminal{stored.at(0), stored.at(1), stored.at(2), stored.at(3)};
    }
    auto registering = service.registerTerminal(businessId, identity->merchantAddress, identity->merchantId,
                                                identity->serial, identity->terminalId);
    const QString status = co_await registering;
    if (guard.expired()) co_return;
    // Only an approved identity is remembered, so the fallback above never offers one that was
    // refused.
    if (status == u"approved"_s) {
      auto saving = prefs.setStringList(terminalKey(businessId), {identity->terminalId, identity->serial,
                                                                  identity->merchantId, identity->merchantAddress});
      co_await saving;
      if (guard.expired()) co_return;
    }
    terminalIdentity = identity;
    terminalStatus = status;
    notifyListeners();
    kit::detach(service.heartbeat(businessId, identity->serial, identity->terminalId), u"CounterScreen.heartbeat"_s);
  } catch (const std::exception &e) {
    if (guard.expired()) co_return;
    QString words = QString::fromUtf8(e.what());
    // The prefix is 11 characters long: "Exception: No access" is shown as "No access".
    if (words.startsWith(u"Exception: "_s)) words = words.mid(11);
    terminalStatus = words;
    notifyListeners();
  }
}

void CounterScreenState::onQueueChanged() {
  queued = int(queue.pending(businessId).size());
  notifyListeners();
}

kit::Task<void> CounterScreenState::flushQueue() {
  // Start-up, the connection and the cloud's return can each ask for a flush while one is running;
  // the later call simply ends, so two passes never send the same sale side by side.
  if (flushing) co_return;
  std::weak_ptr<bool> guard = alive;
  flushing = true;
  notifyListeners();
  // Each sale goes as the member signed in now, and only the sales that member took.
  const QString uid = AppCloud::currentUid();
  const CounterService sender;
  // The lambda holds its own copy of the service and nothing of this object, so a send under way
  // does not depend on the screen still being open.
  CounterQueue::Sender send = [sender](QueuedSale sale) -> kit::Task<void> {
    auto recording = sender.recordSale(sale.toRequest());
    co_await recording;
  };
  int sent = 0;
  try {
    auto flushingTask = queue.flush(businessId, send, uid);
    sent = co_await flushingTask;
  } catch (...) {
    // Without this reset a single failed flush would block every later one at the check on top.
    // The error is then passed on to the caller.
    if (!guard.expired()) {
      flushing = false;
      notifyListeners();
    }
    throw;
  }
  if (guard.expired()) co_return;
  flushing = false;
  notifyListeners();
  if (sent > 0 && screen)
    ErrorHandler::success(screen, sent == 1 ? u"1 waiting sale sent."_s : u"%1 waiting sales sent."_s.arg(sent));
}

void CounterScreenState::onConnectivity() {
  if (connectivity && connectivity->isOnline()) kit::detach(flushQueue(), u"CounterScreen.flush"_s);
}

// Outside shared mode this only stops the timer, which is how switching the mode off ends a
// countdown already running. In shared mode the full 300 seconds begin again.
void CounterScreenState::touch() {
  idleTimer.stop();
  if (shared) idleTimer.start(std::chrono::seconds(idleSeconds));
}

bool CounterScreenState::idleTimerRunning() const { return idleTimer.isActive(); }

void CounterScreenState::setShared(bool on) {
  shared = on;
  notifyListeners();
  kit::detach(prefs.setBool(sharedKey, on), u"CounterScreen.setShared"_s);
  touch();
}

kit::Task<void> CounterScreenState::idleSignOut() {
  std::weak_ptr<bool> guard = alive;
  if (!screen) co_return;
  // A sale still waiting for its money keeps the member signed in; a paid or booked one is done.
  if (sale && !sale->isPaid() && !sale->isBooked()) {
    // The timer starts over, so the check is repeated after another idle period.
    touch();
    co_return;
  }
  AuthService *auth = AppScope::authService(screen);
  if (!auth) co_return;
  auto signingOut = auth->signOut();
  co_await signingOut;
  // The screen may have gone while the sign-out was under way, so both are checked again before
  // the navigator is looked up from it.
  if (guard.expired() || !screen) co_return;
  if (kit::Navigator *nav = kit::Navigator::of(screen, true)) nav->popToFirst();
}

// The stream is made on the first call and kept, so later callers share one watch instead of
// opening another. The second argument limits it to the member's own sales.
kit::Stream<QList<CounterSale>> CounterScreenState::today() {
  if (!todayStream) todayStream = service.watchToday(businessId, !seesAllSales);
  return *todayStream;
}
