/*
 * Builds the form that buys tokens and runs its charge. The chips and the custom field both end up
 * in amount, and refresh() derives the total, the button and the lit chip from it, so a change to
 * amount or busy has to be followed by refresh(). charge() passes the PIN step, then calls the
 * service, then pops the navigator with the number bought. showBuyTokensSheet() waits for that
 * popped value and turns it into its own result.
 */
#include "app/assistant/buy_tokens_sheet.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/pin/payment_pin_step.h"
#include "app/wallet/wallet_action.h"
#include "kit/ui/controls.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

BuyTokensSheet::BuyTokensSheet(qint64 tokenRateKobo, qint64 minimum, qint64 maximum, QWidget *parent)
    : QWidget(parent), rate(tokenRateKobo), minimum(minimum), maximum(maximum),
      amount(token_purchase::startTokens(minimum)) {
  setObjectName(u"buyTokensSheet"_s);
  auto *column = new QVBoxLayout(this);
  auto *title = new QLabel(u"Buy Kesu tokens"_s, this);
  QFont big = title->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.3);
  title->setFont(big);
  column->addWidget(title);
  auto *line = new QLabel(u"Charged once, straight from your wallet - these never expire, and are used automatically "
                          u"before any per-message billing kicks in."_s,
                          this);
  line->setWordWrap(true);
  column->addWidget(line);

  auto *chipRow = new QHBoxLayout;
  for (qint64 preset : token_purchase::presets) {
    auto *chip = new kit::Chip(token_purchase::formatTokenCount(preset), this);
    // Carries the chip's number so that refresh() can tell which chip matches amount.
    chip->setProperty("tokens", preset);
    connect(chip, &QAbstractButton::clicked, this, [this, preset] { setTokens(preset); });
    chips << chip;
    chipRow->addWidget(chip);
  }
  chipRow->addStretch();
  column->addLayout(chipRow);

  column->addWidget(new QLabel(u"Custom amount"_s, this));
  auto *field = new QHBoxLayout;
  custom = new QLineEdit(QString::number(amount), this);
  custom->setObjectName(u"customAmount"_s);
  custom->setInputMethodHints(Qt::ImhDigitsOnly);
  field->addWidget(custom, 1);
  field->addWidget(new QLabel(u"tokens"_s, this));
  column->addLayout(field);
  column->addWidget(new QLabel(token_purchase::formatTokenCount(minimum) + u" - "_s + token_purchase::formatTokenCount(maximum), this));
  // textEdited fires for the user's edits and not for setText(), so setTokens() can write the
  // field without coming back through typed().
  connect(custom, &QLineEdit::textEdited, this, &BuyTokensSheet::typed);

  auto *card = new QFrame(this);
  card->setFrameShape(QFrame::StyledPanel);
  auto *cardRow = new QHBoxLayout(card);
  cardRow->addWidget(new QLabel(u"Total"_s, card));
  cardRow->addStretch();
  total = new QLabel(card);
  total->setObjectName(u"totalText"_s);
  cardRow->addWidget(total);
  column->addWidget(card);

  chargeButton = new QPushButton(this);
  chargeButton->setObjectName(u"chargeButton"_s);
  connect(chargeButton, &QPushButton::clicked, this, [this] { kit::detach(charge(), "BuyTokensSheet.charge"); });
  column->addWidget(chargeButton);
  // The total and the button were made without text; this gives them their first.
  refresh();
}

void BuyTokensSheet::setTokens(qint64 preset) {
  // The result of presetTokens() is stored, not the preset itself, so the field, the total and the
  // lit chip all follow the number that will be charged.
  amount = token_purchase::presetTokens(preset, minimum, maximum);
  custom->setText(QString::number(amount));
  refresh();
}

void BuyTokensSheet::typed(const QString &text) {
  // Typed amounts are taken as typed: the server holds the bounds.
  if (const auto n = token_purchase::customTokens(text)) amount = *n;
  // Text that yields no number leaves amount as it was, so the total still shows the last number
  // read.
  refresh();
}

void BuyTokensSheet::refresh() {
  const QString cost = token_purchase::costText(token_purchase::costKobo(amount, rate));
  total->setText(cost);
  chargeButton->setText(busy ? u"…"_s : u"Charge Wallet - "_s + cost);
  // Only the lower bound is checked here: with a minimum of 1000, typing 999 disables the button,
  // while a number above the maximum leaves it enabled for the server to decide.
  chargeButton->setEnabled(!busy && amount >= minimum);
  for (kit::Chip *chip : chips) chip->setSelected(chip->property("tokens").toLongLong() == amount);
}

kit::Task<void> BuyTokensSheet::charge() {
  if (busy) co_return;
  // The sheet can be destroyed during any co_await below; the pointer then turns null, and members
  // may be touched only after checking it.
  QPointer<BuyTokensSheet> alive(this);
  auto gate = payment_pin_step::pass(this);
  bool passed = false;
  try {
    passed = co_await gate;
  } catch (...) {
    if (alive) ErrorHandler::show(alive, std::current_exception());
    co_return;
  }
  if (!passed || !alive) co_return;
  // Set only once the PIN has passed, so a cancelled or failed PIN step leaves the form as it was.
  busy = true;
  refresh();
  // The field and the chips stay usable during the purchase, so the number is copied: what the
  // sheet reports is what was charged, even if amount changes meanwhile.
  const qint64 buying = amount;
  std::optional<QString> shortOfMoney;
  try {
    auto purchase = service.purchaseTokens(buying, key.keyFor(buying));
    co_await purchase;
    if (alive) {
      if (kit::Navigator *nav = kit::Navigator::of(alive)) nav->pop(kit::Value(buying));
    }
  } catch (const KesuInsufficientBalanceException &e) {
    // C++ allows no co_await inside a catch handler, so the message is carried out and the alert
    // is shown after the try block.
    shortOfMoney = e.message;
  } catch (...) {
    if (alive) ErrorHandler::show(alive, std::current_exception());
  }
  if (shortOfMoney && alive) {
    kit::AlertOptions options;
    options.title = u"Wallet balance too low"_s;
    options.content = *shortOfMoney;
    options.actions = {kit::DialogAction{u"Cancel"_s, kit::Value(false)},
                       kit::DialogAction{u"Top Up Wallet"_s, kit::Value(true), kit::DialogAction::Role::Primary}};
    auto asking = kit::showAlert(alive, options);
    const kit::Value topUp = co_await asking;
    if (alive && topUp.asBool()) {
      kit::detach(Destinations::push(alive, u"BuyTokensSheet.topUp"_s, destination::walletAction, WalletAction::addMoney),
                  u"BuyTokensSheet.topUp"_s);
    }
  }
  if (!alive) co_return;
  // Reached after success, failure or the low balance alert; the button stays disabled until that
  // alert has been answered.
  busy = false;
  refresh();
}

kit::Task<std::optional<qint64>> showBuyTokensSheet(QWidget *context, KesuUsage usage) {
  QPointer<QWidget> alive(context);
  auto showing = kit::showSheet(context, [usage] {
    return new BuyTokensSheet(usage.tokenRateKobo, usage.minTokenPurchase, usage.maxTokenPurchase);
  });
  const kit::Value bought = co_await showing;
  // A value that is not an integer means no purchase was reported. A context destroyed meanwhile
  // also gives none, as there is nowhere left to show the message.
  if (!bought.isInt() || !alive) co_return std::nullopt;
  ErrorHandler::success(alive, u"Added "_s + token_purchase::formatTokenCount(bought.toInt()) + u" tokens."_s);
  co_return bought.toInt();
}
