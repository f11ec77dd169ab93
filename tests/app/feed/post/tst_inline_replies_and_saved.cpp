/*
 * Checks the short reply list under a feed card and the screen of saved posts. Both are opened on
 * documents stored by the admin client and then have to follow the cloud as replies, likes and
 * bookmarks change. The inline replies are built from a post read back from the store, so it is
 * stored before the widget is made. The saved screen is opened empty in one test and on an
 * existing bookmark in the other, which lead to different notices.
 */
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/feed/feed_bookmarks_screen.h"
#include "app/common/app_loading_states.h"
#include "app/feed/post/feed_inline_replies.h"
#include "app/feed/cards/feed_post_card.h"
#include "post_fixture.h"
#include "support/test_main.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;
using namespace feedposttest;

namespace {

// Stores replies c1 to cn, one minute apart. The minute is padded to two digits, so reply 9 gets
// 10:09 and the times sort as text in the same order as the numbers. Reply 1 is written under the
// id "kesu", the others under `author`.
void inlineReplies(AppTestbed &bed, const QString &postId, int n, const QString &author) {
  for (int i = 1; i <= n; ++i)
    kit::test::await(bed.admin().doc(u"feedPosts/%1/comments/c%2"_s.arg(postId).arg(i)).set(
        {{u"authorId"_s, i == 1 ? u"kesu"_s : author},
         {u"authorName"_s, u"Person %1"_s.arg(i)},
         {u"text"_s, u"reply %1"_s.arg(i)},
         {u"createdAt"_s, u"2026-01-01T10:%1:00Z"_s.arg(i, 2, 10, QChar(u'0'))}}));
}

// Keeps the order of the rows, so comparing with a list checks the sorting as well as the content.
QStringList inlineTexts(const FeedInlineReplies *view) {
  QStringList out;
  for (ReplyRow *row : view->rows()) out << row->comment().text;
  return out;
}

QStringList savedCardIds(const FeedBookmarksScreen *screen) {
  QStringList out;
  for (FeedPostCard *card : screen->cards()) out << card->inputs().post.id;
  return out;
}

}  // namespace

// The tests are independent: each stores its own people and posts in a new fixture.
class InlineRepliesAndSavedTest : public QObject {
  Q_OBJECT
 private slots:
  void theSixNewestOldestFirst() {
    AppScreenFixture f;
    const QString ada = person(f.bed, u"Ada"_s);
    f.bed.signInAs(u"ada"_s);
    // The count is stored by hand because the replies are written directly as documents. The
    // view-all label takes its 9 from here.
    putPost(f.bed, u"p9"_s, ada, u"nine"_s, {{u"commentCount"_s, qint64(9)}});
    putPost(f.bed, u"p6"_s, ada, u"six"_s, {{u"commentCount"_s, qint64(6)}});
    inlineReplies(f.bed, u"p9"_s, 9, ada);
    inlineReplies(f.bed, u"p6"_s, 6, ada);
    FeedPost nine = FeedPost::fromData(u"p9"_s, storedAt(f.bed, u"feedPosts/p9"_s));
    FeedPost six = FeedPost::fromData(u"p6"_s, storedAt(f.bed, u"feedPosts/p6"_s));
    int viewed = 0;
    auto *host = f.open<QWidget>([] { return new QWidget; });
    auto *all = new FeedInlineReplies(nine, [&] { ++viewed; }, {}, host);
    auto *exact = new FeedInlineReplies(six, [&] { ++viewed; }, {}, host);
    auto *noLink = new FeedInlineReplies(nine, {}, {}, host);
    // Of nine replies the newest six are kept, which drops 1 to 3, and those six read from oldest
    // to newest.
    TRY_COMPARE(inlineTexts(all),
                (QStringList{u"reply 4"_s, u"reply 5"_s, u"reply 6"_s, u"reply 7"_s, u"reply 8"_s, u"reply 9"_s}));
    QVERIFY(all->viewAllButton());
    QCOMPARE(all->viewAllButton()->text(), u"View all 9 replies"_s);
    all->viewAllButton()->click();
    // Both widgets that have a callback raise the same counter, so 1 also shows that the click ran
    // it only once.
    QCOMPARE(viewed, 1);
    TRY_COMPARE(exact->rows().size(), 6);
    // A count of 6 with six rows shown leaves nothing more to view, so there is no button even
    // though a callback was given.
    QVERIFY(!exact->viewAllButton());
    TRY_COMPARE(noLink->rows().size(), 6);
    // Three replies are left out here as well, but without a callback there is nothing to open and
    // so no button.
    QVERIFY(!noLink->viewAllButton());
    QVERIFY(!noLink->hideButton());
    // The assistant's reply wears its own avatar.
    QVERIFY(exact->rows().front()->showsAssistant());
    // A reply without likes leaves the button's text empty here, where a row on the post screen
    // says "Like".
    QVERIFY(exact->rows().front()->likeButton()->text().isEmpty());
  }

  void sendingClearsAtOnceAndCarriesTheAnswer() {
    AppScreenFixture f;
    const QString ada = person(f.bed, u"Ada"_s);
    f.bed.signInAs(u"ada"_s);
    putPost(f.bed, u"p1"_s, ada, u"one"_s);
    inlineReplies(f.bed, u"p1"_s, 2, ada);
    auto *host = f.open<QWidget>([] { return new QWidget; });
    auto *view = new FeedInlineReplies(FeedPost::fromData(u"p1"_s, storedAt(f.bed, u"feedPosts/p1"_s)), {}, {}, host);
    TRY_COMPARE(view->rows().size(), 2);
    view->field()->setPlainText(u"  \n "_s);
    QVERIFY(!view->sendEnabled());
    // Calls the send directly, past the disabled state, with only blanks in the field. The total
    // of 3 stored replies below shows that this stored nothing.
    view->sendReply();
    // The last row is the newest reply, c2 by Person 2, and the stored answer has to name it.
    view->rows().back()->replyButton()->click();
    QVERIFY(view->replyingTo());
    view->field()->setPlainText(u"me too"_s);
    QVERIFY(view->sendEnabled());
    view->sendReply();
    // Target and text are checked without waiting: both are cleared as part of the call, before
    // the new row arrives.
    QVERIFY(!view->replyingTo());
    QVERIFY(view->field()->toPlainText().isEmpty());
    TRY_COMPARE(view->rows().size(), 3);
    const cloud::QuerySnapshot stored = kit::test::await(f.bed.admin().collection(u"feedPosts/p1/comments"_s).get());
    QCOMPARE(stored.size(), 3);
    for (const auto &d : stored.docs())
      if (d.data().value(u"text"_s).asString() == u"me too"_s) {
        QCOMPARE(d.data().value(u"replyToCommentId"_s).asString(), u"c2"_s);
        QCOMPARE(d.data().value(u"replyToAuthorName"_s).asString(), u"Person 2"_s);
      }
  }

  void savedPostsFollowTheSavedIds() {
    AppScreenFixture f;
    const QString ada = person(f.bed, u"Ada"_s);
    const QString bola = person(f.bed, u"Bola"_s);
    f.bed.signInAs(u"bola"_s);
    // Opened before anything is saved, so the cards awaited below can only appear if the open
    // screen follows the bookmarks.
    auto *screen = f.open<FeedBookmarksScreen>([] { return new FeedBookmarksScreen; });
    TRY_COMPARE(screen->noticeTitle(), u"Nothing saved yet"_s);

    putPost(f.bed, u"old"_s, ada, u"old"_s, {{u"createdAt"_s, u"2026-01-01T00:00:00Z"_s}, {u"businessId"_s, u"shop"_s},
                                            {u"priceKobo"_s, qint64(500)}});
    putPost(f.bed, u"new"_s, ada, u"new"_s, {{u"createdAt"_s, u"2026-01-02T00:00:00Z"_s}});
    putPost(f.bed, u"mine"_s, bola, u"mine"_s, {{u"createdAt"_s, u"2026-01-03T00:00:00Z"_s}});
    kit::test::await(f.bed.admin().doc(u"feedPosts/new/likes/"_s + bola).set({{u"createdAt"_s, u"x"_s}}));
    kit::test::await(f.bed.admin().doc(u"users/"_s + bola + u"/feedLikes/new"_s).set({{u"createdAt"_s, u"x"_s}}));
    // The bookmarks all carry the same createdAt, so they give no order of their own. The expected
    // list runs by the posts' dates, newest first.
    for (const QString &id : {u"old"_s, u"new"_s, u"mine"_s})
      kit::test::await(f.bed.admin().doc(u"users/"_s + bola + u"/feedBookmarks/"_s + id).set({{u"createdAt"_s, u"x"_s}}));
    TRY_COMPARE(savedCardIds(screen), (QStringList{u"mine"_s, u"new"_s, u"old"_s}));
    // From the home menu no business is known as verified: nothing offers Buy.
    for (FeedPostCard *card : screen->cards()) {
      QVERIFY(card->inputs().saved);
      // The post "old" has a business and a price, yet it cannot be bought either, as the screen
      // was opened without any businesses.
      QVERIFY(!card->inputs().canBuy);
    }
    // A like made elsewhere shows, and the heart takes it away.
    FeedPostCard *liked = screen->cards()[1];
    QVERIFY(liked->inputs().liked);
    emit liked->actions()->like(liked->inputs().post);
    TRY_VERIFY(!kit::test::await(f.bed.admin().doc(u"users/"_s + bola + u"/feedLikes/new"_s).get()).exists());

    // Deleting one's own saved post takes it off the list.
    emit screen->cards()[0]->actions()->remove(screen->cards()[0]->inputs().post);
    TRY_COMPARE(savedCardIds(screen), (QStringList{u"new"_s, u"old"_s}));

    // Unsaving the last posts turns the list into the nothing-saved notice.
    emit screen->cards()[0]->actions()->toggleSave(screen->cards()[0]->inputs().post);
    TRY_COMPARE(savedCardIds(screen), (QStringList{u"old"_s}));
    // Deleting the post took its card away, but its bookmark is a separate document. It is removed
    // here so that no saved id remains; a bookmark to a post that is gone leads to a different
    // notice, as the next test shows.
    kit::test::await(f.bed.admin().doc(u"users/"_s + bola + u"/feedBookmarks/mine"_s).remove());
    emit screen->cards()[0]->actions()->toggleSave(screen->cards()[0]->inputs().post);
    TRY_COMPARE(screen->noticeTitle(), u"Nothing saved yet"_s);
  }

  void savedPostsThatAreAllGone() {
    AppScreenFixture f;
    const QString ada = person(f.bed, u"Ada"_s);
    const QString bola = person(f.bed, u"Bola"_s);
    f.bed.signInAs(u"bola"_s);
    putPost(f.bed, u"gone"_s, ada, u"gone"_s, {{u"active"_s, false}});
    kit::test::await(f.bed.admin().doc(u"users/"_s + bola + u"/feedBookmarks/gone"_s).set({{u"createdAt"_s, u"x"_s}}));
    // A known business is passed in, but it has no bearing on the result, since there is no card
    // to offer anything on.
    PayableBusiness shop{u"shop"_s, u"Mama's Shop"_s, {}, {}, {}};
    auto *screen = f.open<FeedBookmarksScreen>([&] { return new FeedBookmarksScreen({{u"shop"_s, shop}}); });
    // The bookmark still exists while its post is inactive, so the title differs from "Nothing
    // saved yet", which is for a list without bookmarks.
    TRY_COMPARE(screen->noticeTitle(), u"Nothing left here"_s);
  }
};

TALVIK_TEST(InlineRepliesAndSavedTest)
#include "tst_inline_replies_and_saved.moc"
