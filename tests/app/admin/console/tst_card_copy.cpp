// The console's painted record cards from the keyboard and the context menu: every value can be copied
// (an id above all), and a card's "Resolve" is reached without the mouse.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include "app/admin/console/admin_card_list.h"
#include "app/admin/money/admin_wallet_cards.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

namespace card_copy_tests {

// Two cards for the keyboard and menu tests. The first has an empty value between filled ones, so
// stepping over it can be seen; the second has a single value.
QList<AdminCardSpec> recordCards() {
  AdminCardSpec first;
  first.icon = u"history"_s;
  first.title = u"Report resolved"_s;
  first.time = u"2026-12-01T10:00:00.000Z"_s;
  first.status = {u"Report"_s, admin_look::green};
  first.details = {{u"Audit ID"_s, u"a1"_s, {}},
                   {u"Admin ID"_s, {}, {}},  // empty: shown as "Unavailable", nothing to copy
                   {u"Target type"_s, u"report"_s, {}},
                   {u"Target ID"_s, u"target-0123456789abcdefghij"_s, u"Ada Obi · Nigeria"_s}};
  // Starts as a copy, so the icon, time and status are shared; the details are replaced as a
  // whole.
  AdminCardSpec second = first;
  second.title = u"Text message"_s;
  second.details = {{u"Message ID"_s, u"m-2"_s, {}}};
  return {first, second};
}

// One card that offers an action and carries the record id "w1", and one with neither. The pair
// lets the Enter test tell a card that can be resolved from one that cannot.
QList<wallet_monitor::Card> walletCards() {
  wallet_monitor::Card held;
  held.icon = u"account_balance"_s;
  held.title = u"Withdrawal - NGN 1,000.00"_s;
  held.statusLabel = u"Needs review"_s;
  held.details = {{u"User ID"_s, u"uid-ada"_s, {}}, {u"Reference"_s, u"WDR-1"_s, {}}};
  held.action = wallet_monitor::Action::resolveWithdrawal;
  held.recordId = u"w1"_s;
  wallet_monitor::Card done = held;
  done.details = {{u"Reference"_s, u"WDR-2"_s, {}}};
  done.action = wallet_monitor::Action::none;
  done.recordId.clear();
  return {held, done};
}

// Keys: R right, L left, D down, C Ctrl+C; "click N" presses value N of the current card first.
void press(AdminCopyableList *list, const QString &keys) {
  // Steps are separated by spaces, so a click's number is joined to its word, as in "click3".
  for (const QString &k : keys.split(u' ', Qt::SkipEmptyParts)) {
    if (k == u"R"_s) QTest::keyClick(list, Qt::Key_Right);
    else if (k == u"L"_s) QTest::keyClick(list, Qt::Key_Left);
    else if (k == u"D"_s) QTest::keyClick(list, Qt::Key_Down);
    else if (k == u"C"_s) QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    else if (k.startsWith(u"click"_s)) {
      // Values are counted from 0 with empty ones included: on the first record card, "click3"
      // presses the Target ID, although the Admin ID at index 1 is empty.
      const int value = k.mid(5).toInt();
      const QRect r = list->valueRects(list->currentIndex().row()).value(value);
      // The click goes to the viewport, which is where an item view takes its mouse events, while
      // keys go to the list itself.
      QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }
  }
}

}  // namespace card_copy_tests

using namespace card_copy_tests;

class CardCopyTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test calls this before each test function and each data row, so text copied by an earlier
  // row cannot make a later one pass.
  void init() { QApplication::clipboard()->clear(); }

  void theKeyboardCopiesTheFocusedValue_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("copied");  // "<card N>": the whole card's words
    QTest::newRow("the card itself") << "records" << "C" << "<card 0>";
    QTest::newRow("the first value") << "records" << "R C" << "a1";
    // The first Right reaches value 0, the second skips the empty value 1 and lands on value 2,
    // "report".
    QTest::newRow("an empty value is stepped over") << "records" << "R R C" << "report";
    QTest::newRow("a whole id with its caption") << "records" << "R R R C" << "target-0123456789abcdefghij";
    QTest::newRow("right of the last stays") << "records" << "R R R R R C" << "target-0123456789abcdefghij";
    QTest::newRow("left of the first is the card") << "records" << "R L C" << "<card 0>";
    // Moving down drops the value focus: after Right and Down the copy takes the whole second
    // card, not its first value.
    QTest::newRow("the next card starts at the card") << "records" << "R D C" << "<card 1>";
    QTest::newRow("the next card's id") << "records" << "D R C" << "m-2";
    QTest::newRow("a pressed value") << "records" << "click3 C" << "target-0123456789abcdefghij";
    QTest::newRow("a wallet id") << "wallet" << "R C" << "uid-ada";
    QTest::newRow("a wallet reference") << "wallet" << "R R C" << "WDR-1";
    QTest::newRow("a pressed wallet value") << "wallet" << "click1 C" << "WDR-1";
  }

  void theKeyboardCopiesTheFocusedValue() {
    QFETCH(QString, list);
    QFETCH(QString, keys);
    QFETCH(QString, copied);
    AdminCardList records(920);
    WalletCardList wallet;
    records.setCards(recordCards());
    wallet.setCards(walletCards());
    // The two lists are different classes, so one branch is cast to the shared base to give the
    // conditional a common type.
    AdminCopyableList *view = list == u"records"_s ? static_cast<AdminCopyableList *>(&records) : &wallet;
    view->resize(900, 1400);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view));
    view->setFocus();
    // Index -1 stands for the card as a whole, so the key sequences start from the same place.
    view->focusValue(0, -1);
    // Attached after the focus is set and before the keys, so it counts only what the key sequence
    // causes. Exactly one copy is expected per row.
    QSignalSpy spy(view, &AdminCopyableList::copied);
    press(view, keys);
    QString expected = copied;
    if (copied.startsWith(u"<card "_s)) {
      // Reads the single digit at position 6, so "<card 1>" gives row 1. The expected text is then
      // taken from the list's own card.
      const int row = copied.mid(6, 1).toInt();
      expected = list == u"records"_s ? records.cards().at(row).plainText() : wallet.cards().at(row).plainText();
    }
    QCOMPARE(spy.size(), 1);
    QCOMPARE(QApplication::clipboard()->text(), expected);
  }

  // The context menu holds one copy action per value that has one.
  void theMenuCopiesAnyValue() {
    AdminCardList records(920);
    records.setCards(recordCards());
    records.resize(900, 1400);
    records.show();
    QVERIFY(QTest::qWaitForWindowExposed(&records));
    // Owned here and declared after the list, so the menu is deleted before it. It is never shown;
    // its actions are read and triggered directly.
    std::unique_ptr<QMenu> menu(records.copyMenu(0, &records));
    QStringList labels;
    for (QAction *a : menu->actions())
      if (!a->isSeparator()) labels << a->text();
    // Admin ID is missing because its value is empty, so three actions stand for four details.
    QCOMPARE(labels, (QStringList{u"Copy Audit ID"_s, u"Copy Target type"_s, u"Copy Target ID"_s}));
    // The index runs over the unfiltered actions, separators included, so Target ID must be the
    // third entry of the menu itself.
    menu->actions().at(2)->trigger();
    QCOMPARE(QApplication::clipboard()->text(), u"target-0123456789abcdefghij"_s);
  }

  // Enter or Space on a card that waits for a person asks for its decision; not while one is under
  // way, and not on a card without the button.
  void enterResolvesTheFocusedCard() {
    WalletCardList wallet;
    wallet.setCards(walletCards());
    wallet.resize(900, 1400);
    wallet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&wallet));
    wallet.setFocus();
    // The spy is never cleared, so the sizes below are running totals: 1 after Enter, still 1
    // while busy and on the second card, 2 at the end.
    QSignalSpy asked(&wallet, &WalletCardList::actionPressed);
    wallet.focusValue(0, -1);
    QTest::keyClick(&wallet, Qt::Key_Return);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0).at(0).toInt(), 0);
    // Busy is set by record id, not by row; "w1" is the id of the first wallet card.
    wallet.setBusy(u"w1"_s, true);
    QTest::keyClick(&wallet, Qt::Key_Space);
    QCOMPARE(asked.size(), 1);
    wallet.setBusy(u"w1"_s, false);
    wallet.focusValue(1, -1);
    QTest::keyClick(&wallet, Qt::Key_Return);
    QCOMPARE(asked.size(), 1);
    // Back on the first card with busy lifted, Space must ask again, which shows that the earlier
    // block was only temporary.
    wallet.focusValue(0, -1);
    QTest::keyClick(&wallet, Qt::Key_Space);
    QCOMPARE(asked.size(), 2);
  }
};

TALVIK_TEST(CardCopyTest)
#include "tst_card_copy.moc"
