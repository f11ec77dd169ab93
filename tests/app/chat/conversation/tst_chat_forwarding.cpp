#include <QLineEdit>
#include <QTest>
#include <QThread>

#include <atomic>

#include "app/chat/conversation/chat_screen.h"
#include "app/chat/share/forward_sheet.h"
#include "app/chat/conversation/message_search_page.h"
#include "app/chat/conversation/starred_messages_screen.h"
#include "app/common/app_loading_states.h"
#include "app/common/media/app_network_image.h"
#include "cloud/firestore/firestore.h"
#include "cloud/local/local_store_worker.h"
#include "kit/clock.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using talvik::test::AppScreenFixture;

namespace forwarding_tests {

// Ada signed in, Bola and Carl; a private chat c1 with Bola, a private chat c2 with Carl and a group g1.
struct ForwardFixture : AppScreenFixture {
  QString ada = bed.signInAs("ada");
  QString bola = bed.ensureAccount("bola");
  QString carl = bed.ensureAccount("carl");

  ForwardFixture() {
    ChatService::resetSharedState();
    scope();
    put("users/" + ada, {{"displayName", "Ada"}});
    put("users/" + bola, {{"displayName", "Bola"}});
    put("users/" + carl, {{"displayName", "Carl"}});
    put("chats/c1", {{"participants", kit::List{ada, bola}}, {"isGroup", false}, {"admins", kit::List{}},
                     {"lastMessageTime", kit::isoUtc(kit::Clock::nowUtc())}});
    put("chats/c2", {{"participants", kit::List{ada, carl}}, {"isGroup", false}, {"admins", kit::List{}},
                     {"lastMessageTime", kit::isoUtc(kit::Clock::nowUtc().addSecs(-60))}});
    put("chats/g1", {{"participants", kit::List{ada, bola, carl}}, {"isGroup", true}, {"admins", kit::List{ada}},
                     {"groupName", "Family"}, {"lastMessageTime", kit::isoUtc(kit::Clock::nowUtc().addSecs(-120))}});
  }
  ~ForwardFixture() override { ChatService::resetSharedState(); }

  void put(const QString &path, const kit::Map &data) {
    kit::test::await(bed.admin().doc(path).set(data, cloud::SetOptions::mergeAll()));
  }
  QString message(const QString &chat, const QString &id, const QString &text, int minutesAgo, kit::Map extra = {}) {
    const QDateTime at = kit::Clock::now().addSecs(-60 * minutesAgo);
    kit::Map doc{{"senderId", bola}, {"text", text}, {"timestamp", kit::isoLocal(at)},
                 {"serverTime", kit::Timestamp::fromDateTime(at)}, {"type", "text"}, {"status", "sent"}};
    for (const auto &e : extra) doc.insert(e.key, e.value);
    put("chats/" + chat + "/messages/" + id, doc);
    return id;
  }
  MessageModel model(const QString &chat, const QString &id) {
    return MessageModel::fromMap(id, kit::test::await(bed.admin().doc("chats/" + chat + "/messages/" + id).get()).data());
  }
  QStringList texts(const QString &chat) {
    QList<std::pair<QString, QString>> copies;  // (time, text)
    const cloud::QuerySnapshot all = kit::test::await(bed.admin().collection("chats/" + chat + "/messages").get());
    for (const auto &d : all.docs())
      if (d.data().value("forwarded").optBool() == true)
        copies << std::pair{d.data().value("timestamp").asString(), d.data().value("text").asString()};
    std::stable_sort(copies.begin(), copies.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QStringList out;
    for (const auto &c : copies) out << c.second;
    return out;
  }
  ChatScreen *openChat(const QString &chat = u"c1"_s) {
    UserModel other = UserModel::fromMap({{"uid", bola}, {"displayName", "Bola"}});
    screen = open<ChatScreen>([chat, other] { return new ChatScreen(chat, other, false); });
    return screen;
  }
  ForwardMessageSheet *sheet() { return nav->findChild<ForwardMessageSheet *>(); }
  // Chooses the chats in the open sheet, reviews and confirms.
  void forwardTo(const QStringList &titles) {
    const bool listed = talvik::test::waitUntil([this] { return sheet() && sheet()->bodyLines().contains(u"Family"_s) &&
                                                               sheet()->bodyLines().contains(u"Carl"_s); });
    QVERIFY2(listed, sheet() ? qPrintable(sheet()->bodyLines().join(u'|')) : "no sheet");
    for (const QString &t : titles) {
      sheet()->toggleRow(t);
      talvik::test::runQueuedWork();
    }
    kit::test::await(sheet()->confirm());
    kit::test::await(sheet()->confirm());
  }

  QPointer<ChatScreen> screen;
};

}  // namespace forwarding_tests

using forwarding_tests::ForwardFixture;

class ChatForwardingTest : public QObject {
  Q_OBJECT
 private slots:
  void paymentsAndRecalledMessagesAreNotSelected() {
    ForwardFixture f;
    f.message("c1", "t1", "one", 3);
    f.message("c1", "pay", "Payment request: ₦5.00", 2, {{"type", "payment"}, {"paymentKind", "request"}, {"amount", 5}});
    f.message("c1", "gone", "This message was deleted", 1, {{"deletedAt", kit::isoLocal(kit::Clock::now())}});
    ChatScreen *screen = f.openChat();
    screen->toggleSelect(f.model("c1", "pay"));
    screen->toggleSelect(f.model("c1", "gone"));
    QVERIFY(!screen->selecting());
    screen->toggleSelect(f.model("c1", "t1"));
    QCOMPARE(screen->selectionTitle(), u"1 selected"_s);
    screen->toggleSelect(f.model("c1", "t1"));
    QVERIFY(!screen->selecting());
  }

  // Three messages into two chats: six copies, chat by chat, each oldest first; the selection ends.
  void aSelectionGoesOutInOrder() {
    ForwardFixture f;
    f.message("c1", "a", "first", 30);
    f.message("c1", "b", "second", 20);
    f.message("c1", "c", "third", 10);
    ChatScreen *screen = f.openChat();
    for (const QString &id : {u"c"_s, u"a"_s, u"b"_s}) screen->toggleSelect(f.model("c1", id));
    QCOMPARE(screen->selectionTitle(), u"3 selected"_s);
    kit::detach(screen->forwardSelection(), "test.forwardSelection");
    f.forwardTo({u"Carl"_s, u"Family"_s});
    TRY_COMPARE(f.texts("c2"), (QStringList{"first", "second", "third"}));
    TRY_COMPARE(f.texts("g1"), (QStringList{"first", "second", "third"}));
    TRY_VERIFY(f.snackText().contains(u"3 messages forwarded to 2 chats."_s));
    QVERIFY(!screen->selecting());
  }

  // The review tells the reach; choosing a target twice drops it and leaves the review.
  void theReviewTellsTheReach() {
    ForwardFixture f;
    f.openChat();
    ForwardMessageSheet sheet{ChatService()};
    sheet.toggle(ForwardTarget::chat(u"g1"_s, true, 60, u"Big group"_s, std::nullopt));
    sheet.toggle(ForwardTarget::chat(u"g2"_s, true, 10, u"Small group"_s, std::nullopt));
    UserModel dayo = UserModel::fromMap({{"uid", "dayo"}, {"displayName", "Dayo"}});
    sheet.toggle(ForwardTarget::person(dayo));
    QCOMPARE(sheet.footerText(), u"Forward to 3 chats"_s);
    kit::test::await(sheet.confirm());
    QVERIFY(sheet.reviewing());
    QCOMPARE(sheet.footerText(), u"To Big group, Small group, Dayo\nAbout 69 people will see this"_s);
    QVERIFY(sheet.reachWarns());
    sheet.toggle(ForwardTarget::person(dayo));
    QVERIFY(!sheet.reviewing());
    QCOMPARE(sheet.targets().size(), 2);
    ForwardMessageSheet one{ChatService()};
    one.toggle(ForwardTarget::person(dayo));
    kit::test::await(one.confirm());
    QCOMPARE(one.footerText(), u"To Dayo\n1 person will see this"_s);
    QVERIFY(!one.reachWarns());
  }

  // The copies still go out after the screen has closed; nothing calls back into it.
  void copiesOutliveAClosedScreen() {
    ForwardFixture f;
    f.message("c1", "a", "keep going", 5);
    ChatScreen *screen = f.openChat();
    kit::detach(screen->forwardMessageTo(f.model("c1", "a"), {u"c2"_s, u"g1"_s}), "test.forward");
    f.nav->pop();
    QVERIFY(talvik::test::waitUntil([&f] { return f.screen.isNull(); }));
    TRY_COMPARE(f.texts("c2"), QStringList{"keep going"});
    TRY_COMPARE(f.texts("g1"), QStringList{"keep going"});
    talvik::test::runQueuedWork();
    QVERIFY(!f.snackText().contains(u"forwarded"_s));
  }

  // The tint and the check move over 160 ms on the kit clock; the check overshoots as it pops in.
  void aChosenRowAnimatesItsTintAndCheck() {
    kit::FakeClock clock;
    const bool motion = kit::Motion::enabled();
    kit::Motion::setEnabled(true);
    ForwardRow row(nullptr, u"Bola"_s, nullptr, std::nullopt, false, {});
    QCOMPARE(row.tintOpacity(), 0.0);
    QCOMPARE(row.checkMark()->scale(), 0.001);
    row.setSelected(true);
    clock.advance(48);
    QVERIFY(row.tintOpacity() > 0 && row.tintOpacity() < 0.08);
    QVERIFY(row.checkMark()->scale() > 0.001 && row.checkMark()->scale() < 1);
    clock.advance(64);  // 112 ms in: past full size
    QVERIFY2(row.checkMark()->scale() > 1, qPrintable(QString::number(row.checkMark()->scale())));
    clock.advance(48);
    QVERIFY(qFuzzyCompare(row.tintOpacity(), 0.08));
    QCOMPARE(row.checkMark()->scale(), 1.0);
    row.setSelected(false);
    clock.advance(160);
    QCOMPARE(row.tintOpacity(), 0.0);
    QCOMPARE(row.checkMark()->scale(), 0.001);
    QCOMPARE(clock.pendingTimers(), 0);
    kit::Motion::setEnabled(motion);
  }

  // A tile never shows an empty circle: the placeholder stands in for a picture that fails and for a
  // person whose document is missing.
  void tilesFallBackToPlaceholders() {
    ForwardFixture f;
    const ChatModel group = ChatModel::fromMap(
        u"g9"_s, {{"participants", kit::List{f.ada}}, {"isGroup", true}, {"groupImage", "http://127.0.0.1:1/none.png"}});
    ForwardChatTile tile(group, QString(), QString(), ChatService(), false, {});
    QCOMPARE(tile.title(), u"Group"_s);
    QCOMPARE(tile.subtitle(), u"1 members"_s);
    auto *picture = tile.findChild<AppNetworkImage *>();
    QVERIFY(picture && tile.showsPlaceholder());
    TRY_COMPARE(picture->state(), AppNetworkImage::State::failed);
    QVERIFY(tile.showsPlaceholder());
    const ChatModel missing = ChatModel::fromMap(u"c9"_s, {{"participants", kit::List{f.ada, u"nobody"_s}}});
    ForwardChatTile person(missing, QString(), u"nobody"_s, ChatService(), false, {});
    talvik::test::runQueuedWork();
    QCOMPARE(person.title(), u"Chat"_s);
    QVERIFY(person.showsPlaceholder());
  }

  void aLongChipLabelIsCutAndKeepsItsCloseButton() {
    ForwardFixture f;
    QWidget host;
    const ForwardTarget target = ForwardTarget::chat(u"g1"_s, true, 3, u"The extended family and friends group"_s, std::nullopt);
    int removed = 0;
    auto *chip = new ForwardTargetChip(target, [&removed] { ++removed; }, &host);
    host.show();
    QCOMPARE(chip->label(), target.label);
    QVERIFY(chip->shownLabel().endsWith(u"…"_s));
    QVERIFY(chip->fontMetrics().horizontalAdvance(chip->shownLabel()) <= 140 + 20);
    QVERIFY(chip->removeButton()->isVisible());
    chip->removeButton()->click();
    QCOMPARE(removed, 1);
  }

  // The names of the people in the list are asked for together: while the store holds the first read,
  // the others are already waiting. A toggle keeps the row it changes, so its animation can run.
  void namesAreLookedUpTogether() {
    ForwardFixture f;
    const QString dayo = f.bed.ensureAccount("dayo");
    f.put("users/" + dayo, {{"displayName", "Dayo"}});
    f.put("chats/c3", {{"participants", kit::List{f.ada, dayo}}, {"isGroup", false}, {"admins", kit::List{}},
                       {"lastMessageTime", kit::isoUtc(kit::Clock::nowUtc().addSecs(-30))}});
    // The tiles' live avatars share streams opened here, so only the name lookups read users/ below.
    const QStringList partners{f.bola, f.carl, dayo};
    int delivered = 0;
    std::vector<kit::Subscription> watching;
    for (const QString &uid : partners)
      watching.push_back(ChatService().watchUser(uid).listen(nullptr, [&delivered](const std::optional<UserModel> &u) {
        if (u) ++delivered;
      }));
    TRY_COMPARE(delivered, 3);
    // Shared with the store's worker thread, which may outlive this frame when a check fails.
    auto held = std::make_shared<std::atomic<bool>>(false);
    auto released = std::make_shared<std::atomic<bool>>(false);
    f.bed.cloud().store().setAccessHook([held, released, partners](const cloud::local::AccessRequest &r) {
      if (r.operation == cloud::local::Operation::Get && r.path.startsWith(u"users/"_s) &&
          partners.contains(r.path.mid(6)) && !held->exchange(true)) {
        for (int waited = 0; !*released && waited < 20000; waited += 2) QThread::msleep(2);
      }
      return r.storeRules->check(r);
    });
    ForwardMessageSheet sheet{ChatService()};
    const bool holding = talvik::test::waitUntil([held] { return held->load(); });
    const bool together =
        holding && talvik::test::waitUntil([] { return cloud::local::StoreWorker::callsInFlight() >= 3; }, 5000);
    const int inFlight = cloud::local::StoreWorker::callsInFlight();
    *released = true;
    QVERIFY(holding);
    QVERIFY2(together, qPrintable(QString::number(inFlight)));
    TRY_VERIFY(sheet.bodyLines().contains(u"Bola"_s) && sheet.bodyLines().contains(u"Carl"_s) &&
               sheet.bodyLines().contains(u"Dayo"_s));
    f.bed.cloud().store().setAccessHook(nullptr);

    ForwardRow *carl = nullptr;
    for (ForwardRow *row : sheet.findChildren<ForwardRow *>())
      if (row->title() == u"Carl"_s) carl = row;
    QVERIFY(carl && !carl->isSelected());
    sheet.toggleRow(u"Carl"_s);
    talvik::test::runQueuedWork();
    QVERIFY(carl->isSelected());
    QCOMPARE(carl->tintOpacity(), 0.08);  // motion is off here: at its end at once
    QCOMPARE(sheet.targets().size(), 1);
    QCOMPARE(sheet.footerText(), u"Forward to Carl"_s);
  }

  void starredMessagesAreListedByStarTime() {
    ForwardFixture f;
    QCOMPARE(f.open<StarredMessagesScreen>()->title(), u"Starred messages"_s);
    auto *page = f.nav->findChild<StarredMessagesScreen *>();
    TRY_COMPARE(page->state(), u"empty"_s);
    f.message("c1", "p", "", 5, {{"type", "image"}, {"starredBy", kit::Map{{f.ada, kit::isoLocal(kit::Clock::now().addSecs(-10))}}}});
    f.message("g1", "q", "Lunch?", 9, {{"type", "poll"}, {"pollOptions", kit::List{"Rice", "Beans"}},
                                        {"starredBy", kit::Map{{f.ada, kit::isoLocal(kit::Clock::now())}}}});
    f.message("c1", "r", "   ", 8, {{"starredBy", kit::Map{{f.ada, kit::isoLocal(kit::Clock::now().addSecs(-20))}}}});
    page->refresh();
    TRY_COMPARE(page->state(), u"list"_s);
    QStringList previews;
    for (StarredMessageTile *t : page->tiles()) previews << t->preview();
    QCOMPARE(previews, (QStringList{"Poll: Lunch?", "Photo", "Message"}));
    TRY_VERIFY(page->tiles().at(0)->subtitle().startsWith(u"Family • "_s));
    TRY_VERIFY(page->tiles().at(1)->subtitle().startsWith(u"Bola • "_s));
  }

  void inChatSearchHintsSearchesAndFails() {
    ForwardFixture f;
    f.message("g1", "p", "", 5, {{"type", "image"}});
    f.message("g1", "q", "Where to?", 4, {{"type", "poll"}, {"pollOptions", kit::List{"Beach", "Hills"}}});
    auto *page = f.open<MessageSearchPage>([] { return new MessageSearchPage(u"g1"_s, ChatService()); });
    page->field()->setText(u"b"_s);
    QCOMPARE(page->state(), u"hint"_s);
    page->field()->setText(u"beach"_s);
    TRY_COMPARE(page->state(), u"list"_s);
    QCOMPARE(page->resultTitles(), QStringList{"Where to?"});
    page->field()->setText(u"nothing like it"_s);
    TRY_COMPARE(page->state(), u"empty"_s);
    QCOMPARE(messageSearchPreviewText(f.model("g1", "p")), u"Photo"_s);
    // A search that fails says so, with a retry, instead of searching for ever.
    f.bed.signOut();
    page->field()->setText(u"hills"_s);
    TRY_COMPARE(page->state(), u"error"_s);
    auto *failure = page->findChild<AppErrorState *>();
    QVERIFY(failure && failure->retryButton()->isVisible());
    f.bed.signInAs("ada");
    failure->retryButton()->click();
    TRY_COMPARE(page->state(), u"list"_s);
    QCOMPARE(page->resultTitles(), QStringList{"Where to?"});
  }
};

TALVIK_TEST(ChatForwardingTest)
#include "tst_chat_forwarding.moc"
