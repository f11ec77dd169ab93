/*
 * Checks the posts list and the pictures grid of a profile against stored feed posts. The picture
 * rules are tried on plain FeedPost values first; then both widgets are opened for Bola, and likes
 * and removals are sent through a card's actions to see the store and the other widget follow.
 */
#include <QLabel>
#include <QTest>

#include "app/feed/cards/feed_post_card.h"
#include "app/feed/profile_pictures_grid.h"
#include "app/feed/profile_posts_list.h"
#include "cloud/firestore/field_value.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

namespace {

// The last character of the id becomes the day of the month, so "p3" is dated 2026-01-03. Ids must
// therefore end in a digit from 1 to 9, and a higher digit means a newer post.
void profilePost(AppTestbed &bed, const QString &id, const QString &author, const kit::Map &extra) {
  kit::Map doc{{u"authorId"_s, author}, {u"authorName"_s, u"Ada"_s}, {u"text"_s, id}, {u"active"_s, true},
               {u"createdAt"_s, u"2026-01-0"_s + id.right(1) + u"T00:00:00Z"_s}};
  for (const auto &e : extra) doc.insert(e.key, e.value);
  kit::test::await(bed.admin().doc(u"feedPosts/"_s + id).set(doc));
}

FeedPost profileFeedPost(const QStringList &urls, const QString &repostOf = {}, const QString &quote = {}) {
  FeedPost p;
  p.imageUrls = urls;
  p.repostOfPostId = repostOf;
  p.quote = quote;
  return p;
}

}  // namespace

class ProfilePostsTest : public QObject {
  Q_OBJECT
 private slots:
  // Of the four posts, the plain repost and the quote give no pictures although both carry one. In
  // the others the blank url is dropped, " a2 " is trimmed, and a1 appears twice because repeats
  // across posts are kept.
  void picturesOfOwnPostsOnly() {
    const QList<FeedPost> posts{profileFeedPost({u"a1"_s, u"  "_s, u" a2 "_s, u"a3"_s}),
                                profileFeedPost({u"r1"_s}, u"src"_s),
                                profileFeedPost({u"q1"_s}, u"src"_s, u"my take"_s), profileFeedPost({u"b1"_s, u"a1"_s})};
    QStringList urls;
    for (const ProfilePicture &p : picturesFromPosts(posts)) urls << p.url;
    QCOMPARE(urls, (QStringList{u"a1"_s, u"a2"_s, u"a3"_s, u"b1"_s, u"a1"_s}));
  }

  void listAndGridFollowTheAuthorsPosts() {
    AppScreenFixture f;
    const QString ada = f.bed.ensureAccount(u"ada"_s);
    const QString bola = f.bed.signInAs(u"bola"_s);
    auto *host = f.open<QWidget>([] { return new QWidget; });
    // Both lists are opened before a post is stored, and the wording depends on whether the author
    // is the signed-in Bola or someone else.
    auto *mineEmpty = new ProfilePostsList(bola, host);
    auto *theirsEmpty = new ProfilePostsList(u"nobody"_s, host);
    TRY_COMPARE(mineEmpty->notice(), u"Nothing posted yet. Your posts on the feed will appear here."_s);
    TRY_COMPARE(theirsEmpty->notice(), u"No posts yet."_s);

    profilePost(f.bed, u"p1"_s, ada, {{u"text"_s, u"liked original"_s}});
    profilePost(f.bed, u"p2"_s, bola, {{u"imageUrls"_s, kit::List{u"http://127.0.0.1:1/x.jpg"_s, u"http://127.0.0.1:1/y.jpg"_s}}});
    profilePost(f.bed, u"p3"_s, bola,
                {{u"repostOfPostId"_s, u"p1"_s}, {u"repostOfAuthorId"_s, ada}, {u"imageUrls"_s, kit::List{u"http://127.0.0.1:1/z.jpg"_s}}});
    // The like is stored under the original p1, not under the repost p3, which is how the card for
    // p3 can show as liked.
    kit::test::await(f.bed.admin().doc(u"users/"_s + bola + u"/feedLikes/p1"_s).set({{u"createdAt"_s, u"x"_s}}));
    auto *list = new ProfilePostsList(bola, host);
    auto *grid = new ProfilePicturesGrid(bola, host);
    TRY_COMPARE(list->cards().size(), 2);
    // The two pictures are those of p2; the one on p3 is left out because p3 is a repost.
    TRY_COMPARE(grid->pictures().size(), 2);
    // A plain repost of a liked original shows as liked; liking it writes on the original.
    FeedPostCard *repost = list->cards()[0];
    QCOMPARE(repost->inputs().post.id, u"p3"_s);
    TRY_VERIFY(repost->inputs().liked);
    // The post is already liked, so the same signal takes the like back and the document under p1
    // goes away.
    emit repost->actions()->like(repost->inputs().post);
    TRY_VERIFY(!kit::test::await(f.bed.admin().doc(u"users/"_s + bola + u"/feedLikes/p1"_s).get()).exists());

    // Deleting an own post takes it and its pictures away without a reload.
    emit list->cards()[1]->actions()->remove(list->cards()[1]->inputs().post);
    // The newest post comes first, so index 1 was p2. The repost p3 stays in the list, but its
    // picture never counted, which leaves the grid empty.
    TRY_COMPARE(list->cards().size(), 1);
    TRY_COMPARE(grid->notice(), u"No pictures yet"_s);
  }
};

TALVIK_TEST(ProfilePostsTest)
#include "tst_profile_posts.moc"
