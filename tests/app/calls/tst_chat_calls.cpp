/*
 * Runs chat-screen call scenarios against a test backend and checks both what the user sees and
 * what lands in the "calls" collection. Each test builds its own fixture, which signs Ada in and
 * seeds one private and one group chat, then opens a chat as Ada. Bola's side is played by writing
 * documents through the admin client. Results that arrive asynchronously are polled with
 * waitUntil, while direct reads and writes block until done.
 */
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/calls/call_screen.h"
#include "app/chat/conversation/chat_call_banner.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/calls/call_service.h"
#include "app/shell/navigation/navigation_service.h"
#include "kit/clock.h"
#include "kit/ui/overlay.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using talvik::test::AppScreenFixture;

namespace chat_call_tests {

// Ada on this app, Bola with a client of her own; a private chat p1 and a group g1 that Bola runs.
struct Calls : AppScreenFixture {
  QString ada, bola;
  Calls() {
    // Shared chat state outlives a single fixture, so it is reset here and again in the destructor
    // to keep one test's data out of the next.
    ChatService::resetSharedState();
    ada = bed.signInAs("ada");
    bola = bed.ensureAccount("bola");
    scope();
    put("users/" + ada, {{"displayName", "Ada"}});
    put("users/" + bola, {{"displayName", "Bola Ade"}});
    put("chats/p1", {{"participants", kit::List{ada, bola}}, {"isGroup", false}});
    put("chats/g1", {{"participants", kit::List{ada, bola}}, {"isGroup", true}, {"groupName", "Family"},
                     {"admins", kit::List{bola}}});
    NavigationService::setRootNavigator(nav.get());
  }
  ~Calls() override {
    // The navigator is registered globally, so it is cleared before the fixture goes away and
    // leaves a dangling pointer.
    NavigationService::setRootNavigator(nullptr);
    ChatService::resetSharedState();
  }
  // Merges into the document: a later put of one field, such as status "ended", leaves the other
  // seeded fields in place.
  void put(const QString &path, const kit::Map &data) {
    kit::test::await(bed.admin().doc(path).set(data, cloud::SetOptions::mergeAll()));
  }
  ChatScreen *openChat(bool group) {
    // For a group, the "other" user carries the group's id and name instead of a person's.
    const UserModel other = group ? UserModel::fromMap({{"uid", "g1"}, {"displayName", "Family"}})
                                  : UserModel::fromMap({{"uid", bola}, {"displayName", "Bola Ade"}});
    return open<ChatScreen>([group, other] { return new ChatScreen(group ? "g1" : "p1", other, group); });
  }
  QToolButton *button(ChatScreen *s, const char *name) { return s->findChild<QToolButton *>(name); }
  // Returns null while there is no current page or it is some other widget, so it can be polled
  // while waiting for navigation.
  CallScreen *callPage() {
    return nav->current() ? qobject_cast<CallScreen *>(nav->current()->widget()) : nullptr;
  }
  int calls() { return kit::test::await(bed.admin().collection("calls").get()).size(); }
};

}  // namespace chat_call_tests

using namespace chat_call_tests;

class ChatCallsTest : public QObject {
  Q_OBJECT
 private slots:
  void privateCallShowsTheCallPageOnce() {
    Calls f;
    ChatScreen *chat = f.openChat(false);
    QToolButton *voice = f.button(chat, "voiceCall");
    QVERIFY(voice && voice->isVisible());
    QCOMPARE(voice->toolTip(), QString("Voice Call"));
    voice->click();
    // The second click comes before any wait, imitating a double tap; the count of 1 below proves
    // it adds no second call.
    voice->click();
    QVERIFY(talvik::test::waitUntil([&] { return f.callPage() != nullptr; }));
    CallScreen *page = f.callPage();
    QVERIFY(page->isOutgoing());
    QVERIFY(!page->isVideo());
    QCOMPARE(page->title(), QString("Bola Ade"));
    QCOMPARE(f.calls(), 1);
    QVERIFY(chat->startingCall());
    QVERIFY(!voice->isEnabled());
  }

  void blockedChatRefusesTheCall() {
    Calls f;
    // The block sits on the callee's document and names the caller, and it is written before the
    // chat opens.
    f.put("users/" + f.bola, {{"blockedUserIds", kit::List{f.ada}}});
    ChatScreen *chat = f.openChat(false);
    kit::test::await(chat->startCall(true));
    QCOMPARE(f.calls(), 0);
    QVERIFY(!chat->startingCall());
  }

  void groupButtonsFollowTheCallRight() {
    Calls f;
    ChatScreen *chat = f.openChat(true);
    talvik::test::runQueuedWork();
    QVERIFY(!f.button(chat, "voiceCall")->isVisible());
    // Ada is not among the group's admins, so the buttons start hidden; this grant must reach the
    // chat that is already open.
    f.put("chats/g1", {{"callAllowed", kit::List{f.ada}}});
    QVERIFY(talvik::test::waitUntil([&] { return f.button(chat, "voiceCall")->isVisible(); }));
    QCOMPARE(f.button(chat, "videoCall")->toolTip(), QString("Group video call"));
  }

  void ongoingGroupCallBannerJoins() {
    Calls f;
    ChatScreen *chat = f.openChat(true);
    ActiveGroupCallBanner *banner = chat->groupCallBanner();
    QVERIFY(banner);
    talvik::test::runQueuedWork();
    QVERIFY(!banner->isVisible());
    // Ada is a participant but has not joined, and isVideo selects the "video" wording of the
    // banner.
    f.put("calls/gc", {{"callId", "gc"}, {"chatId", "g1"}, {"callerId", f.bola}, {"isGroup", true}, {"isVideo", true},
                       {"groupName", "Family"}, {"status", "started"}, {"participants", kit::List{f.ada, f.bola}},
                       {"joinedParticipants", kit::List{f.bola}}, {"createdAt", kit::isoLocal(kit::Clock::now())}});
    QVERIFY(talvik::test::waitUntil([&] { return banner->isVisible(); }));
    QCOMPARE(banner->text(), QString("Group video call is ongoing"));
    banner->joinButton()->click();
    QVERIFY(talvik::test::waitUntil([&] { return f.callPage() != nullptr; }));
    QVERIFY(!f.callPage()->isOutgoing());
    QVERIFY(f.callPage()->isGroup());
    // The stored document is read back because an open call page alone would not prove that the
    // join was recorded.
    const kit::Map doc = kit::test::await(f.bed.admin().doc("calls/gc").get()).data();
    QVERIFY(doc["joinedParticipants"].asStringList().contains(f.ada));
    f.put("calls/gc", {{"status", "ended"}});
    QVERIFY(talvik::test::waitUntil([&] { return !banner->isVisible(); }));
  }

  void crossedCallOpensTheirInvitation() {
    Calls f;
    // Bola's call to Ada in the same chat expires 40 seconds from now, so it is still live when
    // Ada calls back.
    f.put("calls/theirs", {{"callId", "theirs"}, {"chatId", "p1"}, {"callerId", f.bola}, {"receiverId", f.ada},
                           {"status", "started"}, {"participants", kit::List{f.bola, f.ada}},
                           {"joinedParticipants", kit::List{f.bola}},
                           {"expiresAt", kit::isoLocal(kit::Clock::now().addSecs(40))}});
    ChatScreen *chat = f.openChat(false);
    kit::test::await(chat->startCall(false));
    // The one document is the seeded call; a count of 2 would mean Ada's attempt had created its
    // own.
    QCOMPARE(f.calls(), 1);
    QVERIFY(talvik::test::waitUntil([&] {
      // The prompt is an overlay entry rather than a navigator page, so callPage() cannot find it.
      for (QWidget *w : f.nav->overlay()->entries())
        if (w->objectName() == "IncomingCallPrompt") return true;
      return false;
    }));
  }
};

TALVIK_TEST(ChatCallsTest)
#include "tst_chat_calls.moc"
