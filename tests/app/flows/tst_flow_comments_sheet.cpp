// The comments sheet of a Flow video: threading, the rows it lists, writing, answering and deleting.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/common/busy_button.h"
#include "app/flows/explore_service.h"
#include "app/flows/flow_comments_sheet.h"
#include "app/flows/flow_face.h"
#include "kit/clock.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using kit::test::await;
using namespace talvik::test;

namespace flow_comments_tests {

// "id>target@time" makes a comment of that id answering `target` (none after a bare id) at that time.
QList<FlowComment> commentsOf(const QString &spec) {
  // For example "r2>a@05" gives id "r2", reply target "a" and time "05", while "b@04" has no
  // target. Without an "@" the time stays empty, because value(1) gives an empty string past the
  // end of the list.
  QList<FlowComment> out;
  for (const QString &one : spec.split(u' ', Qt::SkipEmptyParts)) {
    FlowComment c;
    const QStringList at = one.split(u'@');
    const QStringList ids = at.at(0).split(u'>');
    c.id = ids.at(0);
    if (ids.size() > 1) c.replyToCommentId = ids.at(1);
    c.createdAt = at.value(1);
    out << c;
  }
  return out;
}

// Joins the ids in list order, so a whole threading result can be compared as one string.
QString idsOf(const QList<FlowComment> &list) {
  QStringList ids;
  for (const FlowComment &c : list) ids << c.id;
  return ids.join(u' ');
}

// Bola is the signed-in viewer and Ada owns the video "v", which lets the tests tell the author of
// a comment from the owner of the video.
struct Sheet {
  Sheet() {
    ada = f.bed.ensureAccount(u"ada"_s);
    bola = f.bed.signInAs(u"bola"_s);
    // The count of 3 is only a starting value; no comment documents exist until a test adds them.
    await(f.bed.admin().doc(u"exploreVideos/v"_s).set({{"ownerId", ada}, {"ownerName", "Ada"}, {"mediaUrl", "https://m/v.mp4"},
                                                      {"createdAt", "2026-01-12T09:00:00.000"}, {"commentCount", 3},
                                                      {"active", true}}));
  }
  void comment(const QString &id, const QString &author, const QString &name, const QString &text, const QString &at,
               const QString &replyTo = {}) {
    kit::Map c{{"authorId", author}, {"authorName", name}, {"text", text}, {"createdAt", at}};
    // The two reply fields are written together. The name is fixed to "Ada", so rows made here say
    // they reply to her whatever comment they answer.
    if (!replyTo.isEmpty()) {
      c.insert(u"replyToCommentId"_s, replyTo);
      c.insert(u"replyToAuthorName"_s, u"Ada"_s);
    }
    await(f.bed.admin().doc(u"exploreVideos/v/comments/"_s + id).set(c));
  }
  // The sheet as a page opens it, with the count the page's record holds.
  FlowCommentsSheet *open(qint64 commentCount = 3) {
    ExploreVideoRecord record = ExploreVideoRecord::fromDoc(await(f.bed.admin().doc(u"exploreVideos/v"_s).get()));
    // Replaces the stored count, so the heading can be tested apart from the rows: a sheet opened
    // with 3 may list a single comment.
    record.commentCount = commentCount;
    return f.open<FlowCommentsSheet>([record] { return new FlowCommentsSheet(ExploreService(), record); });
  }
  QStringList shownIds(FlowCommentsSheet *sheet) {
    QStringList out;
    for (FlowCommentRow *row : sheet->rows()) out << row->comment().id;
    return out;
  }
  AppScreenFixture f;
  QString ada, bola;
};

}  // namespace flow_comments_tests

using flow_comments_tests::Sheet;

class FlowCommentsSheetTest : public QObject {
  Q_OBJECT
 private slots:
  void threading_data() {
    QTest::addColumn<QString>("delivered");  // newest first
    QTest::addColumn<QString>("listed");
    // Both r1 and r2 answer a. The top level keeps the newest first, b then a, while the replies
    // under a turn round to run from 03 to 05.
    QTest::newRow("replies follow their comment, oldest first") << u"r2>a@05 b@04 r1>a@03 a@01"_s << u"b a r1 r2"_s;
    // The target r1 is itself a reply, so rr is not nested below it. It takes its own place at the
    // top level, first because it is the newest.
    QTest::newRow("a reply to a reply stands alone") << u"rr>r1@05 r1>a@03 a@01"_s << u"rr a r1"_s;
    // No comment "gone" was delivered, so r is listed on its own instead of being dropped.
    QTest::newRow("a reply whose comment is gone") << u"r>gone@02 a@01"_s << u"r a"_s;
  }
  void threading() {
    QFETCH(QString, delivered);
    QFETCH(QString, listed);
    QCOMPARE(flow_comments_tests::idsOf(FlowCommentsSheet::threaded(flow_comments_tests::commentsOf(delivered))), listed);
  }

  void listsTheLiveCommentsWithTheirReplies() {
    Sheet s;
    s.comment(u"a"_s, s.ada, u"Ada"_s, u"First!"_s, u"2026-01-12T10:00:00.000"_s);
    // The author name is left empty on purpose, to bring out the fallback name and face checked
    // below.
    s.comment(u"r"_s, s.bola, u""_s, u"Agreed"_s, u"2026-01-12T11:00:00.000"_s, u"a"_s);
    s.comment(u"orphan"_s, s.bola, u"Bola"_s, u"To a deleted one"_s, u"2026-01-12T12:00:00.000"_s, u"deleted"_s);
    FlowCommentsSheet *sheet = s.open();
    QCOMPARE(sheet->headingText(), u"Comments"_s);
    QCOMPARE(sheet->countText(), u"3"_s);
    // The orphan is the newest and comes first; r is newer than a but stays below the comment it
    // answers.
    TRY_COMPARE(s.shownIds(sheet), (QStringList{"orphan", "a", "r"}));
    const QList<FlowCommentRow *> rows = sheet->rows();
    QVERIFY(!rows.at(1)->indented() && !rows.at(1)->replyingLine());
    QVERIFY(rows.at(0)->indented() && rows.at(2)->indented());  // a stand-alone reply keeps its look
    QCOMPARE(rows.at(2)->replyingLine()->text(), u"Replying to Ada"_s);
    // A blank name is shown as "Talvik user", with "?" for a face.
    QCOMPARE(rows.at(2)->nameButton()->text(), u"Talvik user"_s);
    QCOMPARE(rows.at(2)->avatar()->letter(), u"?"_s);
    // Only the author's own rows can be deleted, the video's owner included in "nobody else".
    QVERIFY(!rows.at(1)->deleteButton());
    // Bola wrote both of these rows and is signed in.
    QVERIFY(rows.at(0)->deleteButton() && rows.at(2)->deleteButton());
    QCOMPARE(rows.at(2)->replyButton()->accessibleName(), u"Reply to Talvik user"_s);
  }

  void anEmptyListSaysSo() {
    Sheet s;
    FlowCommentsSheet *sheet = s.open(0);
    // The heading takes its count from the record, so it can be checked at once, before the list
    // has loaded.
    QCOMPARE(sheet->countText(), QString());  // no count at zero
    TRY_COMPARE(sheet->emptyText(), u"No comments yet. Be the first to say something."_s);
  }

  void aReplyIsSentAndClearsTheBanner() {
    Sheet s;
    s.comment(u"a"_s, s.ada, u"Ada"_s, u"First!"_s, u"2026-01-12T10:00:00.000"_s);
    FlowCommentsSheet *sheet = s.open();
    TRY_COMPARE(sheet->rows().size(), 1);
    // Choosing a reply target changes the banner, the placeholder and the button's tip together,
    // and the send below reads that same target.
    sheet->rows().at(0)->replyButton()->click();
    QVERIFY(sheet->replyBanner()->isVisible());
    QCOMPARE(sheet->replyBannerTitle()->text(), u"Replying to Ada"_s);
    QCOMPARE(sheet->input()->placeholderText(), u"Reply to Ada..."_s);
    QCOMPARE(sheet->sendButton()->toolTip(), u"Post reply"_s);
    sheet->input()->setPlainText(u"  Thank you  "_s);
    sheet->sendButton()->click();
    TRY_COMPARE(sheet->rows().size(), 2);
    // The new row can arrive through the list before the send has ended, and the input and the
    // banner are checked only after it has.
    TRY_VERIFY(!sheet->isSending());
    QVERIFY(!sheet->replyBanner()->isVisible());
    QCOMPARE(sheet->input()->toPlainText(), QString());
    QCOMPARE(sheet->input()->placeholderText(), u"Add a comment..."_s);
    const FlowComment sent = sheet->rows().at(1)->comment();
    // The text is trimmed before it is stored.
    QCOMPARE(sent.text, u"Thank you"_s);
    QCOMPARE(sent.replyToCommentId, u"a"_s);
    QCOMPARE(sent.replyToAuthorName, u"Ada"_s);
    // The video started with a count of 3 and ends with 2, the number of comments that exist. The
    // cloud's count follows the documents and does not add one to the old value.
    TRY_COMPARE(await(s.f.bed.admin().doc(u"exploreVideos/v"_s).get()).get(u"commentCount"_s).asInt(), qint64(2));
    QCOMPARE(sheet->countText(), u"3"_s);  // the count as the sheet opened, not the live one
    sheet->startReply(sent);
    sheet->cancelReply();
    QVERIFY(!sheet->replyTarget());
  }

  void aFailedReplyKeepsTheTextAndTheBanner() {
    Sheet s;
    s.comment(u"a"_s, s.ada, u"Ada"_s, u"First!"_s, u"2026-01-12T10:00:00.000"_s);
    FlowCommentsSheet *sheet = s.open();
    TRY_COMPARE(sheet->rows().size(), 1);
    // Has the effect of the row's reply button, without going through a click.
    sheet->startReply(sheet->rows().at(0)->comment());
    sheet->input()->setPlainText(u"Lost words"_s);
    // Signing out only after the row has loaded makes the send fail while leaving a valid reply
    // target.
    s.f.bed.signOut();
    await(sheet->send());
    TRY_VERIFY(!s.f.snackText().isEmpty());
    QVERIFY2(s.f.snackText().contains(u"Sign in again to comment on Flow."_s) || s.f.snackText().contains(u"Could not post your comment."_s),
             qPrintable(s.f.snackText()));
    // The input is cleared only on success, so that a failed send costs the writer nothing and can
    // be tried again with the same target.
    QCOMPARE(sheet->input()->toPlainText(), u"Lost words"_s);
    QVERIFY(sheet->replyTarget() && sheet->replyBanner()->isVisible());
    QVERIFY(!sheet->isSending() && sheet->sendButton()->isEnabled());
  }

  void blankInputAndLongTextAreRefusedQuietly() {
    Sheet s;
    FlowCommentsSheet *sheet = s.open();
    sheet->input()->setPlainText(u"   "_s);
    await(sheet->send());
    // Three spaces trim to nothing, so the send ends without writing a document.
    QVERIFY(await(s.f.bed.admin().collection(u"exploreVideos/v/comments"_s).get()).empty());
    // 600 characters are more than the limit, and the input cuts them down as they are set, before
    // any send.
    sheet->input()->setPlainText(QString(600, u'x'));
    QCOMPARE(sheet->input()->toPlainText().size(), FlowCommentsSheet::maxLength);
  }

  // Two taps on a row's delete before the list drops it delete once.
  void deletingTheOwnCommentTakesItAway() {
    Sheet s;
    s.comment(u"mine"_s, s.bola, u"Bola"_s, u"Oops"_s, kit::isoLocal(kit::Clock::now()));
    // This reply lists below the comment it answers, so row 0 is "mine", the one Bola may delete.
    s.comment(u"reply"_s, s.ada, u"Ada"_s, u"Why?"_s, kit::isoLocal(kit::Clock::now()), u"mine"_s);
    FlowCommentsSheet *sheet = s.open();
    TRY_COMPARE(sheet->rows().size(), 2);
    QToolButton *remove = sheet->rows().at(0)->deleteButton();
    QVERIFY(remove);
    // Both clicks come before the event loop runs, so the row and its button still exist for the
    // second one.
    remove->click();
    remove->click();
    TRY_COMPARE(s.shownIds(sheet), QStringList{"reply"});
    QVERIFY(sheet->rows().at(0)->indented());  // its reply stays, as a reply
    // The second click brings up no error message either.
    QVERIFY(s.f.snackText().isEmpty());
  }
};

TALVIK_TEST(FlowCommentsSheetTest)
#include "tst_flow_comments_sheet.moc"
