/*
 * Builds the balance header and the bank transfer panel, and turns ledger records into a single
 * "money arrived" call. The header listens to the wallet document for the balance and to the
 * recent ledger for money still clearing. The panel runs two independent tasks from its
 * constructor: one fetches the account and switches between the loading, failed and details pages,
 * the other fixes a baseline and then sums settled transfers newer than it. Amounts are kept in
 * kobo and become naira only when handed to the callback. Callbacks and resumed tasks check that
 * their widget still exists before touching it.
 */
#include "app/wallet/funding/add_money_bank_transfer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/business/wallet/transfer_name_notice.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/wallet/payment_service.h"
#include "app/common/account_detail_row.h"
#include "app/wallet/funding/funding_credits.h"
#include "app/wallet/naira_amounts.h"
#include "app/wallet/email_required_for_transfers.h"
#include "kit/completer.h"
#include "kit/platform.h"
#include "kit/preferences.h"
#include "kit/ui/icons.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// The owner's recent ledger records, newest first: enough to see every credit since the last visit.
cloud::Query recentLedgerOf(cloud::Firestore &db, const QString &uid) {
  // The descending order matters to callers: the baseline search stops at its first match. Sums
  // made from this query cover these 30 records at most.
  return db.collection(u"walletTransactions"_s).whereEqualTo(u"uid"_s, uid).orderBy(u"createdAt"_s, true).limit(30);
}

QWidget *copyableRow(const QString &label, const QString &value, bool emphasised, std::function<void()> onCopy) {
  auto *copy = new QToolButton;
  copy->setObjectName(u"copyButton"_s);
  copy->setToolTip(u"Copy "_s + label);
  copy->setAccessibleName(u"Copy "_s + label);
  kit::Icons::showThemed(copy, {u"content_copy"_s, &kit::ColorScheme::onSurfaceVariant, 18});
  QWidget *row = accountDetailRow(label, value, emphasised, copy, 4);
  row->setObjectName(u"copyRow"_s);
  // The row is the connection's context, so the handler goes when the row is deleted.
  QObject::connect(copy, &QToolButton::clicked, row, [onCopy] { onCopy(); });
  return row;
}

}  // namespace

AddMoneyBalanceHeader::AddMoneyBalanceHeader(std::optional<double> balance, QWidget *parent) : QWidget(parent) {
  setObjectName(u"addMoneyBalance"_s);
  setAttribute(Qt::WA_StyledBackground);
  kit::setThemedStyleSheet(this, [](const kit::ThemeData &t) {
    return u"#addMoneyBalance { background: %1; border-radius: 16px; } #addMoneyBalance QLabel { color: %2; }"_s.arg(
        t.colors.primary.name(), t.colors.onPrimary.name());
  });
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 16);
  column->addWidget(new QLabel(u"Current balance"_s));
  // The dots stand until the first wallet snapshot replaces them, so an unknown balance is not
  // shown as zero.
  amount = new QLabel(balance ? naira::moneyText(*balance) : u"…"_s);
  amount->setObjectName(u"currentBalance"_s);
  amount->setStyleSheet(u"font-size: 26pt; font-weight: 800;"_s);
  column->addWidget(amount);
  clearing = new QLabel;
  clearing->setObjectName(u"clearingAmount"_s);
  clearing->hide();
  column->addWidget(clearing);

  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  // Without a store the header keeps the given balance or the dots, and the clearing line stays
  // hidden.
  if (!db) return;
  QPointer<AddMoneyBalanceHeader> self(this);
  // A balance passed in is shown as it is and not followed; only the clearing line is live in that
  // case.
  if (!balance) {
    // An empty uid would leave the path without a document id, so "-" takes its place.
    wallet = db->doc(u"wallets/"_s + (uid.isEmpty() ? u"-"_s : uid))
                 .addSnapshotListener([self](const cloud::DocumentSnapshot &snap) {
                   if (!self) return;
                   const kit::Value v = snap.get(u"balanceKobo"_s);
                   // The stored number may be a double or an integer. A double is cut to whole
                   // kobo, so 150000.0 becomes 150000.
                   const qint64 kobo = v.isDouble() ? qint64(v.toDouble()) : v.asInt(0);
                   self->amount->setText(naira::koboText(kobo));
                 });
  }
  if (uid.isEmpty()) return;
  ledger = recentLedgerOf(*db, uid).addSnapshotListener([self](const cloud::QuerySnapshot &snap) {
    if (!self) return;
    qint64 pending = 0;
    for (const auto &doc : snap.docs()) {
      const kit::Map record = doc.data();
      // Only funding that is still clearing is added: records of 250000 and 50000 kobo give 300000
      // on its way. The sum starts from zero on each snapshot, so a record that settles drops out
      // of it.
      if (funding_credits::isFunding(record) && funding_credits::isClearing(record))
        pending += funding_credits::amountKoboOf(record);
    }
    self->clearing->setText(pending > 0 ? naira::koboText(pending) + u" on its way - not in your balance yet"_s : QString());
    self->clearing->setVisible(pending > 0);
  });
}

QString AddMoneyBalanceHeader::balanceText() const { return amount->text(); }
// isHidden looks at this label's own flag. isVisible would also be false while the window is not
// shown, and the text would then be reported as empty.
QString AddMoneyBalanceHeader::clearingText() const { return clearing->isHidden() ? QString() : clearing->text(); }

BankTransferPanel::BankTransferPanel(std::shared_ptr<PaymentService> payments, std::function<void(double)> onCredited,
                                     std::function<void()> onUseCard, QWidget *parent)
    : QWidget(parent), payments(std::move(payments)), credited(std::move(onCredited)), useCard(std::move(onUseCard)) {
  setObjectName(u"BankTransferPanel"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 0);
  column->addWidget(new EmailRequiredForTransfers);
  // The order in which pages are added is their index: 0 loading, 1 failed, 2 details. loadAccount
  // and showAccount switch by these numbers, so a new page belongs at the end.
  section = new QStackedLayout;
  column->addLayout(section);

  auto *loading = new QWidget;
  auto *loadingRow = new QHBoxLayout(loading);
  loadingRow->addWidget(new kit::ProgressRing, 0, Qt::AlignCenter);
  section->addWidget(loading);

  auto *failed = new QWidget;
  failed->setObjectName(u"accountFailed"_s);
  failed->setAttribute(Qt::WA_StyledBackground);
  kit::setThemedStyleSheet(failed, [](const kit::ThemeData &t) {
    QColor tint = t.colors.error;
    tint.setAlphaF(0.1);
    return u"#accountFailed { background: %1; border-radius: 14px; }"_s.arg(tint.name(QColor::HexArgb));
  });
  auto *failedColumn = new QVBoxLayout(failed);
  failure = new QLabel;
  failure->setObjectName(u"accountError"_s);
  failure->setWordWrap(true);
  failedColumn->addWidget(failure);
  auto *buttons = new QHBoxLayout;
  auto *retry = new QPushButton(u"Try again"_s);
  kit::setButtonVariant(retry, kit::ButtonVariant::Outlined);
  connect(retry, &QPushButton::clicked, this, [this] { kit::detach(loadAccount(), "BankTransferPanel._retry"); });
  buttons->addWidget(retry);
  auto *card = new QPushButton(u"Use card instead"_s);
  kit::setButtonVariant(card, kit::ButtonVariant::Text);
  connect(card, &QPushButton::clicked, this, [this] {
    if (useCard) useCard();
  });
  buttons->addWidget(card);
  buttons->addStretch(1);
  failedColumn->addLayout(buttons);
  section->addWidget(failed);

  details = new QWidget;
  details->setObjectName(u"accountDetails"_s);
  details->setAttribute(Qt::WA_StyledBackground);
  kit::setThemedStyleSheet(details, [](const kit::ThemeData &t) {
    return u"#accountDetails { border: 1px solid %1; border-radius: 16px; }"_s.arg(t.colors.outlineVariant.name());
  });
  detailRows = new QVBoxLayout(details);
  detailRows->setContentsMargins(14, 12, 14, 12);
  section->addWidget(details);

  // Started last, because loadAccount switches the stack to its first page and needs the pages
  // built. Neither task waits for the other: a failed account fetch does not stop the watch for
  // credits.
  kit::detach(loadAccount(), "BankTransferPanel.fetchVirtualAccount");
  kit::detach(watchCredits(), "BankTransferPanel._watchWalletBalance");
}

QString BankTransferPanel::baselineKey(const QString &uid) { return u"bank_transfer_baseline_kobo_"_s + uid; }

QString BankTransferPanel::accountState() const { return state; }

kit::Task<void> BankTransferPanel::loadAccount() {
  kit::Alive alive(this);
  state = u"loading"_s;
  section->setCurrentIndex(0);
  try {
    // The task holds its own reference to the service, so the call stays valid if the panel is
    // deleted while the answer is awaited.
    const std::shared_ptr<PaymentService> service = payments;
    auto fetching = service->fetchVirtualAccount();
    const WalletVirtualAccount account = co_await fetching;
    if (!alive) co_return;
    showAccount(account);
  } catch (...) {
    // A failure can also arrive after the panel is gone, so the check is repeated before the
    // members are used.
    if (!alive) co_return;
    state = u"failed"_s;
    failure->setText(ErrorHandler::getMessage(std::current_exception()));
    section->setCurrentIndex(1);
  }
}

void BankTransferPanel::showAccount(const WalletVirtualAccount &account) {
  while (QLayoutItem *item = detailRows->takeAt(0)) {
    if (QWidget *w = item->widget()) delete w;
    delete item;
  }
  auto *heading = new QLabel(u"Your Talvik bank transfer account"_s);
  heading->setStyleSheet(u"font-weight: bold;"_s);
  detailRows->addWidget(heading);
  // The account is a reference to a local of loadAccount, which ends soon after this returns. The
  // copy buttons live longer, so their handlers capture these strings by value.
  const QString number = account.accountNumber, bank = account.bankName, name = account.accountName;
  detailRows->addWidget(copyableRow(u"Account number"_s, number, true, [this, number] { copy(number, u"Account number"_s); }));
  detailRows->addWidget(copyableRow(u"Bank"_s, bank, false, [this, bank] { copy(bank, u"Bank name"_s); }));
  detailRows->addWidget(copyableRow(u"Account name"_s, name, false, [this, name] { copy(name, u"Account name"_s); }));
  detailRows->addWidget(new TransferNameNoticeBlock({}, false, name));
  if (account.hasBackup()) {
    auto *backup = new QWidget;
    backup->setObjectName(u"backupAccount"_s);
    backup->setAttribute(Qt::WA_StyledBackground);
    backup->setStyleSheet(u"#backupAccount { background: rgba(0, 109, 156, 18); border-radius: 12px; }"_s);
    auto *b = new QVBoxLayout(backup);
    auto *text = new QLabel(u"Your bank not accepting "_s + bank + u"? Use this one - same wallet:"_s);
    text->setWordWrap(true);
    b->addWidget(text);
    const QString backupNumber = account.backupAccountNumber, backupBank = account.backupBankName;
    b->addWidget(copyableRow(u"Account number"_s, backupNumber, true,
                             [this, backupNumber] { copy(backupNumber, u"Account number"_s); }));
    b->addWidget(copyableRow(u"Bank"_s, backupBank, false, [this, backupBank] { copy(backupBank, u"Bank name"_s); }));
    detailRows->addWidget(backup);
  }
  auto *info = new QHBoxLayout;
  auto *icon = new QLabel;
  kit::Icons::showThemed(icon, u"info_outline"_s, &kit::ColorScheme::onSurfaceVariant, 16);
  info->addWidget(icon, 0, Qt::AlignTop);
  auto *keep = new QLabel(
      u"This account is yours to keep - transfer any amount, anytime, from any bank app. It usually reflects in your "
      "wallet within a minute."_s);
  keep->setWordWrap(true);
  info->addWidget(keep, 1);
  detailRows->addLayout(info);
  state = u"loaded"_s;
  section->setCurrentIndex(2);
}

void BankTransferPanel::copy(const QString &value, const QString &label) {
  if (auto clipboard = AppCloud::platform().clipboard) clipboard->setText(value);
  ErrorHandler::success(this, label + u" copied."_s);
}

// Works in two steps: settle which funding record counts as already seen, then listen for settled
// ones after it. The mark is kept in the preferences until a credit is reported, so money that
// arrives while the panel is closed is still noticed when it next opens.
kit::Task<void> BankTransferPanel::watchCredits() {
  const QString uid = AppCloud::currentUid();
  cloud::Firestore *db = AppCloud::firestore();
  if (uid.isEmpty() || !db) co_return;
  kit::Alive alive(this);
  const QString key = baselineKey(uid);
  std::optional<QString> mark;
  try {
    kit::Preferences &prefs = kit::Preferences::instance();
    const kit::Value stored = prefs.get(key);
    // A stored empty string is a valid mark, meaning no bank transfer was found when it was taken;
    // any record with a creation time is then new. Only a missing or non-string value leads to a
    // fresh reading.
    if (stored.isString()) {
      mark = stored.asString();
    } else {
      // The newest funding credit there is now: anything recorded after it is new money.
      auto reading = recentLedgerOf(*db, uid).get();
      const cloud::QuerySnapshot snap = co_await reading;
      QString newest;
      for (const auto &doc : snap.docs()) {
        const kit::Map r = doc.data();
        if (funding_credits::isBankTransferFunding(r)) {
          newest = r.value(u"createdAt"_s).asString();
          // The records come newest first, so the first match is the newest and the older ones
          // need no look.
          break;
        }
      }
      auto writing = prefs.setString(key, newest);
      co_await writing;
      mark = newest;
    }
  } catch (...) {
    co_return;  // no message: the account still shows, only the credit goes unnoticed
  }
  // Members are touched only from here on, since the panel may have been deleted during the waits
  // above.
  if (!alive) co_return;
  baseline = mark;
  QPointer<BankTransferPanel> self(this);
  ledger = recentLedgerOf(*db, uid).addSnapshotListener([self, key](const cloud::QuerySnapshot &snap) {
    // Snapshots keep coming after a credit has been reported; the flag makes the callback run at
    // most once for each panel.
    if (!self || self->reported || !self->baseline) return;
    qint64 kobo = 0;
    for (const auto &doc : snap.docs()) {
      const kit::Map r = doc.data();
      if (!funding_credits::isBankTransferFunding(r) || !funding_credits::isSettled(r)) continue;
      // The comparison is strict, so the record that set the baseline is not counted. It compares
      // text, which follows time only while the timestamps share one format. New settled records
      // of 200000 and 50000 kobo add up to 250000 and are reported as 2500.0 naira.
      if (r.value(u"createdAt"_s).asString() > *self->baseline) kobo += funding_credits::amountKoboOf(r);
    }
    if (kobo <= 0) return;
    self->reported = true;
    // With the mark removed, the next panel takes a new baseline that already includes this
    // credit, instead of reporting it again.
    kit::detach(kit::Preferences::instance().remove(key), "BankTransferPanel.baseline");
    if (self->credited) self->credited(double(kobo) / 100.0);
  });
}
