// A viewer's first look at Flow on an X server without a window manager, as testers run the app: Bola's
// app, in a process of its own on the xcb platform, opens Flow from the dock; another program's window
// then takes the focus, and Bola's is left alone. The first video's picture must reach his screen by
// itself, read back from the X server (not from the widgets), within a few seconds, and go on playing:
// a page that stays black (or still) until it is clicked fails.
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "../../../cloud/media/flow_clips.h"
#include "../acceptance/flow_peer.h"
#include "app/common/media/fitted_video.h"
#include "app/flows/explore_screen.h"
#include "app/shell/home/home_shell_view.h"
#include "cloud/local/local_cloud.h"
#include "kit/clock.h"
#include "kit/ui/page_view.h"
#include "support/acceptance_steps.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace flow_first_look {

// The share of the picture's middle that is lit (any channel above 64 of 255): a black page has none.
double litShare(const QImage &shot) {
  if (shot.isNull()) return 0;
  const QImage img = shot.convertToFormat(QImage::Format_RGB32);
  const QRect middle = img.rect().adjusted(img.width() / 4, img.height() / 4, -img.width() / 4, -img.height() / 4);
  int lit = 0, all = 0;
  for (int y = middle.top(); y <= middle.bottom(); y += 2)
    for (int x = middle.left(); x <= middle.right(); x += 2) {
      const QRgb c = img.pixel(x, y);
      ++all;
      if (std::max({qRed(c), qGreen(c), qBlue(c)}) > 64) ++lit;
    }
  return all ? double(lit) / all : 0;
}

DockDestination *flowInDock(QWidget *window) {
  for (DockDestination *d : window->findChildren<DockDestination *>())
    if (d->isVisible() && d->label() == u"Flow"_s) return d;
  return nullptr;
}

// open-flow: the window takes the keyboard focus from the X server, as a click on it gives it, then
// Flow's tab in the dock; "ok" once Flow shows.
kit::Task<QString> openFlow(QWidget *window) {
  window->raise();
  window->activateWindow();
  auto focused = until([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; });
  if (!co_await focused) co_return fail(u"the window never had the focus"_s);
  auto docked = until([window] { return flowInDock(window) != nullptr; });
  if (!co_await docked) co_return fail(u"no Flow in the dock"_s);
  auto tapping = tap(flowInDock(window));
  if (!co_await tapping) co_return fail(u"cannot tap Flow"_s);
  auto shown = until([window] { return shownIn<ExploreScreen>(window) != nullptr; });
  if (!co_await shown) co_return fail(u"Flow does not show"_s);
  co_return ok(u"in Flow"_s);
}

// look <ms>: once the focus has gone to another program's window, only looking: "ok lit, playing|paused"
// once the pager's middle on the screen is the video's, "fail ..." when it is still dark at the end.
kit::Task<QString> look(QWidget *window, int limitMs) {
  QElapsedTimer since;
  since.start();
  // The X server tells of the focus going elsewhere a moment later; the app then takes its time too.
  auto unfocused = until([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; });
  if (!co_await unfocused) co_return fail(u"the focus never left this window"_s);
  auto settling = kit::delay(std::chrono::milliseconds(500));
  co_await settling;
  QImage last;
  auto lit = until(
      [window, &last] {
        ExploreScreen *flow = shownIn<ExploreScreen>(window);
        auto *pager = flow ? flow->findChild<kit::PageView *>(u"flowPager"_s) : nullptr;
        if (!pager || !pager->isVisible() || flow->itemCount() == 0) return false;
        const QPoint at = pager->mapTo(window, QPoint());
        last = window->screen()->grabWindow(window->winId(), at.x(), at.y(), pager->width(), pager->height()).toImage();
        return litShare(last) > 0.5;
      },
      limitMs);
  if (!co_await lit) {
    if (const QString shots = qEnvironmentVariable("TALVIK_LOOK_SHOTS"); !shots.isEmpty())
      last.save(shots + u"/flow-first-look.png"_s);
    co_return fail(u"the first video is still dark after %1 ms (%2 % lit)"_s.arg(since.elapsed()).arg(int(litShare(last) * 100)));
  }
  auto *video = shownIn<ExploreScreen>(window)->findChild<FittedVideo *>(u"flowVideo"_s);
  const bool playing = video && video->controller() && video->controller()->playing();
  co_return ok(playing ? u"lit, playing"_s : u"lit, paused"_s);
}

kit::Task<QString> firstLook(QString line) {
  const QStringList words = line.split(u' ');
  QWidget *window = peerAppWindow();
  if (words.value(0) == u"open-flow"_s) {
    auto step = openFlow(window);
    co_return co_await step;
  }
  if (words.value(0) == u"look"_s) {
    auto step = look(window, words.value(1).toInt());
    co_return co_await step;
  }
  co_return fail(u"unknown step "_s + line);
}

int personMain() { return flow_acceptance::flowMainWith(firstLook); }

}  // namespace flow_first_look

TALVIK_TEST_CHILD(flowFirstLookPerson, flow_first_look::personMain)

class FlowFirstLookTest : public QObject {
  Q_OBJECT

 private slots:
  void theFirstVideoShowsWithoutATouch() {
    if (QGuiApplication::platformName() != u"xcb"_s) QSKIP("the first look is read back from an X server");
    const QByteArray clip = flow_clips::clip(u"orange"_s, 360, 640, 20.0);
    if (clip.isEmpty()) QSKIP("ffmpeg could not make a clip here");
    talvik::test::CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
    const QString ada = signedUpPerson(bed, u"ada"_s, u"Ada"_s, u"ada"_s);
    signedUpPerson(bed, u"bola"_s, u"Bola"_s, u"bola_b"_s);
    // Ada's video, finished by the cloud: the newest, so the first Bola's Flow shows.
    const QString path = u"exploreVideos/"_s + ada + u"/sunset.mp4"_s;
    bed.cloud().files().put(path, clip);
    kit::test::await(bed.admin().doc(u"exploreVideos/sunset"_s).set(
        {{u"ownerId"_s, ada}, {u"ownerName"_s, u"Ada"_s}, {u"mediaUrl"_s, bed.cloud().files().downloadUrl(path)},
         {u"mediaPath"_s, path}, {u"mediaContentType"_s, u"video/mp4"_s},
         {u"createdAt"_s, kit::isoLocal(kit::Clock::now().addSecs(-60))}, {u"active"_s, true},
         {u"processingStatus"_s, u"ready"_s}, {u"viewCount"_s, 0}}));

    QProcessEnvironment onX;
    onX.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    talvik::test::PeerProcess bolaApp({bed.folder(), u"flowFirstLookPerson"_s, {}, {}, onX});
    QVERIFY(bolaApp.start());
    QVERIFY(atHome(bolaApp, u"bola"_s).startsWith(u"ok "_s));
    QCOMPARE(told(bolaApp, u"open-flow"_s), u"ok in Flow"_s);
    // Another program's window takes the focus while the video loads, as a click into another app's
    // window does on one desktop: Bola's window stays in view, untouched.
    QWidget elsewhere;
    elsewhere.setWindowTitle(u"Another program"_s);
    elsewhere.setGeometry(900, 0, 200, 120);
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    QCOMPARE(told(bolaApp, u"look 15000"_s), u"ok lit, playing"_s);
    QVERIFY(bolaApp.finish());
  }
};

TALVIK_TEST(FlowFirstLookTest)
#include "tst_flow_first_look.moc"
