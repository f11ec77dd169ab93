// What "Pay" starts on the bills page: the PIN, the warning about an identical recent purchase, the
// request, and following the vendor's record to the receipt.

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/wallet/bills/bills_history_screen.h"
#include "app/wallet/bills/bills_payment_screen.h"
#include "app/wallet/wallet_payment_receipt_screen.h"
#include "app/wallet/wallet_screen.h"
#include "app/wallet/beneficiary_service.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/pin/payment_pin_step.h"
#include "app/wallet/wallet_text.h"
#include "kit/completer.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

namespace {

// Counted from the moment watchPayment starts following the record, so time spent on the PIN, the
// duplicate warning or the purchase request itself is not part of it.
constexpr auto slowAfter = std::chrono::seconds(45);

// The warning's buttons close its route with these.
const QString buyAgainAnswer = u"buyAgain"_s;
const QString seeReceiptAnswer = u"seeReceipt"_s;

// The dialog reports its result only through the value its route is closed with, which
// confirmDuplicatePurchase reads.
QWidget *duplicateDialog(const kit::Map &record) {
  auto *box = new QWidget;
  box->setObjectName(u"duplicateBillDialog"_s);
  auto *column = new QVBoxLayout(box);
  column->setSpacing(10);
  auto *title = new QLabel(u"You already bought this"_s, box);
  title->setStyleSheet(u"font-size:18px;font-weight:700;"_s);
  column->addWidget(title);
  auto *line = new QLabel(duplicateBillLine(record), box);
  line->setObjectName(u"duplicateLine"_s);
  line->setWordWrap(true);
  column->addWidget(line);
  // A missing or blank token leaves the whole token block out. When there is one, its text is
  // selectable so it can be copied from here without buying again.
  const QString token = payment_records::textOf(record.value(u"rechargeToken"_s)).trimmed();
  if (!token.isEmpty()) {
    auto *label = new QLabel(u"Your token"_s, box);
    label->setStyleSheet(u"font-weight:700;"_s);
    column->addWidget(label);
    auto *value = new QLabel(token, box);
    value->setObjectName(u"duplicateToken"_s);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    value->setStyleSheet(u"font-size:18px;font-weight:700;letter-spacing:1px;"_s);
    column->addWidget(value);
  }
  column->addWidget(new QLabel(u"Buying again will charge you a second time."_s, box));
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  // Capturing by reference is fine here because add runs only inside this function. The click
  // handler runs later, so it copies box and answer instead.
  auto add = [&](const QString &text, const QString &answer, bool filled) {
    auto *b = new QPushButton(text, box);
    if (filled) b->setProperty("filled", true);
    QObject::connect(b, &QPushButton::clicked, box, [box, answer] {
      // Cancel passes an empty answer, which becomes a null value. The caller tests for a string
      // first, so that counts as a refusal.
      if (kit::Route *route = kit::Route::of(box)) route->close(answer.isEmpty() ? kit::Value() : kit::Value(answer));
    });
    buttons->addWidget(b);
  };
  add(u"Cancel"_s, {}, false);
  add(u"See receipt"_s, seeReceiptAnswer, false);
  add(u"Buy again"_s, buyAgainAnswer, true);
  column->addLayout(buttons);
  return box;
}

}  // namespace

QString duplicateBillLine(const kit::Map &record) {
  const kit::Value created = record.value(u"createdAt"_s);
  std::optional<QDateTime> at;
  // A createdAt that is not a string, or does not parse, leaves the time unset and gives the
  // general sentence without an age.
  if (created.isString()) at = kit::parseIso(created.asString().trimmed());
  if (!at) return u"The same amount for this account was bought recently."_s;
  // Whole minutes, rounded down: 119 seconds reads "1 minute ago" and 45 seconds "0 minutes ago".
  // A record stamped ahead of this device's clock would give a negative age, so it is held at 0.
  const qint64 minutes = std::max<qint64>(0, at->secsTo(kit::Clock::now()) / 60);
  const QString done = payment_records::textOf(record.value(u"status"_s)) == u"completed"_s
                           ? u" and it succeeded."_s
                           : u" and is still being processed."_s;
  return u"The same amount for this account was bought %1 %2 ago"_s.arg(minutes).arg(
             minutes == 1 ? u"minute"_s : u"minutes"_s) +
         done;
}

// Runs PIN, duplicate lookup, optional warning and purchase in that order. Any refusal before the
// purchase leaves the form as it was, because the page moves to the status step only after all of
// them have passed.
kit::Task<void> BillsPaymentScreen::submit() {
  if (!canSubmit()) co_return;
  // The screen can be destroyed during any co_await below, so alive is tested after each one
  // before a member is touched.
  kit::Alive alive(this);
  auto pinning = payment_pin_step::pass(this);
  const bool pinned = co_await pinning;
  // The form is asked again because the selection may have changed while the PIN step was open.
  // The optionals dereferenced just below depend on this second answer.
  if (!pinned || !alive || !canSubmit()) co_return;

  // Local copies fix what is being bought: the lookup, the request, the saved number and the
  // receipt all use these values, whatever happens to the form during the later waits.
  const BillItem item = *plan;
  const BillBiller chosen = *biller;
  const BillCategory cat = *category;
  const double value = *amountToPay();
  const QString number = customer->text().trimmed();
  // Holding a share of the service keeps it alive for the calls below even if the screen, and its
  // own pointer, goes away meanwhile.
  const std::shared_ptr<PaymentService> service = payments;

  // The plan's item code is not passed, so the comparison rests on biller, customer number and
  // amount.
  auto looking = service->findRecentIdenticalBill(chosen.billerCode, number, value);
  const std::optional<kit::Map> earlier = co_await looking;
  if (!alive) co_return;
  if (earlier) {
    auto asking = confirmDuplicatePurchase(*earlier);
    const bool again = co_await asking;
    if (!again || !alive) co_return;
  }

  // Set and rendered before the request is awaited, so the status step is already on show while it
  // runs.
  submitting = true;
  submitError.reset();
  currentStep = statusStep;
  status = u"submitting"_s;
  slow = false;
  render();
  QString paymentId;
  std::optional<QString> insufficient;
  std::optional<QString> failure;
  // The handlers only note the outcome. It is acted on after the block, where a single alive check
  // covers success and both kinds of failure.
  try {
    auto buying = service->purchaseBill(chosen.billerCode, chosen.name, businessId, cat.key, number, value,
                                        item.itemCode);
    paymentId = co_await buying;
  } catch (const InsufficientWalletBalanceException &e) {
    insufficient = e.message;
  } catch (const std::exception &e) {
    failure = QString::fromUtf8(e.what());
  }
  if (!alive) co_return;
  submitting = false;
  // A low balance returns to the details step with the selection intact, and the dialog opens over
  // it. Any other failure stays on the status step with its message.
  if (insufficient) {
    currentStep = detailsStep;
    render();
    showInsufficientBalance(*insufficient);
    co_return;
  }
  if (failure) {
    submitError = failure;
    render();
    co_return;
  }
  // The number is saved once the request has gone through, without waiting for the vendor to
  // complete the payment.
  rememberIfAsked(chosen, cat, number);
  watchPayment(paymentId, chosen, cat, number);
  render();
}

// The record is taken by value because a coroutine's reference parameter could dangle once it
// suspends. Only "Buy again" yields true.
kit::Task<bool> BillsPaymentScreen::confirmDuplicatePurchase(kit::Map record) {
  kit::Alive alive(this);
  auto showing = kit::showDialog(this, [record] { return duplicateDialog(record); });
  const kit::Value answer = co_await showing;
  if (!alive) co_return false;
  if (answer.isString() && answer.asString() == seeReceiptAnswer) {
    // Opens the history on request and still answers false, so looking at the earlier purchase
    // ends this one.
    openHistory(false);
    co_return false;
  }
  co_return answer.isString() && answer.asString() == buyAgainAnswer;
}

void BillsPaymentScreen::rememberIfAsked(const BillBiller &chosen, const BillCategory &cat, const QString &number) {
  if (!remember->isChecked() || number.isEmpty()) return;
  SavedBeneficiary entry;
  entry.kind = SavedBeneficiary::billKind;
  entry.value = number;
  entry.categoryKey = cat.key;
  entry.billerId = chosen.billerCode;
  entry.billerName = chosen.name;
  // The name the vendor gave for this number, never a status line standing in for one.
  entry.resolvedName = validatedName;
  entry.useCount = 0;
  kit::detach(beneficiaries->save(entry), "BillsPaymentScreen._rememberIfAsked");
}

void BillsPaymentScreen::watchPayment(const QString &paymentId, const BillBiller &chosen, const BillCategory &cat,
                                      const QString &number) {
  // Stopping first discards any count left from an earlier payment, so the full 45 seconds apply
  // to this one.
  slowTimer->stop();
  slowTimer->start(std::chrono::duration_cast<std::chrono::milliseconds>(slowAfter));
  paymentWatch = payments->watchBillPayment(paymentId).listen(
      this,
      [this, chosen, cat, number](const std::optional<kit::Map> &record) {
        // No record yet: keep the current status and wait for the next event.
        if (!record) return;
        const kit::Value s = record->value(u"status"_s);
        status = s.isNull() ? u"submitting"_s : payment_records::textOf(s);
        if (status == u"completed"_s) {
          slowTimer->stop();
          paymentWatch.cancel();
          openReceipt(*record, chosen, cat, number);
          return;
        }
        // A failure ends the watch but keeps the page, and render shows it. Statuses other than
        // completed and failed just update the page and keep the watch going.
        if (status == u"failed"_s) {
          slowTimer->stop();
          paymentWatch.cancel();
        }
        render();
      },
      [this](std::exception_ptr e) {
        QString text;
        try {
          std::rethrow_exception(e);
        } catch (const std::exception &x) {
          text = QString::fromUtf8(x.what());
        } catch (...) {
        }
        qDebug().noquote() << u"Bill status watch failed: "_s + text;
        // Losing the watch says nothing about the payment's outcome, so status is left alone and
        // the page goes to its slow state at once instead of waiting for the timer.
        slow = true;
        render();
      });
}

void BillsPaymentScreen::openReceipt(const kit::Map &record, const BillBiller &chosen, const BillCategory &cat,
                                     const QString &number) {
  const kit::Value completed = record.value(u"completedAt"_s);
  // The amount comes from the vendor's record, not the form. If completedAt is missing, the
  // current UTC time stands in for it.
  const kit::Map receipt{
      {"amountKobo", wallettext::koboOf(record.value(u"amountKobo"_s))},
      {"paidAt", completed.isNull() ? kit::Value(kit::isoUtc(kit::Clock::nowUtc())) : completed},
      {"recipientName", chosen.name + u" - "_s + number},
      {"paymentType", cat.title + u" payment"_s},
      {"reference", payment_records::textOf(record.value(u"reference"_s))},
      {"rechargeToken", payment_records::textOf(record.value(u"rechargeToken"_s))},
      {"status", "completed"}};
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) return;
  kit::detach(nav->pushReplacement<kit::Value>(
                  std::make_unique<kit::PageRoute>([receipt] { return new WalletPaymentReceiptScreen(receipt); })),
              "BillsPaymentScreen._openReceipt");
}

void BillsPaymentScreen::showInsufficientBalance(const QString &message) {
  QPointer<BillsPaymentScreen> self(this);
  if (forBusiness()) {
    kit::detach(kit::showAlert(this, {.title = u"Business wallet too low"_s,
                                      .content = message + u"\n\nMoney is added to "_s + businessLabel() +
                                                 u"'s wallet from the business page, by its owner."_s,
                                      .actions = {{u"OK"_s, {}, kit::DialogAction::Role::Primary}}}),
                "BillsPaymentScreen._showInsufficientBalanceDialog");
    return;
  }
  // The lambda captures nothing on purpose: captures would die with it when this function returns,
  // while the coroutine is still waiting. Parameters are copied into the coroutine's own frame.
  auto asking = [](QPointer<BillsPaymentScreen> screen, QString text) -> kit::Task<void> {
    auto showing = kit::showAlert(screen, {.title = u"Wallet balance too low"_s,
                                           .content = text,
                                           .actions = {{u"Cancel"_s, {}, kit::DialogAction::Role::Normal},
                                                       {u"Top Up Wallet"_s, kit::Value(true), kit::DialogAction::Role::Primary}}});
    const kit::Value answer = co_await showing;
    // Cancel answers null and only "Top Up Wallet" answers true. The QPointer is null if the
    // screen was destroyed while the dialog was open.
    if (!screen || !answer.isBool() || !answer.asBool()) co_return;
    if (kit::Navigator *nav = kit::Navigator::of(screen))
      kit::detach(nav->push(std::make_unique<kit::PageRoute>([] { return new WalletScreen(WalletAction::addMoney); })),
                  "BillsPaymentScreen.topUp");
  };
  kit::detach(asking(self, message), "BillsPaymentScreen._showInsufficientBalanceDialog");
}
