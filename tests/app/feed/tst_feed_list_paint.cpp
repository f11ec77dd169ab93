// The feed list's painted rows: a card's painting is kept and copied while nothing it shows changes,
// and made again when something does (a picture coming in, the post itself).

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "app/common/media/app_network_image.h"
#include "app/feed/feed_list.h"
#include "app/feed/cards/feed_post_card.h"
#include "support/app_screen.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using talvik::test::ScriptedReply;

namespace list_paint_tests {

QByteArray solidJpeg(const QColor &colour) {
  QImage image(800, 600, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return bytes;
}

bool near(const QColor &a, const QColor &b) {
  return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 && std::abs(a.blue() - b.blue()) < 12;
}

}  // namespace list_paint_tests

using namespace list_paint_tests;

class FeedListPaintTest : public QObject {
  Q_OBJECT

 private slots:
  void aKeptPaintingFollowsWhatTheCardShows() {
    talvik::test::AppTestbed bed;
    bed.signInAs(u"ada"_s);
    AppNetworkImage::clearCache();
    auto &pictures = bed.scripted();
    const QColor red(200, 30, 40);
    // The first ask fails, so the card is seen with its stand-in for as long as the test looks.
    pictures.replyOnce("GET", u"/red.jpg"_s, ScriptedReply::ofBytes("gone", "text/plain", 404));
    pictures.reply("GET", u"/red.jpg"_s, ScriptedReply::ofBytes(solidJpeg(red), "image/jpeg"));

    QWidget window;
    window.resize(480, 900);
    auto *list = new FeedListView(&window);
    auto *rows = new FeedListModel(list);
    auto *cards = new FeedCardDelegate([](const FeedPost &p) { return FeedPostCardInputs{.post = p}; }, list);
    list->setItemDelegate(cards);
    list->setModel(rows);
    list->resize(480, 900);
    window.show();
    FeedPost post;
    post.id = u"p1"_s;
    post.authorId = u"ada"_s;
    post.authorName = u"Ada"_s;
    post.text = u"Fresh bread"_s;
    post.createdAt = u"2026-01-01T00:00:00Z"_s;
    post.imageUrls = {pictures.baseUrl() + u"/red.jpg"_s};
    post.imageAspects = {800.0 / 600.0};
    rows->setPosts({post}, false, false, false);
    talvik::test::runQueuedWork();

    const auto tileCentre = [&] {
      const QRect row = list->visualRect(rows->index(rows->rowOfPost(u"p1"_s)));
      const auto layout = cards->layoutFor(rows->posts()[0], list->viewport()->width());
      return (layout->pictureRects().value(0).center() + row.topLeft()).toPoint();
    };
    const auto shown = [&] { return list->viewport()->grab().toImage().pixelColor(tileCentre()); };
    // While the picture is not in the card shows its stand-in, and keeps no painting of that.
    TRY_COMPARE(pictures.answered(), 1);
    talvik::test::runQueuedWork();
    const int whileLoading = cards->cardsPainted();
    QVERIFY(!near(shown(), red));  // asks again
    QVERIFY(cards->cardsPainted() > whileLoading);
    TRY_VERIFY(near(shown(), red));
    // In: copied from now on.
    const int settled = cards->cardsPainted();
    QVERIFY(near(shown(), red));
    list->viewport()->repaint();
    QCOMPARE(cards->cardsPainted(), settled);

    // The post changes: painted again, with its new count.
    post.likeCount = 7;
    rows->setPosts({post}, false, false, false);
    list->relayout();
    talvik::test::runQueuedWork();
    QVERIFY(near(shown(), red));
    QCOMPARE(cards->cardsPainted(), settled + 1);
    QCOMPARE(cards->layoutFor(rows->posts()[0], list->viewport()->width())->counts().value(0), u"7"_s);
  }
};

TALVIK_TEST(FeedListPaintTest)
#include "tst_feed_list_paint.moc"
