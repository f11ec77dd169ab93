/*
 * Tests the wallet's home screen, its history screen and the plain text and sum helpers behind
 * their cards. The screen cases share one path: a WalletFixture is built, documents or ledger
 * entries are written to it, a screen is opened inside it, and TRY_ macros wait until the cards
 * show the result. Whether amounts are readable depends on BalancePrivacy, one instance shared by
 * all the cases here, so a home screen case settles that state before it builds the fixture. The
 * helper cases call their functions directly and need no fixture.
 */
#include <QGuiApplication>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>
#include <QTest>

#include "app/wallet/wallet_history_screen.h"
#include "app/wallet/wallet_payment_receipt_screen.h"
#include "app/wallet/wallet_screen.h"
#include "app/wallet/balance_privacy.h"
#include "app/wallet/wallet_home_cards.h"
#include "kit/preferences.h"
#include "support/test_main.h"
#include "wallet_fixture.h"

using kit::test::await;
using wallettest::WalletFixture;

namespace {

// Amounts shown from the start of each case.
void showAmounts() {
  // The reset drops what is held in memory but not the stored preference, as the masking case
  // shows by reading its choice back after one. With nothing stored the balance starts hidden, so
  // the preference has to be written as well.
  BalancePrivacy::resetForTests();
  // The preference holds "hidden", so false means readable amounts. Waiting for the write keeps a
  // screen opened next from reading the store too early.
  await(kit::AsyncPreferences::instance().setBool(BalancePrivacy::preferenceKey, false));
}

// Builds one history item around an empty chat. Every item gets the id "m", so the totals must
// come from sender, amount, kind, status and split count and cannot rest on distinct messages.
PaymentHistoryItem payment(const QString &sender, double amount, PaymentKind kind, std::optional<PaymentStatus> status,
                           std::optional<qint64> split = std::nullopt) {
  MessageModel m(QStringLiteral("m"), sender, QString(), QDateTime::currentDateTime());
  m.amount = amount;
  m.paymentKind = kind;
  m.paymentStatus = status;
  m.paymentSplitCount = split;
  return PaymentHistoryItem{ChatModel{}, m};
}

// The widgets that show as windows of their own (menus and tool tips aside), but for `host`.
class WalletWindowsShown : public QObject {
 public:
  // A filter on the application object sees the events of every object in the app's main thread,
  // so parts need not be known beforehand. `host` must outlive this object, which holds if it is
  // declared after the fixture.
  explicit WalletWindowsShown(QWidget *host) : host(host) { qApp->installEventFilter(this); }
  ~WalletWindowsShown() override { qApp->removeEventFilter(this); }
  QStringList names;

 protected:
  // Records and lets pass: returning false on each path leaves the event to its receiver, so the
  // watched page behaves as it would without the filter.
  bool eventFilter(QObject *o, QEvent *e) override {
    // Show events also reach objects that are not widgets, such as a QWindow. The isWidgetType()
    // test drops those and makes the static_cast below valid.
    if (e->type() != QEvent::Show || !o->isWidgetType() || o == host) return false;
    auto *w = static_cast<QWidget *>(o);
    // isWindow() is read at the moment of showing. A part that gets its parent just afterwards is
    // therefore still recorded, which a look at the finished page would miss.
    if (w->isWindow() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
      names << QString::fromLatin1(o->metaObject()->className()) + u' ' + o->objectName();
    return false;
  }

 private:
  QWidget *host;
};

}  // namespace

class WalletHomeTest : public QObject {
  Q_OBJECT
 private slots:
  void cardTexts() {
    // Ten digits are split 3-3-4; eleven digits come back as they are.
    QCOMPARE(walletcards::grouped("0123456789"), QString("012 345 6789"));
    QCOMPARE(walletcards::grouped("01234567890"), QString("01234567890"));
    QCOMPARE(walletcards::ledgerStatusLabel("holding"), QString("On hold"));
    QCOMPARE(walletcards::ledgerStatusLabel("under_review"), QString("Delayed - under review"));
    // A status without wording of its own is split at underscores and each word gets a capital.
    // The doubled underscore leaves no empty word or second space.
    QCOMPARE(walletcards::ledgerStatusLabel("awaiting_bank__review"), QString("Awaiting Bank Review"));
    QCOMPARE(walletcards::ledgerStatusLabel("Completed"), QString("Completed"));  // exact words only
    QCOMPARE(walletcards::ledgerSubtitle("pending", "2026-03-05T14:07:00"), QString("Pending · 5 Mar 2026, 2:07 PM"));
    // Text that is no date is dropped together with the " · " before it, so the status stands
    // alone.
    QCOMPARE(walletcards::ledgerSubtitle("pending", "later"), QString("Pending"));
  }

  void summaryTotals() {
    const QString me = "me";
    using walletcards::Summary;
    // A split's amount is one person's share. Expected: 2000 x (4 - 1) = 6000 from my first split,
    // 500 x (1 - 1) = 0 from the second, plus the 300 request, which makes 6300. Owing is the
    // single 2000 share of their split, as their request of 250 is completed. Sent leaves out the
    // failed 999.
    const Summary s = Summary::fromItems(
        {payment(me, 2000, PaymentKind::split, PaymentStatus::pending, 4),       // three others owe me
         payment("them", 2000, PaymentKind::split, PaymentStatus::pending, 4),   // my share
         payment(me, 500, PaymentKind::split, PaymentStatus::pending, 1),        // nobody else
         payment(me, 300, PaymentKind::request, std::nullopt),                   // absent status: pending
         payment("them", 250, PaymentKind::request, PaymentStatus::completed),   // settled: nowhere
         payment(me, 100, PaymentKind::transfer, PaymentStatus::completed),
         payment("them", 40, PaymentKind::transfer, PaymentStatus::completed),
         payment(me, 999, PaymentKind::transfer, PaymentStatus::failed)},
        me);
    QCOMPARE(s.expected, 6300.0);
    QCOMPARE(s.owing, 2000.0);
    QCOMPARE(s.sent, 100.0);
    QCOMPARE(s.received, 40.0);
  }

  // A part shown before it has a parent opens as a window of its own for a moment; on the desktop that
  // takes the focus from the app's window, which masks the balance.
  void theWalletsPagesOpenInTheAppsWindow_data() {
    // The words in this column must match the comparisons in the test itself. A row with another
    // word would open no page and pass with an empty list.
    QTest::addColumn<QString>("page");
    QTest::newRow("home") << "home";
    QTest::newRow("history") << "history";
    QTest::newRow("receipt with a meter token") << "receipt";
  }
  void theWalletsPagesOpenInTheAppsWindow() {
    QFETCH(QString, page);
    showAmounts();
    WalletFixture f;
    // Set up after the fixture, since it needs f.nav, and before the page opens, so that showings
    // during the page's construction are recorded too. Being declared later, it is also destroyed
    // first, while the host still exists.
    WalletWindowsShown shown(f.nav.get());
    if (page == "home") f.open<WalletScreen>([] { return new WalletScreen; });
    if (page == "history") f.open<WalletHistoryScreen>([] { return new WalletHistoryScreen; });
    if (page == "receipt")
      f.open<WalletPaymentReceiptScreen>([] { return new WalletPaymentReceiptScreen(kit::Map{{"amountKobo", 150000}, {"rechargeToken", "1234-5678-9012"}}); });
    // Parts built by queued work show only once that work has run, so the list is read after it.
    talvik::test::runQueuedWork();
    QVERIFY2(shown.names.isEmpty(), qPrintable(shown.names.join(u", ")));
  }

  void moneyOnItsWayIsShownApartFromTheBalance() {
    showAmounts();
    WalletFixture f;
    auto *screen = f.open<WalletScreen>([] { return new WalletScreen; });
    WalletBalanceCard *card = screen->balanceCard();
    TRY_COMPARE(card->balanceText(), QString("₦0.00"));  // no wallet yet
    // The balance is in kobo, 100 to the naira, and may carry a fraction. 200000.7 shows as
    // ₦2,000.00: the fraction is cut off, where rounding up to 200001 would show ₦2,000.01.
    f.put("wallets/" + f.uid, {{"balanceKobo", 200000.7}, {"heldKobo", 30000}});
    TRY_COMPARE(card->balanceText(), QString("₦2,000.00"));
    QCOMPARE(card->heldText(), QString("₦300.00 held for a withdrawal"));
    // Held money stays part of the shown balance but cannot be spent: 2000 - 300 = 1700.
    QCOMPARE(screen->availableNaira(), 1700.0);
    QCOMPARE(card->statusText(), QString("Ledger-backed Talvik wallet"));

    // The arguments are in naira: the balance before the addition and the amount added. Together
    // they set a target of (2000 + 5000) x 100 = 700000 kobo, and the pending text shows what the
    // balance still lacks.
    screen->expectAddition(2000, 5000);
    QCOMPARE(card->balanceText(), QString("₦2,000.00"));
    QCOMPARE(card->statusText(), QString("Finalizing recharge..."));
    QCOMPARE(card->pendingText(), QString("₦5,000.00 on its way, not in your balance until it is confirmed"));
    QCOMPARE(screen->availableNaira(), 1700.0);  // unconfirmed money cannot leave
    // This call alone would set a target of (2000 + 1000) x 100 = 300000 kobo. The larger of the
    // two stays, so 700000 is unchanged.
    screen->expectAddition(2000, 1000);  // a smaller second addition keeps the larger expectation
    QCOMPARE(*screen->expectedKobo(), qint64(700000));

    // Part of the money arrives: 700000 - 500000 leaves 200000 kobo, shown as ₦2,000.00 still on
    // its way.
    f.put("wallets/" + f.uid, {{"balanceKobo", 500000}, {"heldKobo", 0}});
    TRY_COMPARE(card->balanceText(), QString("₦5,000.00"));
    QCOMPARE(card->pendingText(), QString("₦2,000.00 on its way, not in your balance until it is confirmed"));
    // The balance reaches the target, which clears the expectation and brings back the usual
    // status text.
    f.put("wallets/" + f.uid, {{"balanceKobo", 700000}});
    TRY_COMPARE(card->balanceText(), QString("₦7,000.00"));
    QVERIFY(card->pendingText().isEmpty());
    QVERIFY(!screen->expectedKobo());
    QCOMPARE(card->statusText(), QString("Ledger-backed Talvik wallet"));
    QVERIFY(card->heldText().isEmpty());
  }

  void amountsAreMaskedWhileHiddenOrInTheBackground() {
    BalancePrivacy::resetForTests();
    // With no stored choice the screen behaves as on a first run, so this case removes the
    // preference where the others store false.
    await(kit::AsyncPreferences::instance().remove(BalancePrivacy::preferenceKey));
    WalletFixture f;
    f.put("wallets/" + f.uid, {{"balanceKobo", 150000}, {"heldKobo", 10000}});
    auto *screen = f.open<WalletScreen>([] { return new WalletScreen; });
    WalletBalanceCard *card = screen->balanceCard();
    // The held text is empty until the wallet document is read. Waiting for it ensures that the
    // mask checked next covers a real balance and not the state before loading.
    TRY_VERIFY(!card->heldText().isEmpty());
    QCOMPARE(card->balanceText(), QString("₦ ••••••"));  // a first run hides
    QCOMPARE(card->heldText(), QString("₦ •••••• held for a withdrawal"));
    QCOMPARE(screen->summaryCard()->values(), QStringList(4, "₦ ••••••"));

    auto *toggle = card->findChild<QPushButton *>("balanceToggle");
    QCOMPARE(toggle->accessibleName(), QString("Show balance"));
    toggle->click();
    QCOMPARE(card->balanceText(), QString("₦1,500.00"));
    QCOMPARE(screen->summaryCard()->values(), QStringList(4, "₦0.00"));
    // Going inactive masks the amounts without changing the user's choice, which is why becoming
    // active shows them again with no second click.
    BalancePrivacy::instance().didChangeAppLifecycleState(Qt::ApplicationInactive);
    QCOMPARE(card->balanceText(), QString("₦ ••••••"));
    BalancePrivacy::instance().didChangeAppLifecycleState(Qt::ApplicationActive);
    QCOMPARE(card->balanceText(), QString("₦1,500.00"));
    // The click changes the card at once while the write to the store finishes later, so the
    // stored value is waited for. It has to be there before the reset below, or the new run would
    // find nothing.
    TRY_COMPARE(await(kit::AsyncPreferences::instance().get(BalancePrivacy::preferenceKey)).optBool(), std::optional<bool>(false));

    // A new run reads the choice back.
    BalancePrivacy::resetForTests();
    auto *again = f.open<WalletScreen>([] { return new WalletScreen; });
    TRY_COMPARE(again->balanceCard()->balanceText(), QString("₦1,500.00"));
    toggle = again->balanceCard()->findChild<QPushButton *>("balanceToggle");
    toggle->click();
    // Becoming active lifts only the mask that the background put on. The user has just hidden the
    // amounts, so they must stay masked.
    BalancePrivacy::instance().didChangeAppLifecycleState(Qt::ApplicationActive);
    QCOMPARE(again->balanceCard()->balanceText(), QString("₦ ••••••"));  // hidden stays hidden
  }

  // With nothing stored, the amounts start hidden and one toggle shows them. If the late read were
  // allowed to overwrite the tap, `hidden` would end up true.
  void aTapBeforeTheStoredChoiceLoadsIsKept() {
    BalancePrivacy::resetForTests();
    await(kit::AsyncPreferences::instance().remove(BalancePrivacy::preferenceKey));
    // Neither call is awaited here, so the toggle starts while the first read is pending. Awaiting
    // `starting` at once would remove the overlap this case is about.
    auto starting = BalancePrivacy::instance().ensureStarted();  // its read is still on the way
    auto tapping = BalancePrivacy::instance().toggle();
    await(std::move(starting));
    await(std::move(tapping));
    talvik::test::runQueuedWork();
    QCOMPARE(BalancePrivacy::instance().hidden.value(), false);
  }

  void theLedgerCardFollowsTheNewestEntries() {
    showAmounts();
    WalletFixture f;
    auto *screen = f.open<WalletScreen>([] { return new WalletScreen; });
    WalletLedgerCard *ledger = screen->ledgerCard();
    TRY_COMPARE(ledger->state(), QString("empty"));
    TRY_VERIFY(wallettest::shownTexts(ledger).contains("No ledger entries yet."));
    // The day is i % 9 + 1, so t8 falls on 9 March, the latest of the ten, while t0 and t9 share 1
    // March. After the April entry, t8 is therefore the second row.
    for (int i = 0; i < 10; ++i)
      f.entry(QString("t%1").arg(i), {{"createdAt", QString("2026-03-0%1T10:00:00").arg(i % 9 + 1)},
                                       {"amountKobo", 1000 * (i + 1)}, {"direction", i % 2 ? "debit" : "credit"},
                                       {"type", "bill_payment"}, {"status", "holding"}});
    // This entry has no type, status or direction, and the row shows the defaults: "Wallet",
    // "Pending" and a plus sign. Its 250 kobo read as ₦2.50.
    f.entry("odd", {{"createdAt", "2026-04-01T10:00:00"}, {"amountKobo", 250}});
    // Eight rows show before the newest entry arrives: wait for that entry itself.
    TRY_COMPARE(ledger->rowTexts().value(0), QString("Wallet | Pending · 1 Apr 2026, 10:00 AM | +₦2.50"));
    // Eleven entries exist by now, but the card stops at eight rows.
    QCOMPARE(ledger->rowTexts().size(), 8);
    QVERIFY(ledger->rowTexts().at(1).endsWith("-₦9,000.00") || ledger->rowTexts().at(1).contains("On hold"));
    QVERIFY(ledger->rowTexts().at(1).startsWith("Bill payment | On hold"));
  }

  void theStoredAccountNumberShows() {
    showAmounts();
    WalletFixture f;
    // The account name has spaces round it, which the bank line trims. The backup account brings a
    // number and no bank name, yet its label names a bank.
    f.put("users/" + f.uid, {{"displayName", "Ada"},
                              {"flutterwavePsaAccount", kit::Map{{"accountNumber", "0123456789"}, {"bankName", "Wema"},
                                                                 {"accountName", " Ada Obi "},
                                                                 {"backupAccount", kit::Map{{"accountNumber", "9876543210"}}}}}});
    auto *screen = f.open<WalletScreen>([] { return new WalletScreen; });
    WalletBalanceCard *card = screen->balanceCard();
    TRY_COMPARE(card->findChild<QLabel *>("accountNumber")->text(), QString("012 345 6789"));
    // isVisibleTo(card) asks whether the button would show if the card did, so the answer does not
    // hang on the window being on screen.
    QVERIFY(!card->findChild<QPushButton *>("getAccount")->isVisibleTo(card));
    QCOMPARE(card->findChild<QLabel *>("accountBank")->text(), QString("Wema · Ada Obi"));
    QCOMPARE(card->findChild<QLabel *>("backupBank")->text(),
             QString("Flutterwave MFB · same wallet, if a bank app refuses the first"));
    card->findChild<QToolButton *>("copyAccount")->click();
    // The copied number has no grouping spaces, unlike the label that shows it.
    QCOMPARE(f.bed.clipboard().text(), QString("0123456789"));
    TRY_VERIFY(f.snackText().contains("Account number copied"));
  }

  // A number issued while the wallet is open (here by the server, as the add-money page asks for it)
  // takes the place of the offer to get one.
  void anAccountIssuedLaterReplacesTheOffer() {
    showAmounts();
    WalletFixture f;
    // A user document without an account is what brings up the offer. The second write to the same
    // path happens with the screen open, so the card has to follow the document and not just read
    // it once.
    f.put("users/" + f.uid, {{"displayName", "Ada"}});
    auto *screen = f.open<WalletScreen>([] { return new WalletScreen; });
    WalletBalanceCard *card = screen->balanceCard();
    TRY_VERIFY(card->findChild<QPushButton *>("getAccount")->isVisibleTo(card));
    f.put("users/" + f.uid, {{"displayName", "Ada"},
                              {"flutterwavePsaAccount", kit::Map{{"accountNumber", "0123456789"}, {"bankName", "Wema"}}}});
    TRY_COMPARE(card->findChild<QLabel *>("accountNumber")->text(), QString("012 345 6789"));
    QVERIFY(!card->findChild<QPushButton *>("getAccount")->isVisibleTo(card));
  }

  // Money added shows by its name, and no "No wallet activity yet" under it.
  void aFirstFundingIsNamedAndNotContradicted() {
    showAmounts();
    WalletFixture f;
    auto *screen = f.open<WalletScreen>([] { return new WalletScreen; });
    TRY_COMPARE(screen->ledgerCard()->state(), QString("empty"));
    // While both cards are empty the recent card shows its empty text. Once the ledger has a row,
    // the card hides though it is still in its empty state.
    TRY_VERIFY(screen->recentCard()->isVisibleTo(screen));
    f.entry("f1", {{"createdAt", "2026-03-01T10:00:00"}, {"amountKobo", 500000}, {"direction", "credit"},
                   {"type", "funding"}, {"status", "completed"}});
    // Row texts have the form "title | subtitle | amount", and section 0 is the title.
    TRY_COMPARE(screen->ledgerCard()->rowTexts().value(0).section(" | ", 0, 0), QString("Money added"));
    QVERIFY(screen->recentCard()->isEmptyState());
    TRY_VERIFY(!screen->recentCard()->isVisibleTo(screen));
  }

  // The summary's Sent and Received add up the ledger's successful lines shown under it: a transfer made
  // outside any chat counts, one still on hold or failed does not.
  void theSummaryAddsUpTheLedger() {
    showAmounts();
    WalletFixture f;
    auto *screen = f.open<WalletScreen>([] { return new WalletScreen; });
    TRY_COMPARE(screen->ledgerCard()->state(), QString("empty"));
    f.entry("s1", {{"createdAt", "2026-03-02T10:00:00Z"}, {"amountKobo", 150000}, {"direction", "debit"},
                   {"type", "transfer"}, {"status", "successful"}});
    f.entry("s2", {{"createdAt", "2026-03-03T10:00:00Z"}, {"amountKobo", 90000}, {"direction", "debit"},
                   {"type", "bill_payment"}, {"status", "holding"}});
    f.entry("r1", {{"createdAt", "2026-03-01T10:00:00Z"}, {"amountKobo", 500000}, {"direction", "credit"},
                   {"type", "funding"}, {"status", "completed"}});
    f.entry("r2", {{"createdAt", "2026-03-04T10:00:00Z"}, {"amountKobo", 7000}, {"direction", "credit"},
                   {"type", "transfer"}, {"status", "failed"}});
    // All four rows must be in before the totals are compared. Both "completed" and "successful"
    // count as done: received is the 500000 of r1 and sent the 150000 of s1, while s2 is on hold
    // and r2 failed.
    TRY_COMPARE(screen->ledgerCard()->rowTexts().size(), 4);
    TRY_COMPARE(screen->summaryCard()->values().mid(0, 2), (QStringList{"₦5,000.00", "₦1,500.00"}));
  }

  void signedOutReadsNothing() {
    showAmounts();
    WalletFixture f;
    // Signing out comes before the screen opens, so the screen starts without a user.
    f.bed.signOut();
    auto *screen = f.open<WalletScreen>([] { return new WalletScreen; });
    TRY_COMPARE(screen->balanceCard()->balanceText(), QString("₦0.00"));
    QVERIFY(!screen->ledgerCard()->isVisibleTo(screen));
    QVERIFY(screen->recentCard()->isEmptyState());
  }
};

// Tests the history screen from single tiles up to paging, filters and search. The screen's
// counters, loadedCount() and pageReads(), show what was fetched, apart from what the filter lets
// through.
class WalletHistoryTest : public QObject {
  Q_OBJECT
 private slots:
  void tiles() {
    // The status is matched whatever its case. With no description, the title is made from the
    // type.
    const WalletHistoryTile failed = WalletHistoryTile::of({{"status", "Failed"}, {"direction", "debit"}, {"amountKobo", 150000},
                                                           {"type", "wallet_transfer"}});
    QVERIFY(failed.failedLike && failed.debit);
    QCOMPARE(failed.statusLabel, QString("Failed"));
    QCOMPARE(failed.amount, QString("-₦1,500.00"));
    QCOMPARE(failed.title, QString("Wallet transfer"));
    // A description takes the title, and the type then moves to the subtitle between the trimmed
    // narration and the date. A completed entry gets no status label.
    const WalletHistoryTile described = WalletHistoryTile::of(
        {{"description", "Paid Bola"}, {"narration", " lunch "}, {"type", "wallet_transfer"}, {"status", "completed"},
         {"createdAt", "2026-03-05T14:07:00"}});
    QCOMPARE(described.title, QString("Paid Bola"));
    QCOMPARE(described.subtitle, QString("lunch · Wallet transfer · 5 Mar 2026, 2:07 PM"));
    QVERIFY(described.statusLabel.isEmpty() && !described.debit);
    // An empty entry still gives a usable tile: the title falls back to "Wallet", and a missing
    // status counts as pending.
    const WalletHistoryTile bare = WalletHistoryTile::of({});
    QCOMPARE(bare.title, QString("Wallet"));
    QCOMPARE(bare.statusLabel, QString("Pending"));
    QVERIFY(bare.pendingLike);
  }

  void pagesOfTwentyFive() {
    WalletFixture f;
    // Exactly one full page. The ids and minutes are padded to two digits, so e00 to e24 sort the
    // same way as text and as time, and newest first puts e24 on top.
    for (int i = 0; i < 25; ++i)
      f.entry(QString("e%1").arg(i, 2, 10, QChar('0')), {{"createdAt", QString("2026-03-01T10:%1:00").arg(i, 2, 10, QChar('0'))},
                                                          {"amountKobo", 100}, {"direction", "credit"}});
    auto *screen = f.open<WalletHistoryScreen>([] { return new WalletHistoryScreen; });
    QCOMPARE(screen->title(), QString("Transaction history"));
    TRY_COMPARE(screen->loadedCount(), 25);
    QCOMPARE(screen->pageReads(), 1);
    screen->list()->scrollToBottom();  // the end of the list asks for the next page
    // A full page cannot tell whether more entries follow. The second read finds none, which ends
    // the paging with the count still at 25.
    TRY_VERIFY(!screen->moreAvailable());
    QCOMPARE(screen->loadedCount(), 25);
    QCOMPARE(screen->pageReads(), 2);  // the full first page asks for one more, which ends it
    QCOMPARE(screen->shownIds().first(), QString("e24"));
    QCOMPARE(screen->shownIds().last(), QString("e00"));

    // Only credits here: money out matches nothing and reads no more by itself.
    screen->setFilter(WalletHistoryScreen::Filter::moneyOut);
    QCOMPARE(screen->bodyState(), QString("empty"));
    QCOMPARE(screen->emptyText(), QString("Nothing matches that filter."));
    QCOMPARE(screen->pageReads(), 2);
  }

  // Search ignores case and surrounding spaces and looks at the reference and the description.
  // "bill payment" finds c by its description but not b, whose type is stored as "bill_payment".
  void filtersAndSearch() {
    WalletFixture f;
    f.entry("a", {{"createdAt", "2026-03-03T10:00:00"}, {"reference", "ref-abc"}, {"direction", "debit"}});
    f.entry("b", {{"createdAt", "2026-03-02T10:00:00"}, {"type", "bill_payment"}});  // no direction: money in
    f.entry("c", {{"createdAt", "2026-03-01T10:00:00"}, {"type", "bill_payment"}, {"description", "Bill payment for May"},
                  {"direction", "debit"}});
    auto *screen = f.open<WalletHistoryScreen>([] { return new WalletHistoryScreen; });
    TRY_COMPARE(screen->shownIds(), (QStringList{"a", "b", "c"}));
    screen->setFilter(WalletHistoryScreen::Filter::moneyIn);
    QCOMPARE(screen->shownIds(), (QStringList{"b"}));
    screen->setFilter(WalletHistoryScreen::Filter::all);
    auto *search = screen->findChild<QLineEdit *>("historySearch");
    search->setText("  REF-ABC ");
    QCOMPARE(screen->shownIds(), (QStringList{"a"}));
    search->setText("bill payment");
    QCOMPARE(screen->shownIds(), (QStringList{"c"}));
    search->clear();
    QCOMPARE(screen->shownIds().size(), 3);
  }

  void signedOutShowsNoTransactions() {
    WalletFixture f;
    f.bed.signOut();
    auto *screen = f.open<WalletHistoryScreen>([] { return new WalletHistoryScreen; });
    // Checked directly after opening, with no wait: a signed-out screen starts out empty, and the
    // count of zero shows that it asked for no page.
    QCOMPARE(screen->bodyState(), QString("empty"));
    QCOMPARE(screen->emptyText(), QString("No transactions yet."));
    QCOMPARE(screen->pageReads(), 0);
  }
};

// Both classes use Q_OBJECT inside a .cpp file, so the generated .moc has to be included here,
// after their definitions.
TALVIK_TEST(WalletHomeTest)
TALVIK_TEST(WalletHistoryTest)
#include "tst_wallet_home.moc"
