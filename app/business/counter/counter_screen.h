#pragma once
// The sales counter of one business: the cart (products from the picker or a scan, typed amounts,
// held carts, cash-out), payment by a one-time transfer account, in cash or on credit, and the followed
// sale until it is paid or booked. The server opens, prices and settles every sale; the screen asks and
// watches. Cash and credit sales that cannot reach the server wait in the offline queue.

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/business/counter/business_receipt.h"
#include "app/business/counter/counter_cart.h"
#include "app/business/counter/counter_screen_state.h"
#include "app/business/product_records.h"
#include "kit/clock.h"
#include "kit/stream.h"
#include "kit/task.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class BusyButton;
class CounterItemPicker;
class CounterSignedInBanner;
class QAction;
class CounterTodaySheet;
namespace kit {
class SegmentedButton;
}

class CounterScreen : public QWidget {
  Q_OBJECT
 public:
  CounterScreen(QString businessId, QString businessName, bool seesAllSales, CounterScreenState::Options options = {},
                QWidget *parent = nullptr);
  ~CounterScreen() override;

  const QString businessId;
  const QString businessName;
  const bool seesAllSales;

  CounterScreenState &state() { return *frame; }
  const CounterCart &cart() const { return basket; }
  bool cashOutMode() const { return cashOut; }
  // "cart", or the sale view's key: "wait-<id>", "card-<id>", "paid-<id>", "booked-<id>".
  QString viewKey() const;
  // The texts of the view on show, top to bottom.
  QStringList shownTexts() const;
  QPushButton *chargeButton() const;
  QLineEdit *cashField() const { return cashInput; }
  QLineEdit *feeField() const { return feeInput; }
  CounterItemPicker *picker() const { return itemPicker; }
  // The paid sales of today and their sum, as the strip shows them.
  QString todayStripText() const;
  CounterSignedInBanner *signedInBanner() const { return signedIn; }

  // Cart actions (the buttons call these).
  void add(const CounterLine &line);
  void step(int index, int delta);
  void holdSale();
  void restoreHeld(int index);
  void setCashOut(bool on);
  kit::Task<void> addTyped();
  kit::Task<void> charge();
  kit::Task<void> recordCash();
  kit::Task<void> bookCredit();
  // The followed sale.
  void follow(const CounterSale &sale);
  // The card path: a card sale for the cart on the registered terminal, and the terminal app taking it.
  kit::Task<void> chargeCard();
  kit::Task<void> takeCard(CounterSale sale);
  // "Try the card again": a declined Olive sale asks the server for a new attempt first.
  kit::Task<void> cardAgain(CounterSale sale);
  bool cardReady() const;
  // Prints on the terminal or the built-in printer where there is one, else opens the receipt sheet.
  kit::Task<void> print(CounterSale sale);
  kit::Task<void> cancelSale();
  void newSale();
  kit::Task<void> showToday();
  kit::Task<void> showBook();
  // The signed-in member's sales that the server refused after they waited on this device.
  QList<ParkedSale> refusedSales() const;
  kit::Task<void> showRefused();
  // Brings a refused sale back into the cart to be corrected and recorded again, at its first time
  // when the server can still take that; the open cart is held first.
  void fixRefused(const ParkedSale &parked);
  kit::Task<void> discardRefused(ParkedSale parked);

  // "Paid", "Waiting", "Booked", "Cancelled"; another status as it stands.
  static QString statusLabel(const QString &status);
  // "09:05 · Ada · Rice, Oil": the time, the member when everybody's sales show, the first three lines.
  static QString todayRowSubtitle(const CounterSale &sale, bool seesAll);
  // "2 x Rice, 1 x Water"
  static QString lineSummary(const QList<CounterLine> &lines);
  static QString reminderText(const BookEntry &entry, const QString &businessName);
  // The counter's receipt of a sale: its lines, its number (or the sale id's first eight characters),
  // its paid time, and whether the money passed through the wallet.
  static BusinessReceiptData receiptDataOf(const CounterSale &sale, const BusinessIdentity &identity);
  static QString receiptFileName(const CounterSale &sale);
  // What cancelling does to money on its way: the sale's account or card payment takes nothing after it.
  static QString cancelWarning(const CounterSale &sale);
  // The wallet payment code of the business-account card: the business and this sale's amount.
  static QString staticAccountPayload(const CounterSale &sale, const QString &businessId);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  kit::Task<void> submitRecorded(QueuedSale sale);
  kit::Task<void> submitFixed(QueuedSale sale, bool online);
  kit::Task<void> takeCardOlive(QString stan, QString rrn);
  kit::Task<void> retryOlive(CounterSale sale);
  // Now, or the first time of the refused sale being corrected while the server still takes it.
  QDateTime recordedTime() const;
  CounterSale localSale(const QueuedSale &sale) const;
  void showRecorded(const CounterSale &sale);
  void onPaid(const CounterSale &sale);
  void stopFollowing();
  void refresh();
  void rebuildCart();
  void rebuildSale();
  void updateCountdown();
  void setBusy(bool on);
  QWidget *buildWaiting(const CounterSale &sale);
  // "Cancel sale" under a sale still open.
  QPushButton *cancelSaleButton(QWidget *view);
  QWidget *buildCard(const CounterSale &sale);
  QWidget *buildPaid(const CounterSale &sale);
  QWidget *buildBooked(const CounterSale &sale);

  CounterQueue &queue;
  std::unique_ptr<CounterScreenState> frame;
  CounterCart basket;
  bool cashOut = false;
  bool busy = false;
  bool autoPrinted = false;
  bool cardBusy = false;
  bool oliveRetrying = false;
  QList<ProductItem> menu;
  QList<ProductCategory> categories;
  std::optional<QList<CounterSale>> today;
  QPointer<CounterTodaySheet> todaySheet;
  kit::Subscription menuSub, categoriesSub, todaySub, saleSub;
  kit::Timer nudgeTimer, tickTimer;

  QStackedWidget *pages = nullptr;
  QAction *sharedAction = nullptr;
  CounterSignedInBanner *signedIn = nullptr;
  QWidget *cartPage = nullptr;
  QLabel *strip = nullptr;
  QLabel *stripSum = nullptr;
  QWidget *banner = nullptr;
  QLabel *bannerTitle = nullptr;
  QLabel *bannerText = nullptr;
  QWidget *refusedBanner = nullptr;
  QLabel *refusedTitle = nullptr;
  QLabel *refusedText = nullptr;
  QLabel *fixingNote = nullptr;
  // The time of the refused sale being corrected in the cart.
  std::optional<QDateTime> fixingSoldAt;
  // The parked sale that the cart corrects; it is recorded under its own id.
  QString fixingClientSaleId;
  QWidget *heldRow = nullptr;
  kit::SegmentedButton *mode = nullptr;
  QWidget *cashOutForm = nullptr;
  QLineEdit *cashInput = nullptr;
  QLineEdit *feeInput = nullptr;
  QWidget *saleBox = nullptr;
  CounterItemPicker *itemPicker = nullptr;
  QLabel *hint = nullptr;
  QWidget *linesBox = nullptr;
  BusyButton *chargeBtn = nullptr;
  QWidget *recordRow = nullptr;
  QPushButton *cashBtn = nullptr;
  QPushButton *bookBtn = nullptr;
  QPushButton *holdBtn = nullptr;
  QWidget *cardRow = nullptr;
  QPushButton *cardBtn = nullptr;
  QLabel *cardStatusText = nullptr;
  QPushButton *cardRetryBtn = nullptr;
  QWidget *salePage = nullptr;
  QString saleKey;
  QString shownViewKey = QStringLiteral("cart");
  QLabel *countdown = nullptr;
};

// "Signed in as <name>" under the app bar, with "Shared device" at its end while that mode is on.
class CounterSignedInBanner : public QFrame {
  Q_OBJECT
 public:
  explicit CounterSignedInBanner(QWidget *parent = nullptr);
  void setSignedIn(const QString &text, bool shared);
  QString text() const { return full; }
  bool showsShared() const { return sharedTag->isVisibleTo(this); }

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void elide();
  QString full;
  QLabel *who = nullptr;
  QLabel *sharedTag = nullptr;
};

// The member's refused sales, kept up to date while it is open: each can be fixed in the cart or
// discarded.
class CounterRefusedSheet : public QWidget {
  Q_OBJECT
 public:
  explicit CounterRefusedSheet(QPointer<CounterScreen> screen, QWidget *parent = nullptr);
  void rebuild();
  QStringList shownTexts() const;
  // The "Fix in the cart" or "Discard" button of a sale.
  QPushButton *buttonOf(const QString &clientSaleId, const QString &label) const;

 private:
  QPointer<CounterScreen> screen;
  QWidget *body = nullptr;
};

// Today's sales, kept up to date while it is open: a paid row prints its receipt again.
class CounterTodaySheet : public QWidget {
  Q_OBJECT
 public:
  explicit CounterTodaySheet(QPointer<CounterScreen> screen, QWidget *parent = nullptr);
  // None: the first list is still on its way.
  void setSales(const std::optional<QList<CounterSale>> &sales);
  QStringList shownTexts() const;

 private:
  QPointer<CounterScreen> screen;
  QWidget *body = nullptr;
};

// The open entries of the customer book: what each customer owes, a reminder to them, and "Settled"
// with the way the money came. Entries come and go only through the live book the server keeps.
class CounterBookSheet : public QWidget {
  Q_OBJECT
 public:
  CounterBookSheet(QString businessId, QString businessName, const CounterService &service,
                   std::function<void(const CounterSale &)> onSettled, QWidget *parent = nullptr);
  QStringList shownTexts() const;
  // The entry's "Settled" or "Remind" button.
  QPushButton *buttonOf(const QString &saleId, const QString &label) const;
  kit::Task<void> settle(BookEntry entry);
  kit::Task<void> remind(BookEntry entry);

 private:
  void rebuild();
  const QString businessId;
  const QString businessName;
  const CounterService service;
  std::function<void(const CounterSale &)> onSettled;
  std::optional<QList<BookEntry>> open;
  QString settling;
  kit::Subscription sub;
  QWidget *body = nullptr;
};
