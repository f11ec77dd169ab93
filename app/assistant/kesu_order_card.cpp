/*
 * Shows an order's lines and total with a pay button, and takes the payment through an account
 * check, a PIN check and a wallet transfer. Two flags hold the state: one is set while a payment
 * is under way, the other once the order is paid. Both the payment coroutine and the listener on
 * the order's record can set the paid flag, and neither takes it back. Each change of a flag is
 * followed by refresh(), which turns the pair into the button's icon, text and enabled state.
 */
#include "app/assistant/kesu_order_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/pin/require_payment_pin.h"
#include "app/wallet/require_verified_account.h"
#include "cloud/firestore/firestore.h"
#include "kit/errors.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

QFont orderCardFont(const QFont &base, int pixelSize, QFont::Weight weight) {
  QFont f = base;
  f.setPixelSize(pixelSize);
  f.setWeight(weight);
  return f;
}

}  // namespace

QString KesuOrderCard::payLabel(const QString &total) {
  QString shown = total;
  const qsizetype at = shown.indexOf(u"NGN"_s);
  // Only the first match is replaced, and a total without "NGN" is shown unchanged.
  if (at >= 0) shown.replace(at, 3, u"₦"_s);
  return u"Pay "_s + shown + u" with Talvik Wallet"_s;
}

QString KesuOrderCard::noteText() {
  return u"You pay; Kesu only prepared the order. The business is paid at once and gets your items on its receipt."_s;
}

KesuOrderCard::KesuOrderCard(const KesuOrder &order, QWidget *parent) : QFrame(parent), record(order) {
  setObjectName(u"kesuOrderCard"_s);
  const kit::ColorScheme &c = kit::theme().colors;
  // The rule names the object because QLabel derives from QFrame: a bare QFrame selector would put
  // the card's border and background on the labels and the divider too.
  setStyleSheet(u"QFrame#kesuOrderCard { background: %1; border: 1px solid %2; border-radius: 16px; }"
                " QFrame#kesuOrderCard QLabel { background: transparent; border: none; }"_s.arg(c.surface.name(),
                                                                                            c.outlineVariant.name()));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(8);

  auto *head = new QHBoxLayout;
  head->setSpacing(8);
  auto *bag = new QLabel(this);
  kit::Icons::show(bag, u"shopping_bag"_s, c.primary, 20);
  head->addWidget(bag);
  auto *title = new QLabel(u"Order from "_s + order.businessName, this);
  title->setObjectName(u"orderTitle"_s);
  title->setFont(orderCardFont(font(), 15, QFont::Bold));
  title->setStyleSheet(u"color: "_s + c.onSurface.name());
  title->setWordWrap(true);
  head->addWidget(title, 1);
  column->addLayout(head);

  for (const KesuOrderItem &item : order.items) {
    auto *row = new QHBoxLayout;
    auto *name = new QLabel(QString::number(item.quantity) + u" x "_s + item.name, this);
    // Every line shares this object name, and lineTexts() finds the labels by it, so the two must
    // change together.
    name->setObjectName(u"orderLineName"_s);
    name->setWordWrap(true);
    name->setStyleSheet(u"color: "_s + c.onSurface.name());
    row->addWidget(name, 1);
    auto *line = new QLabel(item.line, this);
    line->setObjectName(u"orderLineTotal"_s);
        line->setStyleSheet(u"color: "_s + c.onSurface.name());
    row->addWidget(line, 0, Qt::AlignRight | Qt::AlignTop);
    column->addLayout(row);
  }

  auto *divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFixedHeight(1);
  divider->setStyleSheet(u"background: "_s + c.outlineVariant.name() + u"; border: none;"_s);
  column->addWidget(divider);

  auto *totalRow = new QHBoxLayout;
  auto *totalLabel = new QLabel(u"Total"_s, this);
  totalLabel->setFont(orderCardFont(font(), 15, QFont::Bold));
  totalLabel->setStyleSheet(u"color: "_s + c.onSurface.name());
  totalRow->addWidget(totalLabel, 1);
  auto *total = new QLabel(order.total, this);
  total->setObjectName(u"orderTotal"_s);
  total->setFont(orderCardFont(font(), 15, QFont::ExtraBold));
  total->setStyleSheet(u"color: "_s + c.onSurface.name());
  totalRow->addWidget(total);
  column->addLayout(totalRow);

  pay = new QPushButton(this);
  pay->setObjectName(u"orderPay"_s);
  pay->setMinimumHeight(40);
  pay->setCursor(Qt::PointingHandCursor);
  // The disabled colours cover both the paying and the paid state, since refresh() disables the
  // button in each.
  pay->setStyleSheet(u"QPushButton { color: %1; background: %2; border: none; border-radius: 20px; padding: 8px 16px;"
                     " font-weight: 700; } QPushButton:disabled { background: %3; color: %1; }"_s.arg(
                         c.onPrimary.name(), c.primary.name(), c.primary.darker(c.dark ? 160 : 125).name()));
  // A click handler cannot await, so the coroutine is detached. A second click is harmless because
  // payOrder() tests both flags before it first suspends.
  connect(pay, &QPushButton::clicked, this, [this] { kit::detach(payOrder(), "KesuOrderCard.pay"); });
  column->addWidget(pay);

  auto *note = new QLabel(noteText(), this);
  note->setObjectName(u"orderNote"_s);
  note->setWordWrap(true);
  note->setFont(orderCardFont(font(), 12, QFont::Normal));
  note->setStyleSheet(u"color: "_s + c.onSurfaceVariant.name());
  column->addWidget(note);

  // Needs the pay button, so it comes after the button is created. The watch starts last because
  // its listener calls refresh() as well.
  refresh();
  watchStatus();
}

QStringList KesuOrderCard::lineTexts() const {
  QStringList out;
  for (const QLabel *l : findChildren<QLabel *>(u"orderLineName"_s)) out << l->text();
  return out;
}

// The server's record of the order: paid there (here, in another window, or on another device) is paid
// here. A record this person may not read, or none at all, leaves the card as this session knows it.
void KesuOrderCard::watchStatus() {
  cloud::Firestore *db = AppCloud::firestore();
  const QString id = record.orderId.trimmed();
  // A slash would make the path point below the orders collection: "a/b" would become orders/a/b,
  // which is no longer a document of that collection. Without a database, an id or a signed-in
  // account the card simply has no listener.
  if (!db || id.isEmpty() || id.contains(u'/') || AppCloud::currentUid().isEmpty()) return;
  status = db->doc(u"orders/"_s + id).snapshots().listen(
      this,
      [this](const cloud::DocumentSnapshot &snap) {
        // Only the step to paid is acted on; another status never reopens the button. The flag
        // test skips a redundant refresh when payOrder() has already marked the order paid.
        if (snap.exists() && snap.data().value(u"status"_s).asString() == u"paid"_s && !isPaid) {
          isPaid = true;
          refresh();
        }
      },
      [](std::exception_ptr) {});
}

// While paying, the icon is the hourglass and the text still offers the payment, but the button is
// disabled. If the listener reports the order paid in the meantime, the text changes to "Paid" at
// once and the icon follows when paying ends.
void KesuOrderCard::refresh() {
  const kit::ColorScheme &c = kit::theme().colors;
  if (paying) {
    pay->setIcon(kit::Icons::icon(u"hourglass_top"_s, c.onPrimary, 18));
  } else {
    pay->setIcon(kit::Icons::icon(isPaid ? u"check"_s : u"account_balance_wallet"_s, c.onPrimary, 18));
  }
  pay->setText(isPaid ? u"Paid"_s : payLabel(record.total));
  pay->setEnabled(!paying && !isPaid);
}

kit::Task<void> KesuOrderCard::payOrder() {
  if (paying || isPaid) co_return;
  // The card can be destroyed during any await below, so this guard is tested after each one
  // before a member is touched.
  kit::Alive alive(this);
  // The gates come first, and a second tap while they are open is the same payment.
  paying = true;
  refresh();
  const ShowOptions failed{.message = u"Could not pay for this order."_s};
  // Exceptions are carried out of the catch blocks in this variable, so that the alive test comes
  // before the flags are reset or an error is shown.
  std::exception_ptr error;
  bool go = false;
  try {
    auto verified = requireVerifiedAccount(this);
    const bool verifiedOk = co_await verified;
    // The PIN is asked for only after the account check succeeds. In every other case go stays
    // false and no transfer starts.
    if (verifiedOk && alive) {
      auto pin = requirePaymentPin(this);
      go = co_await pin;
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (!alive) co_return;
  // A refused check without an exception is not an error: the button quietly returns to its pay
  // state. Only an exception brings up a message.
  if (!go || error) {
    paying = false;
    refresh();
    if (error) ErrorHandler::show(this, error, failed);
    co_return;
  }
  kit::Map reply;
  try {
    PaymentService payments;
    // The total is held in kobo and the transfer takes naira. Dividing by 100.0 rather than 100
    // keeps the fraction: 1250050 becomes 12500.5, not 12500.
    auto transfer = payments.transferWalletFunds(record.businessId, double(record.totalKobo) / 100.0, record.businessId,
                                                 record.narration, record.orderId);
    reply = co_await transfer;
  } catch (...) {
    error = std::current_exception();
  }
  // If the card went away during the transfer, nothing is updated here. A later card for the same
  // order learns of the payment through watchStatus().
  if (!alive) co_return;
  if (error) {
    paying = false;
    refresh();
    ErrorHandler::show(this, error, failed);
    co_return;
  }
  // Set before the receipt is opened, so a failure below shows an error but leaves the order paid
  // and the button disabled.
  isPaid = true;
  paying = false;
  refresh();
  try {
    kit::Navigator *nav = kit::Navigator::of(this);
    if (!nav) throw kit::UserError(u"Talvik could not open the receipt."_s);
    // A reply without a receipt map still opens the page, with an empty map.
    const kit::Value receipt = reply.value(u"receipt"_s);
    auto page = Destinations::route(destination::paymentReceipt,
                                    destination::PaymentReceiptPage{receipt.isMap() ? receipt.asMap() : kit::Map{}},
                                    u"WalletPaymentReceiptScreen"_s);
    auto shown = nav->push(std::move(page));
    co_await shown;
  } catch (...) {
    error = std::current_exception();
  }
  if (alive && error) ErrorHandler::show(this, error, failed);
}
