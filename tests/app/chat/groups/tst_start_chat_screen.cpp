/*
 * Drives two chat screens through real widgets and reads back what they wrote. StartChatPeople
 * seeds accounts and a joinable group, and Inbox seeds chats for the picker; both write through an
 * admin client, then let the screens act as Ada. Tests find widgets by object name, click or type,
 * and poll with the TRY_ macros wherever an answer arrives later. The chat service's shared state
 * outlives a single fixture, so both fixtures clear it at each end.
 */
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/chat/conversation/chat_screen.h"
#include "app/chat/inbox/start_chat_screen.h"
#include "app/common/app_loading_states.h"
#include "app/chat/groups/group_avatar.h"
#include "app/chat/share/chat_picker_sheet.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/scripted_http_server.h"
#include "support/test_main.h"
#include "support/wait.h"

using kit::test::await;
using talvik::test::AppScreenFixture;

namespace start_chat_tests {

// Ada signed in; Bola, Bolaji and Chidi on Talvik; "Family" (Chidi's) has an active invite.
struct StartChatPeople {
  AppScreenFixture f;
  QString ada, bola, bolaji, chidi;
  StartChatPeople() {
    // Cleared before the first account exists, so nothing kept by an earlier test reaches this
    // one.
    ChatService::resetSharedState();
    ada = f.bed.ensureAccount("ada");
    bola = f.bed.ensureAccount("bola");
    bolaji = f.bed.ensureAccount("bolaji");
    chidi = f.bed.ensureAccount("chidi");
    // The first element names std::pair so that the list's type can be deduced; the braced ones
    // after it then convert to that type.
    for (const auto &[name, uid] : {std::pair{"Ada", ada}, {"Bola", bola}, {"Bolaji", bolaji}, {"Chidi", chidi}})
      put("users/" + uid, {{"displayName", QString(name)}, {"lastSeen", "2026-12-01T10:00:00.000"}});
    // Chidi is the sole participant, so Ada has to ask to join. The invite code here must equal
    // the id of the groupInvites document below.
    put("chats/fam", {{"participants", kit::List{chidi}}, {"admins", kit::List{chidi}}, {"isGroup", true},
                      {"groupName", "Family"}, {"inviteCode", "ABCD2345"}, {"inviteEnabled", true}});
    put("groupInvites/ABCD2345", {{"chatId", "fam"}, {"groupName", "Family"}, {"active", true}});
    f.bed.signInAs("ada");
  }
  ~StartChatPeople() { ChatService::resetSharedState(); }
  void put(const QString &path, const kit::Map &data) { await(f.bed.admin().doc(path).set(data)); }
  StartChatScreen *open() {
    // The inbox underneath, so that the start screen can be replaced.
    f.open<QWidget>([] { return new QWidget; });
    return f.open<StartChatScreen>([] { return new StartChatScreen(false); });
  }
  // findChildren also returns hidden labels, so visibility is checked to leave only what the user
  // would see.
  QStringList texts(QWidget *in, const QString &name) {
    QStringList out;
    for (QLabel *l : in->findChildren<QLabel *>(name))
      if (l->isVisible()) out << l->text();
    return out;
  }
  // The cast gives null while another screen is on top, so callers can poll this until the chat
  // has opened.
  ChatScreen *topChat() {
    const auto routes = f.nav->routes();
    return routes.isEmpty() ? nullptr : qobject_cast<ChatScreen *>(routes.last()->widget());
  }
};

// Title and message are joined with " / " so that one string comparison covers both.
QStringList emptyTitles(QWidget *tab) {
  QStringList out;
  for (AppEmptyState *e : tab->findChildren<AppEmptyState *>())
    if (e->isVisible()) out << e->title() + " / " + e->message();
  return out;
}

}  // namespace start_chat_tests

using start_chat_tests::emptyTitles;
using start_chat_tests::StartChatPeople;

// Covers the start screen's people search, its group creation and its joining by invite, each test
// with a fresh StartChatPeople.
class StartChatScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }

  void searchingAndOpeningAChat() {
    StartChatPeople p;
    StartChatScreen *screen = p.open();
    QWidget *tab = screen->currentTab();
    auto *field = tab->findChild<QLineEdit *>("peopleSearch");
    TRY_VERIFY(!p.texts(tab, "tileName").isEmpty());  // suggestions
    QTest::keyClicks(field, "B");
    // One letter is below the search minimum of two, so a hint appears instead of results. The
    // next keys complete the same field to "Bola".
    TRY_VERIFY(emptyTitles(screen->currentTab()).contains("Keep typing / Enter at least 2 characters."));
    QTest::keyClicks(field, "ola");
    // "Bola" is also the beginning of "Bolaji", so both match, the exact name first. Only the
    // first two names are compared.
    TRY_COMPARE(p.texts(screen->currentTab(), "tileName").mid(0, 2), (QStringList{"Bola", "Bolaji"}));
    // Taken before the click: a pushed chat would make the count depth + 1, while a replaced start
    // screen leaves it equal.
    const int depth = int(p.f.nav->routes().size());
    QPushButton *bola = screen->currentTab()->findChild<QPushButton *>("userTile:" + p.bola);
    QVERIFY(bola);
    bola->click();
    TRY_VERIFY(p.topChat());
    QCOMPARE(p.topChat()->chatId().isEmpty(), false);
    QCOMPARE(int(p.f.nav->routes().size()), depth);  // replaced, not pushed
  }

  void aGroupOfTheChosenPeople() {
    StartChatPeople p;
    StartChatScreen *screen = p.open();
    screen->showTab(1);
    QWidget *tab = screen->currentTab();
    // Looks the button up at each call, so the test holds no pointer that a rebuilt tab could
    // leave dangling.
    auto create = [&] { return screen->currentTab()->findChild<QPushButton *>("createGroup"); };
    QCOMPARE(create()->text(), QString("Select members to create group"));
    QVERIFY(!create()->isEnabled());
    QTest::keyClicks(tab->findChild<QLineEdit *>("memberSearch"), "Bo");
    TRY_VERIFY(tab->findChild<QPushButton *>("userTile:" + p.bola) && tab->findChild<QPushButton *>("userTile:" + p.bolaji));
    tab->findChild<QPushButton *>("userTile:" + p.bola)->click();
    TRY_VERIFY(tab->findChild<QPushButton *>("chip:" + p.bola));
    // A chosen person moves from the results to a chip; the old tile may be either deleted or
    // merely hidden.
    QVERIFY(!tab->findChild<QPushButton *>("userTile:" + p.bola) || !tab->findChild<QPushButton *>("userTile:" + p.bola)->isVisible());
    tab->findChild<QPushButton *>("userTile:" + p.bolaji)->click();
    // Two chosen people plus Ada herself make 3, the same number as the participants stored below.
    TRY_COMPARE(create()->text(), QString("Create group (3)"));
    create()->click();
    TRY_VERIFY(p.topChat());
    const auto chat = await(p.f.bed.admin().doc("chats/" + p.topChat()->chatId()).get()).data();
    // No group name was typed, so the default is stored.
    QCOMPARE(chat["groupName"].asString(), QString("New Group"));
    QCOMPARE(chat["participants"].asStringList().size(), 3);
  }

  // In these rows "emptied" stands for success twice over: the field is cleared and a join request
  // exists. A refused entry stays in the field and writes nothing.
  void joiningByLinkOrCode_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("snack");
    QTest::addColumn<bool>("emptied");
    // The link sits inside a sentence, so the code has to be picked out of the surrounding text.
    QTest::newRow("a pasted link") << "Join us: " + GroupInviteInfo{"ABCD2345"}.link() << "Request sent to Family" << true;
    QTest::newRow("the code in lower case") << "abcd2345" << "Request sent to Family" << true;
    QTest::newRow("no code") << "hello" << "Could not send request." << false;
  }
  void joiningByLinkOrCode() {
    QFETCH(QString, typed);
    QFETCH(QString, snack);
    QFETCH(bool, emptied);
    StartChatPeople p;
    StartChatScreen *screen = p.open();
    screen->showTab(1);
    auto *field = screen->currentTab()->findChild<QLineEdit *>("joinField");
    field->setText(typed);
    screen->currentTab()->findChild<QToolButton *>("requestToJoin")->click();
    TRY_VERIFY(p.f.snackText().contains(snack));
    QCOMPARE(field->text().isEmpty(), emptied);
    if (!emptied) QVERIFY(p.f.snackText().contains("Could not send request."));
    // The request's id is the chat id and the asker's uid, here "fam_" plus Ada's, so the test can
    // read it directly without a query.
    const auto request = await(p.f.bed.admin().doc("groupJoinRequests/fam_" + p.ada).get());
    QCOMPARE(request.exists(), emptied);
  }
};

namespace picker_tests {

// Ada's side of the picker tests: Bola has a profile, but there are no chats until chat() adds
// them.
struct Inbox {
  AppScreenFixture f;
  QString ada, bola;
  Inbox() {
    ChatService::resetSharedState();
    ada = f.bed.ensureAccount("ada");
    bola = f.bed.ensureAccount("bola");
    await(f.bed.admin().doc("users/" + bola).set({{"displayName", "Bola"}}));
    f.bed.signInAs("ada");
    f.open<QWidget>([] { return new QWidget; });
  }
  ~Inbox() { ChatService::resetSharedState(); }
  // Stores a one-to-one chat of Ada and Bola unless extra says otherwise. A larger minutesAgo
  // makes an older chat: 10 puts the last message 600 seconds back.
  void chat(const QString &id, const kit::Map &extra, int minutesAgo) {
    kit::Map m{{"participants", kit::List{ada, bola}}, {"isGroup", false}, {"lastMessage", "hi"},
               {"lastMessageTime", kit::isoUtc(kit::Clock::nowUtc().addSecs(-60 * minutesAgo))}};
    // Runs after the defaults are in place, so an extra such as isGroup = true replaces the
    // default false.
    for (const auto &e : extra) m.insert(e.key, e.value);
    await(f.bed.admin().doc("chats/" + id).set(m));
  }
  // The outer optional tells whether the picker has finished, the inner one whether a chat was
  // chosen. Empty outside means still open; set outside but empty inside means dismissed. The
  // pointer is shared because the coroutine may finish after the caller has dropped its copy.
  std::shared_ptr<std::optional<std::optional<PickedChat>>> pick() {
    auto answer = std::make_shared<std::optional<std::optional<PickedChat>>>();
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine frame. Captures would live in the temporary lambda, which is gone once this
    // statement ends, while the coroutine may still be suspended.
    kit::detach([](QWidget *at, std::shared_ptr<std::optional<std::optional<PickedChat>>> out) -> kit::Task<void> {
      auto picking = ChatPickerSheet::pick(at, "Send to");
      *out = co_await picking;
    }(f.page, answer), "test.pick");
    return answer;
  }
  // Null until the sheet has been opened, which is why the tests check it before calling labels(),
  // which dereferences it.
  ChatPickerSheet *sheet() { return f.nav->findChild<ChatPickerSheet *>(); }
  QStringList labels(const QString &name) {
    QStringList out;
    for (QLabel *l : sheet()->findChildren<QLabel *>(name))
      if (l->isVisible()) out << l->text();
    return out;
  }
};

}  // namespace picker_tests

// Covers the picker's dismissal, its group faces, and its search, confirmation and answer.
class ChatPickerSheetTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }

  void withoutChatsOnlyDismissing() {
    picker_tests::Inbox in;
    auto answer = in.pick();
    TRY_VERIFY(in.sheet() && !in.labels("pickerEmpty").isEmpty());
    QCOMPARE(in.labels("pickerEmpty").first(), QString("No chats yet. Start one from Chats, then send things there."));
    // Escape must still finish the waiting task, with no chat in the answer, rather than leave it
    // suspended.
    QTest::keyClick(in.sheet(), Qt::Key_Escape);
    TRY_VERIFY(answer->has_value());
    QVERIFY(!answer->value().has_value());
  }

  // A group's face is its picture; a group without one shows the groups mark, never a blank.
  void groupFacesShowTheirPictures() {
    // Declared before the inbox and so destroyed after it: the server outlives the widgets that
    // load from it.
    talvik::test::ScriptedHttpServer site;
    QImage green(40, 40, QImage::Format_RGB32);
    // One flat colour, saved as lossless PNG, lets a single pixel prove that the picture was
    // drawn.
    green.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    green.save(&buffer, "PNG");
    site.reply("GET", "/g.png", talvik::test::ScriptedReply::ofBytes(png, "image/png"));
    picker_tests::Inbox in;
    in.chat("pictured", {{"isGroup", true}, {"groupName", "Family"}, {"groupImage", site.baseUrl() + "/g.png"}}, 1);
    in.chat("plain", {{"isGroup", true}, {"groupName", "Work"}}, 2);
    in.pick();
    TRY_VERIFY(in.sheet() && in.sheet()->findChild<QWidget *>("pickerRow:plain"));
    // Gives null when either the row or its avatar is missing, so a lookup can be verified before
    // it is used.
    auto faceOf = [&](const QString &row) {
      QWidget *r = in.sheet()->findChild<QWidget *>(row);
      return r ? r->findChild<GroupAvatar *>("pickerAvatar") : nullptr;
    };
    QVERIFY(faceOf("pickerRow:pictured") && faceOf("pickerRow:plain") && faceOf("pickerFace:pictured"));
    // The picture comes over HTTP after the row is built, so this has to be waited for.
    TRY_VERIFY(faceOf("pickerRow:pictured")->showsPicture());
    const QImage shot = faceOf("pickerRow:pictured")->grab().toImage();
    // The centre is sampled because the edges of an avatar may not belong to the picture.
    QCOMPARE(shot.pixelColor(shot.width() / 2, shot.height() / 2), QColor(Qt::green));
    TRY_VERIFY(faceOf("pickerFace:pictured")->showsPicture());
    QVERIFY(!faceOf("pickerRow:plain")->showsPicture());
    QCOMPARE(faceOf("pickerRow:plain")->width(), 44);
  }

  void sectionsSearchAndTheChoice() {
    picker_tests::Inbox in;
    in.chat("p", {}, 1);
    // Nine groups and the one-to-one chat make ten chats, with "p" the newest at 1 minute and the
    // groups 10 to 18 minutes old. Recent stops at 8, while the other headings count everything: 1
    // person and 9 groups.
    for (int i = 0; i < 9; ++i)
      in.chat(QString("g%1").arg(i), {{"isGroup", true}, {"groupName", i == 0 ? "Family" : QString("Group %1").arg(i)},
                                      {"participants", kit::List{in.ada, in.bola, "c", "d", "e"}}}, 10 + i);
    auto answer = in.pick();
    TRY_VERIFY(in.sheet() && in.labels("pickerHeading").size() == 3);
    QCOMPARE(in.labels("pickerHeading"), (QStringList{"Recent · 8", "People · 1", "Groups · 9"}));
    TRY_VERIFY(in.sheet()->rowTitles().contains("Bola"));

    auto *search = in.sheet()->findChild<QLineEdit *>("pickerSearch");
    // The spaces around the word must not take part in the search, nor show in the message.
    search->setText("  Zed ");
    TRY_COMPARE(in.labels("pickerNoMatch"), QStringList{"Nobody matches \"Zed\"."});
    // Matches "Family" regardless of case and none of "Group 1" to "Group 8", so the other
    // headings disappear.
    search->setText("fam");
    TRY_COMPARE(in.labels("pickerHeading"), QStringList{"Groups · 1"});
    in.sheet()->choose("g0");
    // The five are Ada, Bola, "c", "d" and "e", so the sender is counted too.
    QCOMPARE(in.sheet()->confirmation(), QString("Everyone in Family (5 members) will see it."));
    in.sheet()->findChild<QPushButton *>("pickerChange")->click();
    QVERIFY(in.sheet()->confirmation().isEmpty());
    // "fam" had filtered Bola's chat out, so the search is cleared before that chat is chosen.
    search->clear();
    in.sheet()->choose("p");
    QCOMPARE(in.sheet()->confirmation(), QString("Bola will see it."));
    in.sheet()->sendButton()->click();
    TRY_VERIFY(answer->has_value());
    QVERIFY(answer->value().has_value());
    QCOMPARE(answer->value()->chatId, QString("p"));
    // Chat "p" stores no name of its own; the title is the other participant's display name.
    QCOMPARE(answer->value()->title, QString("Bola"));
  }
};

TALVIK_TEST(StartChatScreenTest)
TALVIK_TEST(ChatPickerSheetTest)
#include "tst_start_chat_screen.moc"
