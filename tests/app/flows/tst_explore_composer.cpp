// The Flow composer: what it takes from a picked file, the price rule, a product's prefill, its views'
// filters and title, and what it hands the uploader when it posts.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "../../cloud/media/flow_clips.h"
#include "app/common/media/fitted_video.h"
#include "app/flows/composer/explore_composer_screen.h"
#include "app/flows/composer/flow_composer_views.h"
#include "app/flows/explore_upload_manager.h"
#include "cloud/media/flow_filters.h"
#include "kit/media_fakes.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using talvik::test::AppTestbed;
using namespace Qt::StringLiterals;

namespace explore_composer_tests {

// Fixture for the page tests: it signs an account in, pushes the composer on a real navigator and
// holds what both leave behind. The constructor returns only after the page exists, so a test can
// use `screen` at once. After a successful post the page closes, and only `result` and the bed
// should be read.
struct Composer {
  explicit Composer(std::optional<ExploreComposerProduct> product = std::nullopt) {
    uid = bed.ensureAccount("ada");
    kit::test::await(bed.admin().doc("users/" + uid).set({{"displayName", "Ada"}}));
    bed.signInAs("ada");
    navigator.resize(420, 900);
    navigator.show();
    // The push completes only when the page closes, so it is detached; awaiting it here would
    // never let the constructor finish.
    kit::detach(open(navigator, product, &screen, result), "test.push");
    TRY_VERIFY(screen);
  }
  ~Composer() {
    // The manager is a single instance shared by all tests, and an upload may still run after its
    // page has closed. Waiting here keeps `bed` and the clip in `dir` alive until the upload is
    // done with them.
    TRY_VERIFY(!ExploreUploadManager::instance().busy());
    ExploreUploadManager::instance().dismiss();
  }
  // The page's result lands in `out`, which outlives the fixture: the push ends after the navigator.
  static kit::Task<void> open(kit::Navigator &nav, std::optional<ExploreComposerProduct> product,
                              QPointer<ExploreComposerScreen> *shown, std::shared_ptr<std::optional<kit::Value>> out) {
    // `shown` and `product` are captured by value, so the builder does not depend on when the
    // route calls it. `shown` points at the fixture's own `screen` member.
    auto pushing = nav.push(std::make_unique<kit::PageRoute>([shown, product]() -> QWidget * {
      auto *page = new ExploreComposerScreen(product);
      *shown = page;
      return page;
    }));
    const kit::Value closed = co_await pushing;
    *out = closed;
  }
  // A clip on disk the fake player knows.
  QString clip(const QString &name, int w, int h) {
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(flow_clips::clip("red", w, h));
    f.close();
    // Both maps are keyed by the file's local URL, so a file written to `dir` without these two
    // entries has no source or size in the fake.
    bed.videoPlayback().sources.insert(QUrl::fromLocalFile(path), 1000);
    bed.videoPlayback().sizes.insert(QUrl::fromLocalFile(path), QSize(w, h));
    return path;
  }
  // Queues the path as the dialog's answer before the page asks for it, then waits for the whole
  // pick to finish, so callers can check the page's state straight away.
  void pick(const QString &path) {
    bed.fileDialogs().nextOpen = {path};
    kit::test::await(screen->pickVideo(), 60000);
  }
  // Writes the verified profile first and then the roster entry for the signed-in account. The
  // page is already open and learns of the membership later, so callers wait with TRY_VERIFY or
  // TRY_COMPARE before relying on it.
  void member(const QString &businessId, const QString &name) {
    kit::test::await(bed.admin().doc("businessProfiles/" + businessId).set({{"status", "verified"}, {"businessName", name}}));
    kit::test::await(bed.admin().doc("businessMembers/" + businessId + "/roster/" + uid).set(
        {{"uid", uid}, {"status", "active"}, {"businessId", businessId}, {"businessName", name}}));
  }
  // Reads only the bar showing now; with no bar up the list is empty, so a `contains` check on the
  // joined text fails instead of crashing.
  QStringList snackTexts() {
    QStringList texts;
    if (QWidget *bar = navigator.snackBars()->currentWidget())
      for (QLabel *label : bar->findChildren<QLabel *>())
        if (!label->text().isEmpty()) texts << label->text();
    return texts;
  }

  // Members are destroyed in reverse order, so the bed, declared first, outlives the clips, the
  // navigator and the page that use it.
  AppTestbed bed;
  QTemporaryDir dir;
  std::shared_ptr<std::optional<kit::Value>> result = std::make_shared<std::optional<kit::Value>>();
  QPointer<ExploreComposerScreen> screen;
  QString uid;
  kit::Navigator navigator;  // goes first, with the page
};

}  // namespace explore_composer_tests

using explore_composer_tests::Composer;

class ExploreComposerTest : public QObject {
  Q_OBJECT
 private slots:
  // The extension is what follows the last dot, with its case kept. When there is no dot, or
  // nothing after it, the answer falls back to mp4.
  void extensions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::newRow("upper case kept") << "clip.MOV" << "MOV";
    QTest::newRow("only letters and digits") << "take.m-p4" << "mp4";
    QTest::newRow("no dot") << "clip" << "mp4";
    QTest::newRow("nothing after the dot") << "clip." << "mp4";
    QTest::newRow("last part") << "a.b.webm" << "webm";
  }
  void extensions() {
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QCOMPARE(explore_composer::extensionOf(name), extension);
  }

  // Prices are typed in naira and kept in kobo, 100 to the naira, rounded to the nearest: 0.125 is
  // 12.5 kobo and becomes 13, while 0.004 is 0.4 and becomes 0. Text that is not a number also
  // gives 0, the same as no price.
  void prices_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("kobo");
    QTest::newRow("whole naira") << "1500" << qint64(150000);
    QTest::newRow("thousands separator") << "1,500" << qint64(150000);
    QTest::newRow("half a kobo up") << "0.125" << qint64(13);
    QTest::newRow("under half a kobo") << "0.004" << qint64(0);
    QTest::newRow("two points") << "1.2.3" << qint64(0);
    QTest::newRow("a lone point") << "." << qint64(0);
    QTest::newRow("zero") << "0" << qint64(0);
    QTest::newRow("blank") << "  " << qint64(0);
    QTest::newRow("three decimals") << "1500.505" << qint64(150051);
  }
  void prices() {
    QFETCH(QString, text);
    QFETCH(qint64, kobo);
    QCOMPARE(explore_composer::priceKoboOf(text), kobo);
  }

  // The filters the previews draw are the ones the cloud bakes in: one table, exact matrices.
  void filtersChangeThePictureAsTheirMatricesSay() {
    // The order of the ids is checked as well as their names, because the filmstrip test finds a
    // filter's tile by its place in this table.
    const auto &table = cloud::flow::flowVideoFilters();
    QStringList ids;
    for (const auto &f : table) ids << f.id;
    QCOMPARE(ids, (QStringList{"none", "vivid", "warm", "cool", "bw", "vintage", "dramatic", "soft"}));
    QImage red(4, 4, QImage::Format_ARGB32);
    // With this colour warm works out at 200 × 1.12 + 10 = 234, 40 × 1.02 + 2 = 42.8 and 20 × 0.88
    // − 10 = 7.6. The expected 234, 43, 8 therefore also pins rounding to nearest, not cutting
    // off.
    red.fill(QColor(200, 40, 20));
    const QColor grey = previewColorFilterFor(red, "bw").pixelColor(1, 1);
    QCOMPARE(grey.red(), grey.green());
    QCOMPARE(grey.green(), grey.blue());
    QCOMPARE(previewColorFilterFor(red, "none"), red);
    QCOMPARE(previewColorFilterFor(red, "sepia"), red);  // not a filter of the table
    // Warm: red × 1.12 + 10, green × 1.02 + 2, blue × 0.88 − 10.
    QCOMPARE(previewColorFilterFor(red, "warm").pixelColor(0, 0), QColor(234, 43, 8));
    // Vintage mixes the channels.
    QCOMPARE(previewColorFilterFor(red, "vintage").pixelColor(0, 0), QColor(187, 49, 19));
    // The expression is compared as exact text: six decimals, terms with a zero factor kept, and
    // the offset always joined by a plus, so −10 appears as `+-10.000000`. The clip to 0..255
    // keeps each channel in range.
    QCOMPARE(cloud::flow::ffmpegColorFilter(*cloud::flow::flowFilterMatrix("warm")),
             QString("geq=r='clip(1.120000*r(X,Y)+0.000000*g(X,Y)+0.000000*b(X,Y)+10.000000,0,255)':"
                     "g='clip(0.000000*r(X,Y)+1.020000*g(X,Y)+0.000000*b(X,Y)+2.000000,0,255)':"
                     "b='clip(0.000000*r(X,Y)+0.000000*g(X,Y)+0.880000*b(X,Y)+-10.000000,0,255)'"));
  }

  // The product fills in title and price at once (250000 kobo shows as 2500), but the price counts
  // only after the account's membership of that business arrives.
  void aProductPrefillsAndChoosesItsBusiness() {
    Composer c(ExploreComposerProduct{"biz1", "rice", "Party jollof", 250000});
    QCOMPARE(c.screen->titleField()->text(), QString("Party jollof"));
    QCOMPARE(c.screen->priceField()->text(), QString("2500"));
    QVERIFY(!c.screen->chosenBusiness());
    QCOMPARE(c.screen->priceKobo(), qint64(0));  // no business yet: no price
    // The unrelated business is added first, so taking simply the first membership would choose
    // biz9 and fail the check below.
    c.member("biz9", "Other Shop");
    c.member("biz1", "Ada Bakes");
    TRY_VERIFY(c.screen->chosenBusiness().has_value());
    QCOMPARE(c.screen->chosenBusiness()->businessId, QString("biz1"));
    QCOMPARE(c.screen->priceHint()->text(), QString("Buyers pay ₦2,500 straight to Ada Bakes."));
    // Myself clears the price; the business again shows an empty field.
    c.screen->chooseBusiness(std::nullopt);
    // Going back to the business afterwards does not bring the product's price back: the field
    // stays empty and the hint reads as for a post that sells nothing.
    QCOMPARE(c.screen->priceField()->text(), QString());
    QVERIFY(c.screen->priceField()->parentWidget()->isHidden());
    for (const BusinessMember &m : c.screen->memberships())
      if (m.businessId == "biz1") c.screen->chooseBusiness(m);
    QCOMPARE(c.screen->priceHint()->text(), QString("Leave empty to post without selling."));
  }

  void aProductOfAnotherBusinessPostsAsMyself() {
    Composer c(ExploreComposerProduct{"biz7", "rice", "Rice", 150050});
    // The prefill is in whole naira: 150050 kobo shows as 1500, without the remaining 50 kobo.
    QCOMPARE(c.screen->priceField()->text(), QString("1500"));
    // A name of spaces counts as no name, which is why the chip checked below falls back to "My
    // business".
    c.member("biz1", "   ");
    // The membership has to arrive before the next check; until then no business could be chosen
    // and the check would prove nothing.
    TRY_COMPARE(c.screen->memberships().size(), 1);
    QVERIFY(!c.screen->chosenBusiness());
    QVERIFY(c.screen->priceField()->parentWidget()->isHidden());
    QCOMPARE(c.screen->postAsPicker()->chips().value(1)->text(), QString("My business"));
  }

  // A second pick replaces the file, its extension, its player and the resolution notice, and puts
  // the filter back to none. Title, colour and title position belong to the post and stay.
  void pickingTakesOverAFileAndASecondPickResetsOnlyTheFilter() {
    Composer c;
    QVERIFY(c.screen->emptyState()->isVisibleTo(c.screen));
    QVERIFY(!c.screen->postButton()->isVisibleTo(c.screen));
    // The name has no extension, so the mp4 and video/mp4 below come from the fallback.
    c.pick(c.clip("first", 640, 352));
    QCOMPARE(c.screen->chosenFile(), std::optional<QString>(c.dir.filePath("first")));
    QCOMPARE(c.screen->extension(), QString("mp4"));
    QCOMPARE(c.screen->mimeType(), QString("video/mp4"));
    QVERIFY(c.screen->previewPlayer() && c.screen->previewPlayer()->playing());
    QVERIFY(c.screen->lowResolution());
    QCOMPARE(c.screen->lowResolutionNotice()->text(),
             QString("Low resolution video (640×352). It will look soft on Flow; a higher quality copy would look sharper."));
    c.screen->chooseFilter("bw");
    c.screen->chooseColor("#FFC107");
    c.screen->titleField()->setText("Bread");
    c.screen->setTitlePosition(0.3);
    c.pick(c.clip("second.MOV", 1280, 720));
    QCOMPARE(c.screen->filterId(), QString("none"));
    QCOMPARE(c.screen->extension(), QString("MOV"));
    QCOMPARE(c.screen->titleField()->text(), QString("Bread"));
    QCOMPARE(c.screen->titleColor(), QString("#FFC107"));
    QCOMPARE(c.screen->titlePosition(), 0.3);
    QVERIFY(!c.screen->lowResolution());
    QVERIFY(c.screen->lowResolutionNotice()->isHidden());
    // Only the latest pick's player remains.
    QCOMPARE(c.bed.videoPlayback().players.size(), 2);
    // The fake keeps every player it made, in order, so index 0 is the first pick's and must have
    // been let go.
    QVERIFY(!c.bed.videoPlayback().isLive(0));
  }

  // With a filter chosen the preview is still the playing video, each new frame through the filter.
  void theFilteredPreviewPlaysThroughTheFilter() {
    Composer c;
    c.pick(c.clip("first", 720, 1280));
    // The cast holds because the bed supplies the fake playback; `showFrame` and `setFrameColour`
    // exist only on the fake.
    auto *player = static_cast<kit::fakes::FakeVideoPlayer *>(c.screen->previewPlayer());
    QVERIFY(player && player->playing());
    // A frame is already on show before the filter is chosen, so the first colour check covers
    // refiltering the current frame, not just later ones.
    player->showFrame();
    c.screen->chooseFilter("cool");
    QCoreApplication::processEvents();
    auto *picture = c.screen->previewView()->findChild<VideoPicture *>();
    QVERIFY(picture && picture->isVisibleTo(c.screen));
    QVERIFY(player->playing());
    const QPoint middle = picture->pictureRect().center().toPoint();
    // `pictureRect` is in logical pixels but the grabbed image is in device pixels, hence the
    // factor; without it the sample would miss the middle on a scaled display.
    const auto shown = [&] { return picture->grab().toImage().pixelColor(middle * picture->devicePixelRatioF()); };
    const auto through = [](QColor colour) {
      QImage one(1, 1, QImage::Format_RGB32);
      one.fill(colour);
      return previewColorFilterFor(one, "cool").pixelColor(0, 0);
    };
    // Compares the summed difference over the three channels, so being 3 off in each still passes
    // (9) but 4 off in each (12) does not.
    const auto near = [](QColor a, QColor b) {
      return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 9;
    };
    QVERIFY2(near(shown(), through(player->frame().pixelColor(0, 0))), qPrintable(shown().name()));
    // The next frame of the video shows, filtered as well.
    player->setFrameColour(QColor(30, 160, 60));
    player->showFrame();
    QVERIFY2(near(shown(), through(QColor(30, 160, 60))), qPrintable(shown().name()));
    // No new frame is sent after this, so the unfiltered colour must come from the frame already
    // held.
    c.screen->chooseFilter("none");
    QVERIFY2(near(shown(), QColor(30, 160, 60)), qPrintable(shown().name()));
  }

  // The filmstrip shows the preview player's own pictures, each tile through its filter: the file is
  // not decoded a second time, and a new frame reaches the tiles.
  void theFilmstripShowsThePlayersFrames() {
    Composer c;
    c.pick(c.clip("first", 720, 1280));
    auto *player = static_cast<kit::fakes::FakeVideoPlayer *>(c.screen->previewPlayer());
    FlowFilterFilmstrip *strip = c.screen->filmstrip();
    const auto &filters = cloud::flow::flowVideoFilters();
    // Tiles stand in table order, so the filter's index is its tile's index. An id missing from
    // the table would leave `at` at 0 and sample the first tile, "none".
    const auto tileColour = [&](const QString &id) {
      int at = 0;
      for (int i = 0; i < filters.size(); ++i)
        if (filters[i].id == id) at = i;
      return strip->grab().toImage().pixelColor(strip->tileRect(at).center() * strip->devicePixelRatioF());
    };
    const auto near = [](QColor a, QColor b) {
      return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 12;
    };
    const auto through = [](QColor colour, const QString &id) {
      QImage one(1, 1, QImage::Format_RGB32);
      one.fill(colour);
      return previewColorFilterFor(one, id).pixelColor(0, 0);
    };
    // The second colour proves that the tiles are redrawn for a new frame and do not keep the
    // first one.
    for (const QColor colour : {QColor(30, 160, 60), QColor(200, 40, 120)}) {
      player->setFrameColour(colour);
      player->showFrame();
      QVERIFY2(near(tileColour(u"none"_s), colour), qPrintable(tileColour(u"none"_s).name()));
      QVERIFY2(near(tileColour(u"bw"_s), through(colour, u"bw"_s)), qPrintable(tileColour(u"bw"_s).name()));
    }
  }

  void aFileOverFourGibibytesIsRefusedAndTheEarlierStays() {
    Composer c;
    c.pick(c.clip("kept.mp4", 320, 240));
    // The limit itself is still accepted and one byte more is refused. The order matters: the
    // first round ends by choosing kept.mp4 again, so the second has an earlier file to keep.
    for (const qint64 size : {explore_composer::maxSourceBytes, explore_composer::maxSourceBytes + 1}) {
      const QString path = c.dir.filePath(QString::number(size) + ".mp4");
      QFile big(path);
      QVERIFY(big.open(QIODevice::WriteOnly));
      QVERIFY(big.resize(size));  // sparse: nothing is written
      big.close();
      // Goes past the dialog and hands the path to the same page directly; the await covers the
      // failed attempt to preview it.
      kit::test::await(c.screen->applyPickedVideo(path), 60000);
      if (size == explore_composer::maxSourceBytes) {
        QCOMPARE(c.screen->chosenFile(), std::optional<QString>(path));
        QVERIFY(c.screen->previewFailed());  // not a video it can show, and still postable
        kit::test::await(c.screen->applyPickedVideo(c.dir.filePath("kept.mp4")), 60000);
      } else {
        QCOMPARE(c.screen->chosenFile(), std::optional<QString>(c.dir.filePath("kept.mp4")));
        QVERIFY(c.snackTexts().join(' ').contains(
            "That video file is too large to post. Try a shorter clip, or one recorded at a lower quality."));
      }
      QFile::remove(path);
    }
  }

  void theTitleFollowsItsColourAndDrag() {
    Composer c;
    c.pick(c.clip("v.mp4", 320, 240));
    QVERIFY(!c.screen->titleOverlay()->isVisibleTo(c.screen));
    // Spaces alone count as no title, so the overlay stays hidden until there is visible text.
    c.screen->titleField()->setText("   ");
    QVERIFY(!c.screen->titleOverlay()->isVisibleTo(c.screen));
    c.screen->titleField()->setText("Fresh bread");
    QVERIFY(c.screen->titleOverlay()->isVisibleTo(c.screen));
    DraggableTitleOverlay *overlay = c.screen->titleOverlay();
    // A fixed size makes the positions easy to work out: the chip's top is the position times the
    // height, so 0.06 × 400 = 24 here and 0.72 × 400 = 288 after the drag.
    overlay->resize(300, 400);
    overlay->setState("Fresh bread", "#FFFFFF", 0.06);
    QCOMPARE(overlay->chipRect().top(), 24);
    const QPoint grip = overlay->chipRect().center();
    QTest::mousePress(overlay, Qt::LeftButton, {}, grip);
    // A move has no button of its own, so the held left button goes in the second button argument.
    // Moving 900 pixels in a 400 pixel overlay runs far past the end, and the position stops at
    // 0.72.
    QMouseEvent far(QEvent::MouseMove, QPointF(grip + QPoint(0, 900)), overlay->mapToGlobal(QPointF(grip + QPoint(0, 900))),
                    Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(overlay, &far);
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, grip + QPoint(0, 900));
    QCOMPARE(c.screen->titlePosition(), 0.72);
    overlay->resize(300, 400);
    overlay->setState("Fresh bread", "#FFFFFF", c.screen->titlePosition());
    QCOMPARE(overlay->chipRect().top(), 288);
    // The tick has to stand out from its swatch: black on the light amber, white on the darker
    // blue.
    QCOMPARE(TitleColorPicker::checkColorOn(QColor(0xFFC107)), QColor(Qt::black));
    QCOMPARE(TitleColorPicker::checkColorOn(QColor(0x00A6D6)), QColor(Qt::white));
  }

  // Follows a post from the button through the closing page to the stored documents, with each
  // choice set to something recognisable in the result.
  void postingHandsEverythingToTheUploaderAndCloses() {
    Composer c(ExploreComposerProduct{"biz1", "rice", "Party jollof", 250000});
    c.member("biz1", "Ada Bakes");
    // The price is taken only with a business chosen, so the test waits for the membership before
    // filling in the rest.
    TRY_VERIFY(c.screen->chosenBusiness().has_value());
    c.pick(c.clip("v.mp4", 320, 240));
    c.screen->chooseFilter("vintage");
    c.screen->chooseColor("#4CD964");
    c.screen->setTitlePosition(0.5);
    c.screen->setAllowRepost(false);
    // Replaces the prefilled 2500; with the separator dropped, 1200.50 naira is stored as 120050
    // kobo.
    c.screen->priceField()->setText("1,200.50");
    QTest::mouseClick(c.screen->postButton(), Qt::LeftButton);
    // The page closes with true without waiting for the upload to end, so the manager is waited
    // for separately before the stored documents are read.
    TRY_VERIFY(c.result->has_value());
    QCOMPARE((*c.result)->asBool(), true);
    TRY_VERIFY(!ExploreUploadManager::instance().busy());
    QCOMPARE(ExploreUploadManager::instance().status(), QString("Posted to Flow and the feed"));
    const auto videos = kit::test::await(c.bed.admin().collection("exploreVideos").get()).docs();
    QCOMPARE(int(videos.size()), 1);
    const kit::Map v = videos.front().data();
    QCOMPARE(v.value("filter").asString(), QString("vintage"));
    QCOMPARE(v.value("title").asString(), QString("Party jollof"));
    QCOMPARE(v.value("titleColor").asString(), QString("#4CD964"));
    QCOMPARE(v.value("titleY").asDouble(), 0.5);
    QCOMPARE(v.value("businessId").asString(), QString("biz1"));
    QCOMPARE(v.value("priceKobo").asInt(), qint64(120050));
    QCOMPARE(v.value("menuItemId").asString(), QString("rice"));
    QCOMPARE(v.value("allowRepost").asBool(), false);
    // The title's picture is drawn and stored beside it.
    const QString picture = v.value("titleImagePath").asString();
    QVERIFY2(picture.startsWith("flowTitles/" + c.uid + "/"), qPrintable(picture));
    QVERIFY(c.bed.cloud().files().metadata(picture));
    const auto posts = kit::test::await(c.bed.admin().collection("feedPosts").get()).docs();
    QCOMPARE(int(posts.size()), 1);
    QCOMPARE(posts.front().data().value("text").asString(), QString("Party jollof"));
  }

  void anUploadUnderWayKeepsThePageOpen() {
    Composer c;
    c.pick(c.clip("v.mp4", 320, 240));
    c.screen->setAlsoPostToFeed(false);
    // This upload goes straight to the manager, not through the page, so the page meets a busy
    // uploader it did not start.
    ExploreUploadRequest other;
    other.video.filePath = c.dir.filePath("v.mp4");
    other.video.contentType = "video/mp4";
    other.video.extension = "mp4";
    // The task is kept so it can be awaited later; the manager must report busy as soon as the
    // call returns, before the event loop runs again.
    kit::Task<void> running = ExploreUploadManager::instance().startUpload(other);
    QVERIFY(ExploreUploadManager::instance().busy());
    c.screen->post();
    QVERIFY(c.screen);
    QVERIFY(!c.result->has_value());
    QVERIFY(c.snackTexts().join(' ').contains(
        "Another Flow video is still uploading - wait for it to finish before posting another."));
    // The refused post is not queued: once the first upload ends, the page still has its video and
    // `post` has to be called again.
    kit::test::await(std::move(running), 60000);
    // Flow only: no feed post goes with it.
    c.screen->post();
    TRY_VERIFY(c.result->has_value());
    TRY_VERIFY(!ExploreUploadManager::instance().busy());
    QCOMPARE(ExploreUploadManager::instance().status(), QString("Posted to Flow"));
    QCOMPARE(int(kit::test::await(c.bed.admin().collection("feedPosts").get()).docs().size()), 0);
  }
};

// The class is declared in a .cpp file, so the moc output is included after it; without that its
// Q_OBJECT code would be missing at link time.
TALVIK_TEST(ExploreComposerTest)
#include "tst_explore_composer.moc"
