#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include "app/screens/feed_screen.h"
#include "app/widgets/app_loading_states.h"
#include "app/widgets/feed/feed_card_hooks.h"
#include "app/widgets/feed/feed_column.h"
#include "app/widgets/feed/feed_list.h"
#include "app/widgets/feed/feed_screen_views.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

namespace {

// `count` posts by `author`, newest first; parts listed in `threadParts` are later parts of a thread.
void seedFeed(AppTestbed &bed, const QString &author, int count, QList<int> threadParts = {}, const QString &prefix = u"p"_s) {
  auto batch = bed.admin().batch();
  for (int i = 0; i < count; ++i) {
    kit::Map doc{{u"authorId"_s, author}, {u"authorName"_s, u"Ada"_s}, {u"text"_s, u"post %1"_s.arg(i)},
                 {u"createdAt"_s, u"2026-01-01T10:%1:00Z"_s.arg(59 - i, 2, 10, QLatin1Char('0'))},
                 {u"active"_s, true}, {u"likeCount"_s, qint64(0)}};
    if (threadParts.contains(i)) {
      doc.insert(u"threadId"_s, u"t"_s);
      doc.insert(u"threadIndex"_s, qint64(1));
      doc.insert(u"threadCount"_s, qint64(2));
    }
    batch.set(bed.admin().doc(u"feedPosts/%1%2"_s.arg(prefix).arg(i, 2, 10, QLatin1Char('0'))), doc);
  }
  kit::test::await(batch.commit());
}

bool showsList(FeedScreen *s) { return s->states()->currentWidget() == s->list(); }

}  // namespace

class FeedScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void fullPagesGrowByFifteen() {
    AppScreenFixture f;
    const QString ada = f.bed.signInAs(u"ada"_s);
    seedFeed(f.bed, ada, 15, {3, 7, 9});
    auto *screen = f.open<FeedScreen>([] { return new FeedScreen(FeedScreen::Form::page); });
    TRY_VERIFY(showsList(screen));
    // Later thread parts are left out, yet the page counts as full.
    TRY_COMPARE(screen->model()->posts().size(), 12);
    QVERIFY(screen->model()->rowOf(FeedListModel::olderKey) >= 0);
    QPushButton *older = nullptr;
    TRY_VERIFY((older = visibleButton(screen, u"showOlderPosts"_s)));
    const int before = screen->everyoneLimit();
    older->click();
    QCOMPARE(screen->everyoneLimit(), before + 15);
    // Fewer posts than the limit: no older row, no growing.
    TRY_VERIFY(screen->model()->rowOf(FeedListModel::olderKey) < 0);
    const int grown = screen->everyoneLimit();
    screen->list()->verticalScrollBar()->setValue(screen->list()->verticalScrollBar()->maximum());
    runQueuedWork();
    QCOMPARE(screen->everyoneLimit(), grown);
    screen->refresh();
    QCOMPARE(screen->everyoneLimit(), 15);
  }

  void followingNobodyShowsTheNotice() {
    AppScreenFixture f;
    const QString ada = f.bed.signInAs(u"ada"_s);
    seedFeed(f.bed, ada, 2);
    auto *screen = f.open<FeedScreen>([] { return new FeedScreen(FeedScreen::Form::page); });
    TRY_VERIFY(showsList(screen));
    screen->viewSwitch()->followingTab()->click();
    QVERIFY(screen->followingShown());
    TRY_VERIFY(screen->states()->currentWidget()->objectName() == u"FeedFollowingEmptyState"_s);
    // The tab already chosen still answers.
    QSignalSpy shown(screen, &FeedScreen::postsShown);
    screen->viewSwitch()->everyoneTab()->click();
    TRY_VERIFY(showsList(screen));
  }

  void followingKeyNamesTheAuthors() {
    AppScreenFixture f;
    const QString ada = f.bed.signInAs(u"ada"_s);
    const QString bola = f.bed.ensureAccount(u"bola"_s);
    kit::test::await(f.bed.admin().doc(u"users/%1/following/%2"_s.arg(ada, bola)).set({{u"followerId"_s, ada}}));
    seedFeed(f.bed, bola, 3);
    auto *screen = f.open<FeedScreen>([] { return new FeedScreen(FeedScreen::Form::page); });
    screen->showFollowing(true);
    TRY_VERIFY(showsList(screen));
    TRY_COMPARE(screen->model()->posts().size(), 3);
    QStringList sorted{ada, bola};
    sorted.sort();
    QCOMPARE(screen->followingKey(), sorted.join(u',') + u"|15"_s);
  }

  void aFailedLoadOffersRetry() {
    AppScreenFixture f;  // nobody signed in: the feed cannot be read
    auto *screen = f.open<FeedScreen>([] { return new FeedScreen(FeedScreen::Form::page); });
    AppErrorState *error = nullptr;
    TRY_VERIFY((error = qobject_cast<AppErrorState *>(screen->states()->currentWidget())));
    QCOMPARE(error->title(), u"Could not load the feed"_s);
    QVERIFY(error->retryButton());
    const QString ada = f.bed.signInAs(u"ada"_s);
    seedFeed(f.bed, ada, 2);
    error->retryButton()->click();
    TRY_VERIFY(showsList(screen));
    TRY_COMPARE(screen->model()->posts().size(), 2);
  }

  void cardInputsFollowTheReader() {
    AppScreenFixture f;
    const QString ada = f.bed.signInAs(u"ada"_s);
    kit::test::await(f.bed.admin().doc(u"businessProfiles/shop"_s).set({{u"status"_s, u"verified"_s}, {u"businessName"_s, u"Mama Bakery"_s}}));
    kit::test::await(f.bed.admin().doc(u"users/%1/feedLikes/src"_s.arg(ada)).set({{u"createdAt"_s, u"x"_s}}));
    auto *screen = f.open<FeedScreen>([] { return new FeedScreen(FeedScreen::Form::page); });
    TRY_VERIFY(screen->verifiedBusinesses().contains(u"shop"_s));
    FeedPost repost;
    repost.id = u"rp_x_src"_s;
    repost.authorId = ada;
    repost.repostOfPostId = u"src"_s;
    repost.repostOfAuthorId = u"other"_s;
    repost.repostOfAuthorName = u"Mama Bakery"_s;  // named like the business, but not it
    TRY_VERIFY(screen->inputsFor(repost).liked);  // a plain repost likes its source
    QVERIFY(screen->inputsFor(repost).isMine);
    QVERIFY(!screen->inputsFor(repost).originalIsVerifiedBusiness());
    repost.repostOfBusinessId = u"shop"_s;
    QVERIFY(screen->inputsFor(repost).originalIsVerifiedBusiness());

    // Quoting passes the verified flag by the business's id.
    std::optional<FeedComposeRequest> asked;
    FeedCardHooks::compose() = [&](QWidget *, FeedComposeRequest r) -> kit::Task<bool> {
      asked = r;
      co_return false;
    };
    FeedPost lookalike;
    lookalike.id = u"q1"_s;
    lookalike.businessId = u"fake"_s;
    lookalike.businessName = u"Mama Bakery"_s;
    emit screen->delegate()->actions()->quote(lookalike);
    TRY_VERIFY(asked.has_value());
    QVERIFY(!asked->quotingVerified);
    QCOMPARE(asked->quotingAuthorName, u"Mama Bakery"_s);
    asked.reset();
    emit screen->delegate()->actions()->quote(repost);
    TRY_VERIFY(asked.has_value());
    QVERIFY(asked->quotingVerified);
    FeedCardHooks::compose() = {};
  }

  void likingAPlainRepostLikesTheSource() {
    AppScreenFixture f;
    const QString ada = f.bed.signInAs(u"ada"_s);
    auto *screen = f.open<FeedScreen>([] { return new FeedScreen(FeedScreen::Form::page); });
    FeedPost repost;
    repost.id = u"rp_x_src"_s;
    repost.repostOfPostId = u"src"_s;
    kit::test::await(f.bed.admin().doc(u"feedPosts/src"_s).set({{u"authorId"_s, u"o"_s}, {u"active"_s, true}, {u"likeCount"_s, qint64(0)}}));
    emit screen->delegate()->actions()->like(repost);
    TRY_VERIFY(kit::test::await(f.bed.admin().doc(u"users/%1/feedLikes/src"_s.arg(ada)).get()).exists());
  }

  void backClosesOpenReplies() {
    FeedPostCard::setRepliesFactory([](const FeedPost &, FeedCardActions *, QWidget *parent) {
      auto *l = new QLabel(u"replies"_s, parent);
      l->setObjectName(u"testReplies"_s);
      return l;
    });
    AppScreenFixture f;
    const QString ada = f.bed.signInAs(u"ada"_s);
    seedFeed(f.bed, ada, 2);
    auto *screen = f.open<FeedScreen>([] { return new FeedScreen(FeedScreen::Form::page); });
    TRY_COMPARE(screen->model()->posts().size(), 2);
    const QString id = screen->model()->posts().first().id;
    screen->toggleReplies(id);
    QVERIFY(screen->openReplies().contains(id));
    TRY_VERIFY(screen->list()->findChild<QLabel *>(u"testReplies"_s));
    QTest::keyClick(screen, Qt::Key_Escape);
    QVERIFY(screen->openReplies().isEmpty());
    QVERIFY(!screen->closeReplies());
    FeedPostCard::setRepliesFactory({});
  }

  void columnAndRails_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("centre");
    QTest::addColumn<bool>("rails");
    QTest::newRow("839") << 839 << 839 << false;
    QTest::newRow("840") << 840 << 640 << false;
    QTest::newRow("1180") << 1180 << 640 << true;
    QTest::newRow("1400") << 1400 << 640 << true;
  }
  void columnAndRails() {
    QFETCH(int, width);
    QFETCH(int, centre);
    QFETCH(bool, rails);
    QWidget window;
    window.resize(width, 700);
    auto *column = new FeedColumn(new QWidget, new QWidget, new QWidget, &window);
    column->resize(width, 700);
    const FeedColumn::Placement p = column->placementFor(width, 700);
    QCOMPARE(p.centre.width(), centre);
    QCOMPARE(!p.left.isEmpty(), rails);
    QCOMPARE(!p.right.isEmpty(), rails);
    if (rails) {
      QCOMPARE(p.right.right() - p.left.left() + 1, 1168);
      QCOMPARE(p.left.left(), (width - 1168) / 2);
    }
    // Only a right rail: no gap on the left.
    auto *oneRail = new FeedColumn(new QWidget, nullptr, new QWidget, &window);
    if (rails) QCOMPARE(oneRail->placementFor(width, 700).centre.left(), (width - 640 - 12 - 272) / 2);
  }

  void whoToFollowShowsFive() {
    FeedWhoToFollow who;
    QVERIFY(who.findChild<QLabel *>(u"nobodyToSuggest"_s)->isVisibleTo(&who));
    QList<SuggestedUser> people;
    for (int i = 0; i < 7; ++i) people << SuggestedUser{u"u%1"_s.arg(i), u"P%1"_s.arg(i), {}, 1, i == 6, {}};
    who.show(people);
    QCOMPARE(who.shownUids().size(), 5);
    QVERIFY(!who.findChild<QLabel *>(u"nobodyToSuggest"_s)->isVisibleTo(&who));
  }

  void views() {
    FeedEmptyState byDefault;
    QCOMPARE(byDefault.message(), FeedEmptyState::defaultMessage);
    QCOMPARE(FeedEmptyState(u""_s).message(), u""_s);
    QVERIFY(FeedSkeleton::hasPicture(1) && !FeedSkeleton::hasPicture(0) && !FeedSkeleton::hasPicture(2));
    QVERIFY(FeedSkeleton::barsOf(1).last() < FeedSkeleton::barsOf(0).last());
    kit::Motion::setEnabled(false);
    FeedSkeleton still;
    QVERIFY(!still.animating());
    QCOMPARE(still.shade(), 0.0);
    QList<bool> calls;
    FeedViewSwitch tabs(false, [&](bool f) { calls << f; });
    tabs.everyoneTab()->click();  // already chosen: still answers
    tabs.followingTab()->click();
    QCOMPARE(calls, (QList<bool>{false, true}));
  }
};

TALVIK_TEST(FeedScreenTest)
#include "tst_feed_screen.moc"
