/*
 * Checks how ChatService files reports on people and messages, and how it searches messages in one
 * chat and across all chats. init() gives each test a chat "c" between Ada and Bola, and the tests
 * read saved reports back from the reports collection. Search in one chat runs on messages written
 * through the bed, while search across chats goes over HTTP to a scripted server, whose replies
 * must be set before the call. failureOf() turns a failed call into its sentence and a successful
 * one into an empty string.
 */
#include <QTest>

#include "chats_fixture.h"
#include "kit/clock.h"
#include "support/scripted_http_server.h"
#include "support/test_main.h"

using chatstest::ChatsBed;
using chatstest::failureOf;
using talvik::test::ScriptedReply;

class ReportsAndSearchTest : public QObject {
  Q_OBJECT

  std::unique_ptr<ChatsBed> bed;
  ChatService service;
  QString ada, bola;

  talvik::test::ScriptedHttpServer &scripted() {
    auto &server = bed->cloud.scripted();
    // Both accounts' clients are pointed at the scripted server, so its replies are registered
    // under paths that start with /api. A test that skips scripted() leaves the clients at their
    // usual base URL.
    for (const char *name : {"ada", "bola"})
      bed->person(name).client->api().setBaseUrl(server.baseUrl() + QStringLiteral("/api"));
    return server;
  }

 private slots:
  void init() {
    bed = std::make_unique<ChatsBed>();
    ada = bed->uid("ada");
    bola = bed->uid("bola");
    // Reporting needs the reporter among the participants, so this chat is the precondition of the
    // successful reports below.
    bed->write("chats/c", {{"participants", kit::Value(QStringList{ada, bola})}});
  }
  void cleanup() { bed.reset(); }

  void reportingAPerson_data() {
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("stored");
    // The label is trimmed, lower-cased and joined with underscores, which gives the same form as
    // a code passed in directly.
    QTest::newRow("label with spaces") << " Scam or Fraud " << "scam_or_fraud";
    QTest::newRow("code") << "inappropriate_content" << "inappropriate_content";
    QTest::newRow("other") << "Other" << "other";
    // An empty stored value marks a reason that must be refused.
    QTest::newRow("unknown") << "abuse" << "";
  }
  void reportingAPerson() {
    QFETCH(QString, reason);
    QFETCH(QString, stored);
    bed->actAs("ada");
    // The details are three spaces and are stored as an empty string, so blank details do not stop
    // a report.
    const QString failure = failureOf(service.reportUser("c", "   ", reason, bola));
    const auto reports = bed->all("reports");
    if (stored.isEmpty()) {
      QCOMPARE(failure, QStringLiteral("Choose a report reason."));
      QVERIFY(reports.empty());
      return;
    }
    QCOMPARE(failure, QString());
    QCOMPARE(reports.size(), size_t(1));
    const kit::Map r = reports.front().data();
    // Comparing the whole key list makes the test fail on an added field as well as on a missing
    // one.
    QCOMPARE(r.keys(), (QStringList{"type", "chatId", "reportedUserId", "reason", "details", "reporterId", "status",
                                    "createdAt"}));
    QCOMPARE(r["type"].asString(), QStringLiteral("user"));
    QCOMPARE(r["reason"].asString(), stored);
    QCOMPARE(r["details"].asString(), QString());
    QCOMPARE(r["reporterId"].asString(), ada);
    QCOMPARE(r["reportedUserId"].asString(), bola);
    QCOMPARE(r["status"].asString(), QStringLiteral("open"));
    // The trailing Z marks the time as UTC.
    QVERIFY(r["createdAt"].asString().endsWith(u'Z'));
  }

  void reportsOnlyFromOwnChats() {
    bed->actAs("ada");
    QCOMPARE(failureOf(service.reportUser("c", "", "spam", ada)), QStringLiteral("You cannot report yourself."));
    // A chat that does not exist gets the same sentence as a chat the reporter is not in.
    QCOMPARE(failureOf(service.reportUser("missing", "", "spam", bola)),
             QStringLiteral("You can only report from your own chats."));
    bed->write("chats/c", {{"participants", kit::Value(QStringList{bola})}});  // Ada was removed
    QCOMPARE(failureOf(service.reportUser("c", "", "spam", bola)), QStringLiteral("You can only report from your own chats."));
    bed->signOut();
    // Chat "c" no longer lists Ada at this point, yet the sentence is about the missing user: that
    // check comes before the one on participants.
    QCOMPARE(failureOf(service.reportUser("c", "", "spam", bola)), QStringLiteral("No authenticated user"));
    // None of the four refused calls may leave a report behind.
    QVERIFY(bed->all("reports").empty());
  }

  void reportingAMessage() {
    const QString longText(300, u'x');
    // 300 characters are more than a report's preview holds, so the cut can be checked at the end
    // of this test.
    bed->write("chats/c/messages/m1", {{"senderId", bola}, {"text", longText}, {"type", "document"}});
    bed->write("chats/c/messages/m2", {{"senderId", ada}, {"text", "mine"}, {"type", "text"}});
    bed->actAs("ada");
    // These models repeat what the stored messages say, as the app would hold them after loading
    // the chat.
    const MessageModel theirs = MessageModel::fromMap("m1", {{"senderId", bola}, {"text", longText}, {"type", "document"}});
    const MessageModel mine = MessageModel::fromMap("m2", {{"senderId", ada}, {"text", "mine"}});
    QCOMPARE(failureOf(service.reportMessage("c", "", mine, "spam")), QStringLiteral("You cannot report your own message."));
    QCOMPARE(failureOf(service.reportMessage("c", " rude ", theirs, "Harassment")), QString());
    // The answer is kept per message: m1 has been reported, while the refused report on m2 left no
    // trace.
    QVERIFY(kit::test::await(service.hasReportedMessage("c", "m1")));
    QVERIFY(!kit::test::await(service.hasReportedMessage("c", "m2")));
    // A different reason does not make it a new report; the same person can report a message once.
    QCOMPARE(failureOf(service.reportMessage("c", "", theirs, "spam")),
             QStringLiteral("You have already reported this message. Talvik's team will review it."));
    const auto reports = bed->all("reports");
    // "Document: " takes 10 units, so the first 237 units are that label and 227 x's. The three
    // dots bring the preview to 240.
    QCOMPARE(reports.size(), size_t(1));
    const kit::Map r = reports.front().data();
    QCOMPARE(r["type"].asString(), QStringLiteral("message"));
    QCOMPARE(r["messageId"].asString(), QStringLiteral("m1"));
    QCOMPARE(r["messageSenderId"].asString(), bola);
    QCOMPARE(r["reportedUserId"].asString(), bola);
    QCOMPARE(r["reason"].asString(), QStringLiteral("harassment"));
    QCOMPARE(r["details"].asString(), QStringLiteral("rude"));
    QCOMPARE(r["messageType"].asString(), QStringLiteral("document"));
    // The reply preview of a document keeps its whole name; the report cuts it to 240 units.
    QCOMPARE(r["messagePreview"].asString(), (QStringLiteral("Document: ") + longText).left(237) + QStringLiteral("..."));
  }

  void searchingOneChatOnTheDevice() {
    // The messages share one timestamp and differ in serverTime, one second apart per step. The
    // newest-first order expected below can therefore come only from serverTime.
    auto message = [&](const QString &id, int second, kit::Map fields) {
      fields.insert("senderId", bola);
      fields.insert("timestamp", "2026-12-01T10:00:00.000");
      fields.insert("serverTime", kit::Timestamp::fromMillis(1'700'000'000'000 + second * 1000));
      // A default that leaves the poll's own type in place.
      if (!fields.contains("type")) fields.insert("type", "text");
      bed->write("chats/c/messages/" + id, fields);
    };
    message("plain", 1, {{"text", "See you at the Market"}});
    // Contains the word but is deleted, so it must not be found.
    message("recalled", 2, {{"text", "market secrets"}, {"deletedAt", "2026-12-01T10:05:00.000"}});
    message("reply", 3, {{"text", "yes"}, {"replyToText", "Which market?"}});
    // The question does not contain the word; the match comes from one of the options.
    message("poll", 4, {{"text", "Where?"}, {"type", "poll"}, {"pollOptions", kit::List{"Home", "Market square"}}});
    // Accents are not folded: "Márket" does not match "market".
    message("accented", 5, {{"text", "Márket day"}});
    // 1'000 ms after the epoch is long past, so this message has expired.
    message("expired", 6, {{"text", "market now"}, {"expiresAt", kit::Timestamp::fromMillis(1'000)}});
    // A list where a string belongs must be passed over without ending the search.
    message("malformed", 7, {{"text", kit::List{"market"}}});
    auto &probe = *bed->actAs("ada").probe;

    QStringList ids;
    // The query is trimmed and compared without regard to case, so it finds "Market" and "market"
    // alike.
    for (const MessageModel &m : kit::test::await(service.searchMessages("c", " MARKET "))) ids << m.id;
    QCOMPARE(ids, (QStringList{"poll", "reply", "plain"}));  // newest first

    probe.queries.clear();
    QVERIFY(kit::test::await(service.searchMessages("c", " m ")).isEmpty());
    QVERIFY(probe.queries.empty());
  }

  void searchingAllChatsAsksTheBackend() {
    auto &server = scripted();
    // The three results are a complete hit, an entry that is no map at all, and a hit with several
    // fields missing and a time that cannot be parsed.
    server.reply("GET", "/api/chats/search",
                 ScriptedReply::ofJson(kit::Map{
                     {"status", true},
                     {"truncated", true},
                     {"results", kit::List{kit::Map{{"chatId", "c"},
                                                    {"messageId", "m1"},
                                                    {"isGroup", "true"},
                                                    {"title", "Bola"},
                                                    {"otherUid", bola},
                                                    {"timestamp", "2026-12-01T09:30:00.000Z"},
                                                    {"snippet", "hello there"},
                                                    {"senderId", bola}},
                                           kit::Value("not a hit"),
                                           kit::Map{{"chatId", "g"}, {"isGroup", true}, {"timestamp", "yesterday"}}}}}));
    bed->actAs("ada");
    const ChatMessageSearch found = kit::test::await(service.searchAllMessages("  hello "));
    const auto request = server.last();
    QCOMPARE(request.queryValue("q"), QStringLiteral("hello"));
    QVERIFY(request.header("authorization").startsWith("Bearer "));
    QVERIFY(found.truncated);
    // The plain string is dropped and the incomplete hit is kept.
    QCOMPARE(found.hits.size(), 2);
    const ChatMessageHit &hit = found.hits[0];
    QCOMPARE(hit.chatId, QStringLiteral("c"));
    QCOMPARE(hit.messageId, QStringLiteral("m1"));
    QVERIFY(!hit.isGroup);  // only the boolean true makes a group
    QCOMPARE(hit.title, QStringLiteral("Bola"));
    QCOMPARE(hit.otherUid, bola);
    QCOMPARE(hit.snippet, QStringLiteral("hello there"));
    // QDateTime compares moments, so this holds in whatever time zone the test runs.
    QCOMPARE(hit.timestamp, QDateTime(QDate(2026, 12, 1), QTime(9, 30), Qt::UTC).toLocalTime());
    QVERIFY(found.hits[1].isGroup);
    // "yesterday" falls back to the epoch instead of costing the hit, and the missing message id
    // becomes an empty string.
    QCOMPARE(found.hits[1].timestamp.toMSecsSinceEpoch(), qint64(0));
    QCOMPARE(found.hits[1].messageId, QString());
  }

  void messageSearchFailures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("sentence");
    // For 429 the app's own sentence replaces the server's message; for the 403 below, the
    // server's message is shown as it is.
    QTest::newRow("too many") << 429 << QByteArray(R"({"status":false,"message":"Slow down"})")
                              << "Too many searches at once. Give it a minute.";
    // The HTTP status is fine here. The false status in the body is what makes it a failure.
    QTest::newRow("refused, no message") << 200 << QByteArray(R"({"status":false})") << "Could not search your messages.";
    QTest::newRow("refused with message") << 403 << QByteArray(R"({"message":"Not yours"})") << "Not yours";
    QTest::newRow("not JSON") << 500 << QByteArray("<html>") << "Could not search your messages.";
    // This is valid JSON, but a list and not the expected map, so it ends in the general sentence.
    QTest::newRow("a list") << 200 << QByteArray("[1,2]") << "Could not search your messages.";
  }
  void messageSearchFailures() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, sentence);
    // The body is labelled as JSON even in the HTML row, so the failure has to come from reading
    // the content.
    scripted().reply("GET", "/api/chats/search", ScriptedReply::ofBytes(body, "application/json", status));
    bed->actAs("ada");
    QCOMPARE(failureOf(service.searchAllMessages("hello")), sentence);
  }

  void aShortQueryOrNoUserAsksNothing() {
    auto &server = scripted();
    bed->actAs("ada");
    // One letter after trimming gives an empty result, not a failure, and no request goes out.
    const ChatMessageSearch none = kit::test::await(service.searchAllMessages(" h "));
    QVERIFY(none.hits.isEmpty());
    QVERIFY(!none.truncated);
    QVERIFY(server.requests().empty());
    bed->signOut();
    // The query is long enough this time, so the refusal is due to the missing user, and it comes
    // before a request is made.
    QCOMPARE(failureOf(service.searchAllMessages("hello")), QStringLiteral("Sign in again to search your messages."));
    QVERIFY(server.requests().empty());
  }
};

TALVIK_TEST(ReportsAndSearchTest)
#include "tst_reports_and_search.moc"
