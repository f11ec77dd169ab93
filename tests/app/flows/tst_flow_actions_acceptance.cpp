// Two people on one cloud: Ada posts a Flow video; Bola, in the pager, loves it with a double tap,
// comments and reposts it; Ada's pager then shows the counts the cloud kept and Bola's comment.
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include "../../cloud/media/flow_clips.h"
#include "app/common/media/media_focus_service.h"
#include "app/common/media/playable_media.h"
#include "app/common/media/video_playback_focus.h"
#include "app/flows/explore_screen.h"
#include "app/flows/explore_service.h"
#include "app/flows/flow_comments_sheet.h"
#include "app/flows/flow_handoff.h"
#include "app/flows/flow_reaction_views.h"
#include "app/flows/pager/explore_video_page.h"
#include "app/flows/pager/flow_side_rail.h"
#include "app/shell/screen_context_service.h"
#include "cloud/local/media/flow_processing.h"
#include "kit/media_fakes.h"
#include "kit/ui/page_view.h"
#include "kit/video_compressor.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

namespace flow_actions_acceptance {

// Uploads the file as it is: the clip is small already.
class AsItIs : public kit::VideoCompressorFacility {
 public:
  // Each file is reported as one second long whatever it holds, so the posting code gets a length
  // without a decoder.
  kit::Task<std::optional<qint64>> durationMs(QString) override { co_return qint64(1'000); }
  // Answers false at once, without writing the output path, reporting progress or looking at the
  // cancel token, so there is no smaller copy to upload.
  kit::Task<bool> compress(QString, kit::VideoPreset, QString, std::function<void(double)>,
                           std::shared_ptr<kit::CancelToken>) override {
    co_return false;
  }
  // An empty array stands for having no picture.
  kit::Task<QByteArray> thumbnail(QString, int) override { co_return QByteArray(); }
};

// The view of type T on the top route: the route's own widget or one inside it.
template <class T>
T *onTop(kit::Navigator &nav) {
  // The route's own widget is tried first because findChild looks only at descendants. The result
  // is null when neither fits, so callers check it before use.
  QWidget *w = nav.current()->widget();
  if (auto *t = qobject_cast<T *>(w)) return t;
  return w->findChild<T *>();
}

}  // namespace flow_actions_acceptance

// One long scenario in which each step builds on the cloud state the step before it left behind,
// so the order of the steps matters.
class FlowActionsAcceptanceTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test runs this after the test function even when a failed check returned early. What it
  // resets is shared by the whole process and would otherwise leak into a later test.
  void cleanup() {
    kit::setVideoCompressor(nullptr);
    FlowHandoff::clear();
    MediaFocusService::reset();
    VideoPlaybackFocus::reset();
  }

  void bolaReactsCommentsAndRepostsAdasVideo() {
    kit::setVideoCompressor(std::make_shared<flow_actions_acceptance::AsItIs>());
    AppScreenFixture f;
    // Paired with removeObserver at the end of the test; the observer is shared and is not owned
    // by this fixture.
    f.nav->addObserver(&talvikRouteObserver());
    const QString ada = f.bed.ensureAccount(u"ada"_s);
    const QString bola = f.bed.ensureAccount(u"bola"_s);
    // The display names are needed later: the repost message credits "Ada", and the strip and the
    // comment row show "Bola". Merging leaves the other fields of the user documents as they are.
    for (const auto &[uid, name] : {std::pair{ada, u"Ada"_s}, std::pair{bola, u"Bola"_s}})
      kit::test::await(f.bed.admin().doc(u"users/"_s + uid).set({{u"displayName"_s, name}}, cloud::SetOptions::mergeAll()));

    // Ada posts; the cloud's job finishes the video.
    f.bed.signInAs(u"ada"_s);
    // The directory deletes itself with its contents when it goes out of scope, so it has to
    // outlive the upload that reads clip.mp4.
    QTemporaryDir dir;
    const QByteArray clip = flow_clips::clip(u"blue"_s, 96, 64);
    QVERIFY(!clip.isEmpty());
    {
      // The inner block closes the file, which flushes its buffer, before the draft's path is
      // handed to the upload.
      QFile file(dir.filePath(u"clip.mp4"_s));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(clip);
    }
    ExploreVideoDraft draft;
    draft.filePath = dir.filePath(u"clip.mp4"_s);
    draft.contentType = u"video/mp4"_s;
    draft.extension = u"mp4"_s;
    draft.title = u"Fresh bread"_s;
    const QString id = kit::test::await(ExploreService().createExploreVideo(draft, {}), 60000);
    // The finishing job is run by hand here. True means that there was a job to run, and the
    // status read back next must then be "ready" before the video can be expected in a pager.
    QVERIFY(kit::test::await(f.bed.cloud().flowProcessing().processNext(), 120000));
    const auto ready = kit::test::await(f.bed.admin().doc(u"exploreVideos/"_s + id).get());
    QCOMPARE(ready.get(u"processingStatus"_s).asString(), u"ready"_s);
    // Players open the local copy of the stored file.
    f.bed.videoPlayback().sources.insert(QUrl::fromLocalFile(PlayableMedia::copyPath(ready.get(u"mediaUrl"_s).asString())), 1000);

    // Bola, in the pager.
    f.bed.signInAs(u"bola"_s);
    auto *bolas = f.open<ExploreScreen>([] { return new ExploreScreen(ExploreScreenOptions{}); });
    // The list loads asynchronously, so this polls. The count is tested first so that page 0 is
    // asked for only once there is an item.
    QTRY_VERIFY(bolas->itemCount() > 0 && qobject_cast<ExploreVideoPage *>(bolas->pageWidget(0)));
    QCOMPARE(bolas->itemId(0), id);
    auto *page = qobject_cast<ExploreVideoPage *>(bolas->pageWidget(0));
    // Waits until the screen knows where Bola stands on this video before the double tap, so the
    // tap does not race with that load.
    QTRY_VERIFY(bolas->cachedReaction(id).has_value());
    page->doubleTap(QPointF(120, 200));
    // The reaction is stored under the viewer's uid. Each retry reads the document again, since
    // the tap returns before the write has landed.
    QTRY_COMPARE(kit::test::await(f.bed.admin().doc(u"exploreVideos/"_s + id + u"/reactions/"_s + bola).get())
                     .get(u"type"_s)
                     .asString(),
                 u"love"_s);

    QTest::mouseClick(page->findChild<SideAction *>(u"flowComment"_s), Qt::LeftButton);
    // The sheet is pushed by queued work; without this run the top route could still be the pager
    // and the lookup would give null.
    runQueuedWork();
    auto *comments = flow_actions_acceptance::onTop<FlowCommentsSheet>(*f.nav);
    QVERIFY(comments);
    comments->input()->setPlainText(u"Looks so good"_s);
    kit::test::await(comments->send());
    // Closing the sheet puts the pager back on top before its repost button is clicked.
    f.nav->current()->close();
    runQueuedWork();

    QTest::mouseClick(page->findChild<SideAction *>(u"flowRepost"_s), Qt::LeftButton);
    QTRY_COMPARE(f.snackText(u'|'), u"Reposted, credited to Ada."_s);
    // Bola's screen goes away before the account changes. The pointers bolas and page dangle from
    // here on and must not be used again.
    delete f.page.data();
    runQueuedWork();

    // Ada sees what the cloud counted.
    auto counted = [&](const QString &field) {
      // Reads the document afresh on each call, which lets the retrying comparisons below see a
      // count that arrives late.
      return kit::test::await(f.bed.admin().doc(u"exploreVideos/"_s + id).get()).get(field);
    };
    // All three counts must be in place before Ada's screen opens, because the checks on her
    // page's record further down do not retry.
    QTRY_COMPARE(counted(u"commentCount"_s).asInt(), qint64(1));
    QTRY_COMPARE(counted(u"repostCount"_s).asInt(), qint64(1));
    QTRY_COMPARE(counted(u"reactionCounts"_s).asMap().value(u"love"_s).asInt(), qint64(1));
    f.bed.signInAs(u"ada"_s);
    // Her pager lists Bola's repost in the original's place; opened on her video, it shows hers.
    auto *adas = f.open<ExploreScreen>([id] { return new ExploreScreen(ExploreScreenOptions{.initialVideoId = id}); });
    QTRY_VERIFY(adas->itemCount() > 0 && adas->itemId(adas->currentIndex()) == id);
    // The position is taken from the screen and not assumed to be 0, as the list may hold more
    // than her video.
    const int at = adas->currentIndex();
    auto *mine = qobject_cast<ExploreVideoPage *>(adas->pageWidget(at));
    QVERIFY(mine);
    QCOMPARE(mine->record().commentCount, qint64(1));
    QCOMPARE(mine->record().repostCount, qint64(1));
    QCOMPARE(mine->record().reactionCounts.value(u"love"_s), qint64(1));
    QCOMPARE(mine->findChild<SideAction *>(u"flowComment"_s)->labelText(), u"1"_s);
    QCOMPARE(mine->findChild<SideAction *>(u"flowRepost"_s)->labelText(), u"1"_s);
    QVERIFY(mine->reactorStrip());
    QTRY_VERIFY(mine->reactorStrip()->loaded());
    // Ada has not reacted herself, so the strip leads with the other person's name and emoji.
    QCOMPARE(mine->reactorStrip()->leadText(), u"Bola "_s + FlowReactorStrip::emojiFor(u"love"_s));

    QTest::mouseClick(mine->findChild<SideAction *>(u"flowComment"_s), Qt::LeftButton);
    runQueuedWork();
    auto *seen = flow_actions_acceptance::onTop<FlowCommentsSheet>(*f.nav);
    QVERIFY(seen);
    QTRY_COMPARE(seen->rows().size(), 1);
    QCOMPARE(seen->rows().first()->comment().text, u"Looks so good"_s);
    QCOMPARE(seen->rows().first()->shownName(), u"Bola"_s);
    f.nav->current()->close();
    runQueuedWork();
    // The page is destroyed while the navigator and the test bed still exist, and before the
    // observer is taken off.
    delete f.page.data();
    f.nav->removeObserver(&talvikRouteObserver());
  }
};

TALVIK_TEST(FlowActionsAcceptanceTest)
#include "tst_flow_actions_acceptance.moc"
