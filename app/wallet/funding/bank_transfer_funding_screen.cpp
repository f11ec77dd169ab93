/*
 * Asks the backend for a one-off account to receive a transfer, shows it with the exact sum to
 * send, and polls until the money has arrived. The constructor builds four stacked pages and
 * launches start(), which stores the issued account in funding, renders it and only then starts
 * the two timers. One timer drives check(), the other tick(), which refreshes the remaining time.
 * The flags loading, error and credited choose the page, so code that changes them must call
 * render() afterwards. The coroutines can outlast the widget, so they test kit::Alive after a
 * suspension before touching members again.
 */
#include "app/wallet/funding/bank_transfer_funding_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/common/app_cloud.h"
#include "app/wallet/naira_amounts.h"
#include "app/common/errors/error_handler.h"
#include "app/wallet/payment_service.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/platform.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/progress_ring.h"
#include "kit/ui/theme.h"
#include "app/common/account_detail_row.h"
#include "app/common/page_header.h"
#include "app/shell/navigation/destinations.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

BankTransferFundingScreen::BankTransferFundingScreen(double amount, QString businessId, QWidget *parent)
    : QWidget(parent), amount(amount), businessId(std::move(businessId)), payments(std::make_shared<PaymentService>()) {
  setObjectName(u"BankTransferFundingScreen"_s);
  header = new PageHeader(u"Pay by transfer"_s, this);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(header);
  // Pages are picked by index in render(), so they must be added in this order: loading 0, error
  // 1, credited 2, account details 3.
  views = new QStackedLayout;
  outer->addLayout(views, 1);

  auto *loadingPage = new QWidget;
  (new QVBoxLayout(loadingPage))->addWidget(new kit::ProgressRing, 0, Qt::AlignCenter);
  views->addWidget(loadingPage);

  auto *errorPage = new QWidget;
  auto *errorColumn = new QVBoxLayout(errorPage);
  errorColumn->addStretch(1);
  auto *cloudOff = new QLabel;
  kit::Icons::showThemed(cloudOff, u"cloud_off"_s, &kit::ColorScheme::onSurfaceVariant, 48);
  errorColumn->addWidget(cloudOff, 0, Qt::AlignHCenter);
  errorText = new QLabel;
  errorText->setObjectName(u"fundingError"_s);
  errorText->setWordWrap(true);
  errorText->setAlignment(Qt::AlignCenter);
  errorColumn->addWidget(errorText);
  auto *retry = new QPushButton(u"Try again"_s);
  connect(retry, &QPushButton::clicked, this, [this] {
    // start() does not clear error when it succeeds, so a message left here would bring the error
    // page back after a good retry.
    error.clear();
    loading = true;
    render();
    kit::detach(start(), "BankTransferFundingScreen._start");
  });
  errorColumn->addWidget(retry, 0, Qt::AlignHCenter);
  errorColumn->addStretch(1);
  views->addWidget(errorPage);

  auto *creditedPage = new QWidget;
  auto *creditedColumn = new QVBoxLayout(creditedPage);
  creditedColumn->addStretch(1);
  auto *checkMark = new QLabel;
  kit::Icons::show(checkMark, u"check_circle"_s, QColor(0xFF1F9D55), 72);
  creditedColumn->addWidget(checkMark, 0, Qt::AlignHCenter);
  creditedText = new QLabel;
  creditedText->setObjectName(u"creditedText"_s);
  creditedText->setAlignment(Qt::AlignCenter);
  creditedColumn->addWidget(creditedText);
  creditedColumn->addStretch(1);
  views->addWidget(creditedPage);

  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *shown = new QWidget;
  details = new QVBoxLayout(shown);
  details->setContentsMargins(16, 16, 16, 16);
  scroll->setWidget(shown);
  views->addWidget(scroll);

  // Both timers must exist before start() is launched below, because beginWatching() uses them.
  // They stay idle until an account has been issued.
  checkTimer = new kit::Timer(this);
  connect(checkTimer, &kit::Timer::timeout, this, [this] { kit::detach(check(), "BankTransferFundingScreen._check"); });
  countdownTimer = new kit::Timer(this);
  connect(countdownTimer, &kit::Timer::timeout, this, [this] { tick(); });
  render();
  kit::detach(start(), "BankTransferFundingScreen._start");
}

BankTransferFundingScreen::~BankTransferFundingScreen() = default;

QString BankTransferFundingScreen::title() const { return header->title(); }

// Tests the flags in the same order as the page choice in render(), so loading wins over an error,
// and an error over credited. Keep the two in step.
QString BankTransferFundingScreen::view() const {
  if (loading) return u"loading"_s;
  if (!error.isEmpty()) return u"error"_s;
  return credited ? u"credited"_s : u"shown"_s;
}

QString BankTransferFundingScreen::countdown() const { return countdownText(remainingSeconds); }

QString BankTransferFundingScreen::countdownText(qint64 seconds) {
  if (seconds <= 0) return {};
  // Minutes are not split into hours: 845 seconds gives 14 and 5, padded to "14:05", while 3900
  // gives "65:00".
  return u"%1:%2"_s.arg(seconds / 60).arg(seconds % 60, 2, 10, QChar(u'0'));
}

QString BankTransferFundingScreen::money(qint64 kobo) { return naira::koboText(kobo); }

kit::Task<void> BankTransferFundingScreen::start() {
  kit::Alive alive(this);
  try {
    // This local copy keeps the service alive through the await even if the screen, and its own
    // pointer, are destroyed meanwhile.
    const std::shared_ptr<PaymentService> service = payments;
    auto starting = service->startTransferFunding(businessId, amount);
    const BankTransferFunding started = co_await starting;
    if (!alive) co_return;
    funding = started;
    loading = false;
    render();
    beginWatching();
  } catch (...) {
    if (!alive) co_return;
    // funding is still unset when the request fails, so render() shows the message and builds no
    // account details.
    error = ErrorHandler::getMessage(std::current_exception());
    loading = false;
    render();
  }
}

void BankTransferFundingScreen::beginWatching() {
  checkTimer->start(5s, true);
  countdownTimer->start(1s, true);
  tick();
  // Asks once straight away, so a transfer that has already arrived is not left until the timer's
  // first tick.
  kit::detach(check(), "BankTransferFundingScreen._check");
}

void BankTransferFundingScreen::tick() {
  // An account without an expiry leaves remainingSeconds at 0, which countdown() turns into an
  // empty text.
  if (!funding || !funding->expiresAt) return;
  const qint64 left = kit::Clock::now().secsTo(*funding->expiresAt);
  // A past expiry gives a negative difference and is held at 0, which hides the label. The check
  // timer keeps running, so a transfer that lands late is still noticed.
  remainingSeconds = std::max<qint64>(0, left);
  if (expiry) {
    const QString text = countdown();
    expiry->setText(text.isEmpty() ? QString()
                                   : u"This account expires in "_s + text + u". After that, start again for a new one."_s);
    expiry->setVisible(!text.isEmpty());
  }
}

kit::Task<void> BankTransferFundingScreen::check() {
  if (!funding || credited) co_return;
  kit::Alive alive(this);
  const std::shared_ptr<PaymentService> service = payments;
  auto asking = service->checkTransferFunding(funding->reference);
  const QString state = co_await asking;
  // An answer slower than the 5 second interval lets two checks overlap. Testing credited again
  // after the await means only the first "completed" goes on to close the page. Any other state
  // leaves the timers running for another try.
  if (!alive || credited || state != u"completed"_s) co_return;
  checkTimer->stop();
  countdownTimer->stop();
  credited = true;
  render();
  // Leaves the credited page visible for a moment before closing. The user may leave during the
  // pause, hence the second alive test.
  auto pause = kit::delay(1200ms);
  co_await pause;
  if (!alive) co_return;
  if (kit::Route *route = kit::Route::of(this)) route->close(kit::Value(true));
}

void BankTransferFundingScreen::render() {
  views->setCurrentIndex(loading ? 0 : !error.isEmpty() ? 1 : credited ? 2 : 3);
  errorText->setText(error);
  if (!funding) return;
  // Shows amountKobo, the part that reaches the wallet, not payableKobo, the sum the user is told
  // to send.
  creditedText->setText(money(funding->amountKobo) + u" added"_s);
  if (details->count() > 0) return;  // the account does not change once issued

  auto *heading = new QLabel(u"Transfer exactly this amount"_s);
  heading->setStyleSheet(u"font-weight: bold;"_s);
  details->addWidget(heading);
  auto *payable = new QLabel(money(funding->payableKobo));
  payable->setObjectName(u"payableAmount"_s);
  payable->setStyleSheet(u"font-size: 30pt; font-weight: 800;"_s);
  details->addWidget(payable);
  // Without a charge the line is left out.
  if (funding->feeKobo > 0) {
    auto *fee = new QLabel(money(funding->amountKobo) + u" reaches your wallet · "_s + money(funding->feeKobo) +
                           u" bank transfer charge"_s);
    fee->setObjectName(u"feeLine"_s);
    kit::setThemedColor(fee, &kit::ColorScheme::onSurfaceVariant, u"font-size: 12px;"_s);
    details->addWidget(fee);
  }
  details->addWidget(accountDetailRow(u"Bank"_s, funding->bankName, false));
  auto *copy = new QPushButton(u"Copy"_s);
  copy->setObjectName(u"copyAccountNumber"_s);
  // The click handler captures its own copy of the number, so it does not depend on funding later.
  const QString number = funding->accountNumber;
  connect(copy, &QPushButton::clicked, this, [this, number] {
    if (auto clipboard = AppCloud::platform().clipboard) clipboard->setText(number);
    ErrorHandler::success(this, u"Account number copied"_s);
  });
  details->addWidget(accountDetailRow(u"Account number"_s, number, true, copy));
  if (!funding->accountName.isEmpty())
    details->addWidget(accountDetailRow(u"Account name"_s, funding->accountName + u" FLW"_s, false));
  auto *waitingBox = new QWidget;
  waitingBox->setObjectName(u"waitingBox"_s);
  waitingBox->setAttribute(Qt::WA_StyledBackground);
  waitingBox->setStyleSheet(u"#waitingBox { background: rgba(0, 109, 156, 20); border-radius: 12px; }"_s);
  auto *w = new QHBoxLayout(waitingBox);
  auto *ring = new kit::ProgressRing;
  ring->setDiameter(16);
  w->addWidget(ring);
  auto *waitingText = new QLabel(u"Waiting for your transfer. This page updates on its own - you can stay here."_s);
  waitingText->setWordWrap(true);
  w->addWidget(waitingText, 1);
  details->addWidget(waitingBox);
  expiry = new QLabel;
  expiry->setObjectName(u"expiryText"_s);
  expiry->setAlignment(Qt::AlignCenter);
  expiry->setWordWrap(true);
  // Stays hidden until tick() has time left to show, and for good when the account has no expiry.
  expiry->hide();
  details->addWidget(expiry);
  // The wording follows the backend's creditedTo, not the businessId that was requested; any value
  // but "business" reads as the personal wallet.
  auto *goes = new QLabel(funding->creditedTo == u"business"_s ? u"Goes to your business wallet."_s
                                                               : u"Goes to your Talvik wallet."_s);
  goes->setObjectName(u"goesTo"_s);
  goes->setAlignment(Qt::AlignCenter);
  details->addWidget(goes);
  details->addStretch(1);
  // The label did not exist before this pass, so it is filled now instead of a second later.
  tick();
}

namespace {
// Registers the screen during static initialisation. Only the call's side effect matters; nothing
// here reads the constant.
[[maybe_unused]] const bool bankTransferFundingDestination = Destinations::add<destination::BankTransferFundingPage>(
    destination::bankTransferFunding,
    [](const destination::BankTransferFundingPage &p) { return new BankTransferFundingScreen(p.amountNaira, p.businessId); });
}  // namespace
