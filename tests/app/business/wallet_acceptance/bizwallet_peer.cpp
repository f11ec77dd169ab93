/*
 * Lets a test drive one running app by text lines: servePeer passes each line to bizAnswer, which
 * tries the common steps, then the business wallet's, and replies ok or fail. A step calls a
 * service or clicks a live screen, then waits with until() for the outcome to show, so the sender
 * can act on the reply without waiting itself. Steps share no variables here, only what the app
 * holds: landed reads the sheet that get-paid left open, and pay-business answers with a PIN that
 * must already be set.
 */
#include "bizwallet_peer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/business/business_directory_service.h"
#include "app/business/business_page_screen.h"
#include "app/business/wallet/business_wallet_service.h"
#include "app/business/wallet/money_in_sheet.h"
#include "app/business/wallet/pay_business_screen.h"
#include "app/common/app_cloud.h"
#include "app/shell/gates/authenticated_home.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/wallet_payment_receipt_screen.h"
#include "kit/ui/navigator.h"
#include "support/acceptance_steps.h"
#include "support/app_screen.h"
#include "support/payment_pin_answer.h"
#include "support/peer_process.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace bizwallet_acceptance {

namespace {

// More than one label may carry the name, so only a visible one counts. An empty answer means
// nothing is shown yet, which the waits below rely on.
QString sheetLabel(MoneyInSheet *sheet, const QString &name) {
  for (auto *label : sheet->findChildren<QLabel *>(name))
    if (label->isVisible()) return label->text();
  return {};
}

// An empty optional from a step means the verb is not its own, so the next one is tried. A blank
// line also ends at "unknown command", because value(0) gives an empty string instead of reading
// past the end.
kit::Task<QString> bizAnswer(QString line) {
  const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
  auto common = commonStep(words);
  if (const std::optional<QString> said = co_await common) co_return *said;
  auto wallet = bizWalletStep(words);
  if (const std::optional<QString> said = co_await wallet) co_return *said;
  co_return fail(u"unknown command "_s + words.value(0));
}

}  // namespace

kit::Task<std::optional<QString>> bizWalletStep(QStringList words) {
  const QString verb = words.value(0);
  if (verb == u"turn-on"_s) {  // the owner consents; answers the business's account number
    const QString me = AppCloud::currentUid();
    BusinessWalletService wallets;
    try {
      // The uid is passed twice because a business goes by its owner's uid. A refusal arrives as
      // an exception and becomes a fail reply, so the peer keeps serving.
      auto consenting = wallets.enableBusinessWallet(me, me);
      co_await consenting;
    } catch (const std::exception &e) {
      co_return fail(QString::fromUtf8(e.what()));
    }
    auto asking = wallets.provisionAccountNumber(me);
    const std::optional<BusinessBankAccount> account = co_await asking;
    if (!account) co_return fail(u"no account number"_s);
    co_return ok(account->accountNumber);
  }
  if (verb == u"get-paid"_s) {  // "Get paid" open over the home, as the wallet page opens it
    const QString me = AppCloud::currentUid();
    auto asking = BusinessWalletService().provisionAccountNumber(me);
    const std::optional<BusinessBankAccount> account = co_await asking;
    if (!account) co_return fail(u"no account number"_s);
    AuthenticatedHome *home = onScreen<AuthenticatedHome>();
    if (!home) co_return fail(u"no home"_s);
    // Detached so that the step does not wait on show() itself; the wait below watches the screen
    // instead.
    kit::detach(MoneyInSheet::show(home, account->accountNumber, account->backupAccountNumber, account->backupBankName,
                                   account->bankName, me, u"Ada Foods"_s, me, account->accountName),
                "bizWallet.getPaid");
    auto shown = until([] { return onScreen<MoneyInSheet>() && !sheetLabel(onScreen<MoneyInSheet>(), u"accountNumber"_s).isEmpty(); });
    const bool shownDone = co_await shown;
    if (!shownDone) co_return fail(u"the sheet did not show"_s);
    // Answers the number as displayed, grouped like 901 234 5678, not the service's plain digits.
    co_return ok(sheetLabel(onScreen<MoneyInSheet>(), u"accountNumber"_s));
  }
  if (verb == u"landed"_s) {  // landed <amount>: "Payment received" showing that amount
    const QString amount = words.value(1);
    // The amount must match the label's text exactly, such as ₦5,000.00. That is what tells a
    // second payment from the first while the same sheet stays open.
    auto landed = until([amount] {
      MoneyInSheet *sheet = onScreen<MoneyInSheet>();
      return sheet && sheetLabel(sheet, u"paymentReceived"_s) == u"Payment received"_s &&
             sheetLabel(sheet, u"landedAmount"_s) == amount;
    });
    const bool landedDone = co_await landed;
    MoneyInSheet *sheet = onScreen<MoneyInSheet>();
    if (!landedDone) co_return fail(sheet ? u"shows "_s + sheetLabel(sheet, u"landedAmount"_s) : u"no sheet"_s);
    co_return ok(sheetLabel(sheet, u"landedAmount"_s) + u" "_s + sheetLabel(sheet, u"landedFrom"_s));
  }
  if (verb == u"set-pin"_s) {  // set-pin <pin>
    auto setting = setFirstPin(peerAppWindow(), words.value(1));
    co_return co_await setting;
  }
  if (verb == u"pay-business"_s) {  // pay-business <businessId> <naira> <pin>: from its page's "Pay"
    auto finding = BusinessDirectoryService().load(words.value(1));
    const std::optional<PayableBusiness> business = co_await finding;
    if (!business) co_return fail(u"no such business"_s);
    Destinations::open(peerAppWindow()->findChild<kit::Navigator *>(), u"test"_s, destination::businessPage, *business,
                       u"BusinessPageScreen"_s);
    auto opened = until([] { return onScreen<BusinessPageScreen>() && onScreen<BusinessPageScreen>()->findChild<QPushButton *>(u"businessPay"_s); });
    const bool openedDone = co_await opened;
    if (!openedDone) co_return fail(u"no page with Pay"_s);
    QTest::mouseClick(onScreen<BusinessPageScreen>()->findChild<QPushButton *>(u"businessPay"_s), Qt::LeftButton);
    auto form = until([] { return onScreen<PayBusinessScreen>() && onScreen<PayBusinessScreen>()->title() == u"Pay"_s; });
    const bool formDone = co_await form;
    if (!formDone) co_return fail(u"no payment form"_s);
    PayBusinessScreen *screen = onScreen<PayBusinessScreen>();
    screen->findChild<QLineEdit *>(u"payAmount"_s)->setText(words.value(2));
    auto *pay = screen->findChild<QPushButton *>(u"payButton"_s);
    // The note names the fee once the server's schedule is in.
    auto priced = until([screen] { return screen->findChild<QLabel *>(u"feeNote"_s)->text().contains(u"pays a ₦"_s); });
    // The result of this wait is not tested: the note goes into the reply as it reads, so a
    // missing fee shows in the caller's comparison.
    co_await priced;
    const QString note = screen->findChild<QLabel *>(u"feeNote"_s)->text();
    // A click on a disabled button does nothing, so this is checked first and the button's own
    // text goes into the reply.
    if (!pay->isEnabled()) co_return fail(u"cannot pay: "_s + pay->text());
    QTest::mouseClick(pay, Qt::LeftButton);
    auto answering = answerPin(words.value(3));
    const QString answered = co_await answering;
    if (!answered.startsWith(u"ok"_s)) co_return answered;
    auto receipt = until([] { return onScreen<WalletPaymentReceiptScreen>() != nullptr; });
    const bool receiptDone = co_await receipt;
    if (!receiptDone) co_return fail(u"no receipt; "_s + snacks());
    const kit::Map shown = onScreen<WalletPaymentReceiptScreen>()->receipt();
    // The amount is answered in kobo: 5000 typed in naira comes back as 500000.
    co_return ok(shown.value(u"recipientName"_s).asString() + u" "_s + QString::number(shown.value(u"amountKobo"_s).asInt()) +
                 u" | "_s + note);
  }
  co_return std::nullopt;
}

int bizWalletMain() { return servePeer(peerPlatform(), bizAnswer); }

}  // namespace bizwallet_acceptance
