// The console's reports and deletion-request queues: what their records read, the report action call's
// wire form, and the two screens following their live lists and deciding through the server.
#include <QCryptographicHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "app/admin/admin_service.h"
#include "app/admin/people/admin_account_deletion_requests_screen.h"
#include "app/admin/people/admin_report_records.h"
#include "app/admin/people/admin_reports_screen.h"
#include "app/common/app_loading_states.h"
#include "kit/errors.h"
#include "kit/ui/controls.h"
#include "support/app_screen.h"
#include "support/scripted_http_server.h"
#include "support/test_main.h"
#include "support/wait.h"

using kit::test::await;
using talvik::test::AppScreenFixture;
using talvik::test::ScriptedReply;

namespace admin_reports_tests {

// Carol, signed in and staff; Ada and Bola share a chat in which Ada wrote m1.
struct Console : AppScreenFixture {
  // The fixture is the base class, so the test bed is ready before the constructor below asks it
  // for these ids.
  QString carol, ada, bola;
  // The ids come first because the documents below are built from them. Ada and Bola are clients
  // of the same bed with their own sign-in, which lets a test act as one of them while Carol's
  // screen is open.
  Console() {
    carol = bed.signInAs("carol");
    ada = bed.client("ada").uid();
    bola = bed.client("bola").uid();
    serverSet("users/" + carol, {{"isAdmin", true}});
    serverSet("chats/p1", {{"participants", kit::List{ada, bola}}, {"isGroup", false}});
    serverSet("chats/p1/messages/m1", {{"senderId", ada}, {"text", "send me your PIN"}, {"type", "text"}});
  }
  // Fields are merged into the stored document, so a later call can change the status alone and
  // leave the rest of a report as it was. The write goes through the admin client and is waited
  // for.
  void serverSet(const QString &path, const kit::Map &fields) { await(bed.admin().doc(path).set(fields, cloud::SetOptions::mergeAll())); }
  // A document that does not exist gives an empty map, so its fields compare as missing.
  kit::Map serverGet(const QString &path) {
    const auto snap = await(bed.admin().doc(path).get());
    return snap.exists() ? snap.data() : kit::Map{};
  }
  // A complete open report by Bola about Ada's message m1. Tests vary the time and the reason, and
  // change other fields with a second merged write.
  kit::Map report(const QString &createdAt, const QString &reason = "scam_or_fraud") const {
    return {{"type", "message"}, {"chatId", "p1"}, {"messageId", "m1"}, {"messageSenderId", ada}, {"reportedUserId", ada},
            {"reason", reason}, {"details", "Asked for my PIN"}, {"messagePreview", "send me your PIN"},
            {"messageType", "text"}, {"reporterId", bola}, {"status", "open"}, {"createdAt", createdAt}};
  }
  // This finds a dialog by name whether or not it is visible, so it serves to wait for one to
  // appear and not to prove that one has closed.
  QWidget *dialog(const QString &name) { return nav->findChild<QWidget *>(name); }
};

// Cards hidden by a filter are left out, judged relative to the screen. The ids are sorted, so the
// comparisons below say which cards are shown and nothing about their order on the page. The last
// two parameters let the deletion queue use the same helper.
QStringList cardIds(QWidget *screen, const char *name = "reportCard", const char *key = "reportId") {
  QStringList out;
  for (QWidget *card : screen->findChildren<QWidget *>(QString::fromLatin1(name)))
    if (card->isVisibleTo(screen)) out << card->property(key).toString();
  out.sort();
  return out;
}

// Hidden cards are found too, and an unknown id gives null.
QWidget *cardOf(QWidget *screen, const QString &id, const char *name = "reportCard", const char *key = "reportId") {
  for (QWidget *card : screen->findChildren<QWidget *>(QString::fromLatin1(name)))
    if (card->property(key).toString() == id) return card;
  return nullptr;
}

// A null root or a missing label gives an empty string, so this can be wrapped around cardOf
// without a check in between.
QString labelText(QWidget *root, const QString &name) {
  auto *l = root ? root->findChild<QLabel *>(name) : nullptr;
  return l ? l->text() : QString();
}

}  // namespace admin_reports_tests

using admin_reports_tests::Console;
using admin_reports_tests::cardIds;
using admin_reports_tests::cardOf;
using admin_reports_tests::labelText;

// Each test that opens a screen builds its own Console, so the reports and the scripted replies of
// one test are not seen by another.
class AdminReportsTest : public QObject {
  Q_OBJECT
 private slots:
  // Content can be opened when the ids belonging to the report's type are present: a post needs
  // postId, a video needs videoId and is not helped by a postId, and a message needs both its chat
  // and its own id. A report on a user has no content, even with both message ids filled in.
  void reportContent_data() {
    QTest::addColumn<kit::Map>("data");
    QTest::addColumn<bool>("openable");
    QTest::newRow("post") << kit::Map{{"type", "feed_post"}, {"postId", "p"}} << true;
    QTest::newRow("post without id") << kit::Map{{"type", "feed_post"}} << false;
    QTest::newRow("video") << kit::Map{{"type", "explore_video"}, {"videoId", "v"}} << true;
    QTest::newRow("video with a post id") << kit::Map{{"type", "explore_video"}, {"postId", "p"}} << false;
    QTest::newRow("message") << kit::Map{{"type", "message"}, {"chatId", "c"}, {"messageId", "m"}} << true;
    QTest::newRow("message without its id") << kit::Map{{"type", "message"}, {"chatId", "c"}} << false;
    QTest::newRow("user") << kit::Map{{"type", "user"}, {"chatId", "c"}, {"messageId", "m"}} << false;
  }
  void reportContent() {
    QFETCH(kit::Map, data);
    QFETCH(bool, openable);
    QCOMPARE(AdminReport::fromDoc("r", data).hasContent(), openable);
  }

  void recordsReadAsStored() {
    // A document without fields still makes a record: it has its id and an empty status, which is
    // not turned into "open".
    const AdminReport bare = AdminReport::fromDoc("r9", {});
    QCOMPARE(bare.id, QStringLiteral("r9"));
    QCOMPARE(bare.status, QString());
    // A number stored in a text field reads as its text; a map there fails the whole record.
    QCOMPARE(AdminReport::fromDoc("r", {{"messageType", 3}}).messageType, QStringLiteral("3"));
    QVERIFY_THROWS_EXCEPTION(kit::FormatError, AdminReport::fromDoc("r", {{"reason", kit::Map{{"a", 1}}}}));

    // The uid falls back to the document's id when it is missing or blank. A uid with other
    // characters is kept as stored, blanks included: " u1 " is not trimmed.
    QCOMPARE(AdminAccountDeletionRequest::fromDoc("doc", {}).uid, QStringLiteral("doc"));
    QCOMPARE(AdminAccountDeletionRequest::fromDoc("doc", {{"uid", "   "}}).uid, QStringLiteral("doc"));
    QCOMPARE(AdminAccountDeletionRequest::fromDoc("doc", {{"uid", " u1 "}}).uid, QStringLiteral(" u1 "));
    const auto request = AdminAccountDeletionRequest::fromDoc(
        "u1", {{"email", "Ada@Test.Talvik"}, {"displayName", "Ada"}, {"reason", "Moving"}, {"status", "canceled"}});
    // The search text joins uid, email, name, reason and status in lower case with single spaces.
    // This is why typing a status word finds a request.
    QCOMPARE(request.searchableText(), QStringLiteral("u1 ada@test.talvik ada moving canceled"));
  }

  void labels() {
    QCOMPARE(AdminReportsScreen::titleCase(""), QStringLiteral("Unknown"));
    // Underscores become spaces and the first letter is raised, so "in_review" reads "In review".
    // An empty word becomes "Unknown".
    QCOMPARE(AdminReportsScreen::titleCase("in_review"), QStringLiteral("In review"));
    QCOMPARE(AdminReportsScreen::reasonLabel("inappropriate_content"), QStringLiteral("Inappropriate content"));
    QCOMPARE(AdminReportsScreen::reasonLabel(""), QStringLiteral("Unspecified reason"));
    // A reason that has no label is shown by its own code, and just the empty one gets a general
    // sentence.
    QCOMPARE(AdminReportsScreen::reasonLabel("abuse"), QStringLiteral("abuse"));
    QCOMPARE(AdminReportsScreen::cardTitle(AdminReport::fromDoc("r", {{"type", "feed_post"}})), QStringLiteral("User report"));
    QCOMPARE(AdminReportsScreen::cardTitle(AdminReport::fromDoc("r", {{"type", "explore_video"}})), QStringLiteral("Video report"));
  }

  // The action is the server's: the call's path, body and sentences against a scripted reply.
  void actingOnAReportSendsItsWireForm() {
    Console f;
    auto &server = f.bed.scripted();
    // API calls now go to the scripted server, which records each request and answers with the
    // replies queued for it.
    f.bed.api().setBaseUrl(server.baseUrl() + "/api");
    // The slash in the id is deliberate test data: it has to travel as %2F. Sent as it is, it
    // would split the id into two path segments and name another address.
    const AdminReport report = AdminReport::fromDoc("r/1", {{"status", "open"}});
    // The reply is queued under the decoded path, while the check below looks at the raw one,
    // where the escaping can be seen.
    server.replyOnce("POST", "/api/admin/reports/r/1/action", ScriptedReply::ofJson(kit::Map{{"status", true}}));
    AdminService service;
    await(service.actOnReport(report, "suspend", 7, "Scam messages"));
    const auto &sent = server.requests().back();
    QCOMPARE(sent.rawPath, QByteArray("/api/admin/reports/r%2F1/action"));
    // The whole body is compared, so a field added to it or left out would fail as well as a wrong
    // value.
    QCOMPARE(sent.json().asMap(), kit::Map({{"action", "suspend"}, {"note", "Scam messages"}, {"days", 7}}));
    QVERIFY(sent.header("authorization").startsWith("Bearer "));

    // When a refusal carries a message, that sentence reaches the caller unchanged.
    server.replyOnce("POST", "/api/admin/reports/r/1/action",
                     ScriptedReply::ofJson(kit::Map{{"status", false}, {"message", "Ada is already suspended."}}, 409));
    try {
      await(service.actOnReport(report, "warn", 0, "Be kind"));
      // This line is reached when no exception was thrown; without it the test would pass although
      // the call had reported success.
      QFAIL("a refusal is a failure");
    } catch (const kit::UserError &e) {
      QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Ada is already suspended."));
    }
    // The text "true" is not the boolean true, so the call counts as failed even though the reply
    // arrived normally. It has no message, so the service's general sentence is used.
    server.replyOnce("POST", "/api/admin/reports/r/1/action", ScriptedReply::ofJson(kit::Map{{"status", "true"}}));
    try {
      await(service.actOnReport(report, "remove_content", 0, "Scam"));
      QFAIL("a status that is not the boolean true is a failure");
    } catch (const kit::UserError &e) {
      QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Could not act on this report."));
    }
    // The outcome of a close is checked before anything is sent.
    const auto before = server.requests().size();
    try {
      await(service.resolveReport(report, "note", "open"));
      QFAIL("an open outcome is refused");
    } catch (const kit::UserError &e) {
      QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Choose a valid report outcome."));
    }
    QCOMPARE(server.requests().size(), before);
  }

  // A report Bola files shows in Carol's open queue as it is stored; she resolves it and it leaves.
  void aNewReportShowsLiveAndIsResolved() {
    Console f;
    f.serverSet("reports/old", f.report("2026-12-18T09:00:00.000Z", "spam"));
    f.serverSet("reports/done", f.report("2026-12-18T08:00:00.000Z"));
    // This second write merges into the first: the report keeps its sender, reason and time and
    // becomes a dismissed one.
    f.serverSet("reports/done", {{"status", "dismissed"}, {"resolution", "Not a scam"}});
    // The two arguments are the status and reason filters the screen starts with, here open
    // reports of any reason.
    auto *screen = f.open<AdminReportsScreen>([] { return new AdminReportsScreen("open", "all"); });
    QCOMPARE(screen->title(), QStringLiteral("Report Moderation"));
    TRY_COMPARE(screen->shownState(), QStringLiteral("list"));
    TRY_COMPARE(cardIds(screen), QStringList{"old"});
    // The counts cover the whole list and not just the cards shown. The chip beside them reads
    // shown / loaded, so one open report out of two gives "1 / 2".
    QCOMPARE(labelText(screen, "reportStatusCounts"), QStringLiteral("1 open | 0 resolved | 1 dismissed"));
    QCOMPARE(labelText(screen, "reportCountChip"), QStringLiteral("1 / 2"));

    // Filed from Bola's own app, through the rules.
    // Filed as the chat files it: under the id of its reporter and message.
    const QString fresh = QStringLiteral("msg_") + f.bola + u'_' +
                          QString::fromLatin1(QCryptographicHash::hash("p1/m1", QCryptographicHash::Sha256).toHex().left(32));
    await(f.bed.client("bola").firestore().collection("reports").doc(fresh).set(f.report("2026-12-19T10:00:00.000Z")));
    // The new card appears without a reload. It stands first here because the helper sorts by id
    // and "msg_" comes before "old".
    TRY_COMPARE(cardIds(screen), QStringList({fresh, "old"}));
    QWidget *card = cardOf(screen, fresh);
    QCOMPARE(labelText(card, "reportTitle"), QStringLiteral("Message report"));
    QCOMPARE(labelText(card, "reportReason"), QStringLiteral("Scam or fraud"));
    for (const char *button : {"removeContent", "warnAuthor", "suspendAuthor", "dismissReport", "resolveReport"})
      QVERIFY2(talvik::test::visibleButton(card, QString::fromLatin1(button)), button);

    // The spam chip keeps only the older one.
    screen->findChild<kit::Chip *>("reasonChip_spam")->click();
    // The chips filter what is already loaded, so the result is compared at once, without waiting.
    QCOMPARE(cardIds(screen), QStringList{"old"});
    // Three reports are loaded by now: the old one, the dismissed one and Bola's. The spam filter
    // leaves one of them.
    QCOMPARE(labelText(screen, "reportCountChip"), QStringLiteral("1 / 3"));
    screen->findChild<kit::Chip *>("reasonChip_all")->click();

    talvik::test::visibleButton(cardOf(screen, fresh), "resolveReport")->click();
    TRY_VERIFY(f.dialog("reportNoteDialog"));
    // The blanks around the note are there to be trimmed: the stored resolution below has none.
    f.dialog("reportNoteDialog")->findChild<QPlainTextEdit *>("noteEdit")->setPlainText("  Warned Ada by phone. ");
    talvik::test::visibleButton(f.dialog("reportNoteDialog"), "noteConfirm")->click();
    TRY_COMPARE(f.snackText(), QStringLiteral("Report resolved."));
    // The resolved report leaves by itself, since the screen follows the stored list and still
    // shows open ones.
    TRY_COMPARE(cardIds(screen), QStringList{"old"});
    const kit::Map stored = f.serverGet("reports/" + fresh);
    QCOMPARE(stored.value("status").asString(), QStringLiteral("resolved"));
    QCOMPARE(stored.value("resolution").asString(), QStringLiteral("Warned Ada by phone."));
    // The record names the administrator who closed the report, taken from the signed-in account.
    QCOMPARE(stored.value("reviewedBy").asString(), f.carol);

    // Under "All" the closed card shows its outcome and no buttons.
    screen->findChild<kit::Chip *>("statusChip_all")->click();
    QWidget *closed = cardOf(screen, fresh);
    QVERIFY(closed);
    QVERIFY(!talvik::test::visibleButton(closed, "resolveReport"));
    // A card can hold several context boxes under the same object name, so they are told apart by
    // their label property. One box must have both the label and the text.
    bool outcomeShown = false;
    for (QWidget *box : closed->findChildren<QWidget *>("contextBox"))
      outcomeShown |= box->property("label").toString() == "Outcome" && labelText(box, "contextText") == "Warned Ada by phone.";
    QVERIFY(outcomeShown);
  }

  void aSecondCloseFailsWithTheScreensSentence() {
    Console f;
    f.serverSet("reports/r1", f.report("2026-12-19T10:00:00.000Z"));
    auto *screen = f.open<AdminReportsScreen>([] { return new AdminReportsScreen("open", "all"); });
    TRY_COMPARE(cardIds(screen), QStringList{"r1"});
    // Another administrator closed it a moment ago; this screen has not heard yet.
    talvik::test::visibleButton(cardOf(screen, "r1"), "dismissReport")->click();
    // The order matters: the dialog is opened while the report is still open, and the other close
    // is written before it is confirmed. Written earlier, it could take the card away before its
    // button was pressed.
    TRY_VERIFY(f.dialog("reportNoteDialog"));
    f.serverSet("reports/r1", {{"status", "resolved"}});
    talvik::test::visibleButton(f.dialog("reportNoteDialog"), "noteConfirm")->click();
    TRY_VERIFY(f.snackText().contains("Could not update report."));
    // The first decision stands: the status is still "resolved" and was not overwritten with
    // "dismissed".
    QCOMPARE(f.serverGet("reports/r1").value("status").asString(), QStringLiteral("resolved"));
  }

  void theActionDialogChecksItsFields() {
    Console f;
    f.serverSet("reports/r1", f.report("2026-12-19T10:00:00.000Z"));
    auto &server = f.bed.scripted();
    auto *screen = f.open<AdminReportsScreen>([] { return new AdminReportsScreen("open", "all"); });
    TRY_COMPARE(cardIds(screen), QStringList{"r1"});
    // The address is changed after the cards are shown. From here on the scripted server's request
    // list tells whether the dialog has sent anything, and a single reply is queued for the one
    // valid attempt.
    f.bed.api().setBaseUrl(server.baseUrl() + "/api");
    server.replyOnce("POST", "/api/admin/reports/r1/action", ScriptedReply::ofJson(kit::Map{{"status", true}}));
    talvik::test::visibleButton(cardOf(screen, "r1"), "suspendAuthor")->click();
    TRY_VERIFY(f.dialog("reportActionDialog"));
    // One pointer is used through all the attempts, because a refused confirm leaves the same
    // dialog open.
    QWidget *d = f.dialog("reportActionDialog");
    auto *reason = d->findChild<QPlainTextEdit *>("noteEdit");
    auto *days = d->findChild<QLineEdit *>("actionDays");
    QCOMPARE(days->text(), QStringLiteral("7"));
    // Both fields are set on each attempt, so nothing is left over from the one before. Events are
    // processed once after the click, so the error labels are up to date when they are read.
    const auto tryConfirm = [&](const QString &said, const QString &count) {
      reason->setPlainText(said);
      days->setText(count);
      talvik::test::visibleButton(d, "actionConfirm")->click();
      QCoreApplication::processEvents();
    };
    // The reason is measured after trimming: " ab " has four characters but just two that count,
    // which is too short.
    tryConfirm(" ab ", "7");
    QVERIFY(d->findChild<QLabel *>("actionReasonError")->isVisibleTo(d));
    // The days must be a whole number of at least one. The reason is valid in these attempts, so
    // the days are what stops them.
    for (const char *bad : {"0", "-2", "1.5", ""}) {
      tryConfirm("Scam messages", QString::fromLatin1(bad));
      QVERIFY2(d->findChild<QLabel *>("actionDaysError")->isVisibleTo(d), bad);
    }
    // None of the five refused attempts reached the server.
    QVERIFY(server.requests().empty());
    tryConfirm("  Scam messages ", " 3 ");
    TRY_COMPARE(f.snackText(), QStringLiteral("Author suspended and report resolved."));
    // Both fields are trimmed, and the days are sent as the number 3 and not as the text " 3 ".
    QCOMPARE(server.requests().back().json().asMap(), kit::Map({{"action", "suspend"}, {"note", "Scam messages"}, {"days", 3}}));
  }

  // What a card offers follows what the report names; an empty note closes with the screen's own words.
  void whatEachCardOffers() {
    Console f;
    // The defaults make an open report by Bola, and the given fields replace them: the "blank"
    // report below turns its status from "open" to an empty one.
    const auto put = [&](const QString &id, const kit::Map &fields) {
      kit::Map doc{{"status", "open"}, {"reporterId", f.bola}, {"createdAt", "2026-12-19T10:00:00.000Z"}};
      for (const auto &e : fields) doc.insert(e.key, e.value);
      f.serverSet("reports/" + id, doc);
    };
    // Each report leaves out one thing that a button depends on: "post" has no postId, "chatOnly"
    // has no messageId, and "nobody" names no reported user.
    put("post", {{"type", "feed_post"}, {"reportedUserId", f.ada}});
    put("chatOnly", {{"type", "message"}, {"chatId", "p1"}, {"reportedUserId", f.ada}});
    put("nobody", {{"type", "feed_post"}, {"postId", "p9"}});
    put("blank", {{"type", "user"}, {"status", ""}, {"reportedUserId", f.ada}});
    auto *screen = f.open<AdminReportsScreen>([] { return new AdminReportsScreen("all", "all"); });
    TRY_COMPARE(cardIds(screen), QStringList({"blank", "chatOnly", "nobody", "post"}));
    // The names are gathered in a fixed order and joined, so one comparison covers both the
    // buttons offered and those withheld.
    const auto offers = [&](const QString &id) {
      QStringList out;
      for (const char *b : {"removeContent", "warnAuthor", "suspendAuthor", "dismissReport", "resolveReport"})
        if (talvik::test::visibleButton(cardOf(screen, id), QString::fromLatin1(b))) out << QString::fromLatin1(b);
      return out.join(' ');
    };
    // Removing needs content that can be found, and this post has no id. Warning and suspending
    // need a reported user, which it has.
    QCOMPARE(offers("post"), QStringLiteral("warnAuthor suspendAuthor dismissReport resolveReport"));
    QCOMPARE(offers("chatOnly"), QStringLiteral("warnAuthor suspendAuthor dismissReport resolveReport"));
    // The reverse case: the post can be removed, but there is no author to warn or suspend.
    // Closing the report is possible in both cases.
    QCOMPARE(offers("nobody"), QStringLiteral("removeContent dismissReport resolveReport"));
    // An empty status is not read as open, so the card offers no action, shows "Unknown" and drops
    // out under the open filter below.
    QCOMPARE(offers("blank"), QString());
    QCOMPARE(labelText(cardOf(screen, "blank"), "statusChip"), QStringLiteral("Unknown"));
    // A tile is made for an id that is present and left out for one that is missing, so the card
    // shows the chat but no empty message tile.
    bool chatTile = false, messageTile = false;
    for (QWidget *tile : cardOf(screen, "chatOnly")->findChildren<QWidget *>("detailTile")) {
      chatTile |= tile->property("label").toString() == "Chat ID";
      messageTile |= tile->property("label").toString() == "Message ID";
    }
    QVERIFY(chatTile && !messageTile);
    screen->findChild<kit::Chip *>("statusChip_open")->click();
    QCOMPARE(cardIds(screen), QStringList({"chatOnly", "nobody", "post"}));

    talvik::test::visibleButton(cardOf(screen, "post"), "resolveReport")->click();
    TRY_VERIFY(f.dialog("reportNoteDialog"));
    // The dialog is confirmed with its note untouched. Here an empty note is accepted, unlike the
    // action dialog, which insists on a reason.
    talvik::test::visibleButton(f.dialog("reportNoteDialog"), "noteConfirm")->click();
    TRY_COMPARE(cardIds(screen), QStringList({"chatOnly", "nobody"}));
    QCOMPARE(f.serverGet("reports/post").value("resolution").asString(), QStringLiteral("No additional note."));
  }

  void nonStaffSeeTheListFail() {
    Console f;
    // Carol loses her staff right before the screen opens, so the list is refused and the screen
    // shows its error state rather than an empty queue.
    f.serverSet("users/" + f.carol, {{"isAdmin", false}});
    auto *screen = f.open<AdminReportsScreen>([] { return new AdminReportsScreen("open", "all"); });
    TRY_COMPARE(screen->shownState(), QStringLiteral("error"));
    QCOMPARE(screen->findChild<AppErrorState *>()->title(), QStringLiteral("Could not load reports"));
  }

  void aDeletionRequestIsReviewed() {
    Console f;
    f.serverSet("accountDeletionRequests/" + f.ada, {{"uid", f.ada}, {"email", "ada@test.talvik"}, {"displayName", "Ada"},
                                                     {"reason", "Moving abroad"}, {"status", "open"},
                                                     {"requestedAt", "2026-12-18T09:00:00Z"}});
    // Bola's request has no displayName or email, which the name check below relies on, and it is
    // already canceled, so the queue hides it at first.
    f.serverSet("accountDeletionRequests/" + f.bola, {{"uid", f.bola}, {"status", "canceled"}, {"reason", "Changed my mind"},
                                                      {"requestedAt", "2026-12-17T09:00:00Z"},
                                                      {"canceledAt", "2026-12-17T10:00:00Z"}});
    auto *screen = f.open<AdminAccountDeletionRequestsScreen>();
    QCOMPARE(screen->title(), QStringLiteral("Account Deletion Requests"));
    TRY_COMPARE(cardIds(screen, "deletionRequestCard", "uid"), QStringList{f.ada});
    QCOMPARE(labelText(screen, "deletionStatusCounts"), QStringLiteral("1 open | 0 reviewed | 1 canceled"));
    // Of the two requests loaded, the one still open is shown, so the screen starts on the open
    // ones without being told to.
    QCOMPARE(labelText(screen, "deletionSearchCount"), QStringLiteral("1 / 2"));

    // The status word is found through the search box, whatever its case and blanks.
    screen->findChild<kit::Chip *>("deletionChip_all")->click();
    // "Canceled " is trimmed and lowered before it is looked for, and it is found in Bola's
    // status. The filter was first widened to all, since the search works within the chosen
    // status.
    screen->findChild<QLineEdit *>("deletionSearch")->setText("Canceled ");
    QCOMPARE(cardIds(screen, "deletionRequestCard", "uid"), QStringList{f.bola});
    QCOMPARE(labelText(cardOf(screen, f.bola, "deletionRequestCard", "uid"), "requestName"), QStringLiteral("Talvik user"));
    // A canceled request is closed, so it can no longer be marked reviewed.
    QVERIFY(!talvik::test::visibleButton(cardOf(screen, f.bola, "deletionRequestCard", "uid"), "markReviewed"));
    // The search has to be emptied as well as the chip set back, or Ada's open request would stay
    // filtered out by the word.
    screen->findChild<QLineEdit *>("deletionSearch")->clear();
    screen->findChild<kit::Chip *>("deletionChip_open")->click();

    talvik::test::visibleButton(cardOf(screen, f.ada, "deletionRequestCard", "uid"), "markReviewed")->click();
    TRY_VERIFY(f.dialog("deletionReviewDialog"));
    QWidget *d = f.dialog("deletionReviewDialog");
    // The hint names the person by email, which tells the administrator whose request the note is
    // for.
    QCOMPARE(d->findChild<QPlainTextEdit *>("noteEdit")->placeholderText(),
             QStringLiteral("Record the support outcome for ada@test.talvik."));
    d->findChild<QPlainTextEdit *>("noteEdit")->setPlainText(QString(300, 'n'));
    // The note is limited to 240 characters, and the limit holds for text set in one go as well:
    // of 300 letters the first 240 remain.
    QCOMPARE(d->findChild<QPlainTextEdit *>("noteEdit")->toPlainText().size(), 240);
    // A note of blanks counts as empty, and the request is stored with the screen's standard
    // sentence instead.
    d->findChild<QPlainTextEdit *>("noteEdit")->setPlainText("   ");
    talvik::test::visibleButton(d, "noteConfirm")->click();
    TRY_COMPARE(f.snackText(), QStringLiteral("Deletion request marked reviewed."));
    const kit::Map stored = f.serverGet("accountDeletionRequests/" + f.ada);
    QCOMPARE(stored.value("status").asString(), QStringLiteral("reviewed"));
    QCOMPARE(stored.value("reviewNote").asString(), QStringLiteral("Reviewed for account support follow-up."));
    // Under "open" nothing is left, and the panel stays so the filter can be changed back.
    TRY_VERIFY(screen->findChild<QWidget *>("noMatchingRequests")->isVisibleTo(screen));
    // The panel is checked apart from the cards: if it went away with the last one, there would be
    // no way back to the reviewed requests.
    QVERIFY(screen->findChild<QWidget *>("deletionFilterPanel")->isVisibleTo(screen));
    // Ada's request has moved from the first count to the second, while the canceled one is
    // unchanged; the sum is still two.
    QCOMPARE(labelText(screen, "deletionStatusCounts"), QStringLiteral("0 open | 1 reviewed | 1 canceled"));
  }
};

// As the class lives in a .cpp file, the moc output that makes its slots callable is included
// right after this line.
TALVIK_TEST(AdminReportsTest)
#include "tst_admin_reports.moc"
