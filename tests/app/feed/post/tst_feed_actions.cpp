/*
 * Checks what a user can do with a feed post: share it, report it, buy from it, and look up its
 * author and the author's other posts. Wording and ids are checked on FeedPost values built by
 * hand. The sheet tests start a detached task, find the sheet with onShow, press its buttons and
 * then compare the snack text, the clipboard and the documents in the store. The last two tests
 * ask FeedService directly, one of them with the network switched off for a while.
 */
#include <QPushButton>
#include <QTest>

#include "app/feed/feed_service.h"
#include "app/feed/cards/feed_report_sheet.h"
#include "app/feed/cards/feed_share_sheet.h"
#include "kit/ui/dialogs.h"
#include "post_fixture.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;
using namespace feedposttest;

class FeedActionsTest : public QObject {
  Q_OBJECT
 private slots:
  void shareTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("quote");
    QTest::addColumn<QString>("snippet");
    const QString emoji = u"😀"_s;
    // Text made of spaces alone counts as no text, so the snippet is empty and the message takes
    // its other form, "Ada posted this on…".
    QTest::newRow("pictures only") << u"  "_s << QString() << QString();
    // In a quote the quoting user's words win over the post's text, and markup such as the
    // asterisks is left in.
    QTest::newRow("a quote's own words") << u"the original"_s << u"my *take*"_s << u"my *take*"_s;
    // Each run of spaces, tabs and line breaks shrinks to one space and the ends are trimmed,
    // which keeps the snippet on one line.
    QTest::newRow("breaks and tabs") << u"one\n\ttwo  \r\nthree "_s << QString() << u"one two three"_s;
    // 300 letters are cut to 140 and the ellipsis comes on top, 141 in all; the next row shows
    // that a text of exactly 140 gets none.
    QTest::newRow("long") << QString(300, u'a') << QString() << QString(140, u'a') + u"…"_s;
    QTest::newRow("exactly 140") << QString(140, u'b') << QString() << QString(140, u'b');
    // The emoji takes two UTF-16 units, at 139 and 140, so a cut after 140 units would keep half
    // of it. The whole pair goes instead, leaving 139 letters and the ellipsis.
    QTest::newRow("pair at the cut") << QString(139, u'c') + emoji + u"d"_s << QString() << QString(139, u'c') + u"…"_s;
  }
  void shareTexts() {
    QFETCH(QString, text);
    QFETCH(QString, quote);
    QFETCH(QString, snippet);
    FeedPost post;
    post.id = u"p1"_s;
    post.text = text;
    post.quote = quote;
    // Marks the post as a quote of another one; rows without a quote stay ordinary posts.
    if (!quote.isEmpty()) post.repostOfPostId = u"p0"_s;
    QCOMPARE(FeedShareSheet::snippetOf(post), snippet);
    const QString url = FeedService::publicUrl(u"p1"_s);
    QVERIFY(url.startsWith(u"https://"_s));
    QVERIFY(url.endsWith(u"/post/p1"_s));
    const QString message = FeedShareSheet::messageOf(u"Ada"_s, snippet, url);
    QCOMPARE(message, snippet.isEmpty() ? u"Ada posted this on Talvik\n"_s + url
                                        : snippet + u"\n\n- Ada on Talvik\n"_s + url);
  }

  void shareSheetCopiesSharesAndSends() {
    AppScreenFixture f;
    const QString bola = person(f.bed, u"Bola"_s);
    const QString ada = person(f.bed, u"Ada"_s);
    f.bed.signInAs(u"ada"_s);
    // Both people are participants, so Ada may write in c1. The failing attempt further down uses
    // "nochat", which is never created.
    kit::test::await(f.bed.admin().doc(u"chats/c1"_s).set(
        {{u"participants"_s, kit::List{ada, bola}}, {u"isGroup"_s, false}, {u"admins"_s, kit::List{}}}));
    FeedPost post;
    post.id = u"p1"_s;
    post.authorId = bola;
    post.text = u"Fresh bread\ntoday"_s;
    post.imageUrls = {u"http://127.0.0.1/pic.jpg"_s};
    auto *host = f.open<QWidget>([] { return new QWidget; });
    const QString url = FeedService::publicUrl(u"p1"_s);

    // Detached because the test itself has to press the buttons while the sheet is open.
    kit::detach(showFeedShareSheet(host, u"Bola"_s, post), u"test"_s);
    TRY_VERIFY(onShow<FeedShareSheet>());
    QCOMPARE(onShow<FeedShareSheet>()->message(), u"Fresh bread today\n\n- Bola on Talvik\n"_s + url);
    visibleButton(onShow<FeedShareSheet>(), u"shareCopy"_s)->click();
    TRY_VERIFY(!onShow<FeedShareSheet>());
    // "Copy" puts only the address on the clipboard, whereas the fallback for sharing outside
    // copies the whole message.
    QCOMPARE(f.bed.clipboard().textValue, url);
    TRY_COMPARE(f.snackText(), u"Link copied. Paste it anywhere."_s);

    // Without a share facility the message is copied instead.
    f.clearSnacks();
    kit::detach(showFeedShareSheet(host, u"Bola"_s, post), u"test"_s);
    TRY_VERIFY(onShow<FeedShareSheet>());
    visibleButton(onShow<FeedShareSheet>(), u"shareOutside"_s)->click();
    TRY_VERIFY(!onShow<FeedShareSheet>());
    QCOMPARE(f.bed.clipboard().textValue, u"Fresh bread today\n\n- Bola on Talvik\n"_s + url);
    TRY_COMPARE(f.snackText(), u"Sharing is not available here, so the post was copied. Paste it anywhere."_s);

    // Into a chat the user may not write in: the sheet stays and says so; then into the right one.
    f.clearSnacks();
    kit::detach(showFeedShareSheet(host, u"Bola"_s, post), u"test"_s);
    TRY_VERIFY(onShow<FeedShareSheet>());
    FeedShareSheet *sheet = onShow<FeedShareSheet>();
    kit::test::await(sheet->sendTo(u"nochat"_s, u"Nobody"_s));
    // The very same sheet must still be open and no longer sending, so the user can pick another
    // chat.
    QVERIFY(onShow<FeedShareSheet>() == sheet);
    QVERIFY(!sheet->isSending());
    TRY_VERIFY(f.snackText().contains(u"Could not send the post."_s));
    kit::test::await(sheet->sendTo(u"c1"_s, u"Bola"_s));
    TRY_VERIFY(!onShow<FeedShareSheet>());
    TRY_VERIFY(f.snackText().contains(u"Sent to Bola."_s));
    const cloud::QuerySnapshot sent = kit::test::await(f.bed.admin().collection(u"chats/c1/messages"_s).get());
    QCOMPARE(sent.size(), 1);
    // The post travels as a shareRef map that carries its own copy of author name, picture and
    // address beside the id.
    const kit::Map ref = sent.docs().front().data().value(u"shareRef"_s).asMap();
    QCOMPARE(ref.value(u"type"_s).asString(), u"post"_s);
    QCOMPARE(ref.value(u"id"_s).asString(), u"p1"_s);
    QCOMPARE(ref.value(u"authorName"_s).asString(), u"Bola"_s);
    QCOMPARE(ref.value(u"imageUrl"_s).asString(), u"http://127.0.0.1/pic.jpg"_s);
    QCOMPARE(ref.value(u"url"_s).asString(), url);
  }

  void reportSheet() {
    AppScreenFixture f;
    const QString ada = person(f.bed, u"Ada"_s);
    const QString bola = person(f.bed, u"Bola"_s);
    f.bed.signInAs(u"bola"_s);
    auto *host = f.open<QWidget>([] { return new QWidget; });
    FeedPost post;
    post.id = u"p1"_s;
    post.authorId = ada;
    post.authorName = u"Ada"_s;
    post.text = u"Send me money"_s;
    putPost(f.bed, u"p1"_s, ada, post.text);
    // Reads the store anew on each call, so it can be compared before and after a step.
    auto reports = [&] { return kit::test::await(f.bed.admin().collection(u"reports"_s).get()).size(); };

    // Dismissed: nothing sent, nothing shown.
    kit::detach(showFeedReportSheet(host, post), u"test"_s);
    TRY_VERIFY(onShow<FeedReportSheet>());
    QTest::keyClick(onShow<FeedReportSheet>(), Qt::Key_Escape);
    TRY_VERIFY(!onShow<FeedReportSheet>());
    // Lets anything still queued finish first; otherwise the zero below could simply be too early.
    runQueuedWork();
    QCOMPARE(reports(), 0);
    QCOMPARE(f.snackText(), QString());

    kit::detach(showFeedReportSheet(host, post), u"test"_s);
    TRY_VERIFY(onShow<FeedReportSheet>());
    // Picking a reason sends the report at once; there is no second button to press.
    buttonWithText(onShow<FeedReportSheet>(), u"Violence"_s)->click();
    TRY_COMPARE(f.snackText(), u"Reported. Thank you - Talvik will review this."_s);
    const cloud::QuerySnapshot stored = kit::test::await(f.bed.admin().collection(u"reports"_s).get());
    QCOMPARE(stored.size(), 1);
    const kit::Map report = stored.docs().front().data();
    // The chosen label maps to a broader reason code, and "Violence" itself is kept in details.
    QCOMPARE(report.value(u"reason"_s).asString(), u"inappropriate_content"_s);
    QCOMPARE(report.value(u"details"_s).asString(), u"Violence"_s);
    QCOMPARE(report.value(u"reporterId"_s).asString(), bola);

    f.clearSnacks();
    // The signed-in user becomes the author, so the same sheet must now refuse.
    post.authorId = bola;
    kit::detach(showFeedReportSheet(host, post), u"test"_s);
    TRY_VERIFY(onShow<FeedReportSheet>());
    buttonWithText(onShow<FeedReportSheet>(), u"Spam"_s)->click();
    TRY_VERIFY(f.snackText().contains(u"You cannot report your own post."_s));
    // Still the one report from before: the refused one left nothing behind.
    QCOMPARE(reports(), 1);
  }

  void itemOfAPostForSale_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("menuItemId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("itemId");
    // The name is the first line, trimmed. With no menu item the id is built from the post:
    // "post:" and p9.
    QTest::newRow("first line") << u"  Fresh tomatoes \nBasket of 40"_s << QString() << u"Fresh tomatoes"_s << u"post:p9"_s;
    QTest::newRow("empty text") << QString() << QString() << u"this"_s << u"post:p9"_s;
    // An empty first line falls back to "this"; the second line is not tried.
    QTest::newRow("blank first line") << u"\nrest"_s << QString() << u"this"_s << u"post:p9"_s;
    // A product's menu item id is used as it is, without the "post:" prefix, and markup stays in
    // the name.
    QTest::newRow("a product") << u"**Rice** 50kg"_s << u"item7"_s << u"**Rice** 50kg"_s << u"item7"_s;
  }
  void itemOfAPostForSale() {
    QFETCH(QString, text);
    QFETCH(QString, menuItemId);
    FeedPost post;
    post.id = u"p9"_s;
    post.text = text;
    post.menuItemId = menuItemId;
    // QTEST compares with the named column of the current row, so these two columns need no
    // QFETCH.
    QTEST(feedItemNameOf(post), "name");
    QTEST(feedItemIdOf(post), "itemId");
  }

  void buyingWhatIsNotForSaleDoesNothing() {
    AppScreenFixture f;
    f.bed.signInAs(u"ada"_s);
    auto *host = f.open<QWidget>([] { return new QWidget; });
    // Business and price are both set, so it is being a quote of another post that keeps this from
    // being for sale.
    FeedPost quote;
    quote.id = u"q1"_s;
    quote.businessId = u"biz"_s;
    quote.priceKobo = 250000;
    quote.repostOfPostId = u"p1"_s;
    quote.quote = u"Look at this"_s;
    // Can be awaited directly because no dialog is expected; one that opened would leave this
    // waiting for an answer.
    kit::test::await(buyFromFeedPost(host, u"Shop"_s, quote));
    QVERIFY(!onShow<kit::AlertDialog>());

    // A for-sale post asks first; "Cancel" places no order.
    FeedPost sale = quote;
    // Dropping the two quote fields turns the same business and price into a post for sale.
    sale.repostOfPostId.clear();
    sale.quote.clear();
    sale.text = u"Fresh tomatoes"_s;
    auto buying = std::make_shared<bool>(false);
    // Everything the coroutine needs comes in as a parameter, which is copied into its frame.
    // Captures would be gone with the temporary lambda while the task is still waiting for the
    // dialog.
    kit::detach([](FeedPost p, QWidget *h, std::shared_ptr<bool> done) -> kit::Task<void> {
      auto b = buyFromFeedPost(h, u"Mama's Shop"_s, p);
      co_await b;
      *done = true;
    }(sale, host, buying), u"test"_s);
    TRY_VERIFY(onShow<kit::AlertDialog>());
    // The price is kept in kobo, a hundredth of a naira: 250000 reads ₦2,500.00.
    QVERIFY(buttonWithText(onShow<kit::AlertDialog>(), u"Pay ₦2,500.00"_s));
    buttonWithText(onShow<kit::AlertDialog>(), u"Cancel"_s)->click();
    // Cancelling must also end the purchase task; a closed dialog alone would not show that.
    TRY_VERIFY(*buying);
    QCOMPARE(kit::test::await(f.bed.admin().collection(u"orders"_s).get()).size(), 0);
  }

  void authorPeeks() {
    AppTestbed bed;
    const QString ada = person(bed, u"Ada"_s);
    bed.signInAs(u"bola"_s);
    kit::test::await(bed.admin().doc(u"users/"_s + ada).set({{u"photoURL"_s, u"http://x/a.jpg"_s}}, cloud::SetOptions::mergeAll()));
    // An empty id is answered with an empty author, not an error.
    QCOMPARE(kit::test::await(FeedService::peekAuthor(QString())).photoUrl, QString());
    // Both lookups start before either is awaited, so two callers at the same moment must each get
    // the full answer.
    auto first = FeedService::peekAuthor(ada);
    auto second = FeedService::peekAuthor(ada);
    QCOMPARE(kit::test::await(std::move(first)).photoUrl, u"http://x/a.jpg"_s);
    QCOMPARE(kit::test::await(std::move(second)).photoUrl, u"http://x/a.jpg"_s);
    // Kept for the life of the process.
    kit::test::await(bed.admin().doc(u"users/"_s + ada).set({{u"photoURL"_s, u"http://x/new.jpg"_s}}, cloud::SetOptions::mergeAll()));
    QCOMPARE(kit::test::await(FeedService::peekAuthor(ada)).photoUrl, u"http://x/a.jpg"_s);

    // A failed server read is tried again by the next caller.
    const QString carl = person(bed, u"Carl"_s);
    kit::test::await(bed.admin().doc(u"users/"_s + carl).set({{u"photoURL"_s, u"http://x/c.jpg"_s}}, cloud::SetOptions::mergeAll()));
    kit::test::await(bed.firestore().disableNetwork());
    // Offline the caller gets an empty author rather than an exception, and this empty answer must
    // not be kept, or the call after enableNetwork would return it again.
    QCOMPARE(kit::test::await(FeedService::peekAuthor(carl)).photoUrl, QString());
    kit::test::await(bed.firestore().enableNetwork());
    QCOMPARE(kit::test::await(FeedService::peekAuthor(carl)).photoUrl, u"http://x/c.jpg"_s);
  }

  void postsOfAnAuthor() {
    AppTestbed bed;
    const QString ada = person(bed, u"Ada"_s);
    bed.signInAs(u"ada"_s);
    // The createdAt given here replaces putPost's default, because extra fields are inserted last.
    putPost(bed, u"old"_s, ada, u"old"_s, {{u"createdAt"_s, u"2026-01-01T00:00:00Z"_s}});
    putPost(bed, u"new"_s, ada, u"new"_s, {{u"createdAt"_s, u"2026-01-02T00:00:00Z"_s}});
    putPost(bed, u"gone"_s, ada, u"gone"_s, {{u"active"_s, false}});
    putPost(bed, u"other"_s, u"someone"_s, u"other"_s);
    const FeedService feed;
    // first() takes one value from the watch and is done with it.
    const QList<FeedPost> posts = kit::test::await(feed.watchPostsByAuthor(ada).first());
    QStringList ids;
    for (const FeedPost &p : posts) ids << p.id;
    // Newest first, although "old" was stored first; the inactive post and the one by someone else
    // are left out.
    QCOMPARE(ids, (QStringList{u"new"_s, u"old"_s}));
    // An empty author id must still deliver one empty list, or awaiting first() would have nothing
    // to return.
    QCOMPARE(kit::test::await(feed.watchPostsByAuthor(QString()).first()).size(), 0);
  }
};

TALVIK_TEST(FeedActionsTest)
#include "tst_feed_actions.moc"
