#pragma once
// The state of one business's counter screen that outlives its views: start-up (the shared-device
// switch, the card terminal, the offline queue and the connection), the queue's count and flushing,
// shared-device mode with its idle sign-out, and the texts of the app bar and the signed-in banner.
// The counter screen owns one and draws the cart and the followed sale from it.

#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "app/business/counter/counter_queue.h"
#include "app/business/counter/counter_records.h"
#include "app/business/counter/counter_service.h"
#include "kit/clock.h"
#include "kit/notifier.h"
#include "kit/task.h"

class ConnectivityService;
class QWidget;

namespace kit {
class Preferences;
}

// A card terminal's identity as the terminal app or this device's memory of it gives it.
struct CounterTerminal {
  QString terminalId;
  QString serial;
  QString merchantId;
  QString merchantAddress;
};

// The device's card terminal app, where there is one. The desktop has none: its bridge answers absent.
class CounterTerminalBridge {
 public:
  virtual ~CounterTerminalBridge() = default;
  virtual void reportDetection() {}
  virtual kit::Task<bool> isAvailable() = 0;
  virtual kit::Task<std::optional<CounterTerminal>> terminal() = 0;
};

class CounterScreenState : public kit::ChangeNotifier {
  Q_OBJECT
 public:
  struct Options {
    kit::Preferences *prefs = nullptr;           // none: the default preferences
    CounterQueue *queue = nullptr;               // none: CounterQueue::instance()
    CounterTerminalBridge *terminal = nullptr;   // none: no terminal (the desktop)
    ConnectivityService *connectivity = nullptr; // none: the app's, from the view tree
  };

  // `screen`: the counter screen, for the view tree's services and its messages.
  CounterScreenState(QWidget *screen, QString businessId, QString businessName, bool seesAllSales, Options options);
  CounterScreenState(QWidget *screen, QString businessId, QString businessName, bool seesAllSales)
      : CounterScreenState(screen, std::move(businessId), std::move(businessName), seesAllSales, Options{}) {}
  ~CounterScreenState() override;

  static constexpr int idleSeconds = 300;
  static QString terminalKey(const QString &businessId) { return QStringLiteral("fw_terminal_") + businessId; }
  static inline const QString sharedKey = QStringLiteral("counter_shared_device");

  const QString businessId;
  const QString businessName;
  const bool seesAllSales;

  CounterService service;
  // None while the cart shows; the sale followed or recorded otherwise.
  std::optional<CounterSale> sale;
  bool shared = false;
  bool hasTerminal = false;
  std::optional<CounterTerminal> terminalIdentity;
  QString terminalStatus;  // empty: still checking
  int queued = 0;
  bool flushing = false;

  // "Counter · Mama's Shop", or "Counter".
  QString title() const;
  // "Signed in as <name>": the display name, else the e-mail address, else "this account".
  static QString signedInText(const std::optional<QString> &displayName, const std::optional<QString> &email);
  QString signedInText() const;

  kit::Task<void> loadTerminal();
  // Sends this business's waiting sales that the signed-in member made; says how many went.
  kit::Task<void> flushQueue();
  // Every press in the screen: the idle sign-out starts over.
  void touch();
  void setShared(bool on);
  bool idleTimerRunning() const;
  // Today's sales, the member's own unless they see everybody's.
  kit::Stream<QList<CounterSale>> today();

 private:
  void onQueueChanged();
  void onConnectivity();
  kit::Task<void> readShared();
  kit::Task<void> idleSignOut();
  QPointer<QWidget> screen;
  kit::Preferences &prefs;
  CounterQueue &queue;
  CounterTerminalBridge *bridge;
  QPointer<ConnectivityService> connectivity;
  kit::Timer idleTimer;
  std::optional<kit::Stream<QList<CounterSale>>> todayStream;
  QMetaObject::Connection queueLink, connectivityLink;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
