// The views over a video player: the fitted picture, the controls bar and media times.
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "app/common/media/fitted_video.h"
#include "app/common/media/video_playback_controls.h"
#include "kit/media_fakes.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

namespace {

// Runs the video views over fake players whose picture size, position and buffering the test sets,
// then checks what the views draw, what they say and what they do to the player. Players supplies
// one source of 60 s; loaded() hands out a player that is initialized and has shown a frame, while
// tests of the unloaded state create one from the facility and initialize it later. The test owns
// each player and the views only point to it, so some tests destroy the player first. Players is
// declared before the players it makes, so the facility outlives them.
struct Players {
  Players() { facility.sources.insert(url, 60'000); }
  // A loaded player of the given picture size.
  std::unique_ptr<kit::VideoPlayer> loaded(QSize size) {
    // Sizes are kept by address and every player here uses the same one, so a later call replaces
    // the size set by an earlier one.
    facility.sizes.insert(url, size);
    std::unique_ptr<kit::VideoPlayer> p = facility.createPlayer();
    kit::test::await(p->initialize(url));
    static_cast<kit::fakes::FakeVideoPlayer *>(p.get())->showFrame();
    return p;
  }
  // The cast is unchecked, so it holds only for players made by this facility.
  static kit::fakes::FakeVideoPlayer *fake(const std::unique_ptr<kit::VideoPlayer> &p) {
    return static_cast<kit::fakes::FakeVideoPlayer *>(p.get());
  }
  kit::fakes::FakeVideoPlayback facility;
  QUrl url{u"https://media.test/a.mp4"_s};
};

// grab() renders the widget off screen, so the view need not be shown first.
QColor pixelOf(QWidget &w, QPoint at) { return w.grab().toImage().pixelColor(at); }

}  // namespace

class VideoViewsTest : public QObject {
  Q_OBJECT
 private slots:
  void formatMediaDuration_data() {
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << u"0:00"_s;
    QTest::newRow("negative") << qint64(-4000) << u"0:00"_s;
    // 425'900 ms is 425 whole seconds, 7 × 60 + 5; the remaining 900 ms are dropped, not rounded
    // up.
    QTest::newRow("seven minutes") << qint64(425'900) << u"7:05"_s;
    QTest::newRow("just under an hour") << qint64(3'599'000) << u"59:59"_s;
    QTest::newRow("an hour") << qint64(3'600'000) << u"1:00:00"_s;
    // 3723 s = 3600 + 2 × 60 + 3. Minutes get a leading zero only once hours are shown.
    QTest::newRow("over an hour") << qint64(3'723'000) << u"1:02:03"_s;
  }
  void formatMediaDuration() {
    QFETCH(qint64, ms);
    // The leading :: is needed because this test method has the same name as the function and
    // hides it.
    QTEST(::formatMediaDuration(ms), "text");
  }

  void fittedLayout_data() {
    QTest::addColumn<QSize>("video");
    QTest::addColumn<QSizeF>("box");
    QTest::addColumn<int>("layout");
    using L = FittedVideo::Layout;
    QTest::newRow("same shape") << QSize(720, 1280) << QSizeF(360, 640) << int(L::cover);
    QTest::newRow("10 % wider") << QSize(792, 1280) << QSizeF(360, 640) << int(L::cover);
    // The difference is measured against the shape of the box, 360 / 640 = 0.5625. Here 648 / 1280
    // = 0.50625 is 0.9 of that, and 792 / 1280 above is 1.1 of it; both limits still count as
    // cover. 800 / 1280 = 0.625 below is about 1.11 of it and gets the backdrop.
    QTest::newRow("10 % narrower") << QSize(648, 1280) << QSizeF(360, 640) << int(L::cover);
    QTest::newRow("a little more than 10 %") << QSize(800, 1280) << QSizeF(360, 640) << int(L::backdrop);
    QTest::newRow("portrait in landscape") << QSize(720, 1280) << QSizeF(800, 450) << int(L::backdrop);
    QTest::newRow("size not known") << QSize() << QSizeF(360, 640) << int(L::none);
  }
  void fittedLayout() {
    QFETCH(QSize, video);
    QFETCH(QSizeF, box);
    QTEST(int(FittedVideo::layoutFor(video, box)), "layout");
  }

  void fittedVideoCoversOrShowsItselfOverABlurredCopy() {
    Players p;
    // Square video: a tall box shows it whole, between bands of its darkened, blurred self.
    std::unique_ptr<kit::VideoPlayer> square = p.loaded(QSize(400, 400));
    FittedVideo tall(square.get());
    tall.resize(200, 400);
    QCOMPARE(tall.layout(), FittedVideo::Layout::backdrop);
    // The square is scaled to the width of 200, which leaves 400 - 200 = 200 of height, split into
    // bands of 100 above and below.
    QCOMPARE(tall.pictureRect(), QRectF(0, 100, 200, 200));
    const QColor colour = Players::fake(square)->colour;
    // y = 200 is the middle of the picture; y = 20 lies in the upper band, which ends at 100.
    const QColor centre = pixelOf(tall, {100, 200}), band = pixelOf(tall, {100, 20});
    QVERIFY(qAbs(centre.red() - colour.red()) <= 2 && qAbs(centre.green() - colour.green()) <= 2);
    // The band is the same colour at 68 %: blurring a flat picture keeps it flat.
    QVERIFY(qAbs(band.green() - colour.green() * 0.68) <= 3);
    // A second view of the same player in a box of the video's shape: covered, no bands.
    FittedVideo same(square.get());
    same.resize(300, 300);
    QCOMPARE(same.layout(), FittedVideo::Layout::cover);
    QVERIFY(qAbs(pixelOf(same, {2, 2}).green() - colour.green()) <= 2);
  }

  void aPlayerWithoutItsSizeShowsNothing() {
    Players p;
    std::unique_ptr<kit::VideoPlayer> player = p.facility.createPlayer();  // not loaded yet
    QWidget holder;
    holder.resize(200, 300);
    auto *view = new FittedVideo(player.get(), &holder);
    view->setGeometry(holder.rect());
    QCOMPARE(view->sizeHint(), QSize(0, 0));
    QCOMPARE(view->layout(), FittedVideo::Layout::none);
    QImage shot(holder.size(), QImage::Format_ARGB32);
    shot.fill(Qt::transparent);
    // DrawChildren alone leaves out the holder's own background, so any opaque pixel would have to
    // come from the view.
    view->render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
    QCOMPARE(shot.pixelColor(100, 150).alpha(), 0);  // nothing drawn, not even black
    kit::test::await(player->initialize(p.url));
    // The same view picks up the size once its player has loaded; it is not built anew.
    QCOMPARE(view->sizeHint(), QSize(720, 1280));
    // The player goes first: the view forgets it.
    player.reset();
    QVERIFY(!view->controller());
    QCOMPARE(view->layout(), FittedVideo::Layout::none);
  }

  void controlsShowNothingUntilLoaded() {
    Players p;
    std::unique_ptr<kit::VideoPlayer> player = p.facility.createPlayer();
    VideoPlaybackControls full(player.get(), false);
    VideoPlaybackControls compact(player.get(), true);
    // isVisible() is false while a parent is hidden, so without show() the check for a hidden play
    // button would pass whatever the controls did.
    full.show();
    compact.show();
    QVERIFY(!full.playButton()->isVisible());
    kit::test::await(player->initialize(p.url));
    QVERIFY(full.playButton()->isVisible() && compact.playButton()->isVisible());
    QVERIFY(full.backButton() && full.forwardButton() && full.speedButton());
    // The compact form does not merely hide these buttons: their accessors return null, so callers
    // must check.
    QVERIFY(!compact.backButton() && !compact.forwardButton() && !compact.speedButton());
    QCOMPARE(full.timeLabel()->text(), u"0:00 / 1:00"_s);
    QCOMPARE(full.playButton()->toolTip(), u"Play"_s);
    player->play();
    QCOMPARE(full.playButton()->toolTip(), u"Pause"_s);
    QCOMPARE(full.speedButton()->text(), u"1x"_s);
    QCOMPARE(full.backButton()->toolTip(), u"Back 10 seconds"_s);
  }

  void playAtTheEndRestartsAndJumpsStayInside() {
    Players p;
    std::unique_ptr<kit::VideoPlayer> player = p.loaded(QSize(720, 1280));
    VideoPlaybackControls controls(player.get(), false);
    int claims = 0;
    // Counts runs of the hook; one click that starts playback must run it exactly once.
    controls.setBeforePlay([&] { ++claims; });
    player->seek(60'000);
    Players::fake(player)->advanceTo(61'000);  // a position past the end is shown as the end
    QCOMPARE(controls.timeLabel()->text(), u"1:00 / 1:00"_s);
    controls.playButton()->click();
    QCOMPARE(player->position(), qint64(0));
    QVERIFY(player->playing());
    QCOMPARE(claims, 1);
    controls.playButton()->click();
    QVERIFY(!player->playing());
    // Jumps are 10 s and are held inside the video: 4 s - 10 s becomes 0, and 55 s + 10 s becomes
    // 60 s. From 20 s the full step fits and gives 30 s.
    player->seek(4000);
    controls.backButton()->click();
    QCOMPARE(player->position(), qint64(0));
    player->seek(55'000);
    controls.forwardButton()->click();
    QCOMPARE(player->position(), qint64(60'000));
    player->seek(20'000);
    controls.forwardButton()->click();
    QCOMPARE(player->position(), qint64(30'000));
  }

  void speedCycles_data() {
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<QString>("label");
    QTest::newRow("0.5") << 0.5 << 1.0 << u"1x"_s;
    QTest::newRow("1") << 1.0 << 1.5 << u"1.5x"_s;
    QTest::newRow("1.5") << 1.5 << 2.0 << u"2x"_s;
    QTest::newRow("2 wraps") << 2.0 << 0.5 << u"0.5x"_s;
    // 1.005 is close enough to count as 1 and moves on to 1.5. 1.25 below matches no step, so the
    // cycle starts again at 0.5.
    QTest::newRow("nearly 1") << 1.005 << 1.5 << u"1.5x"_s;
    QTest::newRow("1.25 set elsewhere") << 1.25 << 0.5 << u"0.5x"_s;
  }
  void speedCycles() {
    QFETCH(double, from);
    QFETCH(double, to);
    Players p;
    std::unique_ptr<kit::VideoPlayer> player = p.loaded(QSize(720, 1280));
    // Set on the player before the controls exist, so the click must go on from the player's own
    // speed, not from one the controls remember.
    player->setSpeed(from);
    VideoPlaybackControls controls(player.get(), false);
    controls.speedButton()->click();
    QCOMPARE(player->speed(), to);
    QTEST(controls.speedButton()->text(), "label");
  }

  void theBarShowsAndScrubs() {
    Players p;
    std::unique_ptr<kit::VideoPlayer> player = p.loaded(QSize(720, 1280));
    VideoPlaybackControls controls(player.get(), true);
    controls.resize(300, 60);
    controls.show();
    VideoProgressBar *bar = controls.progressBar();
    Players::fake(player)->setBuffered(30'000);
    // Of 60 s, 15 s are played and 30 s buffered, so the bar changes at 1/4 and 1/2 of its width.
    // The samples at 1/8, 3/8 and 7/8 fall inside the three parts, away from the edges.
    Players::fake(player)->advanceTo(15'000);
    const QImage shot = bar->grab().toImage();
    const int y = shot.height() / 2;
    const auto alphaOver = [&](int x) { return shot.pixelColor(x, y); };
    // Played in the primary colour, then the buffered part lighter than the rest.
    QVERIFY(alphaOver(bar->width() / 8) != alphaOver(bar->width() * 3 / 8));
    QVERIFY(alphaOver(bar->width() * 3 / 8) != alphaOver(bar->width() * 7 / 8));
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() * 3 / 4, y));
    // 3/4 of 60'000 ms is 45'000 ms. A click lands on a whole pixel, so the result may be off by
    // the time one pixel stands for, 200 ms if the bar is 300 wide, plus 1 ms for rounding.
    QVERIFY(qAbs(player->position() - 45'000) <= 60'000 / bar->width() + 1);
  }

  void anotherPlayerTakesTheListener() {
    Players p;
    std::unique_ptr<kit::VideoPlayer> first = p.loaded(QSize(720, 1280));
    std::unique_ptr<kit::VideoPlayer> second = p.loaded(QSize(720, 1280));
    VideoPlaybackControls controls(first.get(), true);
    controls.setController(second.get());
    first->play();
    QCOMPARE(controls.playButton()->toolTip(), u"Play"_s);  // the first one is no longer heard
    second->play();
    QCOMPARE(controls.playButton()->toolTip(), u"Pause"_s);
    second.reset();  // its player gone, the controls show nothing and hold nothing
    QVERIFY(!controls.controller());
  }
};

TALVIK_TEST(VideoViewsTest)
#include "tst_video_views.moc"
