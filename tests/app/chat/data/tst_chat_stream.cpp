/*
 * Checks the live message lists of a chat: their order, paging, expiry, pending sends and what an
 * outsider gets. A test seeds messages at chosen seconds after the fake clock's start, opens a
 * stream through Received, and then waits for the list it expects. Received keeps the lists in
 * order of arrival, so a test can look at the latest one or search the earlier ones. The bed, the
 * chat and the recorded errors are rebuilt for each test.
 */
#include "app/common/errors/error_handler.h"
#include "chat_test_support.h"
#include "support/test_main.h"

#include <QTest>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using chat_test::ChatBed;

namespace {

// Everything one listener of a message stream received.
struct Received : QObject {
  std::vector<QList<MessageModel>> lists;
  int errors = 0;
  kit::Subscription sub;
  // The callbacks capture this and write into the members, so a Received has to stay alive and in
  // place while its stream can still deliver.
  explicit Received(kit::Stream<QList<MessageModel>> stream) {
    sub = stream.listen(this, [this](const QList<MessageModel> &l) { lists.push_back(l); },
                        [this](std::exception_ptr) { ++errors; });
  }
  // Gives an empty list before the first delivery, so a waiting check can poll it from the start.
  QStringList lastIds() const {
    QStringList out;
    if (!lists.empty())
      for (const MessageModel &m : lists.back()) out << m.id;
    return out;
  }
  QStringList lastTexts() const {
    QStringList out;
    if (!lists.empty())
      for (const MessageModel &m : lists.back()) out << m.text;
    return out;
  }
};

}  // namespace

class ChatStreamTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ChatBed> f;
  QString chat;
  QStringList recorded;

  // A confirmed message: `second` seconds after the start on both clocks.
  QString stamped(const QString &text, int second, kit::Map extra = {}) {
    const QDateTime at = kit::FakeClock::defaultStart().toLocalTime().addSecs(second);
    kit::Map doc{{"senderId", f->bola}, {"text", text}, {"timestamp", kit::isoLocal(at)},
                 {"serverTime", kit::Timestamp::fromDateTime(at)}, {"type", "text"}, {"status", "sent"}};
    // Extra fields go in last, so they can replace a default as well as add a key such as
    // expiresAt.
    for (const auto &e : extra) doc.insert(e.key, e.value);
    return f->seedMessage(chat, doc);
  }

 private slots:
  void init() {
    f = std::make_unique<ChatBed>();
    // The chat is seeded through the bed, so the bed has to be built first.
    chat = f->seedChat({f->ada, f->bola});
    recorded.clear();
    // Keeps the context text of reported errors, so a test can check that a problem was reported
    // as well as handled.
    ErrorHandler::setFrameworkErrorHook([this](const FrameworkErrorDetails &d) { recorded << d.context; });
  }
  void cleanup() {
    // The hook captures this test object, so it is taken away before the bed is torn down.
    ErrorHandler::setFrameworkErrorHook({});
    f.reset();
  }

  void newestPageByServerTime() {
    for (int i = 0; i < 60; ++i) stamped(u"m%1"_s.arg(i), i);
    Received got(f->service.getMessages(chat, 50));
    TRY_VERIFY(!got.lists.empty());
    const QStringList texts = got.lastTexts();
    QCOMPARE(texts.size(), 50);
    QCOMPARE(texts.first(), u"m59"_s);
    // Of m0 to m59, the newest fifty are m59 down to m10, listed newest first.
    QCOMPARE(texts.last(), u"m10"_s);
  }

  void theFirstListComesOnce() {
    for (int i = 0; i < 3; ++i) stamped(u"m%1"_s.arg(i), i);
    Received got(f->service.getMessages(chat, 50));
    TRY_VERIFY(!got.lists.empty());
    f->settle();
    // Counted after settle(), so that a second delivery of the same list would show up here.
    QCOMPARE(got.lists.size(), size_t(1));
    QCOMPARE(got.lastTexts(), (QStringList{"m2", "m1", "m0"}));
  }

  void olderPagesContinueTheNewestWindowExactly() {
    // Six messages share one server time where the window ends: the seam falls inside the tie.
    for (int i = 0; i < 30; ++i) stamped(u"m%1"_s.arg(i), i >= 8 && i <= 13 ? 8 : i);
    Received all(f->service.getMessages(chat, 100));
    TRY_COMPARE(all.lastIds().size(), 30);
    Received window(f->service.getMessages(chat, 20));
    TRY_COMPARE(window.lastIds().size(), 20);
    // Lists run newest first, so the last entry is the oldest and marks where the next page
    // starts.
    const MessageModel oldest = window.lists.back().back();
    Received page(f->service.getOlderMessages(chat, oldest, 8));
    TRY_VERIFY(!page.lists.empty());
    // The page has to open with the two tied messages left over and go on with m7 to m2. Paging by
    // time alone would skip those two or repeat the other four. The ids are compared with one
    // undivided list because the order inside the tie is not fixed by the test.
    QCOMPARE(page.lastIds(), all.lastIds().mid(20, 8));
    Received rest(f->service.getOlderMessages(chat, page.lists.back().back(), 8));
    TRY_VERIFY(!rest.lists.empty());
    // Two messages remain, so a page of 8 comes back with just those.
    QCOMPARE(rest.lastIds(), all.lastIds().mid(28));

    // A change to a message of a page shows in that page.
    const QString changed = page.lastIds().at(3);
    kit::test::await(f->admin().doc(u"chats/%1/messages/%2"_s.arg(chat, changed)).update({{"text", "edited"}}));
    TRY_COMPARE(page.lastTexts().at(3), u"edited"_s);
    QCOMPARE(page.lastIds(), all.lastIds().mid(20, 8));
  }

  void aWindowSinceAMessageKeepsItAsNewOnesArrive() {
    for (int i = 0; i < 12; ++i) stamped(u"m%1"_s.arg(i), i);
    Received newest(f->service.getMessages(chat, 5));
    TRY_VERIFY(!newest.lists.empty());
    // The window is anchored at m7, the oldest of the newest five, and has no fixed length.
    Received window(f->service.getMessagesSince(chat, newest.lists.back().back()));
    TRY_COMPARE(window.lastTexts(), (QStringList{"m11", "m10", "m9", "m8", "m7"}));
    stamped("m12", 12);
    stamped("m13", 13);
    // Seven messages now show. A window limited to five would have dropped m7 and m8 as the new
    // ones came in.
    TRY_COMPARE(window.lastTexts(), (QStringList{"m13", "m12", "m11", "m10", "m9", "m8", "m7"}));
  }

  void messagesWithoutServerTimeArePlacedByClientTime() {
    stamped("before", 10);
    stamped("after", 30);
    // Second 20 lies between the two stamped messages. With no serverTime on the document, the
    // client's timestamp alone has to put it there.
    const QDateTime at = kit::FakeClock::defaultStart().toLocalTime().addSecs(20);
    f->seedMessage(chat, {{"senderId", f->ada}, {"text", "Group \"Team\" created"}, {"timestamp", kit::isoLocal(at)},
                          {"type", "text"}, {"status", "sent"}});
    Received got(f->service.getMessages(chat, 50));
    TRY_COMPARE(got.lastTexts(), (QStringList{"after", "Group \"Team\" created", "before"}));
  }

  void unreadableDocumentShowsAPlaceholder() {
    stamped("fine", 1);
    const QString bad = stamped("x", 2);
    // A number in text breaks just that field. The rest of the document stays readable, which is
    // why the placeholder below can still carry the sender, time and type.
    kit::test::await(f->admin().doc(u"chats/%1/messages/%2"_s.arg(chat, bad)).update({{"text", 5}}));
    Received got(f->service.getMessages(chat, 20));
    TRY_COMPARE(got.lastTexts(), (QStringList{"This message could not be displayed.", "fine"}));
    const MessageModel placeholder = got.lists.back().front();
    QCOMPARE(placeholder.id, bad);
    QCOMPARE(placeholder.senderId, f->bola);
    QCOMPARE(placeholder.timestamp, kit::FakeClock::defaultStart().toLocalTime().addSecs(2));
    QCOMPARE(placeholder.type, MessageType::text);
    QVERIFY(recorded.contains(u"ChatService.getMessages: malformed message "_s + bad));
  }

  void ownSendIsMarkedUntilConfirmed() {
    // Listening starts before the send, since the pending state may be gone by the time
    // sendMessage finishes.
    Received got(f->service.getMessages(chat, 20));
    TRY_VERIFY(!got.lists.empty());
    const MessageModel sent = kit::test::await(f->service.sendMessage(chat, "hi"));
    f->settle();
    bool sawPending = false;
    // The search covers the earlier lists too, because the confirmed copy replaces the pending one
    // in later lists.
    for (const auto &list : got.lists)
      for (const MessageModel &m : list) sawPending |= m.id == sent.id && m.isPendingWrite;
    QVERIFY(sawPending);
    TRY_VERIFY(!got.lists.back().isEmpty() && got.lists.back().front().id == sent.id &&
               !got.lists.back().front().isPendingWrite);
    // One entry in total: the confirmed message takes the place of the pending one and is not
    // added beside it.
    QCOMPARE(got.lists.back().size(), 1);
  }

  void expiredMessagesAreNeverListed() {
    const QDateTime now = kit::Clock::now();
    stamped("plain", 1);
    // An expiry equal to the current time already counts as expired.
    stamped("expired", 2, {{"expiresAt", kit::Timestamp::fromDateTime(now)}});
    stamped("soon gone", 3, {{"expiresAt", kit::Timestamp::fromDateTime(now.addSecs(10))}});
    Received got(f->service.getMessages(chat, 20));
    TRY_COMPARE(got.lastTexts(), (QStringList{"soon gone", "plain"}));
    // Nothing is written here. Moving the clock to the exact expiry has to be enough to make the
    // open stream deliver a shorter list.
    f->tb().clock()->advance(10s);
    talvik::test::runQueuedWork();
    QCOMPARE(got.lastTexts(), QStringList{"plain"});
  }

  void outsidersSeeNoMessages() {
    // The chat belongs to bola and cem, so ada, for whom the service acts, is not a member.
    const QString theirs = f->seedChat({f->bola, f->tb().ensureAccount("cem")});
    f->seedMessage(theirs, {{"senderId", f->bola}, {"text", "private"}, {"timestamp", kit::isoLocal(kit::Clock::now())},
                            {"serverTime", kit::Clock::nowTimestamp()}});
    Received got(f->service.getMessages(theirs, 20));
    talvik::test::runQueuedWork();
    // Getting no list at all passes as well as getting empty ones; what counts is that no message
    // is delivered.
    for (const auto &list : got.lists) QVERIFY(list.isEmpty());
  }
};

TALVIK_TEST(ChatStreamTest)
#include "tst_chat_stream.moc"
