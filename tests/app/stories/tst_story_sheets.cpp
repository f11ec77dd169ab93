// The reply sheet and the owner's audience sheet, offscreen, as a viewer uses them.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/stories/story_audience_sheet.h"
#include "app/stories/story_reply_sheet.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using talvik::test::AppScreenFixture;

namespace story_sheet_tests {

// Checks the reply sheet and the audience sheet by what a viewer or owner reads, clicks and gets
// back. Rules about text alone, such as the title, quote, header count and avatar initial, run on
// objects built directly, with no account or navigator. Cases that need a page result, stored
// documents or navigation run in an AppScreenFixture with Ada signed in. Those write their
// documents before the sheet opens, then wait on its state or result, because loading and closing
// finish later than the call that starts them.
StoryRecord status(const QString &text, const QString &type, const QString &owner = u"Bola"_s) {
  return StoryRecord{.id = u"s1"_s, .ownerId = u"bola"_s, .ownerName = owner, .text = text, .mediaContentType = type};
}

// The uid fills the first two fields. An empty reaction leaves reactionType untouched, so the
// entry counts as a viewer who did not react.
StoryAudienceEntry person(const QString &uid, const QString &reaction = {}) {
  StoryAudienceEntry e{uid, uid, {}, std::nullopt, u"2026-12-17T08:00:00.000"_s};
  if (!reaction.isEmpty()) e.reactionType = reaction;
  return e;
}

}  // namespace story_sheet_tests

using story_sheet_tests::person;
using story_sheet_tests::status;

class StorySheetsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { kit::Motion::setEnabled(false); }

  void theReplySheetReturnsTheTrimmedReplyOnly() {
    AppScreenFixture f;
    f.bed.signInAs("ada");
    auto page = talvik::test::pushPage(*f.nav, [] { return new StoryReplySheet(status(u"hello"_s, {})); });
    f.nav->show();
    // The page's widget has to exist before the cast below, or sheet would be null.
    TRY_VERIFY(page->screen);
    auto *sheet = qobject_cast<StoryReplySheet *>(page->screen.data());
    QVERIFY(!sheet->sendButton()->isEnabled());
    QTest::keyClicks(sheet->field(), u"   "_s);
    QVERIFY(!sheet->sendButton()->isEnabled());  // spaces only
    // Called directly, since the disabled button would swallow a click: submit() itself must
    // refuse a blank reply.
    sheet->submit();
    QVERIFY(!page->result);
    // Enter starts a new line; it never sends.
    QTest::keyClicks(sheet->field(), u" see you"_s);
    // Return has to leave a line break in the field and no result on the page.
    QTest::keyClick(sheet->field(), Qt::Key_Return);
    QTest::keyClicks(sheet->field(), u"soon  "_s);
    QVERIFY(!page->result);
    QVERIFY(sheet->sendButton()->isEnabled());
    QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
    TRY_VERIFY(page->result.has_value());
    // The field holds four leading spaces and two trailing ones by now. Only the ends are trimmed;
    // the line break inside stays.
    QCOMPARE(page->result->asString(), u"see you\nsoon"_s);
  }

  void theReplyIsCutAtAThousandCharacters() {
    StoryReplySheet sheet(status(u"hi"_s, {}));
    // setPlainText() does not go through key presses, so the limit has to hold for text set in one
    // go as well: 1200 characters in, 1000 kept.
    sheet.field()->setPlainText(QString(1200, u'x'));
    QCOMPARE(sheet.field()->toPlainText().size(), 1000);
  }

  void whatTheReplySheetQuotesAndNames_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("quote");
    QTest::addColumn<QString>("name");
    // Both the quoted text and the owner's name lose their outer spaces.
    QTest::newRow("text") << "  good day " << "" << " Bola " << "good day" << "Bola";
    QTest::newRow("video in capitals") << "" << "VIDEO/MP4" << "Bola" << "Video status" << "Bola";
    // A text of one space counts as no text, so the quote falls back to the media type.
    QTest::newRow("photo") << " " << "image/jpeg" << "Bola" << "Photo status" << "Bola";
    QTest::newRow("no type") << "" << "" << "" << "Status" << "Talvik user";
    // A name that is really an address is not shown; the general name takes its place, as it does
    // for an empty name in the row above.
    QTest::newRow("an address for a name") << "hey" << "" << "bola@test.talvik" << "hey" << "Talvik user";
  }
  void whatTheReplySheetQuotesAndNames() {
    QFETCH(QString, text);
    QFETCH(QString, type);
    QFETCH(QString, owner);
    QFETCH(QString, name);
    StoryReplySheet sheet(status(text, type, owner));
    // QTEST reads the expected value from the "quote" column itself, which is why that column has
    // no QFETCH above.
    QTEST(sheet.quote(), "quote");
    QCOMPARE(sheet.title(), u"Reply to "_s + name);
    QCOMPARE(sheet.note(), u"Goes to your chat with "_s + name + u", not to the status."_s);
  }

  void theAudienceHeaderCountsViewersAndReactions_data() {
    // One reaction type per person, "-" for none; a type the table does not know still counts.
    QTest::addColumn<QStringList>("reactions");
    QTest::addColumn<QString>("header");
    QTest::newRow("one who reacted") << QStringList{"like"} << u"1 viewer · 1 reacted"_s;
    // "like" and "unknown-type" count and "-" does not, so three entries give 2 reacted. With no
    // reactions at all, the next row, the second half of the header is left out.
    QTest::newRow("two of three reacted") << QStringList{"like", "-", "unknown-type"} << u"3 viewers · 2 reacted"_s;
    QTest::newRow("none reacted") << QStringList{"-", "-", "-"} << u"3 viewers"_s;
    QTest::newRow("one viewer") << QStringList{"-"} << u"1 viewer"_s;
  }
  void theAudienceHeaderCountsViewersAndReactions() {
    QFETCH(QStringList, reactions);
    QList<StoryAudienceEntry> audience;
    // The size is read before the entry is appended, so the ids run p0, p1, p2 and no two entries
    // share one.
    for (const QString &r : reactions) audience << person(u"p%1"_s.arg(audience.size()), r == u"-"_s ? QString() : r);
    QTEST(StoryAudienceSheet::headerFor(audience), "header");
  }

  void anAudienceAvatarWithoutAPhotoShowsTheInitial() {
    // The space in front is skipped and the letter is put in upper case. With no name at all the
    // initial is a question mark.
    QCOMPARE(AudienceAvatar(u" bola"_s, u"  "_s).initial(), u"B"_s);
    QVERIFY(!AudienceAvatar(u"bola"_s, {}).showsPhoto());
    QCOMPARE(AudienceAvatar(QString(), {}).initial(), u"?"_s);
    QVERIFY(AudienceAvatar(u"bola"_s, u"https://x.test/b.jpg"_s).showsPhoto());
  }

  void theOwnerSeesWhoViewedAndReactedAndOpensTheirProfiles() {
    AppScreenFixture f;
    const QString bola = f.bed.ensureAccount("bola"), chidi = f.bed.ensureAccount("chidi");
    const QString ada = f.bed.signInAs("ada");
    await(f.bed.admin().doc("users/" + bola).set({{"uid", bola}, {"displayName", "Bola"}}));
    await(f.bed.admin().doc("users/" + chidi).set({{"uid", chidi}, {"displayName", "Chidi"}}));
    await(f.bed.admin().doc("userStories/a1").set(
        {{"ownerId", ada}, {"createdAt", "2026-12-17T08:00:00.000"}, {"active", true}}));
    await(f.bed.admin().doc("userStories/a1/views/" + bola).set({{"viewerId", bola}, {"viewedAt", "2026-12-17T08:10:00.000"}}));
    await(f.bed.admin().doc("userStories/a1/reactions/" + bola).set({{"type", "love"}, {"updatedAt", "2026-12-17T08:30:00.000"}}));
    // Chidi has a reaction but no view record. He must still be listed and counted, which makes
    // the header 2 viewers.
    await(f.bed.admin().doc("userStories/a1/reactions/" + chidi).set({{"type", "zzz"}, {"updatedAt", "2026-12-17T08:20:00.000"}}));
    StoryRecord mine{.id = u"a1"_s, .ownerId = ada};
    auto *sheet = f.open<StoryAudienceSheet>([mine] { return new StoryAudienceSheet(StoryService(), mine); });
    TRY_COMPARE(sheet->state(), StoryAudienceSheet::State::listed);
    QCOMPARE(sheet->message(), u"2 viewers · 2 reacted"_s);
    const QList<AudienceRow *> rows = sheet->rows();
    QCOMPARE(rows.size(), 2);
    // Bola's reaction at 08:30 does not move him up: his view time places him. Chidi has no view,
    // so his reaction time stands in for it.
    QCOMPARE(rows[0]->nameText(), u"Chidi"_s);  // 08:20, before Bola's view at 08:10
    QCOMPARE(rows[0]->reactionLabel(), QString());  // a type the table does not know shows nothing
    QCOMPARE(rows[0]->reactionEmoji(), QString());
    QCOMPARE(rows[1]->nameText(), u"Bola"_s);
    QVERIFY(!rows[1]->reactionLabel().isEmpty());
    QVERIFY(!rows[1]->reactionEmoji().isEmpty());
    QTest::mouseClick(rows[1], Qt::LeftButton);
    TRY_VERIFY(f.nav->current() && f.nav->current()->name() == u"ContactProfileScreen"_s);
  }

  void theAudienceSheetSaysWhenThereIsNoneOrItCannotLoad() {
    AppScreenFixture f;
    const QString ada = f.bed.signInAs("ada");
    await(f.bed.admin().doc("userStories/a1").set({{"ownerId", ada}, {"createdAt", "2026-12-17T08:00:00.000"}, {"active", true}}));
    StoryRecord mine{.id = u"a1"_s, .ownerId = ada};
    auto *empty = f.open<StoryAudienceSheet>([mine] { return new StoryAudienceSheet(StoryService(), mine); });
    TRY_COMPARE(empty->state(), StoryAudienceSheet::State::empty);
    QCOMPARE(empty->message(), u"No one has viewed this status yet."_s);
    f.bed.signOut();
    // The same status, now with nobody signed in: a load that fails must not pass for an audience
    // of none.
    auto *failed = f.open<StoryAudienceSheet>([mine] { return new StoryAudienceSheet(StoryService(), mine); });
    TRY_COMPARE(failed->state(), StoryAudienceSheet::State::failed);
    QCOMPARE(failed->message(), u"Couldn't load viewers. Check your connection and try again."_s);
  }
};

// The include below has to come after the class, because it holds the meta-object code of a
// Q_OBJECT class declared in this .cpp.
TALVIK_TEST(StorySheetsTest)
#include "tst_story_sheets.moc"
