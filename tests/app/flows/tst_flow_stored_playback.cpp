// The Flow pager plays a video kept in the test cloud's file store through the desktop's own player
// (Qt Multimedia): the page paints the clip's frames, and a stored address whose token is wrong ends
// in the page's failed state instead of a spinner that never stops.
#include <QTest>
#include <QTimer>

#include "../../cloud/media/flow_clips.h"
#include "app/common/media/fitted_video.h"
#include "app/common/media/media_focus_service.h"
#include "app/common/media/video_playback_focus.h"
#include "app/flows/explore_screen.h"
#include "app/flows/flow_handoff.h"
#include "app/flows/pager/explore_video_page.h"
#include "cloud/local/files/files.h"
#include "cloud/local/local_cloud.h"
#include "engine/plugin_registrar.h"
#include "host/plugins/plugins.h"
#include "kit/clock.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

namespace {

struct StoredFlow {
  StoredFlow() {
    engine::PluginRegistrar registrar(u"media"_s, nullptr, &registry, nullptr);
    host::plugins::RegisterVideoPlayback(registrar);
    f.bed.platform().videoPlayback = registry.platform().videoPlayback;
    ada = f.bed.ensureAccount(u"ada"_s);
    f.bed.signInAs(u"bola"_s);
    f.nav->addObserver(&talvikRouteObserver());
  }
  ~StoredFlow() {
    if (f.page) delete f.page.data();
    runQueuedWork();
    f.nav->removeObserver(&talvikRouteObserver());
    FlowHandoff::clear();
    MediaFocusService::reset();
    VideoPlaybackFocus::reset();
  }
  // Ada's ready video, its file in the store under her folder; returns the stored address.
  QString video(const QString &id, const QByteArray &clip) {
    const QString path = u"exploreVideos/"_s + ada + u"/"_s + id + u".mp4"_s;
    cloud::local::FileMetadata meta;
    meta.contentType = u"video/mp4"_s;
    f.bed.cloud().files().put(path, clip, meta);
    const QString address = f.bed.cloud().files().downloadUrl(path);
    kit::test::await(f.bed.admin().doc(u"exploreVideos/"_s + id).set(
        {{u"ownerId"_s, ada}, {u"ownerName"_s, u"Ada"_s}, {u"mediaUrl"_s, address}, {u"mediaPath"_s, path},
         {u"mediaContentType"_s, u"video/mp4"_s}, {u"createdAt"_s, kit::isoLocal(kit::Clock::now().addSecs(-60))},
         {u"active"_s, true}, {u"processingStatus"_s, u"ready"_s}, {u"viewCount"_s, 0}}));
    return address;
  }
  ExploreScreen *open() { return f.open<ExploreScreen>([] { return new ExploreScreen(ExploreScreenOptions{}); }); }
  ExploreVideoPage *page(ExploreScreen *screen) const { return qobject_cast<ExploreVideoPage *>(screen->pageWidget(0)); }

  engine::FacilityRegistry registry;
  AppScreenFixture f;
  QString ada;
};

bool reddish(QColor c) { return c.red() > 170 && c.green() < 90 && c.blue() < 90; }

}  // namespace

class FlowStoredPlaybackTest : public QObject {
  Q_OBJECT
 private slots:
  void aStoredVideoPaintsItsFrames() {
    const QByteArray clip = flow_clips::clip(u"red"_s, 96, 160, 3.0);
    if (clip.isEmpty()) QSKIP("ffmpeg could not make a clip here");
    StoredFlow t;
    t.video(u"red"_s, clip);
    ExploreScreen *screen = t.open();
    QTRY_VERIFY_WITH_TIMEOUT(t.page(screen), 10000);
    ExploreVideoPage *page = t.page(screen);
    auto *video = page->findChild<FittedVideo *>(u"flowVideo"_s);
    QVERIFY(video);
    QTRY_VERIFY_WITH_TIMEOUT(video->layout() != FittedVideo::Layout::none && video->controller() &&
                                 video->controller()->playing() && !video->controller()->frame().isNull(),
                             20000);
    QVERIFY(!page->state().failed && !page->state().blocked);
    // What the screen shows in the middle of the page is the clip's own colour.
    QTRY_VERIFY_WITH_TIMEOUT(reddish(video->grab().toImage().pixelColor(video->width() / 2, video->height() / 2)), 5000);
  }

  // At a video's end the pager turns to the next one; the last video starts over, once per pass, and
  // keeps the screen answering.
  void theEndOfAVideoTurnsThePageAndTheLastStartsOver() {
    const QByteArray clip = flow_clips::clip(u"red"_s, 96, 160, 0.8);
    if (clip.isEmpty()) QSKIP("ffmpeg could not make a clip here");
    StoredFlow t;
    t.video(u"first"_s, clip);
    t.video(u"second"_s, clip);
    kit::test::await(t.f.bed.admin().doc(u"exploreVideos/second"_s).update(
        {{u"createdAt"_s, kit::isoLocal(kit::Clock::now().addSecs(-120))}}));
    ExploreScreen *screen = t.open();
    QTRY_VERIFY_WITH_TIMEOUT(screen->itemCount() == 2 && screen->playerOf(u"first"_s) &&
                                 screen->playerOf(u"first"_s)->playing(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(screen->currentIndex(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(screen->playerOf(u"second"_s) && screen->playerOf(u"second"_s)->playing(), 10000);
    kit::VideoPlayer *last = screen->playerOf(u"second"_s);
    // A start over is the position going back from the end to the beginning.
    int starts = 0, frames = 0;
    qint64 was = 0;
    QObject listener;
    QObject::connect(&last->changes(), &kit::ChangeNotifier::changed, &listener, [&] {
      const qint64 at = last->position();
      if (at < 300 && was >= 600) ++starts;
      was = at;
    });
    QObject::connect(&last->frames(), &kit::ChangeNotifier::changed, &listener, [&] { ++frames; });
    // A timer of the screen's thread keeps its pace while the video goes round.
    int beats = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, &listener, [&] { ++beats; });
    beat.start(50);
    QTest::qWait(2600);
    QVERIFY2(starts >= 2 && starts <= 5, qPrintable(QString::number(starts)));
    QVERIFY2(frames >= 10, qPrintable(QString::number(frames)));
    QVERIFY2(beats >= 35, qPrintable(QString::number(beats)));
    QCOMPARE(screen->currentIndex(), 1);
    QVERIFY(last->playing());
  }

  void aWrongTokenFailsThePage() {
    const QByteArray clip = flow_clips::clip(u"red"_s, 96, 160);
    if (clip.isEmpty()) QSKIP("ffmpeg could not make a clip here");
    StoredFlow t;
    const QString address = t.video(u"forged"_s, clip);
    QString forged = address.left(address.lastIndexOf(u'=') + 1) + u"0123456789abcdef0123456789abcdef"_s;
    kit::test::await(t.f.bed.admin().doc(u"exploreVideos/forged"_s).update({{u"mediaUrl"_s, forged}}));
    ExploreScreen *screen = t.open();
    QTRY_VERIFY_WITH_TIMEOUT(t.page(screen), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(t.page(screen)->state().failed, 20000);
    QVERIFY(!screen->playerOf(u"forged"_s));
  }
};

TALVIK_TEST(FlowStoredPlaybackTest)
#include "tst_flow_stored_playback.moc"
