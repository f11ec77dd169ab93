/*
 * Builds the cards of the wallet's home page and the figures and wording they show. The balance,
 * summary and recent activity cards hold no data source: their owner pushes state into them, and
 * taps on the balance card and the tiles go out through callbacks. The ledger card differs in that
 * it reads its own records, first from the cache and then from a live query. The functions in
 * walletcards turn raw statuses, messages and ledger records into labels and totals without
 * touching a widget.
 */
#include "app/wallet/wallet_home_cards.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/common/app_cloud.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/errors/error_handler.h"
#include "app/wallet/bills/bills_payment_screen.h"
#include "app/wallet/open_wallet_entry.h"
#include "app/wallet/wallet_text.h"
#include "app/common/app_loading_states.h"
#include "app/theme/color_mix.h"
#include "app/theme/talvik_blues.h"
#include "cloud/firestore/firestore.h"
#include "kit/platform.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {
// What the balance card writes and draws in: the on-primary colour, as dark or as light as the card's deepest
// blue needs (a dark theme's bright primary takes dark ink, the light theme's deep blue white).
QColor balanceCardInk(const kit::ThemeData &t) { return readableOn(t.colors.onPrimary, t.colors.primary.darker(114)); }

// The ink is passed as a function of the theme and not as a fixed colour, in the same way as the
// card's own style sheet gets its colours.
QToolButton *cardToolButton(const QString &name, const QString &tip, const QString &icon) {
  auto *button = new QToolButton;
  button->setObjectName(name);
  button->setToolTip(tip);
  kit::Icons::showThemed(button, kit::ThemedIcon(icon, balanceCardInk));
  return button;
}
}  // namespace

namespace {

const QColor cardGreen(0xFF1F9D55);
const QColor cardRed(0xFFDC2626);
const QColor cardAmber(0xFFF59E0B);
const QColor cardBlue(0xFF2563EB);

// Gives the "#rrggbb" form and drops any alpha, so a translucent fill has to be written out as
// rgba() instead.
QString cardColour(const QColor &c) { return c.name(QColor::HexRgb); }

// The label has no parent until a layout takes it, so it must be added to one by the caller.
QLabel *cardLabel(const QString &text, const QString &name = {}, const QString &style = {}) {
  auto *label = new QLabel(text);
  if (!name.isEmpty()) label->setObjectName(name);
  if (!style.isEmpty()) label->setStyleSheet(style);
  return label;
}

// takeAt() hands over the layout item, and deleting that does not delete its widget. The widget
// goes by deleteLater(), as this may run while one of its signals is being handled. Only direct
// widgets are dealt with: those in a nested layout would stay behind, so the boxes cleared here
// are filled with widgets alone.
void clearBox(QVBoxLayout *box) {
  while (QLayoutItem *item = box->takeAt(0)) {
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
}

// The rule is bound to the object name, which keeps the border off the child widgets. Set the name
// before calling this: a card renamed later no longer matches its own rule.
QFrame *borderedBox(QWidget *owner) {
  owner->setObjectName(owner->objectName().isEmpty() ? u"walletCard"_s : owner->objectName());
  owner->setStyleSheet(u"#%1 { border: 1px solid palette(mid); border-radius: 14px; }"_s.arg(owner->objectName()));
  return nullptr;
}

}  // namespace

namespace walletcards {

// Splits ten characters 3-3-4 for reading: "0123456789" becomes "012 345 6789". Any other length,
// the empty string included, comes back unchanged.
QString grouped(const QString &number) {
  if (number.size() != 10) return number;
  return number.left(3) + u' ' + number.mid(3, 3) + u' ' + number.right(4);
}

// Several stored words share one label, and the match is case sensitive. An unlisted status is
// split at its underscores and capitalised word by word; an empty one stays empty.
// Summary::fromLedger() compares against the label "Successful", so rewording that label here
// changes the totals unless it is changed there too.
QString ledgerStatusLabel(const QString &status) {
  static const QHash<QString, QString> labels{
      {u"completed"_s, u"Successful"_s},     {u"success"_s, u"Successful"_s},       {u"successful"_s, u"Successful"_s},
      {u"failed"_s, u"Failed"_s},            {u"refunded"_s, u"Refunded"_s},        {u"reversed"_s, u"Refunded"_s},
      {u"withdrawal_refund"_s, u"Refunded"_s}, {u"creating_recipient"_s, u"Preparing"_s}, {u"pending"_s, u"Pending"_s},
      {u"holding"_s, u"On hold"_s},          {u"under_review"_s, u"Delayed - under review"_s}};
  if (labels.contains(status)) return labels.value(status);
  QString words = status;
  words.replace(u'_', u' ');
  QStringList pieces = words.split(u' ', Qt::SkipEmptyParts);
  for (QString &piece : pieces) piece = wallettext::capitalised(piece);
  return pieces.join(u' ');
}

// When the date does not parse, the line is the status label alone, with no trailing separator.
QString ledgerSubtitle(const QString &status, const QString &createdAt) {
  QString line = ledgerStatusLabel(status);
  if (auto when = kit::parseIso(createdAt))
    line += u" · "_s + wallettext::format(when->toLocalTime(), u"d MMM yyyy, h:mm AP"_s);
  return line;
}

// Sorts chat payments into four totals. Pending requests count as expected when this user sent
// them and as owing otherwise; transfers count as sent or received once completed. A missing
// status is read as pending and a missing kind as a transfer, so a message with neither adds
// nothing.
Summary Summary::fromItems(const QList<PaymentHistoryItem> &items, const QString &uid) {
  Summary s;
  for (const PaymentHistoryItem &item : items) {
    const MessageModel &m = item.message;
    const double value = m.amount.value_or(0);
    const bool mine = m.senderId == uid;
    const PaymentStatus status = m.paymentStatus.value_or(PaymentStatus::pending);
    const PaymentKind kind = m.paymentKind.value_or(PaymentKind::transfer);
    const bool pending = status == PaymentStatus::pending;
    if (kind == PaymentKind::request) {
      // The conditional in brackets yields the field itself, not a copy, so the addition lands in
      // the chosen total.
      if (pending) (mine ? s.expected : s.owing) += value;
    } else if (kind == PaymentKind::split) {
      // The amount is treated as one share, and the sender waits for everyone's but their own:
      // 2000 split 4 ways gives 2000 * 3 = 6000 expected. A missing count is read as 1 and adds 0,
      // and the lower bound stops a stored 0 from subtracting a share.
      if (pending && mine) s.expected += value * double(std::max<qint64>(0, m.paymentSplitCount.value_or(1) - 1));
      else if (pending) s.owing += value;
    } else if (status == PaymentStatus::completed) {
      (mine ? s.sent : s.received) += value;
    }
  }
  return s;
}

// Expected and owing come from the chat messages, received and sent from the ledger.
Summary Summary::fromLedger(const QList<kit::Map> &ledger, const QList<PaymentHistoryItem> &items, const QString &uid) {
  Summary s = fromItems(items, uid);
  // Cleared because fromItems() has already added completed transfers to these two, and they would
  // be counted together with the ledger's entries.
  s.received = s.sent = 0;
  for (const kit::Map &r : ledger) {
    // Comparing the label and not the stored word accepts "completed", "success" and "successful"
    // alike, and leaves out pending, failed and refunded entries. A successful debit of 250000
    // kobo adds 2500 to sent.
    if (ledgerStatusLabel(r.value(u"status"_s).asString()) != u"Successful"_s) continue;
    const double naira = r.value(u"amountKobo"_s).asDouble() / 100.0;
    (r.value(u"direction"_s).asString() == u"debit"_s ? s.sent : s.received) += naira;
  }
  return s;
}

QString activityTitle(const MessageModel &message, bool mine) {
  // A message with no kind is treated as a transfer, which leaves the switch for the shared return
  // below it.
  switch (message.paymentKind.value_or(PaymentKind::transfer)) {
    case PaymentKind::split: return mine ? u"Split bill"_s : u"Split share"_s;
    case PaymentKind::request: return mine ? u"Request sent"_s : u"Request received"_s;
    case PaymentKind::transfer: break;
  }
  return mine ? u"Payment sent"_s : u"Payment received"_s;
}

}  // namespace walletcards

// ---- balance card ----

WalletBalanceCard::WalletBalanceCard(QWidget *parent) : QFrame(parent) {
  // The widgets are created once here and setState() later fills, hides or shows them, so pointers
  // to them stay good for the card's life.
  setObjectName(u"walletBalanceCard"_s);
  // The last gradient stop uses darker(114), the same shade balanceCardInk() measures its contrast
  // against. Keep the two numbers equal, or the text colour will be judged on a blue the card does
  // not have.
  kit::setThemedStyleSheet(this, [](const kit::ThemeData &t) {
    const QColor primary = t.colors.primary;
    return u"#walletBalanceCard { border-radius: 18px; background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
           "stop:0 %1, stop:0.5 %2, stop:1 %3); } #walletBalanceCard QLabel, #walletBalanceCard QPushButton:flat { color: %4; }"_s
        .arg(cardColour(primary.lighter(126)), cardColour(primary), cardColour(primary.darker(114)),
             cardColour(balanceCardInk(t)));
  });
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(18, 16, 18, 16);
  column->addWidget(cardLabel(u"Your Talvik account"_s));
  getAccount = new QPushButton(u"Get your account number"_s);
  getAccount->setObjectName(u"getAccount"_s);
  kit::Icons::showThemed(getAccount, kit::ThemedIcon(u"account_balance"_s, balanceCardInk));
  // The callback is looked up at the moment of the click, so the owner may set it after building
  // the card, or leave it empty.
  connect(getAccount, &QPushButton::clicked, this, [this] {
    if (onGetAccount) onGetAccount();
  });
  column->addWidget(getAccount);

  accountBox = new QWidget;
  auto *accountColumn = new QVBoxLayout(accountBox);
  accountColumn->setContentsMargins(0, 0, 0, 0);
  auto *numberRow = new QHBoxLayout;
  accountNumber = cardLabel({}, u"accountNumber"_s, u"font-size: 22px; font-weight: bold; font-family: monospace;"_s);
  numberRow->addWidget(accountNumber);
  auto *copyButton = cardToolButton(u"copyAccount"_s, u"Copy account number"_s, u"content_copy"_s);
  connect(copyButton, &QToolButton::clicked, this, [this] {
    // Copies the number as stored, without the spaces grouped() puts into the label.
    if (current.account) copy(current.account->accountNumber);
  });
  numberRow->addWidget(copyButton);
  auto *shareButton = cardToolButton(u"shareAccount"_s, u"Share account details"_s, u"share"_s);
  connect(shareButton, &QToolButton::clicked, this, [this] { share(); });
  numberRow->addWidget(shareButton);
  numberRow->addStretch(1);
  accountColumn->addLayout(numberRow);
  accountBank = cardLabel({}, u"accountBank"_s);
  accountBank->setWordWrap(true);
  accountColumn->addWidget(accountBank);
  backupBox = new QWidget;
  auto *backupColumn = new QVBoxLayout(backupBox);
  backupColumn->setContentsMargins(0, 4, 0, 0);
  auto *backupRow = new QHBoxLayout;
  backupNumber = cardLabel({}, u"backupNumber"_s, u"font-weight: bold; font-family: monospace;"_s);
  backupRow->addWidget(backupNumber);
  auto *copyBackup = cardToolButton(u"copyBackup"_s, u"Copy backup account number"_s, u"content_copy"_s);
  connect(copyBackup, &QToolButton::clicked, this, [this] {
    if (current.account) copy(current.account->backupAccountNumber);
  });
  backupRow->addWidget(copyBackup);
  backupRow->addStretch(1);
  backupColumn->addLayout(backupRow);
  backupBank = cardLabel({}, u"backupBank"_s);
  backupBank->setWordWrap(true);
  backupColumn->addWidget(backupBank);
  accountColumn->addWidget(backupBox);
  column->addWidget(accountBox);

  auto *divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);
  auto *toggleRow = new QHBoxLayout;
  toggleRow->addWidget(cardLabel(u"Available balance"_s));
  toggleRow->addStretch(1);
  toggle = new QPushButton;
  toggle->setObjectName(u"balanceToggle"_s);
  // Flat also brings the button under the card's style rule for flat buttons, which gives its text
  // the card's ink.
  toggle->setFlat(true);
  connect(toggle, &QPushButton::clicked, this, [this] {
    if (onToggle) onToggle();
  });
  toggleRow->addWidget(toggle);
  column->addLayout(toggleRow);
  balance = cardLabel({}, u"balance"_s, u"font-size: 30px; font-weight: bold;"_s);
  column->addWidget(balance);
  status = cardLabel({}, u"balanceStatus"_s);
  column->addWidget(status);
  pending = cardLabel({}, u"pendingFunding"_s, u"font-weight: bold;"_s);
  pending->setWordWrap(true);
  column->addWidget(pending);
  started = cardLabel({}, u"fundingStarted"_s);
  column->addWidget(started);
  heldBox = new QWidget;
  auto *heldColumn = new QVBoxLayout(heldBox);
  heldColumn->setContentsMargins(0, 4, 0, 0);
  held = cardLabel({}, u"heldAmount"_s, u"font-weight: bold;"_s);
  heldColumn->addWidget(held);
  auto *heldNote = cardLabel(
      u"Not taken yet. Your bank is still processing it — if it does not go through, this returns to your balance on its own."_s);
  heldNote->setWordWrap(true);
  heldColumn->addWidget(heldNote);
  column->addWidget(heldBox);
  // Comes last because setState() touches the widgets made above. It puts the default state on the
  // card before the owner has sent one.
  setState(current);
}

QString WalletBalanceCard::balanceText() const { return balance->text(); }
QString WalletBalanceCard::statusText() const { return status->text(); }
// isHidden() tells whether the label itself was hidden. isVisible() would also be false while the
// window is not on screen, and the text would wrongly come back empty.
QString WalletBalanceCard::pendingText() const { return pending->isHidden() ? QString() : pending->text(); }
QString WalletBalanceCard::heldText() const { return heldBox->isHidden() ? QString() : held->text(); }

void WalletBalanceCard::setState(const BalanceCardState &state) {
  // Kept for the copy and share buttons, which read the account when they are pressed and not when
  // they are made.
  current = state;
  // An account whose number is still empty counts as none, so the button to get one stays on
  // offer.
  const bool hasAccount = state.account && !state.account->accountNumber.isEmpty();
  getAccount->setVisible(!hasAccount);
  // Disabled while a request is under way, so a second tap cannot start another.
  getAccount->setEnabled(!state.accountBusy);
  getAccount->setText(state.accountBusy ? u"Getting your account number..."_s : u"Get your account number"_s);
  accountBox->setVisible(hasAccount);
  if (hasAccount) {
    const WalletVirtualAccount &a = *state.account;
    accountNumber->setText(walletcards::grouped(a.accountNumber));
    accountBank->setText(a.accountName.trimmed().isEmpty() ? a.bankName : a.bankName + u" · "_s + a.accountName.trimmed());
    backupBox->setVisible(a.hasBackup());
    backupNumber->setText(walletcards::grouped(a.backupAccountNumber));
    backupBank->setText((a.backupBankName.isEmpty() ? u"Flutterwave MFB"_s : a.backupBankName) +
                        u" · same wallet, if a bank app refuses the first"_s);
  }
  toggle->setText(state.masked ? u"Show"_s : u"Hide"_s);
  toggle->setAccessibleName(state.masked ? u"Show balance"_s : u"Hide balance"_s);
  kit::Icons::showThemed(toggle, kit::ThemedIcon(state.masked ? u"visibility"_s : u"visibility_off"_s, balanceCardInk));
  // Loading is tested before masking, so a hidden balance still says that it is being fetched, and
  // the figure is written only when neither applies.
  balance->setText(state.loading ? u"Loading..."_s
                   : state.masked ? wallettext::masked
                                  : wallettext::nairaOfKobo(state.balanceKobo));
  // Funding on its way takes the status line first, then a cached balance being brought up to
  // date. While loading, the cached case is passed over and the plain line is shown.
  const bool fundingPending = state.pendingKobo > 0;
  status->setText(fundingPending                   ? u"Finalizing recharge..."_s
                  : state.cached && !state.loading ? u"Syncing latest balance..."_s
                                                   : u"Ledger-backed Talvik wallet"_s);
  // Money on its way is never shown as balance: it is said apart until the ledger confirms it.
  pending->setVisible(fundingPending);
  pending->setText((state.masked ? wallettext::masked : wallettext::nairaOfKobo(state.pendingKobo)) +
                   u" on its way, not in your balance until it is confirmed"_s);
  // The time needs both a pending amount and a known start. Without a start the label keeps its
  // former text, which is not seen because it is hidden here.
  started->setVisible(fundingPending && state.fundingStartedAt.has_value());
  if (state.fundingStartedAt) started->setText(u"Started "_s + state.fundingStartedAt->toString(u"HH:mm:ss"_s));
  // Held money stays out of view until loading ends, so it does not appear beside a balance that
  // is not known yet.
  heldBox->setVisible(!state.loading && state.heldKobo > 0);
  held->setText((state.masked ? wallettext::masked : wallettext::nairaOfKobo(state.heldKobo)) +
                u" held for a withdrawal"_s);
}

void WalletBalanceCard::copy(const QString &number) {
  if (const auto &clipboard = AppCloud::platform().clipboard) clipboard->setText(number);
  ErrorHandler::success(this, u"Account number copied"_s);
}

void WalletBalanceCard::share() {
  // The presence of an account is the only test here, since the share button sits in accountBox,
  // which setState() hides while there is no account number.
  if (!current.account) return;
  const WalletVirtualAccount &a = *current.account;
  QStringList lines{u"Send money to me on Talvik:"_s, a.bankName, a.accountNumber};
  if (!a.accountName.trimmed().isEmpty()) lines << a.accountName.trimmed();
  // The empty string puts a blank line between the two accounts in the shared text. The bank name
  // falls back in the same way as on the card, so both name the same bank.
  if (a.hasBackup())
    lines << QString() << u"Or (same wallet):"_s << (a.backupBankName.isEmpty() ? u"Flutterwave MFB"_s : a.backupBankName)
          << a.backupAccountNumber;
  const auto &sheet = AppCloud::platform().share;
  // With no share sheet on the platform nothing is opened.
  if (!sheet) return;
  // Caught here and shown to the user, because an exception must not leave a slot and pass through
  // Qt's event loop.
  try {
    kit::ShareRequest request;
    request.text = u"My Talvik account number\n"_s + lines.join(u'\n');
    sheet->share(request);
  } catch (...) {
    ErrorHandler::show(this, std::current_exception());
  }
}

// ---- actions and shortcuts ----

WalletActionTiles::WalletActionTiles(const QList<Tile> &tiles, QWidget *parent) : QFrame(parent) {
  setObjectName(u"walletActions"_s);
  borderedBox(this);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(4, 4, 4, 4);
  column->setSpacing(0);
  const QColor primary = kit::theme().colors.primary;
  for (const Tile &tile : tiles) {
    // Whether a tile has an action decides all the rest: without one it reads "Planned", is
    // disabled and is left unconnected.
    const bool available = bool(tile.onTap);
    const QString word = available ? u"Available"_s : u"Planned"_s;
    auto *button = new QPushButton;
    button->setObjectName(u"walletAction"_s);
    // A row on the card's surface, as tall as its two lines need: not a filled button.
    kit::setButtonVariant(button, kit::ButtonVariant::Text);
    // The theme's button rule sets its own min-height, which a plain setMinimumHeight loses to.
    button->setStyleSheet(
        u"QPushButton#walletAction { padding: 0; min-height: 64px; border-radius: 12px; text-align: left; }"_s);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    button->setMinimumHeight(60);
    button->setEnabled(available);
    // The button has no text of its own, as its words are in child labels, so a screen reader
    // needs them joined here.
    button->setAccessibleName(tile.title + u". "_s + word + u". "_s + tile.subtitle);
    button->setProperty("title", tile.title);
    // The labels are laid out inside the button itself. A plain QLabel does not take mouse
    // presses, so a click on the icon or the words still reaches the button.
    auto *row = new QHBoxLayout(button);
    row->setContentsMargins(10, 8, 10, 8);
    auto *icon = new QLabel;
    icon->setFixedSize(40, 40);
    icon->setStyleSheet(u"border-radius: 20px; background: rgba(0, 109, 156, 30);"_s);
    kit::Icons::show(icon, tile.icon, primary, 22);
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->addWidget(cardLabel(tile.title, {}, u"font-weight: bold;"_s));
    auto *sub = cardLabel(tile.subtitle);
    kit::setThemedColor(sub, &kit::ColorScheme::onSurfaceVariant);
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    const QColor tint = available ? cardGreen : cardAmber;
    auto *chip = cardLabel(word, u"actionStatus"_s);
    // The status word in its colour, as dark or as light as its tint over the box needs to read it.
    kit::setThemedStyleSheet(chip, [tint](const kit::ThemeData &t) {
      // 36 / 255 is the same alpha as in the rgba() fill below, so the contrast is measured on the
      // colour really drawn. The text colour is adjusted for the wash over the surface and then
      // for the wash over the background. Change both alphas together.
      const QColor wash = colorWithAlpha(tint, 36 / 255.0);
      const QColor text = readableOn(readableOn(tint, alphaBlend(wash, t.colors.surface)), alphaBlend(wash, t.colors.background));
      return u"font-weight: bold; font-size: 11px; color: %1; padding: 2px 8px; border-radius: 9px; "
             "background: rgba(%2, %3, %4, 36);"_s.arg(cardColour(text))
          .arg(tint.red())
          .arg(tint.green())
          .arg(tint.blue());
    });
    row->addWidget(chip, 0, Qt::AlignVCenter);
    // The card is the connection's context, so the action is no longer called once the card is
    // gone.
    if (available) connect(button, &QPushButton::clicked, this, tile.onTap);
    column->addWidget(button);
  }
}

WalletBillShortcuts::WalletBillShortcuts(std::function<void(QString)> open, QWidget *parent) : QWidget(parent) {
  setObjectName(u"walletBillShortcuts"_s);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  // The categories of the bills screen, in their own colours: deep blues that keep white readable.
  for (const BillCategory &bill : BillCategory::all()) {
    auto *tile = new QPushButton;
    tile->setObjectName(u"billShortcut"_s);
    tile->setMinimumHeight(72);
    tile->setAccessibleName(bill.title + u". "_s + bill.subtitle);
    const QColor lit = mixColors(bill.colour, Qt::white, 0.26), deep = mixColors(bill.colour, Qt::black, 0.14);
    tile->setStyleSheet(u"QPushButton { border-radius: 14px; border: 1px solid %1; color: white; font-weight: bold; "
                         "min-height: 72px; padding: 0; background: qlineargradient(x1:0, y1:0, x2:1, y2:1, "
                         "stop:0 %2, stop:0.5 %3, stop:1 %4); }"_s
                            .arg(cardColour(TalvikBlues::litEdge(bill.colour)), cardColour(lit), cardColour(bill.colour),
                                 cardColour(deep)));
    auto *column = new QVBoxLayout(tile);
    auto *icon = new QLabel;
    kit::Icons::show(icon, bill.icon, Qt::white, 24);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(cardLabel(bill.title, {}, u"color: white; font-weight: bold;"_s), 0, Qt::AlignHCenter);
    // Copied so the lambda holds its own key, which it passes to `open` on a click long after this
    // loop has ended.
    const QString key = bill.key;
    // Without a callback the shortcuts are still drawn, but disabled and not connected.
    tile->setEnabled(bool(open));
    if (open) connect(tile, &QPushButton::clicked, this, [open, key] { open(key); });
    row->addWidget(tile, 1);
  }
}

// ---- ledger ----

WalletLedgerCard::WalletLedgerCard(const QString &owner, QWidget *parent) : QFrame(parent), uid(owner) {
  setObjectName(u"walletLedger"_s);
  borderedBox(this);
  auto *column = new QVBoxLayout(this);
  auto *head = new QHBoxLayout;
  head->addWidget(cardLabel(u"Wallet ledger"_s, {}, u"font-weight: bold; font-size: 16px;"_s));
  head->addStretch(1);
  auto *all = new QPushButton(u"See all"_s);
  all->setObjectName(u"ledgerSeeAll"_s);
  all->setFlat(true);
  connect(all, &QPushButton::clicked, this, [this] {
    // Looked up at the click, because the card may not be inside a navigator yet when it is built.
    kit::Navigator *nav = kit::Navigator::of(this);
    auto page = nav ? Destinations::routeOrRecord(u"WalletLedger.seeAll"_s, destination::walletHistory) : nullptr;
    // With no navigator or no route, the page is null and the tap does nothing.
    if (page) kit::detach(nav->push(std::move(page)), "WalletLedger.seeAll");
  });
  head->addWidget(all);
  column->addLayout(head);
  // The entries have a box of their own below the heading, so clearing them leaves the title and
  // "See all" in place.
  body = new QVBoxLayout;
  column->addLayout(body);
  // Hidden only: showing a card that has no parent yet would open it as a window of its own for a
  // moment, taking the focus from the app's window.
  if (uid.isEmpty()) hide();
  // Runs last because it fills `body`, which has to exist by then.
  reload();
}

void WalletLedgerCard::reload() {
  // Stops the earlier listener first, even if no new one follows, so that it cannot go on writing
  // into the card.
  live.cancel();
  cloud::Firestore *db = AppCloud::firestore();
  // Without a user or a database the card is left as it stands, and no spinner is started that
  // nothing would replace.
  if (uid.isEmpty() || !db) return;
  showText(u"loading"_s, {}, false);
  const cloud::Query query =
      db->collection(u"walletTransactions"_s).whereEqualTo(u"uid"_s, uid).orderBy(u"createdAt"_s, true).limit(8);
  kit::detach(follow(query), "WalletLedger.listen");
}

// Shows cached records while the live query gets under way. The query is taken by value, because
// the coroutine goes on after reload() has returned and its local query is gone.
kit::Task<void> WalletLedgerCard::follow(cloud::Query query) {
  // The card may be destroyed during the cache read, so this is tested before any member is used
  // again.
  QPointer<WalletLedgerCard> self(this);
  std::optional<QList<kit::Map>> early;
  try {
    auto reading = query.get(cloud::Source::cache);
    const cloud::QuerySnapshot snap = co_await reading;
    // An empty cache says nothing about the server, so it leaves the spinner up and does not
    // announce an empty ledger.
    if (!snap.empty()) {
      QList<kit::Map> records;
      for (const auto &doc : snap.docs()) records << doc.data();
      early = records;
    }
  } catch (...) {
    // The live query answers instead.
  }
  if (!self) co_return;
  // Cached rows may replace the spinner but nothing else, so they cannot push out a newer result
  // or a message.
  if (early && shown == u"loading"_s) showRecords(*early);
  // Each snapshot holds the whole result and not just the changes, so the rows are built afresh
  // from it each time.
  live = query.snapshots().listen(
      this,
      [this](const cloud::QuerySnapshot &snap) {
        QList<kit::Map> records;
        for (const auto &doc : snap.docs()) records << doc.data();
        showRecords(records);
      },
      [this](std::exception_ptr) { showText(u"error"_s, u"Could not load your ledger. Pull down to try again."_s, true); });
}

// Replaces the card's content with a spinner or a message and drops the kept records and texts.
// `shown` is what follow() checks before using the cache. The loading state returns early and does
// not emit stateChanged(); the other states do.
void WalletLedgerCard::showText(const QString &state, const QString &text, bool error) {
  clearBox(body);
  texts.clear();
  shownRecords.clear();
  shown = state;
  if (state == u"loading"_s) {
    auto *ring = new kit::ProgressRing;
    ring->setDiameter(24);
    body->addWidget(ring, 0, Qt::AlignHCenter);
    return;
  }
  auto *label = cardLabel(text, u"ledgerMessage"_s);
  label->setWordWrap(true);
  if (error) kit::setThemedColor(label, &kit::ColorScheme::error);
  body->addWidget(label);
  emit stateChanged();
}

void WalletLedgerCard::showRecords(const QList<kit::Map> &records) {
  // No records is a message and not an empty list of rows. showText() does the clearing and the
  // signal in that case.
  if (records.isEmpty()) {
    showText(u"empty"_s, u"No ledger entries yet."_s, false);
    return;
  }
  clearBox(body);
  texts.clear();
  shownRecords = records;
  shown = u"rows"_s;
  for (const kit::Map &r : records) {
    const bool debit = r.value(u"direction"_s).asString() == u"debit"_s;
    // The entry's name as the entry sheet gives it ("Money added"), not the stored word.
    const QString type = walletEntryTypeLabel(r.value(u"type"_s).asString());
    // A missing status reads as pending, as it does in the full history.
    const QString status = r.value(u"status"_s).isNull() ? u"pending"_s : r.value(u"status"_s).asString();
    const QString subtitle = walletcards::ledgerSubtitle(status, r.value(u"createdAt"_s).asString());
    const QString amount =
        (debit ? u"-"_s : u"+"_s) + wallettext::naira(r.value(u"amountKobo"_s).asDouble() / 100.0);
    // One widget holds the whole row, so clearBox() removes its labels and layout along with it.
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 4, 0, 4);
    auto *arrow = new QLabel;
    kit::Icons::show(arrow, debit ? u"north_east"_s : u"south_west"_s, debit ? cardRed : cardGreen, 20);
    row->addWidget(arrow);
    auto *textColumn = new QVBoxLayout;
    textColumn->addWidget(cardLabel(type, {}, u"font-weight: bold;"_s));
    auto *sub = cardLabel(subtitle);
    kit::setThemedColor(sub, &kit::ColorScheme::onSurfaceVariant);
    textColumn->addWidget(sub);
    row->addLayout(textColumn, 1);
    auto *figure = cardLabel(amount, {}, u"font-weight: bold; color: %1;"_s.arg(cardColour(debit ? cardRed : cardGreen)));
    figure->setMaximumWidth(128);
    row->addWidget(figure);
    body->addWidget(line);
    // Keeps the row's words as plain text for rowTexts(), for example type, then status and date,
    // then "+" or "-" with the amount, parted by bars.
    texts << type + u" | "_s + subtitle + u" | "_s + amount;
  }
  emit stateChanged();
}

QStringList WalletLedgerCard::rowTexts() const { return texts; }

// ---- summary and recent activity ----

WalletActivitySummary::WalletActivitySummary(QWidget *parent) : QFrame(parent) {
  setObjectName(u"walletSummary"_s);
  auto *grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  // The order is shared with the totals in setSummary(), which fills the figures by position. Move
  // an entry here and it must move there too.
  const std::pair<const char *, QColor> metrics[] = {
      {"Received", cardGreen}, {"Sent", cardRed}, {"Expected", cardAmber}, {"Owing", cardBlue}};
  int i = 0;
  for (const auto &[label, colour] : metrics) {
    auto *card = new QFrame;
    card->setObjectName(u"metricCard"_s);
    card->setStyleSheet(u"#metricCard { border: 1px solid palette(mid); border-radius: 12px; }"_s);
    auto *column = new QVBoxLayout(card);
    auto *icon = new QLabel;
    kit::Icons::show(icon, u"circle"_s, colour, 14);
    column->addWidget(icon);
    column->addWidget(cardLabel(QString::fromLatin1(label)));
    auto *figure = cardLabel({}, u"metricValue"_s, u"font-weight: bold;"_s);
    column->addWidget(figure);
    figures << figure;
    // Two cards to a row: index 2 goes to row 1, column 0, and index 3 beside it.
    grid->addWidget(card, i / 2, i % 2);
    ++i;
  }
}

void WalletActivitySummary::setSummary(const walletcards::Summary &s, bool masked) {
  const double totals[] = {s.received, s.sent, s.expected, s.owing};
  // Masking covers all four figures, so no total gives away what a hidden balance does not show.
  for (int i = 0; i < 4; ++i) figures[i]->setText(masked ? wallettext::masked : wallettext::naira(totals[i]));
}

QStringList WalletActivitySummary::values() const {
  QStringList out;
  for (QLabel *f : figures) out << f->text();
  return out;
}

WalletRecentActivity::WalletRecentActivity(QWidget *parent) : QFrame(parent) {
  setObjectName(u"walletRecent"_s);
  borderedBox(this);
  body = new QVBoxLayout(this);
  // Starts with no items, so the card shows its empty state until the owner sends some.
  setItems({}, {});
}

void WalletRecentActivity::setItems(const QList<PaymentHistoryItem> &items, const QString &uid) {
  // `body` is the card's own layout, so this takes the heading away as well, and it is added again
  // below when there are items.
  clearBox(body);
  texts.clear();
  empty = items.isEmpty();
  if (empty) {
    AppEmptyStateOptions options;
    options.icon = kit::ThemedIcon(u"account_balance_wallet"_s, &kit::ColorScheme::primary, 28);
    options.title = u"No wallet activity yet"_s;
    options.message = u"Payments, requests, and split bills will appear here."_s;
    body->addWidget(new AppEmptyState(options));
    return;
  }
  body->addWidget(cardLabel(u"Recent activity"_s, {}, u"font-weight: bold; font-size: 16px;"_s));
  // Takes up to five from the front without sorting, so the caller's order decides which ones are
  // shown. A shorter list is shown whole.
  for (const PaymentHistoryItem &item : items.mid(0, 5)) {
    const MessageModel &m = item.message;
    const bool mine = m.senderId == uid;
    const QString title = walletcards::activityTitle(m, mine);
    // A missing status is treated as pending here and in Summary::fromItems(), so the row's word
    // agrees with the totals.
    const PaymentStatus status = m.paymentStatus.value_or(PaymentStatus::pending);
    const QString word = status == PaymentStatus::completed ? u"Successful"_s
                         : status == PaymentStatus::failed  ? u"Failed"_s
                                                            : u"Pending"_s;
    const QColor tint = status == PaymentStatus::completed ? cardGreen : status == PaymentStatus::failed ? cardRed : cardAmber;
    const QString money = wallettext::naira(m.amount.value_or(0));
    const QString when = wallettext::format(m.timestamp, u"MMM d, HH:mm"_s);
    auto *row = new QPushButton;
    row->setFlat(true);
    row->setMinimumHeight(56);
    // Serves both as the button's accessible name, since its own text is empty, and as the entry
    // for rowTexts().
    const QString label = QStringList{title, word, money, when}.join(u", "_s);
    row->setAccessibleName(label);
    auto *line = new QHBoxLayout(row);
    auto *icon = new QLabel;
    const PaymentKind kind = m.paymentKind.value_or(PaymentKind::transfer);
    // Splits and requests have one icon whichever side began them. The arrows, out or in, are left
    // for transfers.
    kit::Icons::show(icon,
                     kind == PaymentKind::split     ? u"call_split"_s
                     : kind == PaymentKind::request ? u"request_quote"_s
                     : mine                         ? u"north_east"_s
                                                    : u"south_west"_s,
                     kit::theme().colors.primary, 20);
    line->addWidget(icon);
    auto *textColumn = new QVBoxLayout;
    textColumn->addWidget(cardLabel(title, {}, u"font-weight: bold;"_s));
    textColumn->addWidget(cardLabel(when));
    line->addLayout(textColumn, 1);
    auto *end = new QVBoxLayout;
    end->addWidget(cardLabel(money, {}, u"font-weight: bold;"_s), 0, Qt::AlignRight);
    end->addWidget(cardLabel(word, {}, u"font-size: 11px; font-weight: bold; color: %1;"_s.arg(cardColour(tint))), 0, Qt::AlignRight);
    line->addLayout(end);
    connect(row, &QPushButton::clicked, this, [this] {
      kit::Navigator *nav = kit::Navigator::of(this);
      // Checks that the page is registered before asking for its route. All rows open the same
      // history page, and the item tapped is not passed on.
      if (!nav || !Destinations::has(destination::transactionHistory)) return;
      auto page = Destinations::routeOrRecord(u"WalletRecentActivity"_s, destination::transactionHistory);
      if (page) kit::detach(nav->push(std::move(page)), "WalletRecentActivity.open");
    });
    body->addWidget(row);
    texts << label;
  }
}

QStringList WalletRecentActivity::rowTexts() const { return texts; }
