/*
 * Runs the whole chat screen against a test cloud: paging, jumping, sending, replying, editing,
 * recalling, reporting, blocking, read marks and the header. ChatFixture stores the two users and
 * their chat, seed() adds messages and openChat() pushes the screen; a test then acts on the
 * screen and compares its rows or the stored documents. Stored changes reach the screen later, so
 * checks on them wait, while checks on the screen's own state often do not. The id of the open
 * chat and the viewer's admin flag are static and outlive a screen, so some tests look at them
 * again after close(). Where a timer matters, the fixture takes a fake clock that the test moves
 * on by hand.
 */
#include <QAbstractItemModelTester>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "app/chat/conversation/chat_app_bar_title.h"
#include "app/chat/conversation/chat_banners.h"
#include "app/chat/conversation/chat_disappearing.h"
#include "app/chat/conversation/chat_message_list.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/chat/bubbles/message_action_sheet.h"
#include "app/shell/navigation/navigation_service.h"
#include "app/chat/pushed_messages.h"
#include "app/common/app_loading_states.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/platform_fakes.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using talvik::test::AppScreenFixture;

namespace {

// Ada signed in on this app, Bola with clients of her own, and one chat between them.
struct ChatFixture : AppScreenFixture {
  QString ada;
  QString bola;
  // seed(), openChat() and stored() all read this, so a test that works on another chat changes it
  // before calling them.
  QString chatId = u"c1"_s;
  // Decides what openChat() passes as the other side: Bola, or the group itself under the chat's
  // id.
  bool groupChat = false;

  explicit ChatFixture(bool group = false, talvik::test::CloudTestbedOptions options = {})
      : AppScreenFixture(options), groupChat(group) {
    ChatService::resetSharedState();  // live chat and user documents of earlier tests' clouds
    ada = bed.signInAs("ada");
    bola = bed.ensureAccount("bola");
    scope();  // the screen blocks and unblocks through the scope's AuthService
    putUser(ada, {{"displayName", "Ada"}});
    putUser(bola, {{"displayName", "Bola Ade"}, {"isOnline", true}});
    // Ada starts with three unread messages, which gives the read marks a count to bring down to
    // zero.
    kit::Map chat{{"participants", kit::List{ada, bola}}, {"isGroup", group}, {"unreadCounts", kit::Map{{ada, 3}}}};
    if (group) {
      chat.insert("groupName", "Family");
      // Bola is the only admin, so Ada has no admin rights unless a test changes the document.
      chat.insert("admins", kit::List{bola});
    }
    kit::test::await(bed.admin().doc("chats/" + chatId).set(chat));
    // The fixture and the platform share this fake, so a test can read its state even after the
    // screen is closed.
    auto platform = std::make_shared<kit::fakes::FakeScreenshotBlocking>();
    screenshots = platform;
    bed.platform().screenshotBlocking = platform;
  }
  // Takes the fake out again while the bed is still alive; the base class, which owns the bed, is
  // destroyed after this body.
  ~ChatFixture() override {
    bed.platform().screenshotBlocking.reset();
    ChatService::resetSharedState();
  }

  // Merges into the stored document, so a test can add a block list without losing the display
  // name written by the constructor.
  void putUser(const QString &uid, kit::Map data) {
    kit::test::await(bed.admin().doc("users/" + uid).set(data, cloud::SetOptions::mergeAll()));
  }

  // `count` messages, one a minute, the oldest first; ids m0 (oldest) .. m<count-1>; every third by Ada.
  QStringList seed(int count, const QDateTime &newest = kit::Clock::now().addSecs(-60)) {
    QStringList ids;
    // One batch stores all messages together, so an open screen does not see them trickle in one
    // by one.
    auto batch = bed.admin().batch();
    for (int i = 0; i < count; ++i) {
      const QString id = u"m"_s + QString::number(i);
      // The last message gets `newest` itself and each one before it 60 seconds less: with a count
      // of 3, m0 lies 120 seconds back, m1 60 seconds back and m2 at `newest`.
      const QDateTime at = newest.addSecs(-60 * (count - 1 - i));
      batch.set(bed.admin().doc("chats/" + chatId + "/messages/" + id),
                {{"senderId", i % 3 == 0 ? ada : bola},
                 {"senderDisplayName", i % 3 == 0 ? "Ada" : "Bola Ade"},
                 {"text", u"message "_s + QString::number(i)},
                 {"timestamp", kit::isoLocal(at)},
                 {"serverTime", kit::Timestamp::fromDateTime(at)},
                 {"type", "text"},
                 {"status", "sent"}});
      ids << id;
    }
    kit::test::await(batch.commit());
    return ids;
  }

  // Returns without waiting for messages, because tests also open chats that end up empty or in an
  // error; the caller waits for the state it expects. `jumpTo` names a message to go to on
  // opening.
  ChatScreen *openChat(std::optional<QString> jumpTo = std::nullopt) {
    UserModel other = UserModel::fromMap({{"uid", bola}, {"displayName", "Bola Ade"}});
    // A group is passed in the same type as a person: the uid is the chat's id and the email field
    // carries the member line.
    if (groupChat) other = UserModel::fromMap({{"uid", chatId}, {"displayName", "Family"}, {"email", "2 members"}});
    const QString id = chatId;
    const bool group = groupChat;
    screen = open<ChatScreen>([id, other, group, jumpTo] { return new ChatScreen(id, other, group, false, jumpTo); });
    return screen;
  }

  // The message ids of the list's rows, top (oldest) to bottom.
  QStringList rows() const {
    QStringList out;
    for (int r = 0; r < screen->messageModel()->rowCount(); ++r) {
      const QString id = screen->messageModel()->messageIdAt(r);
      // The loading row has no message id and is listed as "<more>", so it counts in the size: 50
      // messages with older ones behind them give 51 rows.
      out << (id.isEmpty() ? u"<more>"_s : id);
    }
    return out;
  }

  // Reads with admin rights, so it shows what the cloud holds whatever the signed-in user may
  // read.
  kit::Map stored(const QString &id) {
    return kit::test::await(bed.admin().doc("chats/" + chatId + "/messages/" + id).get()).data();
  }

  // Pops the conversation and waits until it is gone.
  void close() {
    // The pointer turns null when the screen is deleted, which happens some time after pop().
    // Waiting for it means that the screen's own clearing up has been done when this returns.
    nav->pop();
    QVERIFY(talvik::test::waitUntil([this] { return screen.isNull(); }));
  }

  void type(const QString &text) {
    // Focus first, so that key presses sent afterwards reach the field as they would for a person;
    // the text replaces whatever was there.
    screen->composerField()->setFocus();
    screen->composerField()->setPlainText(text);
  }

  QPointer<ChatScreen> screen;
  std::shared_ptr<kit::fakes::FakeScreenshotBlocking> screenshots;
};

// Searches below the navigator, because dialogs and sheets are its pages and not children of the
// chat screen.
QAbstractButton *dialogButton(kit::Navigator &nav, const QString &text) {
  return talvik::test::buttonWithText(&nav, text);
}

}  // namespace

class ChatScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void opensAtTheNewestPageAndPagesBack() {
    ChatFixture f;
    const QStringList ids = f.seed(60);
    ChatScreen *screen = f.openChat();
    // Follows the model through the whole test and fails it when rows change without the matching
    // signals or an index does not add up.
    QAbstractItemModelTester tester(screen->messageModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    TRY_COMPARE(screen->listState(), u"list"_s);
    QCOMPARE(ChatScreen::openChatId(), std::optional<QString>(f.chatId));
    QCOMPARE(screen->title(), u"Bola Ade"_s);
    TRY_COMPARE(screen->subtitle(), u"Online"_s);
    // The 50 newest, the newest at the bottom, under the loading row.
    QStringList rows = f.rows();
    // 60 messages are stored and the first window takes 50, so m0 to m9 stay behind and m10 is the
    // first message under the loading row.
    QCOMPARE(rows.size(), 51);
    QCOMPARE(rows.first(), u"<more>"_s);
    QCOMPARE(rows.at(1), ids.at(10));
    QCOMPARE(rows.last(), ids.last());
    QVERIFY(screen->hasMoreMessages());
    TRY_VERIFY(screen->messageList()->distanceFromNewest() == 0);

    // Scrolling near the old end asks once for 50 more; all 60 fit, so the loading row goes.
    screen->messageList()->verticalScrollBar()->setValue(0);
    // A second move close to the old end must not ask again: the limit goes from 50 to 100 and not
    // on to 150.
    screen->messageList()->verticalScrollBar()->setValue(1);
    QCOMPARE(screen->messageLimit(), 100);
    TRY_COMPARE(f.rows().size(), 60);
    QCOMPARE(f.rows().first(), ids.first());
    // 60 messages for a limit of 100 is a short page, which tells the screen that nothing older is
    // left.
    QVERIFY(!screen->hasMoreMessages());

    f.close();
    QVERIFY(!ChatScreen::openChatId());
  }

  void olderPagesArriveWholeInOrderAndStayLive() {
    ChatFixture f;
    // 130 messages; ten of them share one server time across the newest window's end.
    const QDateTime newest = kit::Clock::now().addSecs(-3600);
    auto batch = f.bed.admin().batch();
    for (int i = 0; i < 130; ++i) {
      // Messages 75 to 84 all get the time of message 84, 45 minutes before the newest. The first
      // window of 50 begins at message 80, inside that group, so a next page that asked only for
      // earlier times would lose 75 to 79.
      const QDateTime at = newest.addSecs(-60 * (i >= 75 && i <= 84 ? 129 - 84 : 129 - i));
      // Padding to three digits makes the ids sort by name as they do by number, so the messages
      // with equal times have a predictable order.
      batch.set(f.bed.admin().doc(u"chats/c1/messages/m%1"_s.arg(i, 3, 10, QLatin1Char('0'))),
                {{"senderId", f.bola}, {"text", u"message %1"_s.arg(i)}, {"timestamp", kit::isoLocal(at)},
                 {"serverTime", kit::Timestamp::fromDateTime(at)}, {"type", "text"}, {"status", "read"}});
    }
    kit::test::await(batch.commit());
    // The stored order, oldest first, as the list must show it.
    const auto storedOrder = [&f] {
      QStringList ids;
      // The query runs newest first, and prepend() turns it round. For equal times the cloud's own
      // order counts, and the list has to match it.
      const auto all = kit::test::await(f.bed.admin().collection("chats/c1/messages").orderBy("serverTime", true).get());
      for (const auto &doc : all.docs()) ids.prepend(doc.id());
      return ids;
    };
    ChatScreen *screen = f.openChat();
    QAbstractItemModelTester tester(screen->messageModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    TRY_COMPARE(f.rows().size(), 51);
    QScrollBar *bar = screen->messageList()->verticalScrollBar();
    // Stops after five rounds, so a screen that always claims to have more ends in a failed check
    // and not in an endless loop.
    for (int pages = 0; screen->hasMoreMessages() && pages < 5; ++pages) {
      const int before = f.rows().size();
      // Going to 1 and then to 0 changes the value even when the bar already stands at the top;
      // setting the same value again would send no signal.
      bar->setValue(1);
      bar->setValue(0);
      TRY_VERIFY(f.rows().size() > before || !screen->hasMoreMessages());
    }
    // Two pages were needed: 50, then 100, then 150, which covers all 130.
    QCOMPARE(screen->messageLimit(), 150);
    TRY_VERIFY(!screen->hasMoreMessages());
    QCOMPARE(f.rows(), storedOrder());

    // A change to a message of the oldest page shows.
    kit::test::await(f.bed.admin().doc("chats/c1/messages/m005").update({{"text", "edited far back"}}));
    TRY_COMPARE(screen->messageModel()->messageAt(f.rows().indexOf(u"m005"_s))->text, u"edited far back"_s);

    // New messages push none of the loaded ones out of the list.
    for (int i = 130; i < 133; ++i) {
      // Gives -10, -9 and -8 seconds, so the three are newer than all the stored ones without
      // lying in the future.
      const QDateTime at = kit::Clock::now().addSecs(i - 140);
      kit::test::await(f.bed.admin().doc(u"chats/c1/messages/m%1"_s.arg(i)).set(
          {{"senderId", f.bola}, {"text", u"message %1"_s.arg(i)}, {"timestamp", kit::isoLocal(at)},
           {"serverTime", kit::Timestamp::fromDateTime(at)}, {"type", "text"}, {"status", "sent"}}));
    }
    TRY_COMPARE(f.rows().size(), 133);
    QCOMPARE(f.rows(), storedOrder());
  }

  void emptyChatSaysSo() {
    ChatFixture f;
    ChatScreen *screen = f.openChat();
    TRY_COMPARE(screen->listState(), u"empty"_s);
  }

  void aPushedMessageShowsUntilTheStoredOneArrives() {
    ChatFixture f;
    // Remembered before the screen opens, while the cloud has no such message, so the first row
    // can come from nowhere but the push.
    kit::test::await(PushedMessages::remember({{"type", "chat_message"}, {"chatId", f.chatId}, {"messageId", "p1"},
                                               {"body", " hi there "}, {"actorId", f.bola}, {"title", "Bola Ade"}}));
    ChatScreen *screen = f.openChat();
    TRY_COMPARE(f.rows(), QStringList{u"p1"_s});
    QCOMPARE(screen->messageModel()->messageAt(0)->status, MessageStatus::delivered);
    QCOMPARE(screen->messageModel()->messageAt(0)->text, u"hi there"_s);
    const QDateTime now = kit::Clock::now();
    // Stored without a status, which reads as sent. That tells the stored message from the pushed
    // one, which showed as delivered.
    kit::test::await(f.bed.admin().doc("chats/c1/messages/p1").set(
        {{"senderId", f.bola}, {"text", "hi there"}, {"timestamp", kit::isoLocal(now)},
         {"serverTime", kit::Timestamp::fromDateTime(now)}}));
    TRY_COMPARE(screen->messageModel()->messageAt(0)->status, MessageStatus::sent);
    // Both have the same id, so the stored message takes the place of the pushed one and does not
    // add a second row.
    QCOMPARE(f.rows(), QStringList{u"p1"_s});
    // Once the stored message has arrived, the remembered push is dropped.
    TRY_VERIFY(kit::test::await(PushedMessages::forChat(f.chatId)).empty());
  }

  void aChatOneIsNotInShowsTheErrorState() {
    ChatFixture f;
    // Ada is missing from the participants, so reading the messages is refused and the list ends
    // in its error state.
    kit::test::await(f.bed.admin().doc("chats/c9").set({{"participants", kit::List{f.bola, "someone"}}}));
    // Changed before seed() and openChat(), which both go by this id.
    f.chatId = u"c9"_s;
    f.seed(1);
    ChatScreen *screen = f.openChat();
    TRY_COMPARE(screen->listState(), u"error"_s);
    auto *error = screen->findChild<AppErrorState *>();
    QVERIFY(error);
    QCOMPARE(error->title(), u"Could not load messages"_s);
  }

  void aFullPageMayHaveMore_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("more");
    QTest::newRow("49") << 49 << false;
    // A full page cannot tell whether anything older exists, so 50 stored messages show the
    // loading row although there is nothing behind them. 49 is a short page and settles it.
    QTest::newRow("50") << 50 << true;
  }
  void aFullPageMayHaveMore() {
    QFETCH(int, stored);
    QFETCH(bool, more);
    ChatFixture f;
    f.seed(stored);
    ChatScreen *screen = f.openChat();
    TRY_COMPARE(screen->listState(), u"list"_s);
    QCOMPARE(screen->hasMoreMessages(), more);
    QCOMPARE(f.rows().first() == u"<more>"_s, more);
    // Without older messages the oldest row opens its day.
    QCOMPARE(screen->messageModel()->factsAt(more ? 1 : 0).dayDivider, !more);
  }

  void theActionSheetOffersWhatApplies() {
    ChatFixture f;
    f.seed(2);
    ChatScreen *screen = f.openChat();
    TRY_COMPARE(f.rows().size(), 2);
    // Opens the sheet for a message, collects its labels and waits until it is gone, so the next
    // call cannot find the previous sheet. A sheet that never opens gives an empty list and one
    // that stays open adds a note; either way the comparison fails.
    auto entries = [&f, screen](const MessageModel &m) {
      screen->openActions(m);
      QStringList labels;
      MessageActionSheet *sheet = nullptr;
      if (!talvik::test::waitUntil([&] { return (sheet = f.nav->findChild<MessageActionSheet *>()) != nullptr; }))
        return labels;
      for (QAbstractButton *row : sheet->actionButtons()) labels << row->text();
      sheet->closeSheet();
      if (!talvik::test::waitUntil([&f] { return !f.nav->findChild<MessageActionSheet *>(); })) labels << u"(the sheet stayed open)"_s;
      return labels;
    };
    // Copies, not pointers into the model, so they stay the same whatever the list does. m0 is
    // Ada's, since seed() gives her every third message from the first on.
    const MessageModel mine = *screen->messageModel()->messageAt(0);
    const MessageModel theirs = *screen->messageModel()->messageAt(1);
    QCOMPARE(entries(mine), (QStringList{"Reply", "Forward", "Select more", "Copy", "Select text", "Star", "Edit", "Recall"}));
    QCOMPARE(entries(theirs), (QStringList{"Reply", "Forward", "Select more", "Copy", "Select text", "Star", "Report"}));
    screen->copyMessage(theirs);
    QCOMPARE(f.bed.clipboard().textValue, theirs.text);
    QVERIFY(f.snackText().contains(u"Copied to clipboard"_s));

    // A recalled message opens nothing.
    MessageModel recalled = theirs;
    // Marks only the local copy as recalled; the stored message stays as it was.
    recalled.deletedAt = kit::Clock::now();
    screen->openActions(recalled);
    // Lets posted work run first, so a sheet that was on its way would be found by the check.
    talvik::test::runQueuedWork();
    QVERIFY(!f.nav->findChild<MessageActionSheet *>());
  }

  void tappingABubbleOpensTheSheetAndTheReactionShows() {
    ChatFixture f;
    f.seed(2);
    ChatScreen *screen = f.openChat();
    TRY_COMPARE(f.rows().size(), 2);
    ChatMessageListView *list = screen->messageList();
    const QModelIndex theirs = screen->messageModel()->index(1, 0);
    // Computed afresh on each call, because the reaction added later changes the row's layout.
    auto partsOf = [&] { return screen->messageDelegate()->parts(theirs, list->visualRect(theirs)); };
    QVERIFY(partsOf().summary.isEmpty());
    QCOMPARE(partsOf().text, u"message 1"_s);
    // Beside the bubble nothing happens; on it the sheet opens.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(partsOf().bubble.right() + 20, partsOf().bubble.center().y()));
    talvik::test::runQueuedWork();
    QVERIFY(!f.nav->findChild<MessageActionSheet *>());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, partsOf().bubble.center());
    MessageActionSheet *sheet = nullptr;
    TRY_VERIFY((sheet = f.nav->findChild<MessageActionSheet *>()) != nullptr);
    QCOMPARE(sheet->message().id, u"m1"_s);
    QTest::mouseClick(sheet->reactionPill()->buttons().first(), Qt::LeftButton);
    // Reactions are kept in a map under the id of the person who reacted, with the emoji as the
    // value.
    TRY_COMPARE(f.stored(u"m1"_s)["reactions"].asMap().value(f.ada).asString(), u"👍"_s);
    TRY_VERIFY(!partsOf().summary.isEmpty());
    // A short chat sits at the bottom, by the composer, as a long one does.
    const QModelIndex newest = screen->messageModel()->index(1, 0);
    // bottom() is the last pixel inside the rectangle, so 1 is added, as is the viewport's offset
    // in the list, to reach the list's full height.
    TRY_COMPARE(list->visualRect(newest).bottom() + list->viewport()->y() + 1, list->height());
  }

  // A link in a poll's question opens in the browser; the answers still vote.
  void aLinkInAPollQuestionOpens() {
    ChatFixture f(true);
    const QDateTime at = kit::Clock::now().addSecs(-60);
    kit::test::await(f.bed.admin().doc("chats/c1/messages/p1").set(
        {{"senderId", f.bola}, {"text", "See https://a.example/menu"}, {"type", "poll"},
         {"pollOptions", kit::List{"Rice", "Beans"}}, {"pollVotes", kit::Map{}}, {"timestamp", kit::isoLocal(at)},
         {"serverTime", kit::Timestamp::fromDateTime(at)}, {"status", "sent"}}));
    ChatScreen *screen = f.openChat();
    TRY_COMPARE(f.rows().size(), 1);
    ChatMessageListView *list = screen->messageList();
    const QModelIndex poll = screen->messageModel()->index(0, 0);
    auto partsOf = [&] { return screen->messageDelegate()->parts(poll, list->visualRect(poll)); };
    const QRect question = partsOf().question;
    // The link ends the question, so a point near the right edge falls on the link and not on the
    // word before it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(question.right() - 4, question.center().y()));
    TRY_COMPARE(f.bed.urls().opened, QList<QUrl>{QUrl(u"https://a.example/menu"_s)});
    QVERIFY(!f.nav->findChild<MessageActionSheet *>());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, partsOf().pollTiles.at(1).center());
    // The vote is stored under the voter's id with the text of the option, not its number.
    TRY_COMPARE(f.stored(u"p1"_s)["pollVotes"].asMap().value(f.ada).asString(), u"Beans"_s);
  }

  void rowsGrowWhenTheirTextDoesAndReadMoreOpensAFold() {
    ChatFixture f;
    f.seed(2);
    ChatScreen *screen = f.openChat();
    TRY_COMPARE(f.rows().size(), 2);
    ChatMessageListView *list = screen->messageList();
    const QModelIndex row = screen->messageModel()->index(1, 0);
    // Measured before the text changes; the later heights are compared with this and with each
    // other, since exact pixels depend on the font.
    const int oneLine = list->visualRect(row).height();
    // Changed elsewhere to a long text: the row is measured again, and folds.
    QString longText;
    // 70 times ten characters makes 700, long enough for the bubble to fold.
    for (int i = 0; i < 70; ++i) longText += u"word word "_s;
    kit::test::await(f.bed.admin().doc("chats/c1/messages/m1").update({{"text", longText}}));
    TRY_VERIFY(list->visualRect(row).height() > oneLine);
    const int folded = list->visualRect(row).height();
    const MessageBubbleParts parts = screen->messageDelegate()->parts(row, list->visualRect(row));
    QVERIFY(parts.folded);
    // Tapping "Read more" opens the whole text.
    std::optional<QPoint> toggle;
    // Looks for the toggle by asking hitTest(), from the bubble's bottom line upwards and at every
    // fourth pixel across, and stops at the first hit. That way the test needs no knowledge of
    // where the words are drawn.
    for (int y = parts.bubble.bottom(); y > parts.bubble.top() && !toggle; --y)
      for (int x = parts.bubble.left(); x < parts.bubble.right() && !toggle; x += 4)
        if (screen->messageDelegate()->hitTest(row, list->visualRect(row), {x, y}).kind == MessageBubbleHit::Kind::readMore)
          toggle = QPoint(x, y);
    QVERIFY(toggle);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, *toggle);
    TRY_VERIFY(list->visualRect(row).height() > folded);
    // The tap on "Read more" is used up there and does not also open the action sheet.
    QVERIFY(!f.nav->findChild<MessageActionSheet *>());
  }

  void runsAndDayDividers() {
    ChatFixture f;
    // Nine in the morning, whatever the time of the run, so that no midnight falls between the
    // messages of today.
    const QDateTime today = QDateTime(kit::Clock::now().date(), QTime(9, 0));
    auto put = [&f](const QString &id, const QString &sender, const QDateTime &at) {
      kit::test::await(f.bed.admin().doc("chats/c1/messages/" + id).set(
          {{"senderId", sender}, {"text", id}, {"timestamp", kit::isoLocal(at)},
           {"serverTime", kit::Timestamp::fromDateTime(at)}}));
    };
    // 14 hours after nine yesterday is 23:00, so a and b lie ten hours and one midnight apart.
    put("a", f.bola, today.addDays(-1).addSecs(3600 * 14));
    put("b", f.bola, today);
    put("c", f.bola, today.addSecs(300));
    put("d", f.bola, today.addSecs(601));
    ChatScreen *screen = f.openChat();
    TRY_COMPARE(f.rows(), (QStringList{"a", "b", "c", "d"}));
    auto *model = screen->messageModel();
    // The oldest row has a divider once nothing older exists; a new day has one.
    QVERIFY(model->factsAt(0).dayDivider);
    QVERIFY(model->factsAt(1).dayDivider);
    QVERIFY(!model->factsAt(2).dayDivider);
    // 300 seconds apart share a run, 301 do not.
    QVERIFY(model->factsAt(1).isFirstInRun && !model->factsAt(1).isLastInRun);
    QVERIFY(!model->factsAt(2).isFirstInRun && model->factsAt(2).isLastInRun);
    QVERIFY(model->factsAt(3).isFirstInRun);
  }

  void messagesShareRunRules_data() {
    QTest::addColumn<QString>("otherSender");
    QTest::addColumn<int>("secondsLater");
    QTest::addColumn<bool>("recalled");
    QTest::addColumn<bool>("shares");
    QTest::newRow("same sender, 300 s") << "u1" << 300 << false << true;
    QTest::newRow("same sender, 301 s") << "u1" << 301 << false << false;
    QTest::newRow("other sender") << "u2" << 10 << false << false;
    QTest::newRow("recalled") << "u1" << 10 << true << false;
    // 23:59 plus 120 seconds is 00:01 of the next day. The gap is well under 300 seconds, so it is
    // the date alone that ends the run.
    QTest::newRow("across midnight") << "u1" << 120 << false << false;
  }
  void messagesShareRunRules() {
    QFETCH(QString, otherSender);
    QFETCH(int, secondsLater);
    QFETCH(bool, recalled);
    QFETCH(bool, shares);
    // The row's name picks the starting time: one minute before midnight for that one case, noon
    // for the rest, where no gap reaches the next day.
    const QDateTime base = QString(QTest::currentDataTag()) == u"across midnight"_s
                               ? QDateTime(QDate(2026, 3, 1), QTime(23, 59))
                               : QDateTime(QDate(2026, 3, 1), QTime(12, 0));
    MessageModel a(u"a"_s, u"u1"_s, u"x"_s, base);
    MessageModel b(u"b"_s, otherSender, u"y"_s, base.addSecs(secondsLater));
    if (recalled) b.deletedAt = base;
    QCOMPARE(messagesShareRun(a, b), shares);
  }

  void sendsTrimmedTextAndClearsTheComposer() {
    ChatFixture f;
    ChatScreen *screen = f.openChat();
    TRY_COMPARE(screen->listState(), u"empty"_s);
    // A newcomer sees where to write (a line of room for the hint, once the theme has styled the field)
    // and, since Enter makes a new line, which keys send.
    QPlainTextEdit *field = screen->composerField();
    QCOMPARE(field->placeholderText(), u"Message"_s);
    QVERIFY2(field->viewport()->height() >= field->fontMetrics().lineSpacing() + 2 * int(field->document()->documentMargin()),
             qPrintable(QString::number(field->viewport()->height())));
    QVERIFY(screen->findChild<QToolButton *>(u"sendMessage"_s)->toolTip().contains(u"Ctrl+Enter"_s));
    f.type(u"  hello  "_s);
    QVERIFY(screen->canSendText());
    QTest::keyClick(screen->composerField(), Qt::Key_Return, Qt::ControlModifier);
    // The field is empty at once, before the cloud has answered; a failed send puts the text back,
    // as the next test shows.
    QCOMPARE(screen->composerField()->toPlainText(), QString());
    QVERIFY(!screen->canSendText());
    TRY_COMPARE(f.rows().size(), 1);
    const MessageModel *shown = screen->messageModel()->messageAt(0);
    QCOMPARE(shown->text, u"hello"_s);
    QCOMPARE(shown->senderId, f.ada);
    // Lets outstanding writes reach the cloud before the collection is read.
    f.bed.drain();
    auto docs = kit::test::await(f.bed.admin().collection("chats/c1/messages").get()).docs();
    // One document for the one row, so the message shown early and the stored one are the same.
    QCOMPARE(docs.size(), size_t(1));
    QCOMPARE(docs.front().data()["text"].asString(), u"hello"_s);
    // Enter alone is a line break, not a send.
    f.type(u"two"_s);
    QTest::keyClick(screen->composerField(), Qt::Key_Return);
    QVERIFY(screen->composerField()->toPlainText().contains(u'\n'));
  }

  void aFailedSendPutsTheTextBack() {
    ChatFixture f;
    // A chat Ada is not in refuses her message.
    kit::test::await(f.bed.admin().doc("chats/c9").set({{"participants", kit::List{f.bola, "someone"}}}));
    f.chatId = u"c9"_s;
    ChatScreen *screen = f.openChat();
    f.type(u"  hi  "_s);
    kit::test::await(screen->sendCurrentComposerText());
    TRY_VERIFY(f.snackText().contains(u"Could not send message."_s));
    // What comes back is the trimmed text that was to be sent, without the blanks typed around it.
    QCOMPARE(screen->composerField()->toPlainText(), u"hi"_s);
    QVERIFY(screen->canSendText());
  }

  void replyAndEditModes() {
    ChatFixture f;
    f.seed(3);
    ChatScreen *screen = f.openChat();
    TRY_COMPARE(f.rows().size(), 3);
    const MessageModel mine = *screen->messageModel()->messageAt(0);  // m0, Ada's
    const MessageModel theirs = *screen->messageModel()->messageAt(1);
    QCOMPARE(mine.senderId, f.ada);

    // Only one's own text can be edited; someone else's can be reported instead.
    auto offered = [screen, &f](const MessageModel &m) {
      // Asks for the labels without opening a sheet. Which callbacks the screen supplies for a
      // message helps decide what is offered.
      return MessageActionSheet::actionLabels(m, f.ada, ChatScreen::viewerIsGroupAdmin().value(), screen->callbacksFor(m));
    };
    QVERIFY(offered(mine).contains(u"Edit"_s) && !offered(mine).contains(u"Report"_s));
    QVERIFY(!offered(theirs).contains(u"Edit"_s) && offered(theirs).contains(u"Report"_s));
    QVERIFY(!offered(theirs).contains(u"Recall (admin)"_s));

    screen->startReply(theirs);
    QCOMPARE(screen->composerField()->placeholderText(), u"Reply"_s);
    f.type(u"sure"_s);
    // An edit ends a reply in progress and replaces the typed "sure" with the message's own text,
    // so the two modes never hold at the same time.
    screen->startEdit(mine);
    QVERIFY(!screen->replyTo());
    QCOMPARE(screen->composerField()->toPlainText(), mine.text);
    QCOMPARE(screen->composerField()->placeholderText(), u"Edit message"_s);
    // isVisibleTo() asks whether the button itself was hidden within the screen, apart from
    // whether the window is showing.
    QVERIFY(!screen->findChild<QToolButton *>(u"disappearingTimer"_s)->isVisibleTo(screen));
    f.type(u"message 0, fixed"_s);
    kit::test::await(screen->sendCurrentComposerText());
    QVERIFY(!screen->editing());
    QCOMPARE(f.stored(u"m0"_s)["text"].asString(), u"message 0, fixed"_s);
    // An edit changes the stored message in place and marks it, and does not add a new one.
    QVERIFY(f.stored(u"m0"_s).contains("editedAt"));

    // Escape leaves a reply and keeps the text; it leaves an edit and empties the field.
    screen->startReply(theirs);
    f.type(u"draft"_s);
    QTest::keyClick(screen->composerField(), Qt::Key_Escape);
    QVERIFY(!screen->replyTo());
    QCOMPARE(screen->composerField()->toPlainText(), u"draft"_s);
    screen->startEdit(mine);
    QTest::keyClick(screen->composerField(), Qt::Key_Escape);
    QVERIFY(!screen->editing());
    QCOMPARE(screen->composerField()->toPlainText(), QString());
    QVERIFY(!screen->canSendText());
  }

  void sendsAReplyToTheMessage() {
    ChatFixture f;
    f.seed(2);
    ChatScreen *screen = f.openChat();
    TRY_COMPARE(f.rows().size(), 2);
    screen->startReply(*screen->messageModel()->messageAt(1));
    f.type(u"yes"_s);
    kit::test::await(screen->sendCurrentComposerText());
    QVERIFY(!screen->replyTo());
    TRY_COMPARE(f.rows().size(), 3);
    // The answer is the newest message and so the last of three rows; it refers to the original by
    // id.
    QCOMPARE(screen->messageModel()->messageAt(2)->replyToMessageId.value_or(QString()), u"m1"_s);
  }

  void editFailureKeepsTheEdit() {
    ChatFixture f;
    f.seed(1);
    ChatScreen *screen = f.openChat();
    TRY_COMPARE(f.rows().size(), 1);
    // The edit begins while m0 is still whole, and the recall comes after it, so the refusal
    // happens at sending.
    screen->startEdit(*screen->messageModel()->messageAt(0));
    // Recalled meanwhile elsewhere: the edit is refused.
    kit::test::await(f.bed.admin().doc("chats/c1/messages/m0").update(
        {{"deletedAt", kit::isoLocal(kit::Clock::now())}, {"text", "This message was deleted"}}));
    f.type(u"changed"_s);
    kit::test::await(screen->sendCurrentComposerText());
    TRY_VERIFY(f.snackText().contains(u"Could not edit message."_s));
    // A refused edit keeps both the mode and the typed text, where a successful one leaves the
    // mode.
    QVERIFY(screen->editing());
    QCOMPARE(screen->composerField()->toPlainText(), u"changed"_s);
  }

  void jumpsToAnOlderMessageAndLightsIt() {
    // The light goes out by a timer, so the test needs a clock that it can move on by itself.
    ChatFixture f(false, {.fakeClock = true});
    const QStringList ids = f.seed(130);
    // 120 messages back: the query grows 50 -> 100 -> 150 before the row can be centred.
    ChatScreen *screen = f.openChat(ids.at(130 - 121));
    TRY_COMPARE(screen->litMessageId(), ids.at(9));
    // Index 9 has 120 newer messages. A window of 50 ends at m80 and one of 100 at m30, so m9
    // appears with 150.
    QCOMPARE(screen->messageLimit(), 150);
    // The target is cleared once reached; otherwise a later update could jump there again.
    QVERIFY(!screen->jumpTargetId());
    const int row = screen->messageModel()->rowOfMessage(ids.at(9));
    const QRect shown = screen->messageList()->visualRect(screen->messageModel()->index(row, 0));
    QVERIFY(screen->messageList()->viewport()->rect().contains(shown.center()));
    QVERIFY(screen->messageDelegate()->litOpacity() > 0);

    // A second light moves it; the first timer no longer clears it.
    f.bed.clock()->advance(2000ms);
    screen->jumpToMessage(ids.last());
    TRY_COMPARE(screen->litMessageId(), ids.last());
    f.bed.clock()->advance(1000ms);
    QCOMPARE(screen->litMessageId(), ids.last());
    f.bed.clock()->advance(1500ms);
    QCOMPARE(screen->litMessageId(), QString());
  }

  void jumpToAMessageNotInTheChatGivesUp() {
    ChatFixture f;
    f.seed(5);
    ChatScreen *screen = f.openChat(u"nowhere"_s);
    TRY_VERIFY(f.snackText().contains(u"That message is further back than the list can reach."_s));
    QVERIFY(!screen->jumpTargetId());
    QCOMPARE(screen->litMessageId(), QString());
    // Five messages are a short page, so a larger window could not contain the target, and the
    // limit is left alone.
    QCOMPARE(screen->messageLimit(), 50);
  }

  void visibleMessagesAreMarkedReadInOneBatch() {
    ChatFixture f(false, {.fakeClock = true});
    f.seed(6);
    ChatScreen *screen = f.openChat();
    TRY_COMPARE(f.rows().size(), 6);
    // Runs posted work only. The fake clock stands still, so the timer that sends the batch cannot
    // fire yet.
    talvik::test::runQueuedWork();
    // Nothing goes out before the 400 ms batch ends.
    QCOMPARE(f.stored(u"m1"_s)["status"].asString(), u"sent"_s);
    f.bed.clock()->advance(400ms);
    talvik::test::runQueuedWork();
    // The write goes out when the timer fires; this lets it land before the stored status is read.
    f.bed.drain();
    TRY_COMPARE(f.stored(u"m1"_s)["status"].asString(), u"read"_s);
    QCOMPARE(f.stored(u"m5"_s)["status"].asString(), u"read"_s);
    QCOMPARE(f.stored(u"m0"_s)["status"].asString(), u"sent"_s);  // Ada's own
    auto chat = kit::test::await(f.bed.admin().doc("chats/c1").get()).data();
    // The reader's unread count, 3 at the start, is cleared along with the status marks.
    QCOMPARE(chat["unreadCounts"].asMap()[f.ada].asInt(), 0);
    Q_UNUSED(screen)
  }

  void disappearingTimer() {
    ChatFixture f(true);
    ChatScreen *screen = f.openChat();
    auto *timer = screen->findChild<QToolButton *>(u"disappearingTimer"_s);
    QCOMPARE(timer->toolTip(), u"Disappearing message"_s);
    QTest::mouseClick(timer, Qt::LeftButton);
    talvik::test::runQueuedWork();
    auto *sheet = f.nav->findChild<DisappearingSheet *>();
    QVERIFY(sheet);
    QVERIFY(talvik::test::buttonWithText(sheet, u"Off  ✓"_s));  // the current choice
    QTest::mouseClick(talvik::test::buttonWithText(sheet, u"24 hours"_s), Qt::LeftButton);
    TRY_COMPARE(timer->toolTip(), u"Disappearing: 24 hours"_s);
    QCOMPARE(screen->disappearingBanner(), u"Messages you send now disappear after 24 hours"_s);

    // Text sent now carries the expiry; turning it off returns the plain tooltip.
    f.type(u"soon gone"_s);
    kit::test::await(screen->sendCurrentComposerText());
    auto docs = kit::test::await(f.bed.admin().collection("chats/c1/messages").get()).docs();
    QCOMPARE(docs.size(), size_t(1));
    // The expiry is stored with the message itself, so turning the timer off later concerns new
    // messages only.
    QVERIFY(docs.front().data().contains("expiresAt"));
    QTest::mouseClick(screen->findChild<DisappearingBanner *>()->turnOffButton(), Qt::LeftButton);
    QCOMPARE(timer->toolTip(), u"Disappearing message"_s);
    // Off is an empty value and not a duration of zero seconds.
    QVERIFY(!screen->disappearAfter());
  }

  void disappearLabels_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("label");
    QTest::newRow("5 minutes") << 300 << "5 minutes";
    QTest::newRow("1 hour") << 3600 << "1 hour";
    QTest::newRow("2 hours") << 7200 << "2 hours";
    // 86400 seconds read as "24 hours" and not as one day, while 604800, seven times that, is
    // given in days.
    QTest::newRow("24 hours") << 86400 << "24 hours";
    QTest::newRow("7 days") << 604800 << "7 days";
  }
  void disappearLabels() {
    QFETCH(int, seconds);
    QFETCH(QString, label);
    QCOMPARE(DisappearingSheet::label(std::chrono::seconds(seconds)), label);
  }

  void screenshotGuardFollowsDisappearingMessages() {
    ChatFixture f;
    const QDateTime now = kit::Clock::now();
    // The message still has an hour to live. One such message from the other side is enough to
    // turn the guard on, although Ada has set no timer of her own.
    kit::test::await(f.bed.admin().doc("chats/c1/messages/d1").set(
        {{"senderId", f.bola}, {"text", "secret"}, {"timestamp", kit::isoLocal(now)},
         {"serverTime", kit::Timestamp::fromDateTime(now)},
         {"expiresAt", kit::Timestamp::fromDateTime(now.addSecs(3600))}}));
    ChatScreen *screen = f.openChat();
    TRY_VERIFY(f.screenshots->blocked);
    QVERIFY(screen->screenshotGuardOn());
    f.close();
    // The block belongs to the platform and not to the screen, so it has to be lifted when the
    // screen goes away, or it would stay on for the rest of the app.
    QVERIFY(!f.screenshots->blocked);
  }

  void composerBarFollowsBlockLists_data() {
    QTest::addColumn<bool>("group");
    QTest::addColumn<bool>("adaBlocks");
    QTest::addColumn<bool>("bolaBlocks");
    QTest::addColumn<QString>("notice");
    QTest::newRow("nobody") << false << false << false << "";
    QTest::newRow("ada blocked bola") << false << true << false << "You blocked this user.";
    QTest::newRow("bola blocked ada") << false << false << true << "Messages cannot be sent to this user.";
    // When both have blocked each other, one's own block is the one named, and with it comes the
    // Unblock button.
    QTest::newRow("both") << false << true << true << "You blocked this user.";
    // Block lists between two people do not close a group for either of them.
    QTest::newRow("a group never") << true << true << true << "";
  }
  void composerBarFollowsBlockLists() {
    QFETCH(bool, group);
    QFETCH(bool, adaBlocks);
    QFETCH(bool, bolaBlocks);
    QFETCH(QString, notice);
    ChatFixture f(group);
    // Stored before the screen opens, so the lists are already there when it first loads.
    if (adaBlocks) f.putUser(f.ada, {{"blockedUserIds", kit::List{f.bola}}});
    if (bolaBlocks) f.putUser(f.bola, {{"blockedUserIds", kit::List{f.ada}}});
    ChatScreen *screen = f.openChat();
    // An empty notice could also mean that nothing has loaded yet, so posted work runs before the
    // comparison.
    talvik::test::runQueuedWork();
    TRY_COMPARE(screen->blockedNotice(), notice);
    QCOMPARE(bool(talvik::test::buttonWithText(screen, u"Unblock"_s)), notice == u"You blocked this user."_s);
  }

  // A ride chat the server has closed offers the ordinary private chat with the same person, which
  // takes the ride chat's place; an open one keeps its composer.
  void aClosedRideChatHandsOverToThePrivateChat() {
    ChatFixture f;
    // Merging keeps the participants and turns the fixture's chat into an open ride chat.
    kit::test::await(f.bed.admin().doc("chats/c1").set(kit::Map{{"kind", "ride"}, {"rideOpen", true}}, cloud::SetOptions::mergeAll()));
    ChatScreen *screen = f.openChat();
    talvik::test::runQueuedWork();
    QCOMPARE(screen->blockedNotice(), QString());
    kit::test::await(f.bed.admin().doc("chats/c1").set(kit::Map{{"rideOpen", false}}, cloud::SetOptions::mergeAll()));
    TRY_COMPARE(screen->blockedNotice(), u"This trip has ended, so its chat is closed."_s);
    QPushButton *message = talvik::test::buttonWithText(screen, u"Message Bola"_s);
    QVERIFY(message);
    QTest::mouseClick(message, Qt::LeftButton);
    // The id may still be c1, or be empty for a moment, while the private chat is being found and
    // opened, so both are waited out.
    TRY_VERIFY(ChatScreen::openChatId() && *ChatScreen::openChatId() != u"c1"_s);
    // The replaced screen is deleted a little later than the new one opens, so the count is waited
    // for.
    TRY_COMPARE(f.nav->findChildren<ChatScreen *>().size(), 1);  // in the ride chat's place
    const QString direct = *ChatScreen::openChatId();
    const auto doc = kit::test::await(f.bed.admin().doc(u"chats/"_s + direct).get());
    QVERIFY(doc.exists());
    // A private chat has no kind, so the ride chat was not simply opened again under another id.
    QVERIFY(doc.data().value("kind").asString().isEmpty());
    QCOMPARE(doc.data().value("participants").asList().size(), 2);
  }

  void blockingFromTheMenuReplacesTheComposer() {
    ChatFixture f;
    ChatScreen *screen = f.openChat();
    kit::test::await(screen->setUserBlocked(true));
    TRY_COMPARE(screen->blockedNotice(), u"You blocked this user."_s);
    QVERIFY(f.snackText().contains(u"User blocked."_s));
    // The button stands in the notice that took the composer's place and clears the block without
    // a visit to the menu.
    QTest::mouseClick(talvik::test::buttonWithText(screen, u"Unblock"_s), Qt::LeftButton);
    TRY_COMPARE(screen->blockedNotice(), QString());
  }

  void recallAsksThenClearsTheReply() {
    ChatFixture f;
    f.seed(1);
    ChatScreen *screen = f.openChat();
    TRY_COMPARE(f.rows().size(), 1);
    const MessageModel mine = *screen->messageModel()->messageAt(0);
    screen->startReply(mine);
    // Kept and not awaited yet: it finishes only once the dialog is answered, so waiting here
    // would hold up the very click that answers it.
    auto recall = screen->confirmDelete(mine);
    talvik::test::runQueuedWork();
    QVERIFY(talvik::test::buttonWithText(f.nav.get(), u"Recall for everyone"_s));
    QVERIFY(f.nav->findChild<QLabel *>() != nullptr);
    QTest::mouseClick(dialogButton(*f.nav, u"Recall for everyone"_s), Qt::LeftButton);
    kit::test::await(std::move(recall));
    // Replying to a message that has been recalled makes no sense, so the pending reply to it is
    // dropped.
    QVERIFY(!screen->replyTo());
    // The document stays and gets a deletion time; it is not removed from the chat.
    QVERIFY(f.stored(u"m0"_s).contains("deletedAt"));
  }

  void adminRecallSaysSoAndCancelChangesNothing() {
    ChatFixture f(true);
    // Replaces the fixture's list of admins, which named only Bola, before the screen opens.
    kit::test::await(f.bed.admin().doc("chats/c1").update({{"admins", kit::List{f.ada}}}));
    f.seed(2);
    ChatScreen *screen = f.openChat();
    TRY_COMPARE(f.rows().size(), 2);
    // The flag is a static value that is filled when the chat document arrives, so it is waited
    // for.
    TRY_VERIFY(ChatScreen::viewerIsGroupAdmin().value());
    const MessageModel theirs = *screen->messageModel()->messageAt(1);
    QVERIFY(MessageActionSheet::actionLabels(theirs, f.ada, true, screen->callbacksFor(theirs)).contains(u"Recall (admin)"_s));
    auto recall = screen->confirmDelete(theirs);
    talvik::test::runQueuedWork();
    // Looks through all visible labels under the navigator, so the check does not depend on how
    // the dialog is built.
    bool adminText = false;
    for (QLabel *label : f.nav->findChildren<QLabel *>())
      if (label->isVisible() && label->text().contains(u"as a group admin"_s)) adminText = true;
    QVERIFY(adminText);
    QTest::mouseClick(dialogButton(*f.nav, u"Cancel"_s), Qt::LeftButton);
    // Cancelling also lets the action finish, so this returns; the stored message then shows that
    // nothing was changed.
    kit::test::await(std::move(recall));
    QVERIFY(!f.stored(u"m1"_s).contains("deletedAt"));
    f.close();
    // Closing resets the shared flag, or the next chat opened would start with admin rights.
    QVERIFY(!ChatScreen::viewerIsGroupAdmin().value());
  }

  void failingActionsSayWhatFailed_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("recall someone else's message") << "recall" << "Could not delete message.";
    QTest::newRow("pin without being an admin") << "pin" << "Could not pin announcement.";
    QTest::newRow("clear without being an admin") << "clear" << "Could not clear announcement.";
  }
  void failingActionsSayWhatFailed() {
    QFETCH(QString, action);
    QFETCH(QString, sentence);
    ChatFixture f(true);
    // Ada is no admin here, since the fixture names only Bola, and m1 is Bola's message, so the
    // cloud refuses all three actions.
    f.seed(2);
    ChatScreen *screen = f.openChat();
    TRY_COMPARE(f.rows().size(), 2);
    // The actions are called on the screen directly, because the action sheet would not offer them
    // to Ada.
    const MessageModel theirs = *screen->messageModel()->messageAt(1);
    if (action == u"recall"_s) {
      auto recall = screen->confirmDelete(theirs);
      talvik::test::runQueuedWork();
      QTest::mouseClick(dialogButton(*f.nav, u"Recall for everyone"_s), Qt::LeftButton);
      kit::test::await(std::move(recall));
      QVERIFY(!f.stored(u"m1"_s).contains("deletedAt"));
    } else if (action == u"pin"_s) {
      kit::test::await(screen->pinAnnouncement(theirs));
    } else {
      kit::test::await(screen->clearAnnouncement());
    }
    TRY_VERIFY(f.snackText().contains(sentence));
  }

  void reportDialogSendsTheChosenReason() {
    ChatFixture f;
    f.seed(2);
    ChatScreen *screen = f.openChat();
    TRY_COMPARE(f.rows().size(), 2);
    // Held until both dialogs have been answered; awaiting it here would wait for clicks that come
    // further down.
    auto report = screen->showReportMessageDialog(*screen->messageModel()->messageAt(1));
    talvik::test::runQueuedWork();
    // Submitted untouched: spam, no details.
    TRY_VERIFY(dialogButton(*f.nav, u"Submit report"_s));
    QTest::mouseClick(dialogButton(*f.nav, u"Submit report"_s), Qt::LeftButton);
    // What happens next, and the block of the sender offered there.
    TRY_VERIFY(dialogButton(*f.nav, u"Block Bola Ade"_s));
    QVERIFY(talvik::test::buttonWithText(f.nav.get(), u"Done"_s));
    // Compares the whole text and counts only visible labels, so a hidden label with the same
    // words does not pass.
    bool toldNext = false;
    for (QLabel *l : f.nav->findChildren<QLabel *>())
      toldNext = toldNext || (l->isVisible() && l->text() == ChatScreen::reportSentText(u"Bola Ade"_s));
    QVERIFY(toldNext);
    QTest::mouseClick(dialogButton(*f.nav, u"Block Bola Ade"_s), Qt::LeftButton);
    kit::test::await(std::move(report));
    TRY_VERIFY(f.snackText().contains(u"Bola Ade is blocked."_s));
    // The block is written into Ada's own user document, under the person she blocked.
    QVERIFY(kit::test::await(f.bed.admin().doc("users/" + f.ada).get()).data().value("blockedUserIds").asStringList().contains(f.bola));
    auto reports = kit::test::await(f.bed.admin().collection("reports").get()).docs();
    QCOMPARE(reports.size(), size_t(1));
    QCOMPARE(reports.front().data()["reason"].asString(), u"spam"_s);
    // The same message again: said at once, no second form and no second report.
    auto again = screen->showReportMessageDialog(*screen->messageModel()->messageAt(1));
    // Awaited straight away, because for a message already reported no form opens that would need
    // an answer.
    kit::test::await(std::move(again));
    TRY_VERIFY(f.snackText().contains(ChatScreen::alreadyReportedText));
    QVERIFY(!dialogButton(*f.nav, u"Submit report"_s));
    QCOMPARE(kit::test::await(f.bed.admin().collection("reports").get()).docs().size(), size_t(1));
  }

  void openingTheOpenChatAgainDoesNothing() {
    ChatFixture f;
    f.openChat();
    // Number of pages before the second opening, to show afterwards that no page was added.
    const int pages = int(f.nav->routes().size());
    kit::test::await(NavigationService::openChatById(f.chatId));
    talvik::test::runQueuedWork();
    QCOMPARE(int(f.nav->routes().size()), pages);
    // Closing a screen of another chat leaves the id of the one opened since.
    auto *second = new ChatScreen(u"c2"_s, UserModel::fromMap({}), false);
    // The constructor alone makes a screen the open chat, even though this one was never put on
    // the navigator.
    QCOMPARE(ChatScreen::openChatId(), std::optional<QString>(u"c2"_s));
    f.close();
    QCOMPARE(ChatScreen::openChatId(), std::optional<QString>(u"c2"_s));
    // The navigator never owned this screen, so the test deletes it, and with it the id goes as
    // well.
    delete second;
    QVERIFY(!ChatScreen::openChatId());
  }

  void presenceLine_data() {
    QTest::addColumn<kit::Map>("user");
    QTest::addColumn<QDateTime>("lastSeen");
    QTest::addColumn<QString>("line");
    // A fixed moment that the test also passes to presenceText(), so the results do not change
    // with the day of the run.
    const QDateTime now(QDate(2026, 3, 2), QTime(10, 0));
    // The privacy setting wins over being online.
    QTest::newRow("presence off") << kit::Map{{"isOnline", true}, {"privacyShowPresence", false}} << now << "Tap to chat";
    QTest::newRow("online") << kit::Map{{"isOnline", true}} << now << "Online";
    QTest::newRow("today") << kit::Map{} << QDateTime(QDate(2026, 3, 2), QTime(0, 1)) << "last seen 00:01";
    // The date decides and not the distance: 23:59 is only some ten hours back and is already
    // "yesterday", while 00:01 on the same date as now still gives a time.
    QTest::newRow("yesterday") << kit::Map{} << QDateTime(QDate(2026, 3, 1), QTime(23, 59)) << "last seen yesterday";
    QTest::newRow("earlier") << kit::Map{} << QDateTime(QDate(2026, 2, 20), QTime(8, 0)) << "last seen Feb 20";
  }
  void presenceLine() {
    QFETCH(kit::Map, user);
    QFETCH(QDateTime, lastSeen);
    QFETCH(QString, line);
    user.insert("lastSeen", kit::isoLocal(lastSeen));
    QCOMPARE(presenceText(UserModel::fromMap(user), QDateTime(QDate(2026, 3, 2), QTime(10, 0))), line);
  }

  void headerShowsTypingAndMemberLine() {
    ChatFixture f;
    ChatScreen *screen = f.openChat();
    TRY_COMPARE(screen->subtitle(), u"Online"_s);
    // The dot in the name addresses Bola's entry inside the typing map, so other people's entries
    // stay as they are.
    kit::test::await(f.bed.admin().doc("chats/c1").update(
        {{"typing." + f.bola, kit::Map{{"isTyping", true}, {"updatedAt", kit::isoLocal(kit::Clock::now())}}}}));
    TRY_COMPARE(screen->subtitle(), u"typing..."_s);
    // One's own typing entry does not count; a stale one neither.
    const QDateTime now = kit::Clock::now();
    QVERIFY(!TypingSubtitle::someoneTyping({{"typing", kit::Map{{f.ada, kit::Map{{"isTyping", true}}}}}}, f.ada, now));
    // An entry last updated 9 seconds ago is already too old, so a client that vanished while
    // typing does not leave the line standing.
    QVERIFY(!TypingSubtitle::someoneTyping(
        {{"typing", kit::Map{{f.bola, kit::Map{{"isTyping", true}, {"updatedAt", kit::isoLocal(now.addSecs(-9))}}}}}},
        f.ada, now));
    QCOMPARE(groupMemberLine(UserModel::fromMap({{"email", "5 members"}})), u"5 members"_s);
    // The word is added when the field holds a bare number and not repeated when it is already
    // there.
    QCOMPARE(groupMemberLine(UserModel::fromMap({{"email", "5"}})), u"5 members"_s);
  }
};

TALVIK_TEST(ChatScreenTest)
#include "tst_chat_screen.moc"
