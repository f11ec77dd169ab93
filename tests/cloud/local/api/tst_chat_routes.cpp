/*
 * Runs chat searches through the API client against a test cloud and checks which messages come
 * back, in what order, and when the route refuses. Each test builds its own SearchChats, which
 * signs in as Ada and commits a fixed set of chats and messages to the store. Searches then go out
 * as whoever signed in last, so a test changes the point of view by calling signInAs between two
 * searches.
 */
#include <QTest>

#include "support/cloud_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using talvik::test::CloudTestbed;

namespace chat_search_route_tests {

using cloud::local::Caller;
using cloud::local::Write;

// Ada is in p1 and g1 but not in x1. The texts are chosen so that one query, "hello", meets a
// match that must be left out for each reason: recalled, expired, or in a chat the caller does not
// belong to.
struct SearchChats {
  SearchChats() {
    ada = bed.signInAs("ada");
    bola = bed.client("bola").uid();
    carl = bed.client("carl").uid();
    put("users/" + bola, {{"displayName", "Bola Ade"}});
    put("chats/p1", {{"participants", kit::List{ada, bola}}, {"isGroup", false}});
    put("chats/g1", {{"participants", kit::List{ada, bola, carl}}, {"isGroup", true}, {"groupName", "Family"}});
    put("chats/x1", {{"participants", kit::List{bola, carl}}, {"isGroup", false}});
    // One reading of the clock serves all messages, and they lie at least 10 seconds apart, so the
    // expected order cannot depend on how fast the setup runs.
    const qint64 now = kit::Clock::nowMs();
    message("p1/messages/m1", bola, "Hello there", now - 60'000);
    message("p1/messages/recalled", ada, "hello again", now - 50'000, {{"deletedAt", "2026-01-15T10:00:00.000"}});
    // Expired 1 ms before `now`, so it is already gone at the first search; the next message has
    // an hour left and must still be found.
    message("p1/messages/expired", ada, "hello, soon gone", now - 40'000, {{"expiresAt", kit::Timestamp::fromMillis(now - 1)}});
    message("p1/messages/lasting", ada, "hello for a while", now - 30'000, {{"expiresAt", kit::Timestamp::fromMillis(now + 3'600'000)}});
    message("g1/messages/m2", carl, "say HELLO to grandma", now - 20'000);
    // The text does not match here; only the second poll option does, so finding this message
    // shows that options are searched too.
    message("g1/messages/poll", carl, "Lunch?", now - 10'000, {{"type", "poll"}, {"pollOptions", kit::List{"rice", "hello fresh"}}});
    message("x1/messages/m3", carl, "hello Bola, just us", now);
  }
  void put(const QString &path, const kit::Map &data) {
    // Committed with server rights rather than as the signed-in user, since the set includes a
    // chat and messages Ada has no part in.
    bed.cloud().store().commit({Write::set(path, data, true)}, Caller::serverRights());
  }
  void message(const QString &path, const QString &from, const QString &text, qint64 atMs, const kit::Map &extra = {}) {
    // The `timestamp` is the same for each message and only `serverTime` differs, so newest-first
    // order in the results has to come from `serverTime`.
    kit::Map m{{"senderId", from}, {"senderDisplayName", ""}, {"text", text}, {"type", "text"}, {"status", "sent"},
               {"timestamp", "2026-01-15T10:00:00.000"}, {"serverTime", kit::Timestamp::fromMillis(atMs)}};
    // Added last so that an extra field replaces a default: the poll's type "poll" takes the place
    // of "text".
    for (const auto &e : extra) m.insert(e.key, e.value);
    put("chats/" + path, m);
  }
  cloud::ApiReply search(const QString &q) {
    cloud::ApiCallOptions options;
    options.query = {{"q", q}};
    return kit::test::await(bed.api().get("/chats/search", options));
  }

  CloudTestbed bed;
  QString ada, bola, carl;
};

}  // namespace chat_search_route_tests

using chat_search_route_tests::SearchChats;

class ChatSearchRouteTest : public QObject {
  Q_OBJECT
 private slots:
  void findsOnlyTheCallersLiveMessages() {
    SearchChats f;
    const auto reply = f.search("  hello ");
    QCOMPARE(reply.status, 200);
    const kit::Map body = reply.body.asMap();
    QCOMPARE(body["status"].optBool(), std::optional<bool>(true));
    QCOMPARE(body["truncated"].optBool(), std::optional<bool>(false));
    QStringList ids;
    for (const kit::Value &hit : body["results"].asList()) ids << hit["messageId"].asString();
    // Newest first; never a recalled or disappeared message, nor one of a chat Ada is not in.
    QCOMPARE(ids, (QStringList{"poll", "m2", "lasting", "m1"}));

    // By the order just checked, index 1 is m2 from the group and index 3 is m1 from the direct
    // chat.
    const kit::List results = body["results"].asList();
    const kit::Value &group = results[1];
    QCOMPARE(group["chatId"].asString(), QString("g1"));
    QCOMPARE(group["isGroup"].optBool(), std::optional<bool>(true));
    QCOMPARE(group["title"].asString(), QString("Family"));
    QCOMPARE(group["snippet"].asString(), QString("say HELLO to grandma"));
    QCOMPARE(group["senderId"].asString(), f.carl);
    const kit::Value &direct = results[3];
    QCOMPARE(direct["title"].asString(), QString("Bola Ade"));  // the other person, as Ada sees the chat
    QCOMPARE(direct["otherUid"].asString(), f.bola);
    QCOMPARE(direct["isGroup"].optBool(), std::optional<bool>(false));
    QVERIFY(kit::parseIso(direct["timestamp"].asString()).has_value());
    QCOMPARE(results[0]["type"].asString(), QString("poll"));

    // Bola, in the other chats, sees her own set; a one-letter query finds nothing.
    f.bed.signInAs("bola");
    const kit::Map asBola = f.search("hello").body.asMap();
    QCOMPARE(asBola["results"].asList().front()["messageId"].asString(), QString("m3"));
    QCOMPARE(asBola["results"].asList().front()["title"].asString(), QString("Carl"));
    QCOMPARE(f.search("h").body["results"].asList().size(), size_t(0));
  }

  void refusesStrangersAndBursts() {
    SearchChats f;
    cloud::ApiCallOptions anonymous;
    anonymous.withToken = false;
    anonymous.query = {{"q", "hello"}};
    QCOMPARE(kit::test::await(f.bed.api().get("/chats/search", anonymous)).status, 401);

    int answered = 0;
    cloud::ApiReply last;
    // Stops at the first reply that is not 200 and keeps it in `last`: 20 searches are answered
    // and the 21st is refused. The bound of 40 ends the loop if no refusal comes.
    for (int i = 0; i < 40 && (last = f.search("hello")).status == 200; ++i) ++answered;
    QCOMPARE(answered, 20);
    QCOMPARE(last.status, 429);
    QCOMPARE(last.body["message"].asString(), QString("Too many searches at once. Give it a minute."));
    // Another person's searches are counted apart.
    f.bed.signInAs("carl");
    QCOMPARE(f.search("hello").status, 200);
  }
};

TALVIK_TEST(ChatSearchRouteTest)
#include "tst_chat_routes.moc"
