/*
 * Shows a sheet with two pages: a waiting page with the payment QR and bank details, and a landed
 * page built when a payment arrives. The constructor builds the waiting page, starts the account
 * and fee lookups as detached tasks, then listens to the business ledger. Each delivery passes
 * through LandedPaymentWatch, which takes the first one as its baseline and afterwards lets
 * through a customer payment newer than it. That entry is stored in `landed`, from which the
 * second page is built. The account lookup writes into the sheet's own copy of the inputs, and the
 * account box is rebuilt from there.
 */
#include "app/business/wallet/money_in_sheet.h"
#include "app/business/wallet/business_wallet_card.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/business/wallet/business_ledger_service.h"
#include "app/business/wallet/business_wallet_service.h"
#include "kit/completer.h"
#include "app/wallet/payment_confirmation.h"
#include "app/wallet/payment_service.h"
#include "app/business/wallet/transfer_name_notice.h"
#include "app/common/errors/error_handler.h"
#include "app/common/talvik_icons.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/wallet_payment_code.h"
#include "kit/json.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// The green check of a landed payment, drawn at `scale` of its size about its centre.
class LandedCheck : public QWidget {
 public:
  explicit LandedCheck(QWidget *parent) : QWidget(parent) {
    setObjectName(u"landedCheck"_s);
    setFixedSize(80, 80);
    // It grows to its full size with a small overshoot, once, as the payment lands.
    kit::Motion::run(this, "grow", 0.7, 1.0, 240, QEasingCurve::OutBack, [this](double s) {
      scale = s;
      update();
    });
  }
  double shownScale() const { return scale; }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the centre before scaling, so the drawing grows from its middle; at
    // scale 0.7 the circle's radius of 40 is painted as 28.
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFFE6F4EA));
    p.drawEllipse(QPointF(0, 0), 40, 40);
    p.setPen(QPen(QColor(0xFF1E8E3E), 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF{QPointF(-15, 1), QPointF(-5, 11), QPointF(16, -11)});
  }

 private:
  double scale = 1.0;
};

}  // namespace

// Being money in is not enough: an entry typed in by hand or one whose source is "fee" is refused
// even when it is an inflow, so neither can bring up "Payment received".
bool LandedPaymentWatch::isCustomerPayment(const BusinessLedgerEntry &e) {
  return e.isInflow && !e.isManual() && e.source != u"fee"_s;
}

// The first call sets the baseline and returns nothing; later calls return the first entry in the
// list that is a customer payment, absent from the baseline and later than its newest time. With a
// baseline newest at 10:00:00, an entry stamped 10:00:00 is passed over and one at 10:00:01 is
// returned.
std::optional<BusinessLedgerEntry> LandedPaymentWatch::take(const QList<BusinessLedgerEntry> &entries) {
  // An empty first delivery primes the watch too. `openedAt` then stays unset, the time test below
  // is skipped, and the first customer payment to appear counts.
  if (!primed) {
    primed = true;
    for (const BusinessLedgerEntry &e : entries) {
      before.insert(e.id);
      // The newest time is found by comparing the entries, not by taking the first one, so the
      // baseline does not depend on their order.
      if (!openedAt || e.createdAt > *openedAt) openedAt = e.createdAt;
    }
    return std::nullopt;
  }
  for (const BusinessLedgerEntry &e : entries) {
    // The time test is needed beside the id test: the list holds only the newest entries, so an
    // older one may be missing from the first delivery and turn up in a later one.
    if (before.contains(e.id) || !isCustomerPayment(e)) continue;
    if (openedAt && e.createdAt <= *openedAt) continue;
    // This stops instead of moving on. With B shown and the list B, A, both landed, continuing
    // would return the older A and replace the newer payment on screen.
    if (e.id == shownId) return std::nullopt;
    shownId = e.id;
    return e;
  }
  return std::nullopt;
}

namespace {

const QString watchingText = u"Money sent here lands in your business wallet and is recorded automatically."_s;
const QString watchFailedText =
    u"The payment will still arrive, but this screen cannot confirm it live right now. Check your records in a moment."_s;

}  // namespace

// The type, the recipient and the business name are written whatever they hold, while the business
// id and account number are left out when empty, so a reader of the code sees a missing key and
// not an empty string.
QString MoneyInSheet::qrPayload(const Inputs &in) {
  kit::Map payload{{"type", wallet_code::payloadType}, {"recipientUid", in.recipientUid}};
  if (!in.businessId.isEmpty()) payload.insert(u"businessId"_s, in.businessId);
  if (!in.accountNumber.isEmpty()) payload.insert(u"accountNumber"_s, in.accountNumber);
  payload.insert(u"businessName"_s, in.businessName);
  return QString::fromUtf8(kit::json::encode(payload));
}

MoneyInSheet::MoneyInSheet(Inputs inputs, QWidget *parent) : QWidget(parent), in(std::move(inputs)) {
  setObjectName(u"MoneyInSheet"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  pages = new QStackedWidget(this);
  // This has to be set before buildWaiting(), because fillAccount() reads it to choose between the
  // loading line and the notice to turn the wallet on. Without a business id there is nothing to
  // ask the server with, so no lookup starts.
  lookingUp = in.accountNumber.isEmpty() && !in.businessId.isEmpty();
  pages->addWidget(buildWaiting());
  if (lookingUp) kit::detach(lookUpAccount(), "MoneyInSheet.lookUpAccount");
  kit::detach(loadFee(), "MoneyInSheet.loadFee");
  column->addWidget(pages);

  // The watch can fail in two ways: by throwing while it is being opened, caught below, or later
  // through the error callback. Both set `failed` and change only the status line, so the QR and
  // the account number stay usable.
  try {
    subscription = BusinessLedgerService().watch(in.recipientUid, 5).listen(
        this, [this](const QList<BusinessLedgerEntry> &entries) { onEntries(entries); },
        [this](std::exception_ptr error) {
          qDebug().noquote() << "Business ledger watch failed:" << ErrorHandler::errorText(error);
          failed = true;
          if (status) {
            status->setText(watchFailedText);
            status->setStyleSheet(u"color:#B26A00;"_s);
          }
        },
        {});
  } catch (...) {
    failed = true;
    if (status) status->setText(watchFailedText);
  }
}

// Besides returning the page, this sets `accountBox`, `feeLine` and `status`, which the lookups
// and the watch change in place later; it must therefore run before any of them starts.
QWidget *MoneyInSheet::buildWaiting() {
  auto *page = new QWidget(this);
  auto *column = new QVBoxLayout(page);
  column->setContentsMargins(24, 8, 24, 24);
  column->setSpacing(12);
  column->addWidget(walletSheetLabel(u"Get paid"_s, 18, true, page));
  column->addWidget(walletSheetLabel(u"Your customer can scan this, or transfer from any bank."_s, 11, false, page));
  // The code is drawn once, from the inputs as they are at this moment; a number found by the
  // lookup appears in the account box alone.
  auto *qr = new QrCodeView(qrPayload(in), 190, page);
  qr->setObjectName(u"getPaidQr"_s);
  qr->setFixedSize(190, 190);
  column->addWidget(qr, 0, Qt::AlignHCenter);

  accountBox = new QVBoxLayout;
  accountBox->setContentsMargins(0, 0, 0, 0);
  column->addLayout(accountBox);
  fillAccount();
  feeLine = walletSheetLabel(QString(), 10, false, page, u"merchantFeeLine"_s);
  feeLine->hide();
  column->addWidget(feeLine);

  // The button needs both a business to make the link for and a registered payment link screen to
  // open.
  if (!in.businessId.isEmpty() && Destinations::has(destination::paymentLink)) {
    auto *link = new QPushButton(u"Send a payment link instead"_s, page);
    link->setObjectName(u"sendPaymentLink"_s);
    connect(link, &QPushButton::clicked, this, [this] {
      Destinations::open(this, u"MoneyInSheet.paymentLink"_s, destination::paymentLink,
                         destination::PaymentLinkPage{in.businessId, in.businessName}, u"PaymentLinkScreen"_s);
    });
    column->addWidget(link);
  }
  status = walletSheetLabel(watchingText, 10, false, page, u"watchStatus"_s);
  column->addWidget(status);
  return page;
}

// Rebuilds the account box from `in` and `lookingUp`, first for the waiting page and again when
// the lookup ends. It shows one of three things: the loading line, the card with the number, or
// the notice to turn the wallet on.
void MoneyInSheet::fillAccount() {
  // takeAt() hands the layout item over to the caller, so it is deleted here, while its widget is
  // not owned by the item and has to be deleted separately.
  while (QLayoutItem *item = accountBox->takeAt(0)) {
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
  // The box already belongs to the page's layout at this point, which is why it can name its
  // parent widget; before addLayout() this would be null.
  QWidget *accountHolder = accountBox->parentWidget();
  if (in.accountNumber.isEmpty() && lookingUp) {
    accountBox->addWidget(walletSheetLabel(u"Getting your account number..."_s, 11, false, accountHolder, u"accountLoading"_s));
    return;
  }
  if (!in.accountNumber.isEmpty()) {
    auto *card = new QFrame(accountHolder);
    card->setObjectName(u"bankTransferCard"_s);
    card->setFrameShape(QFrame::StyledPanel);
    auto *c = new QVBoxLayout(card);
    c->addWidget(walletSheetLabel(u"Bank transfer"_s, 10, false, card));
    c->addWidget(walletSheetLabel(groupedAccountNumber(in.accountNumber), 22, true, card, u"accountNumber"_s));
    QStringList line;
    // Blank parts are dropped, so the dot stands only between two real names: an empty bank name
    // with "Ada Stores" gives just "Ada Stores".
    for (const QString &part : {in.bankName.trimmed(), in.businessName.trimmed()})
      if (!part.isEmpty()) line << part;
    c->addWidget(walletSheetLabel(line.join(u" · "_s), 10, false, card));
    c->addWidget(new TransferNameNoticeBlock(in.businessName, false, in.accountName, card));
    auto *copyMain = new QPushButton(u"Copy account number"_s, card);
    copyMain->setObjectName(u"copyAccountNumber"_s);
    // The number is read from `in` when the button is pressed, not when the card is built.
    connect(copyMain, &QPushButton::clicked, this, [this] { copy(in.accountNumber); });
    c->addWidget(copyMain);
    if (!in.backupAccountNumber.isEmpty()) {
      auto *rule = new QFrame(card);
      rule->setFrameShape(QFrame::HLine);
      c->addWidget(rule);
      c->addWidget(walletSheetLabel(u"If their bank app refuses the number above"_s, 10, false, card));
      auto *row = new QHBoxLayout;
      auto *numbers = new QVBoxLayout;
      numbers->addWidget(walletSheetLabel(in.backupAccountNumber, 14, true, card, u"backupNumber"_s));
      numbers->addWidget(walletSheetLabel(in.backupBankName.isEmpty() ? u"Flutterwave MFB"_s : in.backupBankName, 10,
                                      false, card, u"backupBank"_s));
      row->addLayout(numbers, 1);
      auto *copyBackup = new QToolButton(card);
      copyBackup->setObjectName(u"copyBackupNumber"_s);
      copyBackup->setIcon(TalvikIcons::icon(u"content_copy"_s, kit::theme().colors.onSurface, false, 18));
      copyBackup->setToolTip(u"Copy this number"_s);
      connect(copyBackup, &QToolButton::clicked, this, [this] { copy(in.backupAccountNumber); });
      row->addWidget(copyBackup);
      c->addLayout(row);
    }
    accountBox->addWidget(card);
    return;
  }
  auto *notice = walletSheetLabel(u"Turn on your Business Wallet to get a bank account number customers can transfer to."_s,
                                  11, false, accountHolder, u"walletOffNotice"_s);
  notice->setStyleSheet(u"background:#FFF4D6;color:#6B4E00;border-radius:12px;padding:12px;"_s);
  accountBox->addWidget(notice);
}

// A sheet opened before the number reached its caller asks the server, which issues it once the
// business wallet is on; only a wallet that is off is told to turn it on.
kit::Task<void> MoneyInSheet::lookUpAccount() {
  // The sheet may be closed while the server is still answering, so `alive` is checked after the
  // wait and before any member is touched.
  kit::Alive alive(this);
  auto asking = BusinessWalletService().provisionAccountNumber(in.businessId);
  const std::optional<BusinessBankAccount> account = co_await asking;
  if (!alive) co_return;
  // Cleared whatever the answer was; otherwise fillAccount() would go on showing the loading line
  // after an unsuccessful lookup.
  lookingUp = false;
  // A number the sheet already has is not replaced. When the answer is used, the bank and backup
  // details come from it as a set, but an account name given by the caller is kept.
  if (account && in.accountNumber.isEmpty()) {
    in.accountNumber = account->accountNumber;
    in.bankName = account->bankName;
    if (in.accountName.isEmpty()) in.accountName = account->accountName;
    in.backupAccountNumber = account->backupAccountNumber;
    in.backupBankName = account->backupBankName;
  }
  fillAccount();
}

// The fee line starts hidden and appears only when the schedule gives it some text, so a rule that
// yields an empty line leaves no gap on the page.
kit::Task<void> MoneyInSheet::loadFee() {
  kit::Alive alive(this);
  auto fees = PaymentService().fetchWalletFees();
  const WalletFeeSchedule schedule = co_await fees;
  if (!alive || !feeLine) co_return;
  feeLine->setText(merchantFeeLine(schedule.merchantAcceptance));
  feeLine->setVisible(!feeLine->text().isEmpty());
}

// isHidden() looks at the label's own setting, so the text is still returned while the landed page
// covers the waiting one; isVisible() would be false then.
QString MoneyInSheet::feeText() const { return feeLine && !feeLine->isHidden() ? feeLine->text() : QString(); }

void MoneyInSheet::copy(const QString &number) {
  if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(number);
  ErrorHandler::success(this, u"Account number copied"_s);
}

void MoneyInSheet::onEntries(const QList<BusinessLedgerEntry> &entries) {
  const auto entry = watch.take(entries);
  if (!entry) return;
  landed = entry;
  showLanded();
}

void MoneyInSheet::showLanded() {
  // A further payment can land while an earlier one is shown. Its page replaces the old one, which
  // removeWidget() only takes out of the stack and does not delete.
  if (landedPage) {
    pages->removeWidget(landedPage);
    landedPage->deleteLater();
  }
  landedPage = new QWidget(pages);
  auto *column = new QVBoxLayout(landedPage);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  column->addWidget(new LandedCheck(landedPage), 0, Qt::AlignHCenter);
  auto *title = walletSheetLabel(u"Payment received"_s, 18, true, landedPage, u"paymentReceived"_s);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  auto *amount = walletSheetLabel(businessMoney(landed->amountKobo), 26, true, landedPage, u"landedAmount"_s);
  amount->setAlignment(Qt::AlignCenter);
  amount->setStyleSheet(u"color:#1E8E3E;"_s);
  column->addWidget(amount);
  if (!landed->counterparty.isEmpty()) {
    auto *from = walletSheetLabel(u"from "_s + landed->counterparty, 12, false, landedPage, u"landedFrom"_s);
    from->setAlignment(Qt::AlignCenter);
    column->addWidget(from);
  }
  if (Destinations::has(destination::businessReceipt)) {
    auto *receipt = new QPushButton(u"Issue receipt"_s, landedPage);
    receipt->setObjectName(u"issueReceipt"_s);
    connect(receipt, &QPushButton::clicked, this, [this] {
      // An entry without a business id falls back to the recipient's uid, so the receipt page gets
      // an id either way.
      destination::BusinessReceiptPage page{landed->businessId.isEmpty() ? in.recipientUid : landed->businessId,
                                            landed->id, in.businessName};
      Destinations::open(this, u"MoneyInSheet.issueReceipt"_s, destination::businessReceipt, page);
    });
    column->addWidget(receipt);
  }
  auto *done = new QPushButton(u"Done"_s, landedPage);
  done->setObjectName(u"done"_s);
  connect(done, &QPushButton::clicked, this, [this] {
    if (kit::Navigator *nav = kit::Navigator::of(this)) nav->pop();
  });
  column->addWidget(done);
  column->addStretch();
  pages->addWidget(landedPage);
  pages->setCurrentWidget(landedPage);
}

kit::Task<void> MoneyInSheet::show(QWidget *context, QString accountNumber, QString backupAccountNumber,
                                   QString backupBankName, QString bankName, QString businessId, QString businessName,
                                   QString recipientUid, QString accountName) {
  // The values are matched to the fields of Inputs by position. All of them are strings, so a
  // changed order in either place would still compile and put values in the wrong fields.
  Inputs in{accountNumber, backupAccountNumber, backupBankName, bankName, businessId, businessName, recipientUid, accountName};
  kit::SheetOptions options;
  options.heightFraction = 0.9;
  options.name = u"MoneyInSheet"_s;
  auto showing = kit::showSheet(context, [in] { return new MoneyInSheet(in); }, options);
  co_await showing;
}
