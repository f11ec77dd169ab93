// One page of the viewer: the background, the words and where they go, the top bar, and the video's
// completion.
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include "app/common/media/video_playback_focus.h"
#include "app/stories/story_text.h"
#include "app/stories/story_video.h"
#include "app/stories/story_viewer.h"
#include "kit/media_fakes.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/tiny_image.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace talvik::test;

namespace {

// A page's content from stored fields, the kind read from the content type.
StoryPageContent record(const kit::Map &fields, const QString &id = u"s1"_s) {
  StoryPageContent c;
  c.id = id;
  c.ownerId = fields.value(u"ownerId"_s).asString();
  c.ownerName = fields.value(u"ownerName"_s).asString();
  c.text = fields.value(u"text"_s).asString();
  c.mediaUrl = fields.value(u"mediaUrl"_s).asString();
  c.mediaPath = fields.value(u"mediaPath"_s).asString();
  c.mediaPreviewBase64 = fields.value(u"mediaPreviewBase64"_s).asString();
  // Copied only when present, so a record without a colour keeps the default of StoryPageContent.
  // The second colour is copied either way and becomes empty when absent, which means no gradient.
  if (fields.contains(u"backgroundColor"_s)) c.backgroundColor = fields.value(u"backgroundColor"_s).asString();
  c.backgroundColor2 = fields.value(u"backgroundColor2"_s).asString();
  c.repostOfOwnerName = fields.value(u"repostOfOwnerName"_s).asString();
  // A repost is known by the id of its source, not by the owner's name, which may be blank.
  c.isRepost = !fields.value(u"repostOfStoryId"_s).asString().isEmpty();
  const QString type = fields.value(u"mediaContentType"_s).asString().toLower();
  c.isImage = type.startsWith(u"image/"_s);
  c.isVideo = type.startsWith(u"video/"_s);
  // Media needs both an image or video type and something to show, either an address or an inline
  // preview. A video with neither has isVideo true and hasMedia false, the case the last test
  // uses.
  c.hasMedia = (c.isImage || c.isVideo) && (!c.mediaUrl.trimmed().isEmpty() || !c.mediaPreviewBase64.isEmpty());
  c.createdDate = QDateTime(QDate(2026, 1, 15), QTime(9, 30));
  return c;
}

// Opens a viewer of exact size on the fixture's navigator and returns a pointer the caller must
// not delete. The actions are moved out inside the builder, so it can run only once per call.
StoryViewer *page(AppScreenFixture &f, const StoryPageContent &story, QSize size, StoryViewer::Actions actions = {}) {
  StoryViewer *made = nullptr;
  f.open<QWidget>([&] {
    made = new StoryViewer(story, std::move(actions), false);
    // The size is fixed before the page is shown, and queued work runs before returning, so the
    // text is already laid out when a test measures it.
    made->setFixedSize(size);
    return made;
  });
  runQueuedWork();
  return made;
}

}  // namespace

class StoryPageTest : public QObject {
  Q_OBJECT
 private slots:
  void aLongTextOnASmallPage() {
    AppScreenFixture f;
    f.bed.signInAs(u"ada"_s);
    // Three hundred letters without a space form one word that has to be broken to fit the width.
    StoryViewer *p = page(f, record({{u"ownerId"_s, u"someone"_s}, {u"text"_s, QString(300, u'a')}}), QSize(360, 700));
    StoryText *text = p->textView();
    QVERIFY(text);
    QCOMPARE(text->widthLimit(), 336.0);
    // Long text shrinks to 0.56 of the 28 base size, which gives 15.68.
    QCOMPARE(text->shownFontSize(), 28 * 0.56);
    QCOMPARE(text->shownWeight(), 800);
    QVERIFY(p->textBox()->geometry().left() >= 16);
    // 490 is 0.7 of the 700 page height. The scrolling test uses the same share: 0.7 of 400 is
    // 280.
    QVERIFY(p->textBox()->geometry().height() <= 490);
    // A long text gets the dark box: the box is wider than the words by its padding.
    QCOMPARE(p->textBox()->width() - text->width(), 24);
  }

  void aTextTooLongForItsSpaceScrolls() {
    AppScreenFixture f;
    f.bed.signInAs(u"ada"_s);
    // Each run of five letters becomes "word ", so this is 200 words in 1000 characters, which can
    // wrap normally and still overflow the space.
    StoryViewer *p = page(f, record({{u"ownerId"_s, u"someone"_s}, {u"text"_s, QString(1000, u'w').replace(u"wwwww"_s, u"word "_s)}}),
                          QSize(360, 400));
    QVERIFY(p->textView()->scrolls());
    QVERIFY(p->textView()->height() <= 280);
    StoryViewer *shortOne = page(f, record({{u"ownerId"_s, u"someone"_s}, {u"text"_s, u"Hi"_s}}), QSize(360, 700));
    QVERIFY(!shortOne->textView()->scrolls());
  }

  void aCaptionSitsLowInItsBox() {
    AppScreenFixture f;
    f.bed.signInAs(u"ada"_s);
    const QString preview = tinyImageBase64();
    // Only a preview is given, with no address, and that is enough for the page to count as having
    // media and to treat the text as a caption.
    StoryViewer *p = page(f, record({{u"ownerId"_s, u"someone"_s}, {u"text"_s, u"At the beach"_s},
                                     {u"mediaContentType"_s, u"image/jpeg"_s}, {u"mediaPreviewBase64"_s, preview}}),
                          QSize(420, 800));
    QCOMPARE(p->textView()->shownFontSize(), 20.0);
    // QRect::bottom() is one less than the true edge, hence the added 1. The box ends 92 above the
    // foot of the page, at 708.
    QCOMPARE(p->textBox()->geometry().bottom() + 1, 800 - 92);
    QVERIFY(p->media());
  }

  void theTopBar() {
    AppScreenFixture f;
    const QString ada = f.bed.signInAs(u"ada"_s);
    StoryViewer::Actions withRepost;
    int reposts = 0, deletes = 0;
    withRepost.onRepost = [&] { ++reposts; };
    // A delete action is supplied here on purpose: the menu must still be missing, because the
    // owner is someone else.
    withRepost.onDelete = [&] { ++deletes; };
    StoryViewer *repost = page(f, record({{u"ownerId"_s, u"someone"_s}, {u"ownerName"_s, u""_s},
                                          {u"repostOfStoryId"_s, u"src"_s}, {u"repostOfOwnerName"_s, u" Bola "_s},
                                          {u"backgroundColor"_s, u"#00405c"_s}, {u"backgroundColor2"_s, u""_s}}),
                               QSize(420, 800), withRepost);
    // An empty owner name falls back to a general one, and the spaces around Bola's name are
    // trimmed in the repost line.
    QCOMPARE(repost->ownerLine(), u"Talvik user"_s);
    QCOMPARE(repost->repostLine(), u"Reposted from Bola"_s);
    QVERIFY(!repost->showsGradient());
    QCOMPARE(repost->backgroundColor(), QColor(0xFF00405C));
    QVERIFY(repost->repostButton());
    repost->repostButton()->click();
    QCOMPARE(reposts, 1);
    QVERIFY(!repost->menuButton());  // someone else's
    StoryViewer::Actions deleteOnly;
    deleteOnly.onDelete = [&] { ++deletes; };
    StoryViewer *mine = page(f, record({{u"ownerId"_s, ada}, {u"ownerName"_s, u"Ada"_s}, {u"backgroundColor2"_s, u"#007aae"_s}}),
                             QSize(420, 800), deleteOnly);
    QVERIFY(mine->showsGradient());
    QVERIFY(!mine->repostButton());
    QVERIFY(mine->menuButton());
    mine->chooseDelete();
    // Both pages add to this counter, so 1 also shows that the first page never called its delete
    // action.
    QCOMPARE(deletes, 1);
  }

  // Completion takes two things together, a position at the end and a player that has stopped, and
  // it is reported a single time however often the player stops there afterwards.
  void aVideoCompletesOnceWhenItHasStopped() {
    AppScreenFixture f({.fakeClock = true});
    f.bed.signInAs(u"ada"_s);
    // The fake source lasts 8000 ms, so the seek to 4000 below reports a progress of 0.5.
    f.bed.videoPlayback().sources.insert(QUrl(u"https://media.test/v.mp4"_s), 8000);
    int completions = 0;
    double last = 0;
    StoryVideo *video = nullptr;
    f.open<QWidget>([&] {
      video = new StoryVideo(record({{u"mediaContentType"_s, u"video/mp4"_s}, {u"mediaUrl"_s, u"https://media.test/v.mp4"_s}}),
                             [&] { ++completions; }, [&](double v) { last = v; }, false);
      return video;
    });
    QVERIFY(waitUntil([&] { return video->player() && !video->loading(); }));
    // The cast holds because the bed supplies the fake playback that makes this player.
    auto *player = static_cast<kit::fakes::FakeVideoPlayer *>(video->player());
    QVERIFY(player->isPlaying);
    QVERIFY(!player->looping);
    // The playing video holds the app's playback focus under its own token.
    QCOMPARE(VideoPlaybackFocus::owner().value(), video->playbackToken());
    player->seek(4000);
    QCOMPARE(last, 0.5);
    player->seek(8000);  // at the end but still marked as playing
    QCOMPARE(completions, 0);
    player->pause();
    QCOMPARE(completions, 1);
    // Playing and pausing again at the end meets both conditions a second time, and the count must
    // stay at 1.
    player->play();
    player->pause();
    QCOMPARE(completions, 1);
    video->setPaused(true);
    QVERIFY(!player->isPlaying);
  }

  void aVideoWithoutAnAddressMovesOnAfterFiveSeconds() {
    AppScreenFixture f({.fakeClock = true});
    f.bed.signInAs(u"ada"_s);
    int completions = 0;
    StoryVideo *video = nullptr;
    f.open<QWidget>([&] {
      // No address is given, so loading fails and no player can ever report an end. The empty
      // progress callback must be accepted as well.
      video = new StoryVideo(record({{u"mediaContentType"_s, u"video/mp4"_s}}), [&] { ++completions; }, {}, false);
      return video;
    });
    QVERIFY(waitUntil([&] { return video->failed(); }));
    // The fallback runs on the fake clock. One millisecond short of it nothing may happen, and the
    // next one completes the page, so a broken video cannot hold up the viewer.
    f.bed.clock()->advance(StoryVideo::fallbackMs - 1);
    QCOMPARE(completions, 0);
    f.bed.clock()->advance(1);
    QCOMPARE(completions, 1);
  }
};

TALVIK_TEST(StoryPageTest)
#include "tst_story_page.moc"
