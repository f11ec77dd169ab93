#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "app/chat/inbox/chat_list_screen.h"
#include "app/feed/feed_bookmarks_screen.h"
#include "app/feed/feed_screen.h"
#include "app/common/brand_lockup.h"
#include "app/stories/status_tray.h"
#include "app/common/app_loading_states.h"
#include "app/feed/cards/feed_card_hooks.h"
#include "app/feed/feed_column.h"
#include "app/feed/composer/feed_composer.h"
#include "app/feed/feed_list.h"
#include "app/feed/feed_screen_views.h"
#include "cloud/firestore/firestore.h"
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

// The composer shown as a page or a dialog; null when none is.
FeedComposer *composerOnShow() {
  for (QWidget *top : QApplication::topLevelWidgets())
    for (FeedComposer *c : top->findChildren<FeedComposer *>())
      if (c->isVisible() && c->mode() != FeedComposerMode::inlined) return c;
  return nullptr;
}

// Replaces the composer's hook for one test and puts the app's own back afterwards.
struct ComposeHookSwap {
  FeedCardHooks::Compose saved = FeedCardHooks::compose();
  explicit ComposeHookSwap(FeedCardHooks::Compose fake) { FeedCardHooks::compose() = std::move(fake); }
  ~ComposeHookSwap() { FeedCardHooks::compose() = saved; }
};

}  // namespace

class FeedScreenTest : public QObject {
  Q_OBJECT
 private slots:
  void fullPagesGrowByFifteen() {
    // A window short enough that the first page does not reach the distance at which the next one
    // loads by itself, so the older row stays until it is tapped.
    AppScreenFixture f({}, QSize(520, 600));
    const QString ada = f.bed.signInAs(u"ada"_s);
    seedFeed(f.bed, ada, 15, {3, 7, 9});
    auto *screen = f.open<FeedScreen>([] { return new FeedScreen(FeedScreen::Form::page); });
    TRY_VERIFY(showsList(screen));
    // Later thread parts are left out, yet the page counts as full.
    TRY_COMPARE(screen->model()->posts().size(), 12);
    TRY_VERIFY(screen->model()->rowOf(FeedListModel::olderKey) >= 0);
    QVERIFY2(screen->list()->distanceFromEnd() > FeedScreen::loadMoreDistance,
             qPrintable(u"the first page is %1 px from its end"_s.arg(screen->list()->distanceFromEnd())));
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
    // Pulling the list down past its top (two notches of the wheel) refreshes it.
    screen->list()->verticalScrollBar()->setValue(0);
    QWidget *indicator = screen->findChild<QWidget *>(u"feedRefreshIndicator"_s);
    const auto pullDown = [&] {
      const QPointF at(20, 20);
      QWheelEvent wheel(at, screen->list()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(screen->list()->viewport(), &wheel);
    };
    pullDown();
    QCOMPARE(screen->everyoneLimit(), grown);
    pullDown();
    QCOMPARE(screen->everyoneLimit(), 15);
    QVERIFY(screen->refreshing() && indicator->isVisible());
    TRY_VERIFY(!screen->refreshing());
    QVERIFY(!indicator->isVisible());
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
    ComposeHookSwap swap([&](QWidget *, FeedComposeRequest r) -> kit::Task<bool> {
      asked = r;
      co_return false;
    });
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
  }

  void aNarrowWindowComposesThroughTheNewPostButton() {
    AppScreenFixture f;
    const QString ada = f.bed.signInAs(u"ada"_s);
    seedFeed(f.bed, ada, 15);
    auto *screen = f.open<FeedScreen>([] { return new FeedScreen(FeedScreen::Form::page); });
    TRY_VERIFY(showsList(screen));
    QToolButton *button = screen->newPostButton();
    QVERIFY(button->isVisible());
    QCOMPARE(button->toolTip(), u"New post"_s);
    QCOMPARE(button->geometry().bottom(), screen->height() - 17);  // not lifted outside the home
    QVERIFY(!screen->inlineComposer()->isVisibleTo(screen));

    // The app's own composer opens as a page; closing it empty posts nothing and leaves the list.
    QTest::mouseClick(button, Qt::LeftButton);
    FeedComposer *page = nullptr;
    TRY_VERIFY((page = composerOnShow()));
    QCOMPARE(page->mode(), FeedComposerMode::page);
    QCOMPARE(page->title(), u"New post"_s);
    QTest::mouseClick(page->findChild<QToolButton *>(u"composerClose"_s), Qt::LeftButton);
    TRY_VERIFY(!composerOnShow());
    TRY_VERIFY(screen->isVisible());

    // Once something went out the list is back at its top.
    int asked = 0;
    ComposeHookSwap swap([&](QWidget *, FeedComposeRequest r) -> kit::Task<bool> {
      ++asked;
      co_return !r.quoting && !r.editing;
    });
    TRY_VERIFY(screen->list()->verticalScrollBar()->maximum() > 200);
    screen->list()->verticalScrollBar()->setValue(200);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(asked, 1);
    TRY_COMPARE(screen->list()->verticalScrollBar()->value(), 0);
  }

  void barsOfTheHomeAndOfAPage() {
    AppScreenFixture f;
    f.bed.signInAs(u"ada"_s);
    auto *home = f.open<FeedScreen>([] { return new FeedScreen(FeedScreen::Form::home); });
    QVERIFY(home->findChild<BrandLockup *>());
    QStringList tips;
    for (const char *name : {"feedSearchButton", "kesuButton", "walletButton"})
      tips << home->findChild<QToolButton *>(QString::fromLatin1(name))->toolTip();
    QCOMPARE(tips, (QStringList{u"Search people and businesses"_s, u"Kesu"_s, u"Wallet"_s}));
    QVERIFY(!home->findChild<QToolButton *>(u"savedPostsButton"_s));
    // The home bars of Feed and Chats keep their shared buttons in one order, so a hand that learnt
    // where the wallet is finds it on both.
    auto orderOf = [](QWidget *screen) {
      QMap<int, QString> byX;
      for (const char *name : {"homeNotifications", "kesuButton", "walletButton", "homeProfile"}) {
        auto *button = screen->findChild<QToolButton *>(QString::fromLatin1(name));
        if (button) byX.insert(button->mapTo(screen, QPoint(0, 0)).x(), QString::fromLatin1(name));
      }
      return byX.values();
    };
    auto *chats = f.open<ChatListScreen>([] { return new ChatListScreen(ChatListScreen::Form::tab); });
    const QStringList expected{u"homeNotifications"_s, u"kesuButton"_s, u"walletButton"_s, u"homeProfile"_s};
    QCOMPARE(orderOf(home), expected);
    QCOMPARE(orderOf(chats), expected);
    // The statuses head the home's list, after the next step of the account.
    QVERIFY(home->findChild<StatusTray *>());
    // Above the home's own bar at the bottom.
    QCOMPARE(home->newPostButton()->geometry().bottom(), home->height() - 17 - 84);

    auto *page = f.open<FeedScreen>([] { return new FeedScreen(FeedScreen::Form::page); });
    QVERIFY(!page->findChild<BrandLockup *>());
    QVERIFY(!page->findChild<StatusTray *>());
    QToolButton *saved = page->findChild<QToolButton *>(u"savedPostsButton"_s);
    QVERIFY(saved && saved->isVisible());
    QCOMPARE(saved->toolTip(), u"Saved posts"_s);
    QTest::mouseClick(saved, Qt::LeftButton);
    TRY_VERIFY(f.nav->findChild<FeedBookmarksScreen *>() && f.nav->findChild<FeedBookmarksScreen *>()->isVisible());
  }

  void aWideWindowPostsFromTheHeadOfTheList() {
    AppScreenFixture f({}, QSize(900, 900));
    const QString ada = f.bed.signInAs(u"ada"_s);
    seedFeed(f.bed, ada, 15);
    auto *screen = f.open<FeedScreen>([] { return new FeedScreen(FeedScreen::Form::page); });
    TRY_VERIFY(showsList(screen));
    FeedComposer *composer = screen->inlineComposer();
    QVERIFY(composer->isVisible());
    QVERIFY(!screen->newPostButton()->isVisible());
    QCOMPARE(composer->mode(), FeedComposerMode::inlined);
    // Opening it makes the first row taller; the list measures it again.
    const int closedHeight = composer->height();
    composer->partField(0)->setFocus();
    TRY_VERIFY(composer->expanded());
    TRY_VERIFY(composer->height() > closedHeight);
    TRY_COMPARE(screen->list()->visualRect(screen->model()->index(0)).height(),
                screen->findChild<QWidget *>(u"feedLeading"_s)->sizeHint().height() + FeedCardDelegate::gap);
    QTest::keyClicks(composer->partField(0), u"Fresh bread today"_s);
    screen->list()->verticalScrollBar()->setValue(20);
    TRY_VERIFY(composer->postButton()->isEnabled());
    QTest::mouseClick(composer->postButton(), Qt::LeftButton);
    TRY_COMPARE(screen->model()->posts().first().text, u"Fresh bread today"_s);
    QCOMPARE(composer->partField(0)->toPlainText(), u""_s);
    QVERIFY(!composer->expanded());
    TRY_COMPARE(screen->list()->verticalScrollBar()->value(), 0);

    // Narrowing the window keeps what was typed for when it is wide again.
    QTest::keyClicks(composer->partField(0), u"draft"_s);
    f.nav->resize(600, 900);
    TRY_VERIFY(screen->newPostButton()->isVisible());
    QVERIFY(!composer->isVisibleTo(screen));
    f.nav->resize(900, 900);
    TRY_VERIFY(composer->isVisible());
    QCOMPARE(composer->partField(0)->toPlainText(), u"draft"_s);
  }

  void cardsQuoteAndEditThroughTheComposer() {
    AppScreenFixture f;
    const QString ada = f.bed.signInAs(u"ada"_s);
    kit::test::await(f.bed.admin().doc(u"users/"_s + ada).set({{u"displayName"_s, u"Ada"_s}}, cloud::SetOptions::mergeAll()));
    seedFeed(f.bed, ada, 1);
    auto *screen = f.open<FeedScreen>([] { return new FeedScreen(FeedScreen::Form::page); });
    TRY_COMPARE(screen->model()->posts().size(), 1);
    const FeedPost mine = screen->model()->posts().first();

    // Edit, from the card's menu.
    const auto layout = screen->delegate()->layoutFor(mine, screen->list()->viewport()->width());
    const QRect row = screen->list()->visualRect(screen->model()->index(screen->model()->rowOfPost(mine.id)));
    QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {},
                      row.topLeft() + layout->partRect(FeedCardHit::Kind::menu).center().toPoint());
    QMenu *menu = nullptr;
    TRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
    QAction *edit = nullptr;
    for (QAction *a : menu->actions())
      if (a->data().toString() == u"edit"_s) edit = a;
    QVERIFY(edit);
    edit->trigger();
    FeedComposer *editor = nullptr;
    TRY_VERIFY((editor = composerOnShow()));
    QCOMPARE(editor->title(), u"Edit post"_s);
    QCOMPARE(editor->partField(0)->toPlainText(), u"post 0"_s);
    editor->partField(0)->setPlainText(u"post 0, corrected"_s);
    QTest::mouseClick(editor->postButton(), Qt::LeftButton);
    TRY_VERIFY(!composerOnShow());
    TRY_COMPARE(screen->model()->posts().first().text, u"post 0, corrected"_s);

    // Quote, from the repost choice.
    emit screen->delegate()->actions()->quote(screen->model()->posts().first());
    FeedComposer *quoting = nullptr;
    TRY_VERIFY((quoting = composerOnShow()));
    QCOMPARE(quoting->title(), u"Quote"_s);
    QTest::keyClicks(quoting->partField(0), u"So true"_s);
    QTest::mouseClick(quoting->postButton(), Qt::LeftButton);
    TRY_VERIFY(!composerOnShow());
    const auto quotesOf = [&] {
      return kit::test::await(f.bed.admin().collection(u"feedPosts"_s).whereEqualTo(u"repostOfPostId"_s, mine.id).get());
    };
    TRY_COMPARE(int(quotesOf().docs().size()), 1);
    QCOMPARE(quotesOf().docs().front().data().value(u"quote"_s).asString(), u"So true"_s);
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

  // A rail link's subtitle is never cut: in the 232-wide rail "Pick a person, pay from your wallet" takes a
  // second line and the row grows for it; a short one stays on one line. Its last word is drawn.
  void railSubtitlesAreWhole() {
    AppScreenFixture f;
    auto *rail = f.open<FeedLeftRail>([] { return new FeedLeftRail; });
    rail->resize(FeedColumn::leftWidth, 900);
    QCoreApplication::processEvents();
    FeedRailLink *send = nullptr, *airtime = nullptr;
    for (FeedRailLink *link : rail->findChildren<FeedRailLink *>()) {
      if (link->title() == u"Send money"_s) send = link;
      if (link->title() == u"Airtime"_s) airtime = link;
    }
    QVERIFY(send && airtime);
    QCOMPARE(send->subtitleLines(send->width()), 2);
    QTRY_COMPARE(send->height(), 66);
    QCOMPARE(airtime->subtitleLines(airtime->width()), 1);
    QCOMPARE(airtime->height(), 50);
    // Ink on the second line, under the first, where an ellipsis row had nothing.
    const QImage drawn = send->grab().toImage();
    int ink = 0;
    const QColor ground = drawn.pixelColor(2, 60);
    for (int y = 44; y < 62; ++y)
      for (int x = 36; x < send->width() - 24; ++x) ink += drawn.pixelColor(x, y) != ground;
    QVERIFY2(ink > 20, qPrintable(QString::number(ink)));
  }

  // Every rail entry opens its page: the wallet on the link's action, the people to follow, and a home
  // section's page when no home is showing.
  void railLinksOpenTheirPages() {
    AppScreenFixture f;
    f.bed.signInAs(u"ada"_s);
    auto *host = f.open<QWidget>([] { return new QWidget; });
    auto *left = new FeedLeftRail(host);
    auto *right = new FeedRightRail(host);
    const auto tap = [](QWidget *rail, const QString &title) {
      for (FeedRailLink *link : rail->findChildren<FeedRailLink *>())
        if (link->title() == title) {
          QTest::mouseClick(link, Qt::LeftButton);
          return true;
        }
      return false;
    };
    const auto top = [&f] { return f.nav->findChildren<QWidget *>(); };
    const auto shows = [&top](const char *className) {
      for (QWidget *w : top())
        if (w->isVisible() && w->inherits(className)) return true;
      return false;
    };
    // Send money asks whom to pay, as a payment to a person starts.
    QVERIFY(tap(left, u"Send money"_s));
    TRY_VERIFY(shows("SendMoneyPicker"));
    f.nav->popToFirst();
    TRY_VERIFY(!shows("SendMoneyPicker"));
    for (const QString &title : {u"Receive via QR"_s, u"Pay with QR"_s, u"Pay a business"_s}) {
      QVERIFY2(tap(left, title), qPrintable(title));
      TRY_VERIFY(shows("WalletScreen"));
      f.nav->popToFirst();
      TRY_VERIFY(!shows("WalletScreen"));
    }
    QVERIFY(tap(left, u"Verified businesses"_s));
    TRY_VERIFY(shows("BusinessDirectoryScreen"));
    f.nav->popToFirst();
    QVERIFY(right->findChild<FeedRailCard *>());
    QPushButton *seeAll = nullptr;
    for (FeedRailCard *card : right->findChildren<FeedRailCard *>())
      if (card->actionButton()) seeAll = card->actionButton();
    QVERIFY(seeAll);
    seeAll->click();
    TRY_VERIFY(shows("DiscoverPeopleScreen"));
    f.nav->popToFirst();
    QVERIFY(tap(right, u"Groups"_s));
    TRY_VERIFY(shows("ChatListScreen"));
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
