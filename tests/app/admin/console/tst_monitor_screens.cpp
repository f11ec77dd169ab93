// The audit log, the dashboard's recent activity and the activity monitor as staff use them: lists that
// follow the cloud live, searched and narrowed on the device, names taken from the people's records,
// and a look at other people's messages that leaves its own audit record.
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/admin/console/admin_audit_screen.h"
#include "app/admin/console/admin_activity_cards.h"
#include "app/admin/console/admin_audit_vocabulary.h"
#include "app/admin/console/admin_card_list.h"
#include "app/admin/console/admin_monitor_records.h"
#include "app/admin/console/admin_observability_screen.h"
#include "app/admin/console/admin_recent_activity_panel.h"
#include "app/common/app_loading_states.h"
#include "cloud/firestore/firestore.h"
#include "kit/errors.h"
#include "kit/ui/controls.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using talvik::test::waitUntil;

namespace monitor_screen_tests {

// The base fixture is built first, so bed exists when the three members below sign in or make
// their accounts, in declared order. Carol is the one signed in; Ada and Bola only have accounts
// until a test signs one of them in.
struct Console : talvik::test::AppScreenFixture {
  QString carol = bed.signInAs(u"carol"_s);
  QString ada = bed.ensureAccount(u"ada"_s);
  QString bola = bed.ensureAccount(u"bola"_s);

  // Carol's staff flag is written before the constructor returns, so a screen opened by a test
  // already finds her to be staff. The fake clock is for tests that must move time by hand.
  explicit Console(bool fakeClock = false) : AppScreenFixture({.fakeClock = fakeClock}, QSize(1100, 900)) {
    put(u"users/"_s + carol, {{"isAdmin", true}, {"displayName", "Carol Staff"}});
  }
  // The write is merged, so a field put earlier on the same path stays, and it is awaited, so the
  // next step already finds it stored.
  void put(const QString &path, const kit::Map &data) { await(bed.admin().doc(path).set(data, cloud::SetOptions::mergeAll())); }
  // The target id is derived from the record id: "a6" gives "target-a6". Times are passed as UTC
  // text of one fixed shape, so their text order is also their time order.
  void audit(const QString &id, const QString &action, const QString &targetType, const QString &createdAt,
             const QString &summary = {}, const kit::Map &metadata = {}) {
    put(u"adminAudit/"_s + id, {{"adminId", carol}, {"action", action}, {"targetType", targetType}, {"targetId", u"target-"_s + id},
                                {"createdAt", createdAt}, {"summary", summary}, {"metadata", metadata}});
  }
  // The four records are one on a report, two on users and one on a business profile, each a day
  // after the last. Tests rely on these numbers and on a1 being the oldest, so a record added here
  // changes their expected counts.
  void seedTrail() {
    audit(u"a1"_s, u"report_resolved"_s, u"report"_s, u"2026-12-01T10:00:00.000Z"_s, u"Spam link"_s, {{"reportType", "spam"}});
    audit(u"a2"_s, u"user_security_reset"_s, u"user"_s, u"2026-12-02T10:00:00.000Z"_s, u"Lost phone"_s);
    audit(u"a3"_s, u"user_verified"_s, u"user"_s, u"2026-12-03T10:00:00.000Z"_s, u"Documents checked"_s,
          {{"previousUserVerified", false}, {"newUserVerified", true}});
    audit(u"a4"_s, u"business_profile_verified"_s, u"businessProfile"_s, u"2026-12-04T10:00:00.000Z"_s, u"Registered"_s,
          {{"businessName", "Zobo Palace"}});
  }
};

// The order of the records is kept, so a comparison with the result checks the sorting as well as
// the selection.
QStringList idsOf(const QList<AdminAuditRecord> &records) {
  QStringList ids;
  for (const AdminAuditRecord &r : records) ids << r.id;
  return ids;
}

}  // namespace monitor_screen_tests

using monitor_screen_tests::Console;
using monitor_screen_tests::idsOf;

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// one named before it. The screen tests each build their own Console, so records and sign-ins are
// set up anew.
class MonitorScreensTest : public QObject {
  Q_OBJECT
 private slots:
  void searchableTextHoldsEveryWordTheLogSearches() {
    const AdminAuditRecord r = AdminAuditRecord::fromDoc(
        u"Aud1"_s, {{"adminId", "Staff9"}, {"action", "report_resolved"}, {"targetType", "report"}, {"targetId", "R7"},
                    {"summary", "Spam Link"}, {"metadata", kit::Map{{"tags", kit::List{"Urgent", "ads"}}, {"count", 3}}}});
    // The parts are lowered in case and joined with spaces, and a list inside the metadata is
    // joined with commas. Only metadata values go in: "Urgent" and 3 can be found, while their
    // keys "tags" and "count" are left out. The summary checked next keeps both keys and case.
    QCOMPARE(r.searchableText(), u"aud1 staff9 report_resolved report r7 spam link urgent, ads 3"_s);
    QCOMPARE(admin_audit::metadataSummary(r.metadata), u"tags: Urgent, ads\ncount: 3"_s);
    // Metadata stored as a list reads as none; a number where a text belongs fails the record.
    QVERIFY(AdminAuditRecord::fromDoc(u"x"_s, {{"metadata", kit::List{1, 2}}}).metadata.isEmpty());
  }

  void monitorRecordsReadAsTheConsoleShowsThem() {
    // The reactions come as a list and the poll options as a map, the reverse of what is counted,
    // so both counts are 0 instead of an error. The chat id is read from the path, and the missing
    // type and status fall back to "text" and "sent".
    const AdminMessageRecord m = AdminMessageRecord::fromDoc(
        u"chats/c9/messages/m1"_s, {{"reactions", kit::List{"x"}}, {"pollOptions", kit::Map{{"a", 1}}}, {"replyToMessageId", "m0"}});
    QCOMPARE(m.chatId, u"c9"_s);
    QCOMPARE(m.type, u"text"_s);
    QCOMPARE(m.status, u"sent"_s);
    QCOMPARE(m.reactionCount, 0);
    QCOMPARE(m.pollOptionCount, 0);
    QVERIFY(m.isReply && !m.isEdited);
    // A path with no chat in it gives an empty chat id and does not fail.
    QCOMPARE(AdminMessageRecord::fromDoc(u"messages/m2"_s, {}).chatId, QString());
    // Unlike the misshapen reactions above, a size stored as text is refused with an exception.
    QVERIFY_THROWS_EXCEPTION(kit::FormatError, AdminMessageRecord::fromDoc(u"chats/c/messages/m"_s, {{"mediaSize", "2048"}}));
    const AdminPaymentRecord pay = AdminPaymentRecord::fromDoc(u"chats/c/messages/p"_s, {});
    QCOMPARE(pay.paymentStatus + u" "_s + pay.paymentKind, u"pending transfer"_s);
    // A call id of blanks counts as missing, so the document's own id stands in for it.
    QCOMPARE(AdminCallRecord::fromDoc(u"doc1"_s, {{"callId", "  "}}).callId, u"doc1"_s);

    // The bare string among the days is skipped, which leaves one day. Figures that are absent
    // stay unset and do not turn into 0, so an unknown latency or balance can be told from a real
    // zero.
    const AdminMessagingReport report = AdminMessagingReport::fromMap(
        {{"daily", kit::List{kit::Map{{"key", "2026-12-01"}, {"sent", 3}}, "stray"}}, {"termiiBalanceError", "No account."}});
    QCOMPARE(report.windowDays, 30);
    QCOMPARE(report.daily.size(), 1);
    QVERIFY(!report.daily.front().averageLatencyMs.has_value());
    QVERIFY(!report.termiiBalance.has_value());
    QCOMPARE(report.termiiCurrency, u"NGN"_s);
    QCOMPARE(report.termiiBalanceError.value_or(QString()), u"No account."_s);
    // An absent balance is allowed, as above, but one stored as text fails the whole report.
    QVERIFY_THROWS_EXCEPTION(kit::FormatError, AdminMessagingReport::fromMap({{"termiiBalance", "15000"}}));
  }

  // The functions under test are called here, while the rows are built; the test body only
  // compares two strings. An exception thrown by one of them would therefore stop the table and
  // not just fail its own row.
  void cardFiguresReadAsPeopleSayThem_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("expected");
    // Ringing runs from creation to answer, 08:00:00 to 08:00:05, so 5 s. Talking runs from answer
    // to end, 08:00:05 to 09:02:10, which is 3725 s or 1h 2m 5s.
    const kit::Map call{{"createdAt", "2026-03-04T08:00:00Z"}, {"answeredAt", "2026-03-04T08:00:05Z"},
                        {"endedAt", "2026-03-04T09:02:10Z"}};
    QTest::newRow("no time") << admin_activity::span(0) << u"0s"_s;
    QTest::newRow("a minute") << admin_activity::span(61) << u"1m 1s"_s;
    QTest::newRow("rang for") << admin_activity::ringTime(call) << u"5s"_s;
    QTest::newRow("talk time") << admin_activity::callDuration(call) << u"1h 2m 5s"_s;
    // The end lies an hour before the answer; the result is an empty text, not a negative time.
    QTest::newRow("an end before the start")
        << admin_activity::callDuration({{"answeredAt", "2026-03-04T09:00:00Z"}, {"endedAt", "2026-03-04T08:00:00Z"}}) << QString();
    // Coordinates are written with five decimals, so 6.6018 becomes 6.60180.
    QTest::newRow("a live place") << admin_activity::locationSummary(kit::Map{{"kind", "live"}, {"name", "Ikeja"}, {"lat", 6.6018}, {"lng", 3.3515}})
                                  << u"Live · Ikeja · 6.60180, 3.35150"_s;
    // One coordinate stored as text drops the pair, even though the other is a number, and only
    // the kind is left.
    QTest::newRow("a place without numbers") << admin_activity::locationSummary(kit::Map{{"kind", "live"}, {"lat", "6.6"}, {"lng", 3.3}})
                                             << u"Live"_s;
    // No failure count is stored here, and it reads as 0.
    QTest::newRow("delivered") << admin_activity::fcmSummary(kit::Map{{"successCount", 2}}) << u"2 delivered to devices, 0 failed"_s;
    QTest::newRow("refused") << admin_activity::fcmSummary(kit::Map{{"error", "bad token"}}) << u"Failed: bad token"_s;
    // Lagos is one hour ahead of UTC all year, so 08:05:07Z shows as 09:05:07.
    QTest::newRow("a date in Lagos") << admin_activity::formatDate(u"2026-03-04T08:05:07Z"_s) << u"Mar 4, 2026 09:05:07"_s;
    // Text that cannot be read as a date is shown unchanged, so staff still see what was stored.
    QTest::newRow("not a date") << admin_activity::formatDate(u"yesterday"_s) << u"yesterday"_s;
    QTest::newRow("money") << admin_activity::money(12500) << u"12,500.00"_s;
  }
  void cardFiguresReadAsPeopleSayThem() {
    QFETCH(QString, shown);
    QFETCH(QString, expected);
    QCOMPARE(shown, expected);
  }

  void theAuditLogFollowsTheTrailAndNarrowsIt() {
    Console c;
    c.seedTrail();
    // The constructor's argument picks the filter the log opens with; the chip checked further
    // down confirms it.
    auto *screen = c.open<AdminAuditScreen>([] { return new AdminAuditScreen(u"users"_s); });
    QVERIFY(waitUntil([&] { return screen->shownRecords().size() == 2; }));
    QCOMPARE(idsOf(screen->shownRecords()), (QStringList{u"a3"_s, u"a2"_s}));  // newest first, user targets only
    auto *counters = screen->findChild<QLabel *>(u"auditCounters"_s);
    auto *matches = screen->findChild<QLabel *>(u"auditMatchCount"_s);
    // The counters describe the whole trail and not the shown part: reports and businesses are
    // counted while only user targets are listed. They add up to 3 for four records, so at least
    // one record belongs to no counter.
    QCOMPARE(counters->text(), u"1 report actions | 1 support actions | 1 business actions"_s);
    QCOMPARE(matches->text(), u"2 / 4"_s);
    QVERIFY(screen->findChild<kit::Chip *>(u"auditFilter_users"_s)->isChecked());

    // A word that stands only in a metadata value finds its record, whatever its case.
    screen->findChild<kit::Chip *>(u"auditFilter_all"_s)->click();
    auto *search = screen->findChild<QLineEdit *>(u"auditSearch"_s);
    // The blanks around the word and its capitals must not matter: "  ZOBO " still finds "Zobo
    // Palace" in a4. The list is compared right after the typing, with no wait, as the search runs
    // on the records already loaded.
    QTest::keyClicks(search, u"  ZOBO "_s);
    QCOMPARE(idsOf(screen->shownRecords()), QStringList{u"a4"_s});
    QCOMPARE(counters->text(), u"1 report actions | 1 support actions | 1 business actions"_s);
    search->clear();
    QTest::keyClicks(search, u"nothing like it"_s);
    QVERIFY(screen->shownRecords().isEmpty());
    QVERIFY(waitUntil([&] { return !screen->findChild<AdminCardList *>(u"auditRecords"_s)->isVisible(); }));
    // The box has to be emptied before the next step, or the new record would be filtered out by
    // the old search and the count would never reach five.
    search->clear();

    // A decision written now shows at once, on top, with the staff member named from her record.
    c.audit(u"a5"_s, u"report_dismissed"_s, u"report"_s, u"2026-12-05T10:00:00.000Z"_s, u"Not abuse"_s);
    QVERIFY(waitUntil([&] { return screen->shownRecords().size() == 5; }));
    QCOMPARE(screen->shownRecords().front().id, u"a5"_s);
    QCOMPARE(matches->text(), u"5 / 5"_s);
    auto *list = screen->findChild<AdminCardList *>(u"auditRecords"_s);
    // Names are read from the people's records and can arrive after the cards, so the text is
    // taken only once the name is in it.
    QVERIFY(waitUntil([&] { return list->cards().front().plainText().contains(u"Admin Carol Staff"_s); }));
    const QString first = list->cards().front().plainText();
    QVERIFY2(first.contains(u"Report dismissed"_s) && first.contains(u"Moderation"_s) && first.contains(u"Not abuse"_s),
             qPrintable(first));
  }

  void theAuditLogIsRefusedToAPersonWhoIsNotStaff() {
    Console c;
    c.seedTrail();
    // This replaces Carol's sign-in. The trail already holds four records, so the empty list
    // checked at the end comes from the refusal and not from an empty log.
    c.bed.signInAs(u"bola"_s);
    auto *screen = c.open<AdminAuditScreen>([] { return new AdminAuditScreen(); });
    QVERIFY(waitUntil([&] { return screen->findChild<AppErrorState *>(u"auditError"_s) != nullptr; }));
    QCOMPARE(screen->findChild<AppErrorState *>(u"auditError"_s)->title(), u"Could not load audit log"_s);
    QVERIFY(screen->shownRecords().isEmpty());
  }

  void recentActivityShowsTheFiveNewest() {
    Console c;
    c.seedTrail();
    // This record has no target type and no summary, and its title below is simply the action with
    // spaces for underscores, in lower case.
    c.audit(u"a5"_s, u"account_deletion_reviewed"_s, u""_s, u"2026-12-05T10:00:00.000Z"_s);
    c.audit(u"a6"_s, u"group_invite_disabled"_s, u"group"_s, u"2026-12-06T10:00:00.000Z"_s, u"Spam group"_s);
    auto *panel = c.open<AdminRecentActivityPanel>([] { return new AdminRecentActivityPanel; });
    QVERIFY(waitUntil([&] { return panel->tileTexts().size() == 5; }));
    // The tiles appear before the staff name is known. The exact comparison that follows needs the
    // name, so it has to wait for it.
    QVERIFY(waitUntil([&] { return panel->tileTexts().front().contains(u"by Carol Staff"_s); }));
    // The target id is cut to eight characters: "target-a6" reads "target-a".
    QCOMPARE(panel->tileTexts().front(), u"Group invite disabled\nSpam group - Target target-a - by Carol Staff - 2026-12-06T10:00:00.000Z"_s);
    QVERIFY(panel->tileTexts().at(1).startsWith(u"account deletion reviewed\n"_s));
    // Dividers stand only between tiles, so five tiles have four.
    QCOMPARE(panel->findChildren<QFrame *>(u"recentAuditDivider"_s).size(), 4);
    // With no summary, target or staff member, the subtitle is the time alone, with no separators
    // left over from the empty parts.
    AdminAuditRecord bare;
    bare.createdAt = u"2026-12-07T10:00:00Z"_s;
    QCOMPARE(AdminRecentActivityPanel::subtitleOf(bare), u"2026-12-07T10:00:00Z"_s);
  }

  void lookingAtMessagesLeavesAnAuditRecord() {
    Console c;
    const QString chatId = QStringList{c.ada, c.bola}.join(u'_');
    c.put(u"chats/"_s + chatId, {{"participants", kit::List{c.ada, c.bola}}});
    c.put(u"users/"_s + c.ada, {{"displayName", "Ada Obi"}, {"country", "Nigeria"}});
    c.put(u"chats/"_s + chatId + u"/messages/m1"_s,
          {{"senderId", c.ada}, {"text", "Meet at 5"}, {"type", "text"}, {"timestamp", "2026-12-01T10:00:00.000Z"},
           {"serverTime", "2026-12-01T10:00:00.000Z"}});
    // This message is a minute newer than m1, so it comes first in the list and m1 last. Its type
    // and size serve the image chip and the media line checked below.
    c.put(u"chats/"_s + chatId + u"/messages/m2"_s,
          {{"senderId", c.bola}, {"text", "Photo"}, {"type", "image"}, {"mediaSize", 2048}, {"serverTime", "2026-12-01T10:01:00.000Z"}});
    auto *screen = c.open<AdminObservabilityScreen>([] { return new AdminObservabilityScreen(AdminObservabilityInitialTab::messages); });
    QCOMPARE(screen->title(), u"Activity Observability"_s);
    AdminCardList *list = nullptr;
    // The list is looked up on each try, because it may not be there yet when the screen has just
    // opened.
    QVERIFY(waitUntil([&] {
      list = screen->tabView()->findChild<AdminCardList *>(u"monitorRecords"_s);
      return list && list->cards().size() == 2;
    }));
    QCOMPARE(screen->tabView()->findChild<QLabel *>(u"monitorSummary"_s)->text(), u"2 of 2 messages"_s);
    QVERIFY(waitUntil([&] { return list->cards().back().plainText().contains(u"Ada Obi · Nigeria"_s); }));
    QVERIFY(list->cards().front().plainText().contains(u"Media size: 2048 bytes"_s));

    // The server wrote down that Carol looked, when she did.
    const auto trail = await(c.bed.admin().collection(u"adminAudit"_s).get());
    // This test seeds no trail, so the one record comes from opening the monitor. Two messages
    // were shown, yet the look is recorded once.
    QCOMPARE(trail.size(), 1);
    QCOMPARE(trail.docs().front().data().value(u"adminId"_s).asString(), c.carol);
    QCOMPARE(trail.docs().front().data().value(u"action"_s).asString(), u"messages_viewed"_s);

    // The type chips and the search narrow the list; another tab and back start over.
    screen->tabView()->findChild<kit::Chip *>(u"monitorFilter_image"_s)->click();
    QCOMPARE(list->cards().size(), 1);
    QTest::keyClicks(screen->tabView()->findChild<QLineEdit *>(u"monitorSearch"_s), u"MEET"_s);
    // Chip and search apply together: the chip leaves only m2 and "MEET" stands only in m1, so
    // nothing remains. The second figure stays at the number of loaded messages.
    QCOMPARE(screen->tabView()->findChild<QLabel *>(u"monitorSummary"_s)->text(), u"0 of 2 messages"_s);
    screen->showTab(2);
    screen->showTab(0);
    // The list is looked up anew after the switch of tabs; the pointer from before it is not used
    // again.
    QVERIFY(waitUntil([&] {
      auto *again = screen->tabView()->findChild<AdminCardList *>(u"monitorRecords"_s);
      return again && again->cards().size() == 2;
    }));
    QVERIFY(screen->tabView()->findChild<kit::Chip *>(u"monitorFilter_all"_s)->isChecked());
  }

  // An open monitor keeps its viewing open past the time a viewing lasts, without a new record.
  void anOpenMonitorKeepsSeeingNewMessages() {
    // With the fake clock the viewing ages only when the test advances it, so minutes pass without
    // real waiting.
    Console c(true);
    const QString chatId = QStringList{c.ada, c.bola}.join(u'_');
    c.put(u"chats/"_s + chatId, {{"participants", kit::List{c.ada, c.bola}}});
    const auto message = [&](const QString &id, const QString &serverTime) {
      c.put(u"chats/"_s + chatId + u"/messages/"_s + id,
            {{"senderId", c.ada}, {"text", "Hello"}, {"type", "text"}, {"serverTime", serverTime}});
    };
    message(u"m1"_s, u"2026-12-01T10:00:00.000Z"_s);
    auto *screen = c.open<AdminObservabilityScreen>([] { return new AdminObservabilityScreen(AdminObservabilityInitialTab::messages); });
    // A list not yet built gives -1, which keeps it apart from a list that is there and empty.
    const auto shown = [&] {
      auto *list = screen->tabView()->findChild<AdminCardList *>(u"monitorRecords"_s);
      return list ? list->cards().size() : qsizetype(-1);
    };
    QVERIFY(waitUntil([&] { return shown() == 1; }));
    // Reads the latest value, in milliseconds, among Carol's stored viewings, or 0 when there is
    // none. It asks the cloud each time, so it shows what the server holds and not what the screen
    // believes.
    const auto until = [&] {
      const auto doc = await(c.bed.admin().doc(u"adminMessageViews/"_s + c.carol).get());
      qint64 latest = 0;
      for (const auto &e : doc.data().value(u"views"_s).asMap()) latest = std::max(latest, e.value.asInt());
      return latest;
    };
    const qint64 first = until();
    QVERIFY(first > 0);
    // Half a minute at a time, so that each renewal is answered before the clock moves on.
    for (int step = 0; step < 22; ++step) {
      c.bed.clock()->advance(std::chrono::seconds(30));
      // The short real wait lets the event loop run the timers that came due and take in the
      // replies.
      QTest::qWait(30);
    }
    // The 22 steps of 30 s make 11 minutes, enough to pass one renewal at the eighth. That renewal
    // must move the value on by at least 480000 ms.
    QVERIFY(until() >= first + 8 * 60 * 1000);  // renewed at the eighth minute
    message(u"m2"_s, u"2026-12-01T10:05:00.000Z"_s);
    QVERIFY(waitUntil([&] { return shown() == 2; }));
    QCOMPARE(await(c.bed.admin().collection(u"adminAudit"_s).get()).size(), 1);
    // Closed, it lets the viewing lapse.
    delete screen;
    // Read after the screen is gone, so a renewal sent by something left behind would show as a
    // later value.
    const qint64 left = until();
    // Another 6 minutes bring the total to 17, past the sixteenth, where a second renewal eight
    // minutes after the first would fall.
    for (int step = 0; step < 12; ++step) {
      c.bed.clock()->advance(std::chrono::seconds(30));
      QTest::qWait(30);
    }
    QCOMPARE(until(), left);
  }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so its moc output
// has to be included below it.
TALVIK_TEST(MonitorScreensTest)
#include "tst_monitor_screens.moc"
