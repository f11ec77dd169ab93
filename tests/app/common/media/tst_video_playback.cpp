// One video at a time: the playback focus, the route observer that suspends it, and the start timing
// reported once per player.
#include <QLabel>
#include <QTest>

#include "app/common/errors/client_error_log.h"
#include "app/common/media/media_focus_service.h"
#include "app/common/media/video_playback_focus.h"
#include "app/common/media/video_start_timing.h"
#include "kit/media_fakes.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "support/app_testbed.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;

namespace {

// An owner with a counted pause, and how often the owner notifier spoke.
struct Owners {
  Owners() {
    VideoPlaybackFocus::reset();
    QObject::connect(&VideoPlaybackFocus::owner(), &kit::ChangeNotifier::changed, &a, [this] { ++published; });
  }
  ~Owners() { VideoPlaybackFocus::reset(); }
  std::function<void()> counting(int &n) {
    return [&n] { ++n; };
  }
  QObject a, b, c;
  int aPaused = 0, bPaused = 0, cPaused = 0, published = 0;
};

}  // namespace

class VideoPlaybackFocusTest : public QObject {
  Q_OBJECT
 private slots:
  void aClaimPausesThePreviousOwnerOnly() {
    Owners o;
    VideoPlaybackFocus::claim(&o.a, o.counting(o.aPaused));
    QCOMPARE(VideoPlaybackFocus::owner().value(), QPointer<QObject>(&o.a));
    QCOMPARE(o.published, 1);
    // The same owner again: its pause is replaced, nothing pauses, nobody is told.
    int replaced = 0;
    VideoPlaybackFocus::claim(&o.a, o.counting(replaced));
    QCOMPARE(o.aPaused + replaced, 0);
    QCOMPARE(o.published, 1);
    VideoPlaybackFocus::claim(&o.b, o.counting(o.bPaused));
    QCOMPARE(replaced, 1);  // the newer pause of a ran
    QCOMPARE(o.aPaused, 0);
    QCOMPARE(o.bPaused, 0);
    QCOMPARE(VideoPlaybackFocus::owner().value(), QPointer<QObject>(&o.b));
    QCOMPARE(o.published, 2);
  }

  void aClaimFromInsideAPauseCallsNoPause() {
    Owners o;
    VideoPlaybackFocus::claim(&o.b, o.counting(o.bPaused));
    // a's pause hands playback to c while b's claim is pausing it.
    VideoPlaybackFocus::claim(&o.a, [&] {
      ++o.aPaused;
      VideoPlaybackFocus::claim(&o.c, o.counting(o.cPaused));
    });
    QCOMPARE(o.bPaused, 1);
    VideoPlaybackFocus::claim(&o.b, o.counting(o.bPaused));
    QCOMPARE(o.aPaused, 1);
    QCOMPARE(o.bPaused, 1);  // the claim inside the pause paused nobody
    QCOMPARE(o.cPaused, 0);
  }

  void releaseAndSuspend() {
    Owners o;
    VideoPlaybackFocus::claim(&o.a, o.counting(o.aPaused));
    VideoPlaybackFocus::release(&o.b);  // not the owner
    QCOMPARE(VideoPlaybackFocus::owner().value(), QPointer<QObject>(&o.a));
    // Suspending pauses but keeps the owner, so that it can claim again and resume.
    VideoPlaybackFocus::suspend();
    QCOMPARE(o.aPaused, 1);
    QCOMPARE(VideoPlaybackFocus::owner().value(), QPointer<QObject>(&o.a));
    QVERIFY(VideoPlaybackFocus::isHeld());
    VideoPlaybackFocus::claim(&o.a, o.counting(o.aPaused));
    QCOMPARE(o.aPaused, 1);
    VideoPlaybackFocus::release(&o.a);  // releasing never pauses
    QCOMPARE(o.aPaused, 1);
    QVERIFY(VideoPlaybackFocus::owner().value().isNull());
    QCOMPARE(o.published, 2);
    VideoPlaybackFocus::suspend();  // nothing holds it: nothing happens
    QCOMPARE(o.aPaused, 1);
  }

  void aFailingPauseReachesTheClaimantAndLowersTheGuard() {
    Owners o;
    VideoPlaybackFocus::claim(&o.a, [] { throw std::runtime_error("stuck"); });
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, VideoPlaybackFocus::claim(&o.b, o.counting(o.bPaused)));
    QCOMPARE(VideoPlaybackFocus::owner().value(), QPointer<QObject>(&o.b));
    VideoPlaybackFocus::claim(&o.c, o.counting(o.cPaused));
    QCOMPARE(o.bPaused, 1);  // the guard came down after the failure
  }

  void anOwnerThatDiedIsNeverPaused() {
    Owners o;
    auto *gone = new QObject;
    int gonePaused = 0;
    VideoPlaybackFocus::claim(gone, o.counting(gonePaused));
    delete gone;
    VideoPlaybackFocus::suspend();
    VideoPlaybackFocus::claim(&o.a, o.counting(o.aPaused));
    QCOMPARE(gonePaused, 0);
  }

  void aCallTakingTheMediaPausesTheVideo() {
    Owners o;
    MediaFocusService::reset();
    VideoPlaybackFocus::claim(&o.a, o.counting(o.aPaused));
    MediaFocusService::beginRinging(u"call-1"_s);
    QCOMPARE(o.aPaused, 1);
    MediaFocusService::beginCall(u"call-1"_s);  // still held: no second pause
    MediaFocusService::endCall(u"call-1"_s);
    QCOMPARE(o.aPaused, 1);
    MediaFocusService::reset();
  }

  void pushedPagesSuspendDialogsDoNot() {
    Owners o;
    kit::Motion::setEnabled(false);
    kit::Navigator nav;
    VideoPlaybackRouteObserver observer;
    nav.addObserver(&observer);
    kit::detach(nav.push(std::make_unique<kit::PageRoute>([] { return new QLabel("first"); })), "test");
    VideoPlaybackFocus::claim(&o.a, o.counting(o.aPaused));
    kit::detach(kit::showDialog(&nav, [] { return new QLabel("dialog"); }), "test");
    QCOMPARE(o.aPaused, 0);
    nav.pop();
    // A page whose own surface claimed while it was being built is not paused by its own push.
    int ownPaused = 0;
    QPointer<QObject> own;
    kit::detach(nav.push(std::make_unique<kit::PageRoute>([&] {
                  auto *page = new QLabel("second");
                  own = new QObject(page);
                  VideoPlaybackFocus::claim(own, o.counting(ownPaused));
                  return page;
                })),
                "test");
    QCOMPARE(o.aPaused, 1);  // taken over by the page's own claim
    QCOMPARE(ownPaused, 0);
    kit::detach(nav.push(std::make_unique<kit::PageRoute>([] { return new QLabel("third"); })), "test");
    QCOMPARE(ownPaused, 1);
    QCOMPARE(VideoPlaybackFocus::owner().value(), own);  // suspended, still the owner
    nav.pop();
    QCoreApplication::processEvents();
    QCOMPARE(ownPaused, 1);  // coming back resumes nothing by itself
    nav.removeObserver(&observer);
  }
};

class VideoStartTimingTest : public QObject {
  Q_OBJECT

  struct Bed {
    Bed() {
      bed.signInAs(u"ada"_s);
      ClientErrorLog::attach(&bed.firestore(), &bed.auth());
      bed.videoPlayback().sources.insert(url, 4000);
    }
    ~Bed() { ClientErrorLog::attach(nullptr, nullptr); }
    QList<kit::Map> reports() {
      bed.drain();
      const auto snapshot = kit::test::await(bed.admin().collection(u"clientErrors"_s).get());
      QList<kit::Map> out;
      for (const auto &doc : snapshot.docs())
        if (doc.data().value(u"context"_s).asString() == u"video_start_timing"_s) out << doc.data().value(u"extra"_s).asMap();
      return out;
    }
    talvik::test::AppTestbed bed{true};
    QUrl url{u"https://media.test/clip.mp4"_s};
  };

 private slots:
  void reportsOnceAtTheFirstFrame() {
    Bed t;
    std::unique_ptr<kit::VideoPlayer> player = t.bed.videoPlayback().createPlayer();
    auto *fake = static_cast<kit::fakes::FakeVideoPlayer *>(player.get());
    const auto timing = VideoStartTiming::begin(player.get(), u"mp4"_s, u"flow"_s, t.url.toString());
    t.bed.clock()->advance(40);
    kit::test::await(player->initialize(t.url));
    timing->initialized();
    t.bed.clock()->advance(100);
    VideoStartTiming::playRequested(player.get());
    player->play();
    player->pause();  // paused before its first frame: nothing yet
    fake->advanceTo(0);
    QVERIFY(!timing->reported());
    t.bed.clock()->advance(60);
    player->play();
    fake->advanceTo(33);
    QVERIFY(timing->reported());
    // A second playback of the same player reports nothing.
    player->seek(0);
    fake->advanceTo(50);
    const QList<kit::Map> reports = t.reports();
    QCOMPARE(reports.size(), 1);
    const kit::Map &r = reports.first();
    QCOMPARE(r.value(u"surface"_s).asString(), u"flow"_s);
    QCOMPARE(r.value(u"host"_s).asString(), u"media.test"_s);
    QCOMPARE(r.value(u"initMs"_s).asInt(), qint64(40));
    QCOMPARE(r.value(u"firstFrameMs"_s).asInt(), qint64(200));
    QCOMPARE(r.value(u"feltMs"_s).asInt(), qint64(60));
    QCOMPARE(r.value(u"preparedAhead"_s).asBool(), true);
  }

  void withoutAPlayRequestTheFeltTimeIsTheWholeWait() {
    Bed t;
    std::unique_ptr<kit::VideoPlayer> player = t.bed.videoPlayback().createPlayer();
    auto *fake = static_cast<kit::fakes::FakeVideoPlayer *>(player.get());
    auto timing = VideoStartTiming::begin(player.get(), u"mp4"_s, u"feed"_s, t.url.toString());
    kit::test::await(player->initialize(t.url));
    t.bed.clock()->advance(120);
    // Another listener of the same player keeps hearing it.
    int heard = 0;
    QObject listener;
    QObject::connect(&player->changes(), &kit::ChangeNotifier::changed, &listener, [&] { ++heard; });
    player->play();
    fake->advanceTo(10);
    QVERIFY(heard >= 2);
    const QList<kit::Map> reports = t.reports();
    QCOMPARE(reports.size(), 1);
    QCOMPARE(reports.first().value(u"feltMs"_s).asInt(), reports.first().value(u"firstFrameMs"_s).asInt());
    QCOMPARE(reports.first().value(u"initMs"_s).asInt(), qint64(120));  // never marked loaded: taken at the report
    QCOMPARE(reports.first().value(u"preparedAhead"_s).asBool(), false);
    // The timing stays with its player and goes with it.
    std::weak_ptr<VideoStartTiming> kept = timing;
    timing.reset();
    QVERIFY(!kept.expired());
    player.reset();
    QVERIFY(kept.expired());
  }
};

TALVIK_TEST(VideoPlaybackFocusTest)
TALVIK_TEST(VideoStartTimingTest)
#include "tst_video_playback.moc"
