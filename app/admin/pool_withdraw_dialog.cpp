/*
 * Builds a small form that sends money from a pool to a bank account. The constructor lays out the
 * fields and starts loadBanks(), which fills the bank chooser while the rest of the form can
 * already be used. submit() checks amount, bank and account number in that order, then asks the
 * admin service and waits. The submitting flag ties the parts together: submit() sets it and
 * render() turns it into button states. After an accepted request the dialog closes with true,
 * which show() hands to its caller.
 */
#include "app/admin/pool_withdraw_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/admin/admin_service.h"
#include "app/wallet/payment_service.h"
#include "app/wallet/naira_amounts.h"
#include "app/wallet/wallet_text.h"
#include "app/common/busy_button.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

// Negative balances also go down, not towards zero: -150 kobo gives -((150 + 99) / 100) = -2,
// where plain division would give -1. A positive 12,399 gives 123.
QString poolMoneyText(qint64 kobo) {
  // Rounded down: the dialog never offers more than the pool holds.
  const qint64 naira = kobo >= 0 ? kobo / 100 : -((-kobo + 99) / 100);
  return u"N "_s + wallettext::usLocale().toString(naira);
}

// adminService is kept as a plain pointer and is not deleted here, so it has to outlive the
// dialog.
PoolWithdrawDialog::PoolWithdrawDialog(QString label, QString accountIdIn, qint64 balanceKobo, AdminService *adminService,
                                       QWidget *parent)
    : QWidget(parent), accountId(std::move(accountIdIn)), admin(adminService), payments(std::make_shared<PaymentService>()) {
  setObjectName(u"PoolWithdrawDialog"_s);
  setFixedWidth(380);
  auto *column = new QVBoxLayout(this);
  column->setSpacing(10);
  auto *title = new QLabel(u"Withdraw from "_s + label, this);
  title->setStyleSheet(u"font-size:18px;font-weight:700;"_s);
  column->addWidget(title);
  auto *available = new QLabel(u"Available: "_s + poolMoneyText(balanceKobo), this);
  available->setObjectName(u"poolAvailable"_s);
  column->addWidget(available);
  column->addWidget(new QLabel(u"Amount (NGN)"_s, this));
  // Starts with the whole pool in full naira: 12,399 kobo gives 123. A negative balance starts at
  // 0, although the label above shows it as negative.
  amount = new QLineEdit(QString::number(std::max<qint64>(0, balanceKobo) / 100), this);
  amount->setObjectName(u"poolAmount"_s);
  amount->setAccessibleName(u"Amount (NGN)"_s);
  amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  column->addWidget(amount);

  // loadBanks() switches pages by number: 0 is the loading bar, 1 the failure text, 2 the chooser.
  // The order of the addWidget calls below must stay the same.
  bankArea = new QStackedWidget(this);
  auto *loadingBar = new QProgressBar(bankArea);
  loadingBar->setRange(0, 0);
  loadingBar->setFixedHeight(3);
  loadingBar->setTextVisible(false);
  bankArea->addWidget(loadingBar);
  bankFailure = new QLabel(u"Could not load the bank list."_s, bankArea);
  bankFailure->setObjectName(u"poolBankFailure"_s);
  bankArea->addWidget(bankFailure);
  banks = new QComboBox(bankArea);
  banks->setObjectName(u"poolBank"_s);
  banks->setAccessibleName(u"Bank"_s);
  banks->setPlaceholderText(u"Bank"_s);
  banks->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  banks->setMinimumContentsLength(20);
  bankArea->addWidget(banks);
  // One height for the three pages keeps the fields below from moving when the page changes.
  bankArea->setFixedHeight(banks->sizeHint().height());
  column->addWidget(bankArea);

  column->addWidget(new QLabel(u"Account number"_s, this));
  account = new QLineEdit(this);
  account->setObjectName(u"poolAccount"_s);
  account->setAccessibleName(u"Account number"_s);
  account->setMaxLength(10);
  account->setInputMethodHints(Qt::ImhDigitsOnly);
  column->addWidget(account);
  error = new QLabel(this);
  error->setObjectName(u"poolError"_s);
  error->setWordWrap(true);
  kit::setThemedColor(error, &kit::ColorScheme::error);
  error->hide();
  column->addWidget(error);

  auto *actions = new QHBoxLayout;
  actions->addStretch(1);
  cancel = new QPushButton(u"Cancel"_s, this);
  cancel->setObjectName(u"poolCancel"_s);
  connect(cancel, &QPushButton::clicked, this, [this] {
    if (kit::Route *route = kit::Route::of(this)) route->close(kit::Value(false));
  });
  actions->addWidget(cancel);
  withdraw = new BusyButton(u"Withdraw"_s, this);
  withdraw->setObjectName(u"poolWithdraw"_s);
  withdraw->setProperty("filled", true);
  connect(withdraw, &QPushButton::clicked, this, [this] { kit::detach(submit(), "PoolWithdrawDialog._submit"); });
  actions->addWidget(withdraw);
  column->addLayout(actions);

  kit::detach(loadBanks(), "PoolWithdrawDialog._banksFuture");
  render();
}

PoolWithdrawDialog::~PoolWithdrawDialog() = default;

kit::Task<bool> PoolWithdrawDialog::show(QWidget *context, QString accountId, AdminService *adminService,
                                         qint64 balanceKobo, QString label) {
  auto showing = kit::showDialog(context, [=] { return new PoolWithdrawDialog(label, accountId, balanceKobo, adminService); });
  const kit::Value answer = co_await showing;
  // An answer that is not a bool counts as not withdrawn.
  co_return answer.isBool() && answer.asBool();
}

// isHidden() looks at the label's own flag, so this also works while the dialog is not on screen.
QString PoolWithdrawDialog::errorText() const { return error->isHidden() ? QString() : error->text(); }

kit::Task<void> PoolWithdrawDialog::loadBanks() {
  kit::Alive alive(this);
  // The local copy keeps the service alive until the request ends, even if the dialog is deleted
  // meanwhile.
  const std::shared_ptr<PaymentService> service = payments;
  QList<PaymentBank> found;
  try {
    auto loading = service->fetchWithdrawalBanks();
    found = co_await loading;
  } catch (...) {
  }
  if (!alive) co_return;
  bankList = found;
  for (const PaymentBank &bank : bankList) banks->addItem(bank.name, bank.code);
  // Qt selects the first item added to an empty chooser. Going back to -1 makes the user pick a
  // bank, and submit() refuses -1.
  banks->setCurrentIndex(-1);
  // A failed request leaves the list empty, so it ends on the same failure page as an empty
  // answer.
  bankArea->setCurrentIndex(bankList.isEmpty() ? 1 : 2);
}

void PoolWithdrawDialog::setError(const std::optional<QString> &text) {
  error->setText(text.value_or(QString()));
  error->setVisible(text.has_value());
}

kit::Task<void> PoolWithdrawDialog::submit() {
  if (submitting) co_return;
  const auto value = naira::parseTyped(amount->text());
  if (!value || *value < 100) {
    setError(u"Enter a valid amount (minimum NGN 100)."_s);
    co_return;
  }
  if (banks->currentIndex() < 0 || banks->currentIndex() >= bankList.size()) {
    setError(u"Select a bank."_s);
    co_return;
  }
  static const QRegularExpression tenDigits(u"^[0-9]{10}$"_s);
  const QString number = account->text().trimmed();
  if (!tenDigits.match(number).hasMatch()) {
    setError(u"Enter a valid 10-digit account number."_s);
    co_return;
  }
  kit::Alive alive(this);
  // Chooser rows were added in bankList order, so the row number is also the index into the list.
  const QString bankCode = bankList[banks->currentIndex()].code;
  submitting = true;
  setError(std::nullopt);
  render();
  std::optional<QString> failure;
  try {
    // The request itself gives up after 30 seconds.
    auto asking = admin->requestPoolWithdrawal(accountId, number, bankCode, *value);
    co_await asking;
  } catch (const std::exception &e) {
    failure = QString::fromUtf8(e.what());
  }
  // The dialog may be gone after the wait; no member may be touched before this check.
  if (!alive) co_return;
  submitting = false;
  if (!failure) {
    if (kit::Route *route = kit::Route::of(this)) route->close(kit::Value(true));
    co_return;
  }
  setError(failure);
  render();
}

void PoolWithdrawDialog::render() {
  // Cancel is locked too: closing with false during the request would report no withdrawal while
  // the server may still accept it.
  cancel->setEnabled(!submitting);
  withdraw->setEnabled(!submitting);
  withdraw->setBusy(submitting);
}
