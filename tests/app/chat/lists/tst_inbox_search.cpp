/*
 * Drives the inbox search and the separate conversation search page with real key presses and
 * clicks, then checks the lists shown and the screen that opens. A screen test builds an
 * AppScreenFixture, fills its database through SearchSeed, opens ChatListScreen and types into a
 * search field. Results arrive later, so the TRY_ macros poll for them, while a plain QCOMPARE or
 * QVERIFY marks what must hold at once. Two further tests check the highlighting and time helpers
 * without any screen.
 */
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include "app/chat/inbox/chat_list_screen.h"
#include "app/chat/inbox/chat_list_screen_search.h"
#include "app/chat/conversation/chat_screen.h"
#include "kit/clock.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

namespace {

// Counts back from the application's own clock: 5 minutes become -300 seconds.
QString searchIsoAgo(int minutes) { return kit::isoUtc(kit::Clock::nowUtc().addSecs(-60 * minutes)); }

// Must be built before the inbox is opened, because its constructor signs Ada in and writes the
// three people. It keeps a reference to the fixture, so the fixture has to outlive it.
struct SearchSeed {
  talvik::test::AppScreenFixture &f;
  QString ada, bola, chike;

  explicit SearchSeed(talvik::test::AppScreenFixture &fixture) : f(fixture) {
    ada = f.bed.signInAs(QStringLiteral("ada"));
    bola = f.bed.ensureAccount(QStringLiteral("bola"));
    chike = f.bed.ensureAccount(QStringLiteral("chike"));
    person(ada, QStringLiteral("Ada"), QStringLiteral("ada"));
    person(bola, QStringLiteral("Bola"), QStringLiteral("bola_b"));
    person(chike, QStringLiteral("Chike"), QStringLiteral("chike"));
  }
  // users/{uid} and the search card the backend keeps from it.
  void person(const QString &uid, const QString &name, const QString &username) {
    const QString lower = name.toLower();
    kit::List prefixes;
    // Prefixes start at two letters: "bola" gives "bo", "bol" and "bola". A single letter
    // therefore matches no stored prefix.
    for (int n = 2; n <= lower.size(); ++n) prefixes.push_back(lower.left(n));
    const kit::Map user{{"displayName", name},
                        {"username", username},
                        {"email", lower + QStringLiteral("@test.talvik")},
                        {"lastSeen", searchIsoAgo(5)},
                        {"nameSearchPrefixes", prefixes}};
    kit::test::await(f.bed.admin().doc(QStringLiteral("users/") + uid).set(user));
    // The card repeats the user's fields and adds lastActiveDay. Both documents are written by
    // hand here, so a field added to one has to be kept in step in the other.
    kit::Map card = user;
    card.insert(QStringLiteral("lastActiveDay"), searchIsoAgo(5));
    kit::test::await(f.bed.admin().doc(QStringLiteral("userSearch/") + uid).set(card));
  }
  void doc(const QString &path, kit::Map fields) { kit::test::await(f.bed.admin().doc(path).set(fields)); }
};

// Returns null while there are no routes or the top one is not a chat, so tests can poll it until
// the chat has opened.
ChatScreen *topChat(kit::Navigator &nav) {
  const QList<kit::Route *> routes = nav.routes();
  return routes.isEmpty() ? nullptr : qobject_cast<ChatScreen *>(routes.last()->widget());
}

QStringList titles(QAbstractItemModel *model) {
  QStringList out;
  for (int i = 0; i < model->rowCount(); ++i) out << model->index(i, 0).data(Qt::DisplayRole).toString();
  return out;
}

// The click goes to the viewport because visualRect gives viewport coordinates. The list needs a
// laid-out first row, so tests wait for a result before calling this.
void clickFirst(QListView *list) {
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
}

}  // namespace

class InboxSearchTest : public QObject {
  Q_OBJECT
 private slots:
  // Runs once before the first test, so no screen here is opened or closed with an animation that
  // a check would have to wait for.
  void initTestCase() { kit::Motion::setEnabled(false); }

  void highlightsEveryMatch_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("runs");  // lit runs in brackets
    // A lit run keeps the letters of the text, not those of the query: "ada" lights both "Ada" and
    // "ADA" as written.
    QTest::newRow("any case, query trimmed") << "Pay Ada and ADA" << "ada " << "Pay |[Ada]| and |[ADA]";
    // A query of spaces is empty once trimmed. It must give the whole text as one plain run and
    // not match at every position.
    QTest::newRow("empty query") << "hello" << "  " << "hello";
    // Adjacent matches stay separate runs, with no empty plain run between them.
    QTest::newRow("back to back") << "aaa" << "a" << "[a]|[a]|[a]";
    QTest::newRow("no match") << "xyz" << "q" << "xyz";
    QTest::newRow("match at the end") << "say hi" << "HI" << "say |[hi]";
  }
  void highlightsEveryMatch() {
    QFETCH(QString, text);
    QFETCH(QString, query);
    QFETCH(QString, runs);
    QStringList shown;
    for (const HighlightRun &run : highlightPhrase(text, query))
      shown << (run.highlighted ? QStringLiteral("[%1]").arg(run.text) : run.text);
    // The bars make the run boundaries part of the comparison, so merged, split or empty runs
    // would show.
    QCOMPARE(shown.join('|'), runs);
  }

  void hitTimes() {
    // Read once and used on both sides, so the minute cannot change between the call and the
    // expected text.
    const QDateTime now = kit::Clock::now();
    QCOMPARE(messageHitTime(now), now.toString("HH:mm"));
    // Another day shows the day without a leading zero and the short month, with neither time nor
    // year.
    QCOMPARE(messageHitTime(QDateTime(QDate(2025, 3, 5), QTime(14, 5))), QStringLiteral("5 Mar"));
    // A hit without a readable time carries the epoch: 1 Jan in West Africa Time.
    QCOMPARE(messageHitTime(QDateTime::fromSecsSinceEpoch(0)), QStringLiteral("1 Jan"));
  }

  void typingBolFindsBolaAndOpensTheChat() {
    talvik::test::AppScreenFixture f;
    SearchSeed seed(f);
    auto *inbox = f.open<ChatListScreen>();
    ChatsPeopleSearch *search = inbox->inlineSearch();
    QTest::keyClicks(search->field(), QStringLiteral("bol"));
    QCOMPARE(search->query(), QStringLiteral("bol"));
    TRY_VERIFY(search->peopleList()->isVisible() && titles(search->peopleModel()).contains("Bola"));
    // The subtitle is the username and not the name, which is why Bola's username is seeded as
    // "bola_b".
    QCOMPARE(search->peopleModel()->index(0, 0).data(SearchPeopleModel::SubtitleRole).toString(),
             QStringLiteral("@bola_b"));

    clickFirst(search->peopleList());
    // A second tap while the chat is being found opens nothing more.
    clickFirst(search->peopleList());
    TRY_VERIFY(topChat(*f.nav));
    ChatScreen *chat = topChat(*f.nav);
    QVERIFY(!chat->isGroup());
    QCOMPARE(chat->otherUser().uid, seed.bola);
    QCOMPARE(chat->otherUser().displayName, QStringLiteral("Bola"));
    // No chat was seeded, so the one found here was made by the first click. A second document
    // would mean that the second click had started a chat of its own.
    const cloud::QuerySnapshot chats = kit::test::await(f.bed.admin().collection("chats").get());
    QCOMPARE(chats.docs().size(), size_t(1));
    QCOMPARE(chats.docs().front().id(), chat->chatId());
    // Waiting until opening is over gives a second chat screen the chance to appear before the
    // routes are counted: the inbox and one chat make 2.
    TRY_VERIFY(!search->opening());
    QCOMPARE(f.nav->routes().size(), 2);
  }

  // Enter asks at once with the raw text; with a space after it that answer is dropped, and the timed
  // search for the trimmed text still answers. A text set rather than typed searches too.
  void enterWithASpaceLeavesTheTimedSearch() {
    talvik::test::AppScreenFixture f;
    SearchSeed seed(f);
    auto *inbox = f.open<ChatListScreen>();
    ChatsPeopleSearch *search = inbox->inlineSearch();
    // setText emits textChanged but not textEdited, so a search hooked up to textEdited would miss
    // this.
    search->field()->setText(QStringLiteral("bol "));
    QCOMPARE(search->query(), QStringLiteral("bol"));
    QTest::keyClick(search->field(), Qt::Key_Return);
    TRY_VERIFY(!search->searchingPeople());
    // Compared without polling, so the people must already be in the model when searchingPeople()
    // turns false.
    QCOMPARE(titles(search->peopleModel()), QStringList{"Bola"});
  }

  void oneLetterShowsSuggestionsThenNoPeople() {
    talvik::test::AppScreenFixture f;
    SearchSeed seed(f);
    // Ada's only seeded chat is with Chike, which is why he is suggested and Bola is not.
    seed.doc("chats/c1", {{"participants", kit::List{seed.ada, seed.chike}}, {"lastMessageTime", searchIsoAgo(1)}});
    seed.doc("chats/c1/messages/m1", {{"senderId", seed.chike},
                                      {"text", "cheers"},
                                      {"timestamp", kit::isoLocal(kit::Clock::now())},
                                      {"type", "text"},
                                      {"status", "sent"}});
    auto *inbox = f.open<ChatListScreen>();
    ChatsPeopleSearch *search = inbox->inlineSearch();
    talvik::test::runQueuedWork();
    // The suggestions are there as the letter is typed; the people search then answers nothing below
    // two characters.
    QVERIFY(talvik::test::waitUntil([&] {
      // Each round clears the field and types again, because suggestions are taken at the moment
      // of typing. A letter typed before chat c1 had reached the inbox would find nobody, and
      // waiting longer would not help. The titles are read right after the key press, before the
      // people search can replace them.
      search->field()->clear();
      QTest::keyClicks(search->field(), QStringLiteral("c"));
      return titles(search->peopleModel()) == QStringList{"Chike"};
    }));
    TRY_COMPARE(search->noPeopleText(), QStringLiteral("No people found for \"c\""));
    QVERIFY(!search->messages()->isVisible());

    // Back to one character after two: the messages section goes at once.
    QTest::keyClicks(search->field(), QStringLiteral("h"));
    TRY_COMPARE(search->messages()->hitModel()->rowCount(), 1);
    QVERIFY(search->messages()->isVisible());
    QTest::keyClick(search->field(), Qt::Key_Backspace);
    // Checked without polling: the section must be hidden by the key press itself, not by a later
    // search answer.
    QVERIFY(!search->messages()->isVisible());
  }

  void messageHitOpensTheChatAtItsMessage() {
    talvik::test::AppScreenFixture f;
    SearchSeed seed(f);
    seed.doc("chats/c1", {{"participants", kit::List{seed.ada, seed.bola}},
                          {"isGroup", false},
                          {"lastMessage", "Pay Ada and ADA"},
                          {"lastMessageTime", searchIsoAgo(1)}});
    seed.doc("chats/c1/messages/m1", {{"senderId", seed.bola},
                                      {"text", "Pay Ada and ADA"},
                                      {"timestamp", kit::isoLocal(kit::Clock::now().addSecs(-60))},
                                      {"type", "text"},
                                      {"status", "sent"}});
    auto *inbox = f.open<ChatListScreen>();
    ChatsPeopleSearch *search = inbox->inlineSearch();
    QTest::keyClicks(search->field(), QStringLiteral("pay ada"));
    // "ada" occurs twice in the text, but the phrase "pay ada" gives one hit for the one message.
    TRY_COMPARE(search->messages()->hitModel()->rowCount(), 1);
    QCOMPARE(search->messages()->headerText(), QStringLiteral("MESSAGES  1"));
    QCOMPARE(search->messages()->hitModel()->index(0, 0).data(Qt::DisplayRole).toString(), QStringLiteral("Bola"));
    clickFirst(search->messages()->hitList());
    TRY_VERIFY(topChat(*f.nav));
    ChatScreen *chat = topChat(*f.nav);
    QCOMPARE(chat->chatId(), QStringLiteral("c1"));
    // The chat has to receive the id of the message found; opening c1 alone would leave the reader
    // at its usual place.
    QCOMPARE(chat->jumpToMessageId(), std::optional<QString>(QStringLiteral("m1")));
    QCOMPARE(chat->otherUser().uid, seed.bola);
  }

  void conversationSearchPage() {
    talvik::test::AppScreenFixture f;
    SearchSeed seed(f);
    seed.doc("chats/team", {{"participants", kit::List{seed.ada, seed.bola, seed.chike}},
                            {"isGroup", true},
                            {"groupName", "Team"},
                            {"lastMessageTime", searchIsoAgo(2)}});
    seed.doc("chats/c1", {{"participants", kit::List{seed.ada, seed.bola}},
                          {"isGroup", false},
                          {"lastMessage", "Lunch at Noon?"},
                          {"lastMessageTime", searchIsoAgo(1)}});
    auto *inbox = f.open<ChatListScreen>();
    QTest::keyClick(inbox, Qt::Key_K, Qt::ControlModifier);
    ConversationSearchPage *page = nullptr;
    // The assignment is repeated at every poll. While the inbox is still the top route the cast
    // gives null, so page is set once the search page is there.
    TRY_VERIFY((page = qobject_cast<ConversationSearchPage *>(f.nav->routes().last()->widget())));
    QCOMPARE(page->bodyTitle(), QStringLiteral("Search Talvik"));
    QTest::keyClicks(page->field(), QStringLiteral("m"));
    // One letter does not start a search, so the page stays on its prompt.
    QCOMPARE(page->bodyState(), QStringLiteral("prompt"));

    // Every group's subtitle reads "<n> members".
    page->field()->setText(QStringLiteral("members"));
    TRY_COMPARE(page->bodyState(), QStringLiteral("results"));
    // Team has three participants, so its subtitle "3 members" matches. Chat c1 is not a group and
    // stays out.
    QCOMPARE(titles(page->conversationList()->model()), QStringList{"Team"});
    // A one-to-one chat matches by its last message and is titled with the other person's name.
    page->field()->setText(QStringLiteral("lunch at NOON"));
    TRY_COMPARE(titles(page->conversationList()->model()), QStringList{"Bola"});
    page->field()->setText(QStringLiteral("zzqx"));
    TRY_COMPARE(page->bodyState(), QStringLiteral("none"));
    QCOMPARE(page->bodyMessage(), QStringLiteral("No chats, groups, or people match \"zzqx\"."));

    page->field()->setText(QStringLiteral("team"));
    TRY_COMPARE(titles(page->conversationList()->model()), QStringList{"Team"});
    clickFirst(page->conversationList());
    // topChat stays null as long as the search page is on top, so this waits for the chat itself.
    TRY_VERIFY(topChat(*f.nav));
    // The search page closed first, so going back returns to the inbox.
    QCOMPARE(f.nav->routes().size(), 2);
    QCOMPARE(topChat(*f.nav)->chatId(), QStringLiteral("team"));
    // For a group, the otherUser given to the chat screen carries the subtitle in its email field;
    // the three participants become "3 members".
    QCOMPARE(topChat(*f.nav)->otherUser().email, QStringLiteral("3 members"));
  }
};

TALVIK_TEST(InboxSearchTest)
#include "tst_inbox_search.moc"
