/*
 * Turns text commands into taps and typing on the app's screens, and answers each with one line
 * made by ok() or fail(). moneyOutMain() hands servePeer() the command handler and the place of
 * the window; the handler first offers a line to the steps shared with other peers and then tries
 * its own verbs. The window, the wallet subscription and the last balance seen live in function
 * statics, because they must outlast a single command. Commands build on one another: the wallet
 * is turned on before cash is recorded, a PIN set before it is used to pay, and watch-wallet given
 * before wallet-shows.
 */
#include "moneyout_peer.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "app/business/business_directory_service.h"
#include "app/business/business_page_screen.h"
#include "app/business/wallet/business_money_out_screen.h"
#include "app/business/wallet/business_outflow_details_sheet.h"
#include "app/business/wallet/business_transaction_history_screen.h"
#include "app/business/wallet/business_wallet_consent_screen.h"
#include "app/business/wallet/business_wallet_service.h"
#include "app/business/wallet/money_out_sheet.h"
#include "app/common/app_cloud.h"
#include "app/shell/navigation/destinations.h"
#include "app/wallet/wallet_payment_receipt_screen.h"
#include "cloud/firestore/firestore.h"
#include "kit/ui/navigator.h"
#include "support/acceptance_steps.h"
#include "support/app_screen.h"
#include "support/payment_pin_answer.h"
#include "support/peer_process.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace moneyout_acceptance {

namespace {

// Returns a reference to the pointer, so that moneyOutMain() can pass its address to servePeer()
// while the steps read the same slot.
QWidget *&moneyOutWindow() {
  static QWidget *window = nullptr;
  return window;
}

// An absent label reads as an empty string. The searches below rely on this: a history row without
// an "entryManual" text is one that was not recorded by hand.
QString moneyOutText(QWidget *in, const QString &name) {
  auto *label = named<QLabel>(in, name);
  return label ? label->text() : QString();
}

// Held outside the coroutine, whose locals end with the answer to watch-wallet, while the
// listening has to go on for later commands. Another watch-wallet replaces it.
kit::Subscription &moneyOutWalletWatch() {
  static kit::Subscription sub;
  return sub;
}
// -1 stands for "no snapshot yet", so that waiting for a balance of 0 cannot succeed before the
// wallet has been read.
qint64 &moneyOutSeenBalance() {
  static qint64 kobo = -1;
  return kobo;
}

// The wallet home of the business, as its owner reaches it: the business page's "Business wallet".
kit::Task<BusinessWalletConsentScreen *> moneyOutWalletHome(QString businessId) {
  // If the wallet home is already showing it is used as it is, which is why record-cash goes back
  // to it when done. Otherwise the whole way through the business page is walked, and a null
  // result means that one of its steps did not come about.
  if (BusinessWalletConsentScreen *open = onScreen<BusinessWalletConsentScreen>()) co_return open;
  auto finding = BusinessDirectoryService().load(businessId);
  const std::optional<PayableBusiness> business = co_await finding;
  if (!business) co_return nullptr;
  Destinations::open(moneyOutWindow()->findChild<kit::Navigator *>(), u"test"_s, destination::businessPage, *business,
                     u"BusinessPageScreen"_s);
  auto opened = until([] { return named<QPushButton>(onScreen<BusinessPageScreen>(), u"businessWalletHome"_s) != nullptr; });
  const bool openedDone = co_await opened;
  if (!openedDone) co_return nullptr;
  auto tapping = tapNamed<QPushButton>(onScreen<BusinessPageScreen>(), u"businessWalletHome"_s);
  co_await tapping;
  // Waiting for the screen alone is not enough: its buttons are used at once by the callers, so
  // loading must be over too. The screen is looked up anew at each check, as it may not exist yet.
  auto shown = until([] { return onScreen<BusinessWalletConsentScreen>() && !onScreen<BusinessWalletConsentScreen>()->isLoading(); });
  const bool shownDone = co_await shown;
  co_return shownDone ? onScreen<BusinessWalletConsentScreen>() : nullptr;
}

kit::Task<QString> moneyOutAnswer(QString line) {
  // Words are split at spaces, so a name, an amount or a purpose must be a single word, such as
  // "Walk-in" or "1,500.50". A missing word reads as an empty string.
  const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
  const QString verb = words.value(0);
  auto common = commonStep(words);
  // The shared steps have the first say. Only a line they give no answer to reaches the verbs
  // below, so a new verb here must not bear the name of a shared one.
  if (const std::optional<QString> said = co_await common) co_return *said;
  const QString me = AppCloud::currentUid();

  if (verb == u"turn-on"_s) {  // on the wallet home: "I agree & enable"; answers the account number
    auto opening = moneyOutWalletHome(me);
    BusinessWalletConsentScreen *home = co_await opening;
    if (!home) co_return fail(u"no wallet home"_s);
    auto tapping = tapNamed<QPushButton>(home, u"consentMain"_s);
    co_await tapping;
    // Three signs are awaited together: the wallet is on, no work is running, and the button has
    // its final text. The last one ties the answer to what the owner can read.
    auto on = until([home] {
      auto *main = named<QPushButton>(home, u"consentMain"_s);
      return home->isOn() && !home->isBusy() && main && main->text() == u"Wallet is on – done"_s;
    });
    const bool onDone = co_await on;
    if (!onDone) co_return fail(u"still off: "_s + home->message());
    // The number goes back as "ok <number>"; the journey cuts off the first word and has a bank
    // pay into the rest.
    auto asking = BusinessWalletService().provisionAccountNumber(me);
    const std::optional<BusinessBankAccount> account = co_await asking;
    co_return account ? ok(account->accountNumber) : fail(u"no account number: "_s + home->message());
  }
  if (verb == u"record-cash"_s) {  // record-cash <naira> <from>: "Money in and out", then "Money in"
    auto opening = moneyOutWalletHome(me);
    BusinessWalletConsentScreen *home = co_await opening;
    if (!home) co_return fail(u"no wallet home"_s);
    auto toHistory = tapNamed<QPushButton>(home, u"consentHistory"_s);
    co_await toHistory;
    // The result of this wait is not needed, since the lookup after it gives null when the history
    // did not appear.
    auto shown = until([] { return onScreen<BusinessTransactionHistoryScreen>() != nullptr; });
    co_await shown;
    auto *history = onScreen<BusinessTransactionHistoryScreen>();
    if (!history) co_return fail(u"no history"_s);
    auto toSheet = tapNamed<QPushButton>(history, u"recordMoneyIn"_s);
    co_await toSheet;
    auto sheetShown = until([] { return onScreen<ManualEntrySheet>() != nullptr; });
    const bool sheetDone = co_await sheetShown;
    if (!sheetDone) co_return fail(u"no sheet"_s);
    ManualEntrySheet *sheet = onScreen<ManualEntrySheet>();
    // Typed key by key, so the amount passes through the field's own handling of input, comma
    // included.
    QTest::keyClicks(named<QLineEdit>(sheet, u"manualAmount"_s), words.value(1));
    QTest::keyClicks(named<QLineEdit>(sheet, u"manualFrom"_s), words.value(2));
    auto saving = tapNamed<QPushButton>(sheet, u"manualSaveOnly"_s);
    co_await saving;
    // Saving is proved by the history itself: a visible row marked "Recorded by hand" has to
    // appear. The history was open before the entry existed, so it must also have refreshed.
    auto listed = until([history, words] {
      for (auto *row : history->findChildren<QWidget *>())
        if (row->objectName().startsWith(u"entry:"_s) && row->isVisible() && moneyOutText(row, u"entryManual"_s) == u"Recorded by hand"_s)
          return true;
      return false;
    });
    const bool listedDone = co_await listed;
    if (!listedDone) co_return fail(u"not listed; "_s + snacks());
    QString shownAmount;
    // Amount and title are read from the row as shown, giving "+₦1,500.50 Walk-in". With several
    // hand-made entries the last one found would be answered.
    for (auto *row : history->findChildren<QWidget *>())
      if (row->objectName().startsWith(u"entry:"_s) && !moneyOutText(row, u"entryManual"_s).isEmpty())
        shownAmount = moneyOutText(row, u"entryAmount"_s) + u" "_s + moneyOutText(row, u"entryTitle"_s);
    // Goes back to the wallet home, where the next command expects to begin.
    kit::Navigator::of(history)->pop();
    co_return ok(shownAmount);
  }
  if (verb == u"set-pin"_s) {
    auto setting = setFirstPin(moneyOutWindow(), words.value(1));
    co_return co_await setting;
  }
  if (verb == u"money-out"_s) {
    // money-out <businessId> <name> <naira> <purpose> <pin>: pays a person found by name; answers the
    // receipt, or the sentence that stopped the payment
    const QString businessId = words.value(1);
    // The owner goes through her own wallet home. A member of the team has no such page for this
    // business under his own uid, so the money-out page is opened directly with the business's id.
    if (businessId == me) {
      auto opening = moneyOutWalletHome(me);
      BusinessWalletConsentScreen *home = co_await opening;
      if (!home) co_return fail(u"no wallet home"_s);
      auto toOut = tapNamed<QPushButton>(home, u"consentMoneyOut"_s);
      co_await toOut;
    } else {
      Destinations::open(moneyOutWindow()->findChild<kit::Navigator *>(), u"test"_s, destination::businessMoneyOut,
                         destination::BusinessMoneyOutPage{businessId});
    }
    // The search field serves as the sign that this person may spend; if it does not appear, the
    // answer is "cannot spend".
    auto loaded = until([] { return named<QLineEdit>(onScreen<BusinessMoneyOutScreen>(), u"moneyOutSearch"_s) != nullptr; });
    const bool loadedDone = co_await loaded;
    if (!loadedDone) co_return fail(u"cannot spend"_s);
    BusinessMoneyOutScreen *page = onScreen<BusinessMoneyOutScreen>();
    // Read before anything is typed, so a refusal can report the allowance as it stood, for
    // example "₦1,000.00 left of your daily limit".
    const QString header = moneyOutText(page, u"allowanceLimit"_s);
    QTest::keyClicks(named<QLineEdit>(page, u"moneyOutSearch"_s), words.value(2));
    auto found = until([page] {
      for (auto *b : page->findChildren<QPushButton *>())
        if (b->objectName().startsWith(u"payPerson:"_s) && b->isVisible()) return true;
      return false;
    });
    const bool foundDone = co_await found;
    if (!foundDone) co_return fail(u"nobody found"_s);
    QPushButton *person = nullptr;
    // The last visible match is taken, so the name in the command should fit one person only.
    for (auto *b : page->findChildren<QPushButton *>())
      if (b->objectName().startsWith(u"payPerson:"_s) && b->isVisible()) person = b;
    auto choosing = tap(person);
    co_await choosing;
    auto *amount = named<QLineEdit>(page, u"moneyOutAmount"_s);
    if (!amount) co_return fail(u"no form"_s);
    QTest::keyClicks(amount, words.value(3));
    // The line begins with "Fee " once the price is known. It is kept now, because the page is
    // covered by the receipt when the answer is put together.
    auto priced = until([page] { return moneyOutText(page, u"moneyOutFee"_s).startsWith(u"Fee "_s); });
    co_await priced;
    const QString feeLine = moneyOutText(page, u"moneyOutFee"_s);
    auto sending = tapNamed<QPushButton>(page, u"moneyOutSend"_s);
    co_await sending;
    // The purpose sheet, or the page's own refusal (an earlier snack may still be showing).
    const auto refusedInWords = [] {
      const QString said = snacks();
      return said.contains(u"daily limit"_s) || said.contains(u"available."_s) || said.contains(u"valid amount"_s);
    };
    auto asked = until([refusedInWords] { return onScreen<MoneyOutSheet>() != nullptr || refusedInWords(); });
    co_await asked;
    MoneyOutSheet *sheet = onScreen<MoneyOutSheet>();
    // No sheet means the page refused. The answer still begins with ok, since a refusal in words
    // is a result the journey asks for and compares.
    if (!sheet) {
      // The snacks may hold older messages as well, so only the sentence is cut out, whatever its
      // amount: "That is over your remaining daily limit of ₦1,000.00." is one match.
      static const QRegularExpression sentence(
          u"That is over your remaining daily limit of ₦[0-9,]+\\.[0-9]{2}\\.|The business wallet has ₦[0-9,]+\\.[0-9]{2} available\\."_s);
      co_return ok(u"refused "_s + sentence.match(snacks()).captured(0) + u" | "_s + header);
    }
    // Taken while the sheet is still open, before Continue leads on to the PIN.
    const QString travel = moneyOutText(sheet, u"moneyOutTravel"_s);
    auto purpose = tapNamed<QPushButton>(sheet, u"purpose:"_s + words.value(4));
    co_await purpose;
    QTest::keyClicks(named<QLineEdit>(sheet, u"moneyOutNote"_s), u"Rice for the week"_s);
    auto next = tapNamed<QPushButton>(sheet, u"moneyOutContinue"_s);
    co_await next;
    auto answering = answerPin(words.value(5));
    const QString answered = co_await answering;
    // Whatever stopped the PIN step is handed back unchanged, so the test sees the reason itself.
    if (!answered.startsWith(u"ok"_s)) co_return answered;
    auto receipt = until([] { return onScreen<WalletPaymentReceiptScreen>() != nullptr; });
    co_await receipt;
    WalletPaymentReceiptScreen *shown = onScreen<WalletPaymentReceiptScreen>();
    if (!shown) co_return fail(u"no receipt; "_s + snacks());
    // The receipt's amounts are in kobo: a payment of ₦5,000 with a charge of ₦10 is answered as
    // "500000 fee 1000", next to the fee line that was shown in naira.
    const kit::Map r = shown->receipt();
    const QString said = r.value(u"recipientName"_s).asString() + u" "_s + QString::number(r.value(u"amountKobo"_s).asInt()) +
                         u" fee "_s + QString::number(r.value(u"feeKobo"_s).asInt()) + u" | "_s + feeLine + u" | "_s + travel;
    kit::Navigator::of(shown)->pop();
    co_return ok(said);
  }
  if (verb == u"outflow"_s) {  // outflow <title>: the history's row, then its details
    auto opening = moneyOutWalletHome(me);
    BusinessWalletConsentScreen *home = co_await opening;
    if (!home) co_return fail(u"no wallet home"_s);
    auto toHistory = tapNamed<QPushButton>(home, u"consentHistory"_s);
    co_await toHistory;
    // The title contains spaces, so the words after the verb are joined again: "outflow Payment to
    // Bola" looks for "Payment to Bola".
    const QString title = words.mid(1).join(u' ');
    QWidget *row = nullptr;
    // The row found is passed out through the reference. That is sound because the variable lives
    // in the coroutine's frame, which lasts through the wait.
    auto listed = until([&row, title] {
      auto *history = onScreen<BusinessTransactionHistoryScreen>();
      if (!history) return false;
      for (auto *w : history->findChildren<QWidget *>())
        if (w->objectName().startsWith(u"entry:"_s) && w->isVisible() && moneyOutText(w, u"entryTitle"_s) == title) row = w;
      return row != nullptr;
    });
    const bool listedDone = co_await listed;
    if (!listedDone) co_return fail(u"no row "_s + title);
    const QString tag = moneyOutText(row, u"entryTag"_s);
    auto opened = tap(row);
    co_await opened;
    // The sheet opens before its figures arrive, so its rows are read only after loading has
    // ended.
    auto loadedRows = until([] { return onScreen<OutflowDetailsSheet>() && !onScreen<OutflowDetailsSheet>()->isLoading(); });
    const bool loadedDone = co_await loadedRows;
    if (!loadedDone) co_return fail(u"no details"_s);
    OutflowDetailsSheet *sheet = onScreen<OutflowDetailsSheet>();
    QStringList said{tag};
    // Each caption is also part of the object name, as in "detail:Paid to". A renamed caption
    // therefore shows up as an empty value in the answer.
    for (const QString &label : {u"Paid to"_s, u"Sent by"_s, u"Talvik fee"_s, u"Total taken from wallet"_s})
      said << label + u": "_s + moneyOutText(sheet, u"detail:"_s + label);
    co_return ok(said.join(u" | "_s));
  }
  if (verb == u"watch-wallet"_s) {  // the person's own wallet, live
    // Each snapshot overwrites the balance last seen. The answer goes out without waiting for the
    // first one; the waiting is left to wallet-shows.
    moneyOutWalletWatch() = AppCloud::firestore()->collection(u"wallets"_s).doc(me).snapshots().listen(
        nullptr, [](const cloud::DocumentSnapshot &s) { moneyOutSeenBalance() = s.data().value(u"balanceKobo"_s).asInt(); },
        [](std::exception_ptr) {}, {});
    co_return ok(u"watching"_s);
  }
  if (verb == u"wallet-shows"_s) {  // wallet-shows <kobo>
    const qint64 want = words.value(1).toLongLong();
    // The match is exact and in kobo, so ₦5,000 is awaited as 500000. On a timeout the answer
    // names the balance last seen, or -1 if none came.
    auto seen = until([want] { return moneyOutSeenBalance() == want; });
    const bool seenDone = co_await seen;
    co_return seenDone ? ok(QString::number(want)) : fail(u"shows "_s + QString::number(moneyOutSeenBalance()));
  }
  co_return fail(u"unknown command "_s + verb);
}

}  // namespace

int moneyOutMain() { return servePeer(peerPlatform(), moneyOutAnswer, &moneyOutWindow()); }

}  // namespace moneyout_acceptance
