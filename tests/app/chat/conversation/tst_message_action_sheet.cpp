// The message action sheet: which actions a message offers whom, what each does, and the quick
// reactions.

#include <QTest>

#include "app/chat/bubbles/message_action_sheet.h"
#include "bubbles_fixture.h"
#include "kit/errors.h"
#include "kit/ui/navigator.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;

namespace sheettest {

// The id is always "m1", which is why the recorded calls below read "reply:m1" and the like.
MessageModel messageFrom(const QString &sender, MessageType type, const QString &text) {
  MessageModel m(u"m1"_s, sender, text, QDateTime::currentDateTime());
  m.type = type;
  return m;
}

}  // namespace sheettest

using namespace sheettest;

// Callbacks record what they are asked to do instead of writing anywhere. The sheet never changes
// the message, so a test that needs a reaction or star to be present puts it on its own copy and
// opens the sheet again.
class MessageActionSheetTest : public QObject {
  Q_OBJECT

  std::unique_ptr<bubblestest::Bed> bed;
  // One entry per plain callback, as name and message id: "reply:m1".
  QStringList calls;
  // nullopt stands for removing the reaction, an emoji for setting or replacing it.
  std::vector<std::optional<QString>> reacted;
  std::vector<bool> starred;
  // Read when a callback runs, not when the callbacks are made, so a test can switch it at any
  // point.
  bool failWrites = false;

  // Everything is offered except pinning, which is added on request, and selecting text, which is
  // left unset. An unset callback is how a row is withheld.
  MessageActionCallbacks callbacks(bool withPin = false) {
    MessageActionCallbacks c;
    auto record = [this](const QString &name) {
      // The name is captured by value, because the returned callback runs long after record() and
      // its argument are gone.
      return [this, name](const MessageModel &m) { calls << name + u":"_s + m.id; };
    };
    c.onReact = [this](const std::optional<QString> &emoji) -> kit::Task<void> {
      // Recorded before the failure, so a refused write still shows what was asked for.
      reacted.push_back(emoji);
      if (failWrites) throw kit::UserError("denied");
      co_return;
    };
    c.onStar = [this](bool on) -> kit::Task<void> {
      starred.push_back(on);
      if (failWrites) throw kit::UserError("denied");
      co_return;
    };
    c.onReply = record(u"reply"_s);
    c.onForward = record(u"forward"_s);
    c.onEdit = record(u"edit"_s);
    c.onRecall = record(u"recall"_s);
    c.onReport = record(u"report"_s);
    c.onToggleSelect = record(u"select"_s);
    if (withPin) c.onPin = record(u"pin"_s);
    return c;
  }

  // Opens the sheet over the bed's page; the sheet is the top route's content.
  MessageActionSheet *open(const MessageModel &m, bool admin = false, bool withPin = false) {
    // A new, empty page each time: the sheet needs only something to lie over.
    bed->open([](QWidget *) {});
    // The task is started and not awaited, so the test can go on and click in the sheet. Whether
    // the message is the viewer's own follows from its sender, with "ada" as the viewer
    // throughout.
    kit::detach(MessageActionSheet::open(bed->page, m, m.senderId == u"ada"_s, u"ada"_s, admin, callbacks(withPin)),
                u"test"_s);
    talvik::test::runQueuedWork();
    // Looked up under the navigator because open() returns a task, not the sheet. The result is
    // null if no sheet came up.
    return bed->nav->findChild<MessageActionSheet *>();
  }
  bool sheetOpen() { return bed->nav->findChild<MessageActionSheet *>() != nullptr; }

 private slots:
  // QTest uses one object for all the test functions, so the lists and the failure switch would
  // otherwise carry over from one to the next.
  void init() {
    bed = std::make_unique<bubblestest::Bed>();
    calls.clear();
    reacted.clear();
    starred.clear();
    failWrites = false;
  }
  void cleanup() { bed.reset(); }

  void theCardListsWhatThisMessageOffersThisViewer_data() {
    QTest::addColumn<QString>("sender");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("admin");
    // Decides whether the pin callback is given, which stands for the chat being a group.
    QTest::addColumn<bool>("group");
    QTest::addColumn<QStringList>("labels");
    // The enum goes through the table as an int, so it needs no registration with Qt's type
    // system; the test casts it back.
    const auto text = int(MessageType::text);
    const auto payment = int(MessageType::payment);
    // A payment can be neither forwarded nor selected, although both callbacks are set. Its note
    // can be copied, and Report appears because it is someone else's.
    QTest::newRow("their payment") << "bola" << payment << "Lunch" << false << false
                                   << QStringList{"Reply", "Copy", "Star", "Report"};
    // The text is a single space, so there is nothing to copy. It is the viewer's own, so Recall
    // takes the place of Report.
    QTest::newRow("my blank payment") << "ada" << payment << " " << false << false
                                      << QStringList{"Reply", "Star", "Recall"};
    // An admin gets both: the special recall for someone else's message, and Report. The next row
    // is the same message without the admin right and differs by just that one label.
    QTest::newRow("member's text, admin")
        << "bola" << text << "hi" << true << true
        << QStringList{"Reply",          "Forward", "Select more", "Copy", "Star", "Pin as announcement",
                       "Recall (admin)", "Report"};
    QTest::newRow("member's text, member")
        << "bola" << text << "hi" << false << true
        << QStringList{"Reply", "Forward", "Select more", "Copy", "Star", "Pin as announcement", "Report"};
    // Only the viewer's own text can be edited, and it cannot be reported.
    QTest::newRow("my text, private") << "ada" << text << "hi" << false << false
                                      << QStringList{"Reply", "Forward", "Select more", "Copy",
                                                     "Star",  "Edit",    "Recall"};
    QTest::newRow("spaces only") << "bola" << text << "   " << false << false
                                 << QStringList{"Reply", "Forward", "Select more", "Star", "Report"};
    // A photo without text offers neither Copy nor Edit, and no pin row appears even though the
    // pin callback is given.
    QTest::newRow("my photo") << "ada" << int(MessageType::image) << "" << false << true
                              << QStringList{"Reply", "Forward", "Select more", "Star", "Recall"};
  }
  void theCardListsWhatThisMessageOffersThisViewer() {
    QFETCH(QString, sender);
    QFETCH(int, type);
    QFETCH(QString, text);
    QFETCH(bool, admin);
    QFETCH(bool, group);
    QFETCH(QStringList, labels);
    const MessageModel m = messageFrom(sender, MessageType(type), text);
    QCOMPARE(MessageActionSheet::actionLabels(m, u"ada"_s, admin, callbacks(group)), labels);
    // The sheet is built without being opened, and its rows must match the static list exactly, in
    // order. This ties the two together, so testing the list elsewhere also covers the widget.
    MessageActionSheet sheet(m, sender == u"ada"_s, u"ada"_s, admin, callbacks(group));
    QStringList shown;
    for (QAbstractButton *row : sheet.actionButtons()) shown << row->text();
    QCOMPARE(shown, labels);
  }

  void starFollowsTheViewersOwnStarAndRowsNeedTheirCallbacks() {
    MessageModel m = messageFrom(u"bola"_s, MessageType::text, u"hi"_s);
    // Another member's star must not turn the viewer's row into "Unstar": the map is looked up by
    // the viewer's own id.
    m.starredBy.insert(u"cy"_s, u"2026-03-05T10:00:00.000"_s);
    QVERIFY(MessageActionSheet::actionLabels(m, u"ada"_s, false, callbacks(false)).contains(u"Star"_s));
    m.starredBy.insert(u"ada"_s, u"2026-03-05T10:00:00.000"_s);
    QVERIFY(MessageActionSheet::actionLabels(m, u"ada"_s, false, callbacks(false)).contains(u"Unstar"_s));
    MessageActionCallbacks offered = callbacks(false);
    // Giving the callback is enough to make the row appear.
    offered.onSelectText = [](const MessageModel &) {};
    QVERIFY(MessageActionSheet::actionLabels(m, u"ada"_s, false, offered).contains(u"Select text"_s));
    // Without somewhere to forward to or a selection, those rows are not offered.
    offered.onForward = nullptr;
    // Both rows vanish and the rest keep their order, so rows are left out, not shown disabled.
    offered.onToggleSelect = nullptr;
    QCOMPARE(MessageActionSheet::actionLabels(m, u"ada"_s, false, offered),
             (QStringList{"Reply", "Copy", "Select text", "Unstar", "Report"}));
  }

  void anActionClosesTheSheetThenCallsBack() {
    MessageActionSheet *sheet = open(messageFrom(u"bola"_s, MessageType::text, u"hi"_s));
    QVERIFY(sheet);
    QCOMPARE(sheet->accessibleName(), u"Message actions"_s);
    // The click starts closing the sheet and the callback follows, so both checks come after the
    // queued work has run.
    QTest::mouseClick(sheet->actionButton(u"Reply"_s), Qt::LeftButton);
    talvik::test::runQueuedWork();
    QCOMPARE(calls, QStringList{u"reply:m1"_s});
    QVERIFY(!sheetOpen());

    sheet = open(messageFrom(u"bola"_s, MessageType::text, u"hi"_s), true);
    // The admin's row has a label of its own but ends in the same callback as the sender's recall.
    QTest::mouseClick(sheet->actionButton(u"Recall (admin)"_s), Qt::LeftButton);
    talvik::test::runQueuedWork();
    QCOMPARE(calls.last(), u"recall:m1"_s);
    QVERIFY(!sheetOpen());
  }

  void aTapOutsideTheCardClosesWithoutAction() {
    MessageActionSheet *sheet = open(messageFrom(u"bola"_s, MessageType::text, u"hi"_s));
    // The column lies inside the sheet, so this click must not reach the sheet as one beside the
    // card; only the next one, on the sheet's own corner, closes it.
    QTest::mouseClick(sheet->column(), Qt::LeftButton, {}, QPoint(2, 2));  // on the column: stays
    talvik::test::runQueuedWork();
    QVERIFY(sheetOpen());
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(3, 3));
    talvik::test::runQueuedWork();
    QVERIFY(!sheetOpen());
    QVERIFY(calls.isEmpty());
    QVERIFY(reacted.empty());
  }

  void copyPutsTheUntrimmedTextOnTheClipboard() {
    MessageActionSheet *sheet = open(messageFrom(u"bola"_s, MessageType::text, u"  hi there "_s));
    QTest::mouseClick(sheet->actionButton(u"Copy"_s), Qt::LeftButton);
    talvik::test::runQueuedWork();
    // The spaces are kept. Trimming only decides whether the Copy row is offered, as the "spaces
    // only" row above shows. The bed's clipboard stands in for the system's, so the test leaves
    // that one alone.
    QCOMPARE(bed->cloud->clipboard().textValue, u"  hi there "_s);
    QVERIFY(!sheetOpen());
    QCOMPARE(bed->snackText(), u"Copied to clipboard"_s);
  }

  void theQuickReactionsSetReplaceAndRemove() {
    // The heart is followed by the variation selector U+FE0F, which asks for the coloured form. It
    // is part of the stored text, so a heart without it would be another string and not match.
    QCOMPARE(ReactionPill::quickReactions(), (QStringList{u"\U0001F44D"_s, u"\u2764\uFE0F"_s, u"\U0001F602"_s,
                                                          u"\U0001F62E"_s, u"\U0001F622"_s, u"\U0001F64F"_s}));
    MessageModel m = messageFrom(u"bola"_s, MessageType::text, u"hi"_s);
    MessageActionSheet *sheet = open(m);
    QVERIFY(!sheet->reactionPill()->removeButton());  // no reaction yet, no remove control
    QTest::mouseClick(sheet->reactionPill()->buttons()[0], Qt::LeftButton);
    talvik::test::runQueuedWork();
    QVERIFY(!sheetOpen());

    // The sheet reported the choice but did not store it, so the test adds it to the message as
    // the server's answer would.
    m.reactions.insert(u"ada"_s, u"\U0001F44D"_s);
    m.reactions.insert(u"cy"_s, u"\U0001F602"_s);
    sheet = open(m);
    ReactionPill *pill = sheet->reactionPill();
    QVERIFY(pill->buttons()[0]->isSelectedReaction());
    QVERIFY(!pill->buttons()[2]->isSelectedReaction());  // someone else's laugh
    // The viewer's current reaction is drawn larger, at 1.15 times the size.
    QCOMPARE(pill->buttons()[0]->scale(), 1.15);
    QTest::mouseClick(pill->buttons()[0], Qt::LeftButton);  // the current one again: removed
    talvik::test::runQueuedWork();
    sheet = open(m);
    // Index 2 is the laugh. The message still holds the thumb, so this asks for a replacement,
    // reported simply as the new emoji with no removal before it.
    QTest::mouseClick(sheet->reactionPill()->buttons()[2], Qt::LeftButton);  // another: replaced
    talvik::test::runQueuedWork();
    sheet = open(m);
    QVERIFY(sheet->reactionPill()->removeButton());
    QTest::mouseClick(sheet->reactionPill()->removeButton(), Qt::LeftButton);
    talvik::test::runQueuedWork();
    // In order: set, the same one tapped again, another one chosen, the remove control. Both ways
    // of removing report nullopt.
    QCOMPARE(reacted,
             (std::vector<std::optional<QString>>{u"\U0001F44D"_s, std::nullopt, u"\U0001F602"_s, std::nullopt}));
  }

  void starTogglesAndFailedWritesSayWhat() {
    MessageModel m = messageFrom(u"bola"_s, MessageType::text, u"hi"_s);
    MessageActionSheet *sheet = open(m);
    QTest::mouseClick(sheet->actionButton(u"Star"_s), Qt::LeftButton);
    talvik::test::runQueuedWork();
    QCOMPARE(starred, std::vector<bool>{true});
    // The star that was asked for is put on the message here; the new sheet then offers "Unstar".
    m.starredBy.insert(u"ada"_s, u"2026-03-05T10:00:00.000"_s);
    failWrites = true;
    sheet = open(m);
    QTest::mouseClick(sheet->actionButton(u"Unstar"_s), Qt::LeftButton);
    talvik::test::runQueuedWork();
    // The refused call is in the list too: it was made with `false` and failed afterwards.
    QCOMPARE(starred, (std::vector<bool>{true, false}));
    QVERIFY(bed->snackText().contains(u"Could not update starred message."_s));
    sheet = open(m);
    // The failure switch is still on. A reaction has its own wording, so the user can tell which
    // of the two was not saved.
    QTest::mouseClick(sheet->reactionPill()->buttons()[1], Qt::LeftButton);
    talvik::test::runQueuedWork();
    QVERIFY(bed->snackText().contains(u"Could not save that reaction."_s));
  }
};

TALVIK_TEST(MessageActionSheetTest)
#include "tst_message_action_sheet.moc"
