#include <QSignalSpy>
#include <QTest>

#include "app/feed/cards/feed_avatar.h"
#include "app/feed/cards/feed_image_layout.h"
#include "app/feed/cards/feed_inline_video.h"
#include "app/feed/feed_layout.h"
#include "app/feed/cards/feed_link_preview_card.h"
#include "app/feed/cards/feed_post_card.h"
#include "app/feed/cards/feed_quoted_post.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

namespace {

FeedPost cardPost(const QString &text = u"Fresh bread today"_s) {
  FeedPost p;
  p.id = u"p1"_s;
  p.authorId = u"ada"_s;
  p.authorName = u"Ada"_s;
  p.text = text;
  p.createdAt = u"2026-01-01T00:00:00Z"_s;
  return p;
}

QString wordsText(int n) {
  QStringList w;
  for (int i = 0; i < n; ++i) w << u"w"_s + QString::number(i);
  return w.join(u' ');
}

FeedPostCardLayout cardLayout(const FeedPostCardInputs &in, int pages = 1) { return FeedPostCardLayout(in, 480, pages); }

}  // namespace

class FeedPostCardTest : public QObject {
  Q_OBJECT
 private slots:
  void counts_data() {
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("shown");
    for (auto [n, s] : std::initializer_list<std::pair<qint64, const char *>>{
             {0, ""}, {999, "999"}, {1000, "1k"}, {1240, "1.2k"}, {1260, "1.3k"}, {9960, "10k"}, {10000, "10k"},
             {10499, "10k"}, {10500, "11k"}, {12500, "13k"}})
      QTest::addRow("%lld", n) << n << QString::fromUtf8(s);
  }
  void counts() {
    QFETCH(qint64, n);
    QFETCH(QString, shown);
    QCOMPARE(feedCountText(n), shown);
  }

  void menuDependsOnWhoLooks() {
    const auto keys = [](const FeedPostCardInputs &in) {
      QStringList k;
      for (const FeedMenuEntry &e : feedMenuEntries(in)) k << e.key + u'=' + e.label;
      return k.join(u',');
    };
    FeedPostCardInputs own{.post = cardPost(), .isMine = true};
    QCOMPARE(keys(own), u"save=Save post,copyText=Copy text,selectText=Select text,copy=Copy link,edit=Edit post,"
                        u"delete=Delete post"_s);
    FeedPostCardInputs repost = own;
    repost.post.repostOfPostId = u"src"_s;
    QCOMPARE(keys(repost), u"save=Save post,copyText=Copy text,selectText=Select text,copy=Copy link,"
                           u"delete=Remove repost"_s);
    repost.post.quote = u"my words"_s;  // a quote: the same for its author
    QVERIFY(keys(repost).endsWith(u"delete=Remove repost"_s) && !keys(repost).contains(u"edit"_s));
    FeedPostCardInputs other{.post = cardPost(u""_s), .saved = true};
    other.post.imageUrls = {u"https://x/a.jpg"_s};
    QCOMPARE(keys(other), u"save=Remove from saved,copy=Copy link,report=Report post"_s);
  }

  void repostOfVerifiedBusinessIsMatchedById() {
    FeedPostCardInputs in{.post = cardPost()};
    in.post.authorName = u"Bola"_s;
    in.post.repostOfPostId = u"src"_s;
    in.post.repostOfAuthorId = u"member9"_s;
    in.post.repostOfAuthorName = u"Mama Bakery"_s;
    in.verifiedBusinessIds = {u"biz1"_s};
    // Another account named like the verified business is not it.
    FeedPostCardLayout named = cardLayout(in);
    QVERIFY(!named.headerBusinessLook());
    QVERIFY(!named.headerVerified());
    QCOMPARE(named.headerTickUid(), u"member9"_s);
    QCOMPARE(named.stripText(), u"Bola reposted"_s);
    QCOMPARE(named.nameText(), u"Mama Bakery"_s);

    in.post.repostOfBusinessId = u"biz1"_s;
    FeedPostCardLayout business = cardLayout(in);
    QVERIFY(business.headerBusinessLook());
    QVERIFY(business.headerVerified());
    QVERIFY(business.headerTickUid().isEmpty());
  }

  void textGrowsInStepsOfFiveHundredWords() {
    FeedPostCardInputs in{.post = cardPost(wordsText(1200))};
    FeedPostCard card(in);
    card.resize(480, card.heightForWidth(480));
    QCOMPARE(card.laidOut().showMoreText(), u"Show more · 700 words left"_s);
    QVERIFY(card.laidOut().text().endsWith(u"w499…"_s));
    card.clickAt(card.laidOut().partRect(FeedCardHit::Kind::showMore).center());
    QCOMPARE(card.laidOut().showMoreText(), u"Show more · 200 words left"_s);
    // New text keeps the steps opened.
    in.post.text = wordsText(1300);
    card.setInputs(in);
    QCOMPARE(card.laidOut().showMoreText(), u"Show more · 300 words left"_s);
    card.clickAt(card.laidOut().partRect(FeedCardHit::Kind::showMore).center());
    QVERIFY(card.laidOut().showMoreText().isEmpty());

    in.detail = true;
    QVERIFY(cardLayout(in).showMoreText().isEmpty());
    QVERIFY(cardLayout(in).text().endsWith(u"w1299"_s));
    QVERIFY(!feedGrowingCut(u"  \n "_s, 1));
    QCOMPARE(feedWordEnds(u"  ab  c "_s), (QList<int>{4, 7}));
  }

  void longTextIsJustified() {
    QCOMPARE(cardLayout({.post = cardPost(QString(279, u'a'))}).textAlignment(), Qt::Alignment(Qt::AlignLeading));
    QCOMPARE(cardLayout({.post = cardPost(QString(280, u'a'))}).textAlignment(), Qt::Alignment(Qt::AlignJustify));
  }

  void oneContentBlockAndTheCaution() {
    FeedPostCardInputs in{.post = cardPost(u"Send me 0123456789 on Opay"_s)};
    in.post.repostOfPostId = u"src"_s;
    in.post.repostOfAuthorName = u"Ada"_s;
    in.post.quote = u"Look at this"_s;
    in.post.imageUrls = {u"https://x/a.jpg"_s, u"https://x/b.jpg"_s};
    in.post.videoId = u"v1"_s;
    in.post.linkPreview = FeedLinkPreview{u"https://shop.ng"_s, u"Shop"_s, {}, {}, {}};
    FeedPostCardLayout quote = cardLayout(in);
    QCOMPARE(quote.block(), FeedPostCardLayout::Block::quoted);
    QCOMPARE(quote.text(), u"Look at this"_s);
    QVERIFY(quote.showsCaution());  // the original asks to be paid outside
    QCOMPARE(quote.pictureRects().size(), 2);

    in.post.quote.clear();
    in.post.repostOfPostId.clear();
    QCOMPARE(cardLayout(in).block(), FeedPostCardLayout::Block::video);
    in.post.videoId.clear();
    QCOMPARE(cardLayout(in).block(), FeedPostCardLayout::Block::pictures);
    in.post.imageUrls.clear();
    QCOMPARE(cardLayout(in).block(), FeedPostCardLayout::Block::linkPreview);
    in.post.text = u"Call me on 08031234567"_s;
    QVERIFY(!cardLayout(in).showsCaution());
  }

  void businessRow() {
    FeedPostCardInputs in{.post = cardPost()};
    in.post.businessId = u"biz1"_s;
    in.post.businessName = u"Mama Bakery"_s;
    in.post.priceKobo = 250000;
    in.canViewBusiness = true;
    in.canBuy = true;
    FeedPostCardLayout unknown = cardLayout(in);
    QVERIFY(unknown.buyText().isEmpty());
    QVERIFY(unknown.showsViewBusiness());
    in.businessVerified = true;
    QCOMPARE(cardLayout(in).buyText(), u"Buy · ₦2,500"_s);
    in.post.priceKobo = 123450;
    QCOMPARE(cardLayout(in).buyText(), u"Buy · ₦1,234.50"_s);
    in.post.repostOfPostId = u"src"_s;
    QVERIFY(cardLayout(in).buyText().isEmpty());
  }

  void focalViewAndReplyPreview() {
    FeedPostCardInputs in{.post = cardPost()};
    in.post.threadId = u"p1"_s;
    in.post.threadCount = 3;
    in.post.commentCount = 1;
    in.post.latestReply = FeedReplyPreview{u"Bola"_s, u"Lovely"_s, {}};
    in.post.createdAt = u"not a time"_s;
    FeedPostCardLayout list = cardLayout(in);
    QCOMPARE(list.threadLinkText(), u"Show this thread · 3 posts"_s);
    QCOMPARE(list.replyPreviewText(), u"Bola  Lovely"_s);
    QVERIFY(list.viewAllText().isEmpty());
    QCOMPARE(list.timeText(), u"now"_s);
    in.post.commentCount = 4;
    QCOMPARE(cardLayout(in).viewAllText(), u"View all 4 replies"_s);

    in.detail = true;
    in.canOpen = false;
    in.canToggleReplies = false;
    FeedPostCard card(in);
    card.resize(480, card.heightForWidth(480));
    QVERIFY(card.laidOut().threadLinkText().isEmpty());
    QVERIFY(card.laidOut().replyPreviewText().isEmpty());
    QSignalSpy opened(card.actions(), &FeedCardActions::open);
    QSignalSpy toggled(card.actions(), &FeedCardActions::toggleReplies);
    card.clickAt(card.laidOut().partRect(FeedCardHit::Kind::reply).center());
    card.clickAt({card.width() - 20.0, card.laidOut().partRect(FeedCardHit::Kind::like).top() - 4});
    QCOMPARE(opened.count() + toggled.count(), 0);
  }

  void actionsGoToTheScreen() {
    FeedPostCardInputs in{.post = cardPost()};
    in.post.latestReply = FeedReplyPreview{u"Bola"_s, u"Lovely"_s, {}};
    in.post.commentCount = 2;
    FeedPostCard card(in);
    card.resize(480, card.heightForWidth(480));
    QSignalSpy liked(card.actions(), &FeedCardActions::like);
    QSignalSpy shared(card.actions(), &FeedCardActions::share);
    QSignalSpy author(card.actions(), &FeedCardActions::authorTap);
    QSignalSpy replies(card.actions(), &FeedCardActions::toggleReplies);
    QSignalSpy opened(card.actions(), &FeedCardActions::open);
    card.clickAt(card.laidOut().partRect(FeedCardHit::Kind::like).center());
    card.clickAt(card.laidOut().partRect(FeedCardHit::Kind::share).center());
    card.clickAt(card.laidOut().partRect(FeedCardHit::Kind::author).center());
    card.clickAt(card.laidOut().partRect(FeedCardHit::Kind::viewAllReplies).center());
    card.clickAt(QPointF(card.width() - 20.0, card.laidOut().partRect(FeedCardHit::Kind::author).bottom() + 30));
    QCOMPARE(liked.count(), 1);
    QCOMPARE(shared.count(), 1);
    QCOMPARE(author.count(), 1);
    QCOMPARE(replies.count(), 1);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(liked.at(0).at(0).value<FeedPost>().id, u"p1"_s);
  }

  void repostAsksFirst() {
    AppScreenFixture f;
    auto *card = f.open<FeedPostCard>([] { return new FeedPostCard({.post = cardPost()}); });
    QSignalSpy reposted(card->actions(), &FeedCardActions::repost);
    QSignalSpy quoted(card->actions(), &FeedCardActions::quote);
    card->clickAt(card->laidOut().partRect(FeedCardHit::Kind::repost).center());
    QPushButton *quote = nullptr;
    TRY_VERIFY((quote = visibleButton(f.nav.get(), u"repostChoice_quote"_s)));
    quote->click();
    TRY_COMPARE(quoted.count(), 1);
    card->clickAt(card->laidOut().partRect(FeedCardHit::Kind::repost).center());
    TRY_VERIFY(visibleButton(f.nav.get(), u"repostChoice_repost"_s));
    f.nav->pop();  // dismissed
    runQueuedWork();
    QCOMPARE(reposted.count(), 0);
    QCOMPARE(quoted.count(), 1);
  }

  void avatarFallbacks() {
    FeedAvatar business(u"mama"_s, u"https://x/logo.png"_s, 21, true);
    QVERIFY(!business.showsPhoto());
    QCOMPARE(business.initial(), u"M"_s);
    QCOMPARE(FeedAvatar(u"  "_s, {}, 15, false).initial(), u"?"_s);
    QVERIFY(!FeedAvatar::usesPhoto(u"  "_s, false));
    QVERIFY(FeedAvatar::usesPhoto(u"https://x/me.jpg"_s, false));
  }

  void quotedOriginal() {
    FeedQuotedPost blank({.authorId = u"ada"_s, .authorName = u"Ada"_s, .text = u"  "_s,
                          .imageUrls = {u"https://x/a.jpg"_s, u"https://x/b.jpg"_s}},
                         {});
    blank.resize(300, blank.heightForWidth(300));
    QVERIFY(blank.textLines().isEmpty());
    QVERIFY(blank.timeText().isEmpty());
    const FeedQuotedPostLook look(u"Ada"_s, false, u""_s, 2, false, 300);
    const QList<QRectF> tiles = look.tiles();
    QCOMPARE(tiles.size(), 2);
    QCOMPARE(tiles[0].top(), tiles[1].top());  // side by side in a square
    QCOMPARE(qRound(tiles[0].height()), qRound(298.0));
    FeedQuotedPost timed({.authorName = u"Ada"_s, .text = u"hi"_s, .createdAt = kit::Clock::now()}, {});
    QCOMPARE(timed.timeText(), u"· now"_s);
  }

  void linkPreviewCard() {
    const FeedLinkPreviewLook untitled({u"https://www.shop.ng/a"_s, {}, u"Bread"_s, {}, {}}, 300);
    QCOMPARE(untitled.titleShown(), u"shop.ng"_s);
    QCOMPARE(untitled.siteShown(), u"shop.ng"_s);
    QCOMPARE(untitled.accessibleName(), u"Link preview: shop.ng, shop.ng"_s);
    QVERIFY(untitled.tappable());
    QVERIFY(!FeedLinkPreviewLook({u"not a url"_s, u"T"_s, {}, {}, {}}, 300).tappable());
  }

  void autoplayPicksTheMostVisible() {
    FeedAutoplay::reset();
    FeedAutoplay::report(u"a"_s, 0.8);
    FeedAutoplay::report(u"b"_s, 0.6);
    QCOMPARE(FeedAutoplay::winner().value(), std::optional<QString>(u"a"_s));
    FeedAutoplay::report(u"a"_s, 0.5);
    FeedAutoplay::report(u"b"_s, 0.7);
    QCOMPARE(FeedAutoplay::winner().value(), std::optional<QString>(u"b"_s));
    FeedAutoplay::reset();
    FeedAutoplay::report(u"a"_s, 0.55);
    QCOMPARE(FeedAutoplay::winner().value(), std::nullopt);
    FeedAutoplay::report(u"a"_s, 0.56);
    QCOMPARE(FeedAutoplay::winner().value(), std::optional<QString>(u"a"_s));
    FeedAutoplay::report(u"b"_s, 0.56);  // equal: the earlier keeps it
    QCOMPARE(FeedAutoplay::winner().value(), std::optional<QString>(u"a"_s));
    FeedAutoplay::report(u"a"_s, 0);
    QCOMPARE(FeedAutoplay::winner().value(), std::optional<QString>(u"b"_s));
    FeedAutoplay::reset();
  }

  void durations_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("label");
    QTest::newRow("0") << qint64(0) << u""_s;
    QTest::newRow("400") << qint64(400) << u"0:00"_s;
    QTest::newRow("65000") << qint64(65000) << u"1:05"_s;
    QTest::newRow("3599499") << qint64(3599499) << u"59:59"_s;
    QTest::newRow("3599500") << qint64(3599500) << u"1:00:00"_s;
    QTest::newRow("3723000") << qint64(3723000) << u"1:02:03"_s;
  }
  void durations() {
    QFETCH(qint64, ms);
    QFETCH(QString, label);
    QCOMPARE(FeedVideoPoster::formatDuration(ms), label);
  }

  void layoutRules() {
    QVERIFY(FeedLayout::isWide(840));
    QVERIFY(!FeedLayout::isWide(839));
    QVERIFY(FeedLayout::hasRails(1180));
    QVERIFY(!FeedLayout::hasRails(1179));
    QCOMPARE(FeedLayout::listPadding(true), QMargins(0, 8, 0, 128));
    QCOMPARE(FeedLayout::listPadding(false), QMargins(0, 8, 0, 96));
    QCOMPARE(FeedTones::of(true).accent, QColor(0xFF00A6D6));
    QCOMPARE(FeedTones::of(false).muted, QColor(0xFF65717E));
  }

  void frameWithoutTapStillTints() {
    kit::Motion::setEnabled(false);
    FeedCardFrame frame(new QWidget);
    frame.resize(300, 100);
    frame.show();
    QCOMPARE(frame.cursor().shape(), Qt::ArrowCursor);
    const QColor still = frame.fill();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&frame, &enter);
    QVERIFY(frame.hovered());
    QVERIFY(frame.fill() != still);
    int taps = 0;
    FeedCardFrame tappable(new QWidget, [&] { ++taps; });
    tappable.resize(300, 100);
    QCOMPARE(tappable.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(&tappable, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(taps, 1);
  }
};

TALVIK_TEST(FeedPostCardTest)
#include "tst_feed_post_card.moc"
