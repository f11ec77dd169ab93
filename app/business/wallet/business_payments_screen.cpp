/*
 * Lists the credits of a business wallet and opens a receipt for the one tapped. The screen
 * subscribes in its constructor, and each snapshot is turned into BusinessPayment values that
 * showList() draws from scratch. Loading, error, empty and filled views all pass through
 * showState(), which keeps exactly one page in the stack. The receipt is prepared while the row is
 * built, so a tap needs no further read.
 */
#include "app/business/wallet/business_payments_screen.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/common/app_cloud.h"
#include "app/common/app_loading_states.h"
#include "app/common/text/format_kobo.h"
#include "app/shell/navigation/destinations.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/ui/icons.h"

using namespace Qt::StringLiterals;

// Missing fields do not drop a payment from the list: the document id stands in for the reference,
// the amount becomes 0 and the time becomes empty text.
BusinessPayment BusinessPayment::fromDoc(const QString &id, const kit::Map &data) {
  BusinessPayment p;
  const kit::Value &reference = data.value(u"reference"_s);
  p.reference = reference.isNull() ? id : reference.asString();
  const kit::Value &amount = data.value(u"amountKobo"_s);
  // A stored double is cut toward zero, so 1500.9 becomes 1500 kobo; a value that is neither an
  // integer nor a double counts as 0.
  p.amountKobo = amount.isInt() ? amount.toInt() : amount.isDouble() ? qint64(amount.toDouble()) : 0;
  const kit::Value &created = data.value(u"createdAt"_s);
  p.createdAt = created.isNull() ? QString() : created.asString();
  return p;
}

QDateTime BusinessPayment::paidAt() const {
  const auto at = kit::parseIso(createdAt);
  // A time written with its zone is shown on the device's clock; one without is local already.
  return at && at->isValid() ? at->toLocalTime() : kit::Clock::now();
}

// Hands on the stored time text and not paidAt(), so the current-time substitute used for the list
// never ends up in a receipt.
kit::Map BusinessPayment::toReceipt(const QString &recipientName) const {
  return {{"reference", reference},
          {"amountKobo", amountKobo},
          {"recipientName", recipientName},
          {"paymentType", "Business payment"},
          {"paidAt", createdAt}};
}

// Without a database the stream also carries one empty list, which the screen shows as "No
// payments yet" and not as an error.
kit::Stream<QList<BusinessPayment>> BusinessPaymentsService::watchReceived(const QString &businessId) const {
  cloud::Firestore *db = AppCloud::firestore();
  if (businessId.isEmpty() || !db) return kit::Stream<QList<BusinessPayment>>::value({});
  // Direction, order and limit are part of the query, so the 100 counts credits only; filtering
  // debits out afterwards would leave fewer rows.
  return db->collection(u"businessWalletTransactions"_s)
      .where(u"businessId"_s, u"=="_s, businessId)
      .where(u"direction"_s, u"=="_s, u"credit"_s)
      .orderBy(u"createdAt"_s, true)
      .limit(100)
      .snapshots()
      .map([](const cloud::QuerySnapshot &snap) {
        QList<BusinessPayment> list;
        for (const auto &doc : snap.docs()) list << BusinessPayment::fromDoc(doc.id(), doc.data());
        return list;
      });
}

QString BusinessPaymentsScreen::whenText(const QDateTime &at) {
  static const QLocale us(QLocale::English, QLocale::UnitedStates);
  return us.toString(at, u"d MMM yyyy, HH:mm"_s);
}

BusinessPaymentsScreen::BusinessPaymentsScreen(PayableBusiness b, QWidget *parent) : QWidget(parent), business(std::move(b)) {
  setObjectName(u"BusinessPaymentsScreen"_s);
  auto *column = new QVBoxLayout(this);
  auto *title = new QLabel(u"Payments received"_s, this);
  QFont f = title->font();
  f.setPointSize(16);
  f.setBold(true);
  title->setFont(f);
  column->addWidget(title);
  body = new QStackedWidget(this);
  column->addWidget(body, 1);
  // The loading page goes in before listen(), so that a snapshot or an error has something to
  // replace and cannot be covered by it.
  showState(new AppLoadingState(u"Loading payments..."_s, body));
  live = BusinessPaymentsService().watchReceived(business.id).listen(
      this, [this](const QList<BusinessPayment> &payments) { showList(payments); },
      [this](std::exception_ptr) { showState(new AppErrorState(u"Could not load payments"_s, {}, {}, body)); }, {});
}

// Takes a state already created with `body` as its parent. The old pages are removed from the
// stack at once but destroyed through deleteLater(), once control is back in the event loop, so
// code still running in one of them can finish.
void BusinessPaymentsScreen::showState(QWidget *state) {
  while (body->count() > 0) {
    QWidget *old = body->widget(0);
    body->removeWidget(old);
    old->deleteLater();
  }
  body->addWidget(state);
  body->setCurrentWidget(state);
}

// Runs for every snapshot, so a new payment rebuilds the whole list, and an empty snapshot brings
// back the empty state.
void BusinessPaymentsScreen::showList(const QList<BusinessPayment> &payments) {
  if (payments.isEmpty()) {
    AppEmptyStateOptions options;
    options.icon = kit::ThemedIcon(u"receipt_long"_s, &kit::ColorScheme::primary, 40);
    options.title = u"No payments yet"_s;
    options.message =
        u"Payments made to this business from a Talvik wallet will appear here, each with a receipt you can share."_s;
    showState(new AppEmptyState(options, body));
    return;
  }
  auto *scroll = new QScrollArea(body);
  scroll->setWidgetResizable(true);
  auto *list = new QWidget(scroll);
  auto *rows = new QVBoxLayout(list);
  for (const BusinessPayment &p : payments) {
    auto *row = new QPushButton(u"↙  "_s + formatKobo(p.amountKobo) + u"\n"_s + whenText(p.paidAt()) + u"  ›"_s, list);
    row->setObjectName(u"payment:"_s + p.reference);
    row->setFlat(true);
    row->setStyleSheet(u"text-align:left;padding:8px;"_s);
    // Built per row and captured by value below, because `payments` belongs to the snapshot
    // callback and is gone by the time a row is tapped.
    const kit::Map receipt = p.toReceipt(business.businessName);
    connect(row, &QPushButton::clicked, this, [this, receipt] {
      Destinations::open(this, u"BusinessPaymentsScreen.receipt"_s, destination::paymentReceipt,
                         destination::PaymentReceiptPage{receipt});
    });
    rows->addWidget(row);
  }
  // The stretch takes the spare height, keeping a short list at the top.
  rows->addStretch();
  scroll->setWidget(list);
  showState(scroll);
}

// Initialising this constant registers the page under its destination, so nothing needs to read
// it. The type given to add() is the argument the page is opened with.
[[maybe_unused]] const bool businessPaymentsDestination = Destinations::add<PayableBusiness>(
    destination::businessPayments, [](const PayableBusiness &business) { return new BusinessPaymentsScreen(business); });
