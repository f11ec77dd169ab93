/*
 * Asks the user to confirm a payment and words the fee a business bears. confirmWalletPayment
 * shows a PaymentConfirmationSheet as a dialog; its buttons close the enclosing route with true or
 * false, and that value comes back as the answer. The sheet formats the amounts it is given and
 * prices nothing itself, while merchantFeeLine works from a FeeRule.
 */
#include "app/wallet/payment_confirmation.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/wallet/naira_amounts.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

PaymentConfirmationSheet::PaymentConfirmationSheet(PaymentConfirmation c, QWidget *parent) : QWidget(parent) {
  setObjectName(u"paymentConfirmation"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 16);
  column->setSpacing(10);
  auto *title = new QLabel(u"Confirm payment"_s, this);
  title->setObjectName(u"dialogTitle"_s);
  title->setStyleSheet(u"font-weight: bold; font-size: 16pt;"_s);
  column->addWidget(title);

  auto *grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(6);
  // Adds the row on screen and its "label|value" twin in shown, so rows() keeps display order. The
  // payee line has no label and is recorded as "|@bola".
  const auto addRow = [&](const QString &label, const QString &value, bool strong = false) {
    // The row count is the index just past the last row, so each call appends below the one
    // before.
    const int row = grid->rowCount();
    auto *l = new QLabel(label, this);
    l->setForegroundRole(QPalette::PlaceholderText);
    auto *v = new QLabel(value, this);
    v->setObjectName(u"confirmValue"_s);
    v->setWordWrap(true);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (strong) v->setStyleSheet(u"font-weight: bold;"_s);
    grid->addWidget(l, row, 0, Qt::AlignTop);
    grid->addWidget(v, row, 1);
    shown << label + u"|"_s + value;
  };
  addRow(u"To"_s, c.payeeName.trimmed().isEmpty() ? u"Unnamed wallet"_s : c.payeeName.trimmed(), true);
  if (!c.payeeLine.isEmpty()) addRow(QString(), c.payeeLine);
  addRow(u"Amount"_s, naira::koboText(c.amountKobo), true);
  // Without a fee the Amount row already says what is paid, so both rows are left out.
  if (c.feeKobo > 0) {
    addRow(u"Fee"_s, naira::koboText(c.feeKobo));
    addRow(u"You pay"_s, naira::koboText(c.amountKobo + c.feeKobo), true);
  }
  grid->setColumnStretch(1, 1);
  column->addLayout(grid);
  if (!c.note.isEmpty()) {
    auto *note = new QLabel(c.note, this);
    note->setObjectName(u"confirmNote"_s);
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(note);
    shown << u"Note|"_s + c.note;
  }

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel = new QPushButton(u"Cancel"_s, this);
  cancel->setObjectName(u"confirmCancel"_s);
  kit::setButtonVariant(cancel, kit::ButtonVariant::Text);
  // Carries the full sum leaving the wallet, as in the "You pay" row: 150000 kobo with a 2250 fee
  // reads "Pay ₦1,522.50".
  pay = new QPushButton(u"Pay "_s + naira::koboText(c.amountKobo + c.feeKobo), this);
  pay->setObjectName(u"confirmPay"_s);
  pay->setDefault(true);
  kit::setButtonVariant(pay, kit::ButtonVariant::Filled);
  buttons->addWidget(cancel);
  buttons->addWidget(pay);
  column->addLayout(buttons);
  const auto close = [this](bool paying) {
    // Outside a route there is nothing to close, and the buttons do nothing.
    if (kit::Route *route = kit::Route::of(this)) route->close(kit::Value(paying));
  };
  connect(cancel, &QPushButton::clicked, this, [close] { close(false); });
  connect(pay, &QPushButton::clicked, this, [close] { close(true); });
}

QString merchantFeeLine(const FeeRule &rule, qint64 amountKobo) {
  // A cap alone charges nothing, so it does not count as a fee.
  if (rule.rateBps <= 0 && rule.floorKobo <= 0) return {};
  if (amountKobo > 0) {
    // A floor can exceed a small payment. With a floor of 5000 kobo on 3000, the fee is held to
    // 3000 and the business receives ₦0.00 rather than a negative sum.
    const qint64 fee = std::min(rule.feeKoboFor(amountKobo), amountKobo);
    return u"Talvik's fee is "_s + naira::koboText(fee) + u", so you receive "_s + naira::koboText(amountKobo - fee) + u"."_s;
  }
  // Basis points to percent with spare zeros cut: 150 gives "1.50", then "1.5"; 200 gives "2.00",
  // then "2.", and the point goes last. The point also stops the loop, so 1000 ends as "10", not
  // "1".
  QString rate = QString::number(double(rule.rateBps) / 100.0, 'f', 2);
  while (rate.endsWith(u'0')) rate.chop(1);
  if (rate.endsWith(u'.')) rate.chop(1);
  QString out = u"Talvik keeps "_s + rate + u"% of each payment"_s;
  if (rule.capKobo > 0) out += u" (at most "_s + naira::koboText(rule.capKobo) + u")"_s;
  return out + u", taken from what you receive."_s;
}

kit::Task<bool> confirmWalletPayment(QWidget *context, PaymentConfirmation confirmation) {
  kit::DialogOptions options;
  options.maxWidth = 440;
  options.name = u"paymentConfirmation"_s;
  auto asking = kit::showDialog(context, [confirmation] { return new PaymentConfirmationSheet(confirmation); }, options);
  const kit::Value answer = co_await asking;
  // An answer that holds no boolean counts as a refusal, just like false.
  co_return answer.optBool() == std::optional<bool>(true);
}
