/*
 * Drives the full-screen media viewer as a user would: paging, zooming, dragging to close, playing
 * videos, downloading and sharing. ViewerFixture pushes the viewer on the test navigator and sends
 * mouse events with timestamps it sets itself, so the speed of a drag does not depend on how fast
 * the test runs. MediaChatFixture adds a chat with stored files, for the tests that save a file or
 * open the viewer from a conversation. Closing and paging can finish later than the call that
 * starts them, so those results are mostly awaited with the TRY_ macros.
 */
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include "app/chat/conversation/chat_screen.h"
#include "app/chat/media/media_viewer_item.h"
#include "app/chat/media/media_viewer_screen.h"
#include "app/common/media/video_playback_controls.h"
#include "app/chat/chat_service.h"
#include "app/common/files/talvik_downloads.h"
#include "app/common/media/swipe_to_dismiss.h"
#include "app/common/media/zoom_controller.h"
#include "cloud/firestore/firestore.h"
#include "cloud/local/files/files.h"
#include "kit/clock.h"
#include "kit/media_fakes.h"
#include "kit/ui/motion.h"
#include "kit/ui/page_view.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using talvik::test::AppScreenFixture;
using talvik::test::ScriptedReply;

namespace {

// videoPlaysWhileShown() registers this URL with the playback fake as a source it can play.
const QString videoA = u"http://127.0.0.1:9/a.mp4"_s;

// Encodes a small red picture in memory, so that the preview is a real JPEG which can be decoded.
QString viewerJpegBase64() {
  QImage img(8, 6, QImage::Format_RGB32);
  img.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "JPEG");
  return QString::fromLatin1(bytes.toBase64());
}

// Sets neither a URL nor a storage path, so the embedded preview is the one thing the page can
// show.
MediaViewerItem picture(const QString &id, const QString &caption = {}) {
  MediaViewerItem item;
  item.messageId = id;
  item.chatId = u"c1"_s;
  item.caption = caption;
  item.previewBase64 = viewerJpegBase64();
  item.fileName = u"talvik-photo-"_s + id + u".jpg"_s;
  return item;
}

// A blank url makes an item without a source, which the page reports as unavailable.
MediaViewerItem video(const QString &id, const QString &url) {
  MediaViewerItem item;
  item.isVideo = true;
  item.messageId = id;
  item.chatId = u"c1"_s;
  item.url = url;
  item.fileName = u"talvik-video-"_s + id + u".mp4"_s;
  return item;
}

MessageModel viewerMessage(const QString &id, MessageType type, qint64 minutesAgo) {
  // The age becomes seconds before the kit clock's present time: 3 minutes gives now minus 180 s.
  MessageModel m(id, u"u1"_s, QString(), kit::Clock::now().addSecs(-60 * minutesAgo));
  m.type = type;
  m.mediaPath = u"chat_media/c1/u1/"_s + id;
  m.caption = u"caption "_s + id;
  return m;
}

// A viewer pushed on the test navigator, and mouse drags sent through the widgets as the window would.
struct ViewerFixture : AppScreenFixture {
  // Becomes null when the widget is destroyed, which is how the tests notice that the viewer has
  // closed.
  QPointer<MediaViewerScreen> viewer;
  QPointer<QWidget> base;
  // Time stamped on the mouse events, moved forward by drag(). It is separate from both real time
  // and the kit clock.
  quint64 clockMs = 1000;
  QPointF screenOrigin;  // where the pressed widget was at the press: the pointer does not move with it

  MediaViewerScreen *openViewer(QList<MediaViewerItem> items, int at) {
    // The viewer closes back to the page it was opened from.
    if (!base) base = open<QWidget>([] { return new QWidget; });
    viewer = open<MediaViewerScreen>([items, at] { return new MediaViewerScreen(items, at); });
    return viewer;
  }

  void send(QWidget *target, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    // The dragged content moves under the pointer. If the origin were mapped again at each move, a
    // page already shifted by 50 px would add those 50 px to the pointer's position.
    if (type == QEvent::MouseButtonPress) screenOrigin = target->mapToGlobal(QPointF(0, 0));
    // As in Qt's own events, a move names no button as its cause; the one held down is passed in
    // buttons.
    QMouseEvent e(type, at, screenOrigin + at, type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    e.setTimestamp(clockMs);
    QCoreApplication::sendEvent(target, &e);
  }
  // A vertical drag of `distance` px in `steps` moves `stepMs` apart, released `holdMs` after the last.
  void drag(QWidget *target, qreal distance, int steps, int stepMs, int holdMs = 0) {
    // Starting in the middle leaves room to drag up as well as down.
    const QPointF start(target->width() / 2.0, target->height() / 2.0);
    send(target, QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int i = 1; i <= steps; ++i) {
      clockMs += stepMs;
      // Each position is worked out from the start, so the last move lands on the full distance:
      // 100 px in 10 steps gives 10, 20 and so on up to 100.
      send(target, QEvent::MouseMove, start + QPointF(0, distance * i / steps), Qt::LeftButton);
    }
    // A pause before the release lets the pointer come to rest; with none, the release carries the
    // same time as the last move.
    clockMs += holdMs;
    send(target, QEvent::MouseButtonRelease, start + QPointF(0, distance), Qt::NoButton);
  }
  QWidget *currentPage() const {
    // imagePage() gives null where the item is a video, so the video page is tried next.
    QWidget *page = viewer->imagePage(viewer->index());
    return page ? page : viewer->videoPage(viewer->index());
  }
};

// A chat in the local cloud where Ada (signed in) and Bola talk, with stored media messages.
struct MediaChatFixture : ViewerFixture {
  QString ada, bola;
  QString chatId = u"c1"_s;

  MediaChatFixture() {
    // The service's shared state outlives a single fixture. It is reset here and in the destructor
    // so that one test's chats do not reach the next.
    ChatService::resetSharedState();
    ada = bed.signInAs("ada");
    bola = bed.ensureAccount("bola");
    scope();
    kit::test::await(bed.admin().doc("users/" + ada).set({{"displayName", "Ada"}}));
    kit::test::await(bed.admin().doc("users/" + bola).set({{"displayName", "Bola"}}));
    kit::test::await(bed.admin().doc("chats/" + chatId).set({{"participants", kit::List{ada, bola}}, {"isGroup", false}}));
    // A chat without Ada, used to check that she cannot download its files.
    kit::test::await(bed.admin().doc("chats/x1").set({{"participants", kit::List{bola, bed.ensureAccount("carl")}}}));
    // The folder is on disk and outlives a test. It is emptied because the tests compare its whole
    // listing.
    QDir(talvikDownloadsFolder()).removeRecursively();
  }
  ~MediaChatFixture() override { ChatService::resetSharedState(); }

  // A picture or video message by Bola `minutesAgo` minutes ago, its file in the store.
  void putMedia(const QString &id, const QString &type, int minutesAgo, const QString &inChat = u"c1"_s,
                kit::Map extra = {}) {
    // The path is built from chat, sender and message id, for example chat_media/c1/, then Bola's
    // uid, then /abc.
    const QString path = u"chat_media/"_s + inChat + u'/' + bola + u'/' + id;
    // Videos are stored as image/jpeg too, so the .mp4 name expected for a saved video cannot come
    // from this metadata.
    bed.cloud().files().put(path, "bytes of " + id.toUtf8(), cloud::local::FileMetadata{"image/jpeg", {}, {}});
    const QDateTime at = kit::Clock::now().addSecs(-60 * minutesAgo);
    kit::Map data{{"senderId", bola},        {"type", type},
                  {"text", ""},              {"mediaPath", path},
                  {"mediaUrl", bed.cloud().files().downloadUrl(path)},
                  {"timestamp", kit::isoLocal(at)}, {"serverTime", kit::Timestamp::fromDateTime(at)},
                  {"status", "sent"}};
    // Extras come after the standard fields; one test adds a caption this way.
    for (const auto &e : extra) data.insert(e.key, e.value);
    kit::test::await(bed.admin().doc("chats/" + inChat + "/messages/" + id).set(data));
  }
  QStringList downloads() const { return QDir(talvikDownloadsFolder()).entryList(QDir::Files, QDir::Name); }
};

}  // namespace

class MediaViewerTest : public QObject {
  Q_OBJECT
 private slots:
  // springsBackOverItsAnimation() turns motion on. QTest runs cleanup() even after a failed check,
  // so the setting cannot leak into later tests.
  void cleanup() { kit::Motion::setEnabled(false); }

  void titleCaptionAndPaging() {
    ViewerFixture f;
    MediaViewerScreen *single = f.openViewer({picture(u"a"_s)}, 0);
    // A single item gets no "1 of 1".
    QCOMPARE(single->title(), QString());
    f.nav->pop();

    MediaViewerScreen *v = f.openViewer({picture(u"a"_s, u"  first  "_s), picture(u"b"_s), picture(u"c"_s, u"third"_s)}, 1);
    auto *title = v->findChild<QLabel *>(u"mediaViewerTitle"_s);
    auto *caption = v->findChild<QLabel *>(u"mediaViewerCaption"_s);
    QCOMPARE(title->text(), u"2 of 3"_s);
    // The item at index 1 has no caption, so the label is hidden.
    QVERIFY(!caption->isVisible());
    QTest::keyClick(v, Qt::Key_Right);
    TRY_COMPARE(v->index(), 2);
    QCOMPARE(title->text(), u"3 of 3"_s);
    QCOMPARE(caption->text(), u"third"_s);
    QVERIFY(caption->isVisible());
    QTest::keyClick(v, Qt::Key_Right);  // the last page stays
    QCOMPARE(v->index(), 2);
    v->goToPage(0);
    TRY_COMPARE(v->index(), 0);
    QCOMPARE(title->text(), u"1 of 3"_s);
    // The caption was given with spaces around it and is shown trimmed.
    QCOMPARE(caption->text(), u"first"_s);
    // Pages are built only near the one shown.
    QVERIFY(v->imagePage(1));
    // Page 2 was on screen a moment ago, so it has been removed again now that page 0 is shown.
    QVERIFY(!v->imagePage(2));
    QTest::keyClick(v, Qt::Key_Escape);
    TRY_VERIFY(!f.viewer);
  }

  void zoomLocksPagingAndResetsOnPageChange() {
    ViewerFixture f;
    MediaViewerScreen *v = f.openViewer({picture(u"a"_s), picture(u"b"_s)}, 0);
    ViewerImage *page = v->imagePage(0);
    // The screen has one zoom controller and lends it to the page on show; the neighbouring page
    // has none.
    QCOMPARE(page->zoomController(), v->zoomController());
    QCOMPARE(v->imagePage(1)->zoomController(), nullptr);
    // The wheel zooms the picture under the pointer.
    const QPointF at(page->width() / 2.0, page->height() / 2.0);
    // A delta of 240 is two notches of an ordinary wheel, at 120 each.
    QWheelEvent wheel(at, page->mapToGlobal(at), {}, QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(page, &wheel);
    QVERIFY(v->zoomController()->scale() > 1.4);
    QVERIFY(v->zoomed());
    QVERIFY(!v->pager()->interactive());
    QTest::keyClick(v, Qt::Key_Right);
    // The lock covers the arrow keys as well as dragging.
    QCOMPARE(v->index(), 0);
    // A vertical drag pans the zoomed picture rather than closing the viewer.
    f.drag(page, 150, 10, 20);
    QCOMPARE(v->swipe()->offset(), 0.0);
    QVERIFY(f.viewer);

    // Between 1.01 and 1.02: paging is free again, dragging to close is not yet.
    v->zoomController()->setMatrix(1.015, {});
    // There are two thresholds: at 1.015 the viewer does not count as zoomed, yet the swipe is
    // already off.
    QVERIFY(!v->zoomed());
    QVERIFY(v->pager()->interactive());
    QVERIFY(!v->swipe()->active());

    v->zoomController()->setMatrix(3, {});
    // The lock stops the user's paging but not a jump made in code. The jump has to reset the
    // scale from 3 to 1 and hand the controller to the new page.
    v->pager()->jumpToPage(1);
    QCOMPARE(v->index(), 1);
    QCOMPARE(v->zoomController()->scale(), 1.0);
    QVERIFY(!v->zoomed());
    QCOMPARE(v->imagePage(1)->zoomController(), v->zoomController());
    QCOMPARE(v->imagePage(0)->zoomController(), nullptr);
    // Double click zooms in, again zooms out.
    QTest::mouseDClick(v->imagePage(1), Qt::LeftButton, {}, QPoint(20, 20));
    QVERIFY(v->zoomed());
    QTest::mouseDClick(v->imagePage(1), Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(v->zoomController()->scale(), 1.0);
  }

  void dragToClose_data() {
    QTest::addColumn<qreal>("distance");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("stepMs");
    QTest::addColumn<bool>("closes");
    // 111 px in 11 moves of 60 ms take 660 ms, about 168 px/s, so distance alone closes the
    // viewer. The row with 100 px shows that the limit lies between the two.
    QTest::newRow("111 px down, slowly") << 111.0 << 11 << 60 << true;
    QTest::newRow("111 px up, slowly") << -111.0 << 11 << 60 << true;
    QTest::newRow("100 px, slowly") << 100.0 << 10 << 60 << false;
    // 60 px is too short to close by distance. In 6 moves of 5 ms it takes 30 ms, which is 2000
    // px/s, and speed decides. At 20 ms a move it takes 120 ms, or 500 px/s, and the viewer stays.
    QTest::newRow("60 px flick at 2000 px/s") << 60.0 << 6 << 5 << true;
    QTest::newRow("60 px at 500 px/s") << 60.0 << 6 << 20 << false;
  }
  void dragToClose() {
    QFETCH(qreal, distance);
    QFETCH(int, steps);
    QFETCH(int, stepMs);
    QFETCH(bool, closes);
    ViewerFixture f;
    MediaViewerScreen *v = f.openViewer({picture(u"a"_s), picture(u"b"_s)}, 0);
    QSignalSpy moved(v->swipe(), &SwipeToDismiss::offsetChanged);
    f.drag(f.currentPage(), distance, steps, stepMs, 10);
    // offsetChanged can also report the way back to 0, so the largest offset is compared and not
    // the last. Absolute values cover the upward drag.
    qreal furthest = 0;
    for (const auto &args : moved) furthest = std::max(furthest, std::abs(args.first().toReal()));
    QCOMPARE(furthest, std::abs(distance));  // the content followed the pointer all the way
    if (closes) {
      // From here the viewer may already be destroyed, so this branch reads the guarded pointer
      // and not v.
      TRY_VERIFY(!f.viewer);
    } else {
      // There is no waiting here: with motion off, the content is back in place as soon as the
      // button is released.
      QCOMPARE(v->swipe()->offset(), 0.0);
      QVERIFY(!v->swipe()->dismissed());
      QCOMPARE(v->index(), 0);  // the vertical drag did not turn the page either
    }
  }

  void springsBackOverItsAnimation() {
    ViewerFixture f;
    MediaViewerScreen *v = f.openViewer({picture(u"a"_s)}, 0);
    // Switched on after the viewer is open, so that the spring back is animated but the opening is
    // not.
    kit::Motion::setEnabled(true);
    QElapsedTimer clock;
    // 100 px over 600 ms, then held for 200 ms, is too short and too slow to close the viewer.
    f.drag(f.currentPage(), 100, 10, 60, 200);
    clock.start();
    // Still well away from 0 right after the release, which shows that the content does not jump
    // back.
    QVERIFY(v->swipe()->offset() > 50);
    TRY_COMPARE(v->swipe()->offset(), 0.0);
    QVERIFY(clock.elapsed() >= 120);
    QVERIFY(f.viewer);
  }

  void sidewaysDragPagesAndSkipsTheSwipe() {
    ViewerFixture f;
    MediaViewerScreen *v = f.openViewer({picture(u"a"_s), picture(u"b"_s)}, 0);
    QWidget *page = f.currentPage();
    // Starting at 80% of the width leaves room for a drag of 300 px to the left.
    const QPointF start(page->width() * 0.8, page->height() / 2.0);
    f.send(page, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // Each move goes 30 px sideways and 3 px up, so the gesture is plainly horizontal though not
    // perfectly straight.
    for (int i = 1; i <= 10; ++i) f.send(page, QEvent::MouseMove, start - QPointF(30.0 * i, 3.0 * i), Qt::LeftButton);
    f.send(page, QEvent::MouseButtonRelease, start - QPointF(300, 30), Qt::NoButton);
    TRY_COMPARE(v->index(), 1);
    QCOMPARE(v->swipe()->offset(), 0.0);
  }

  void picturePageFallbacks_data() {
    QTest::addColumn<QString>("preview");
    QTest::addColumn<int>("shown");
    QTest::newRow("valid preview") << viewerJpegBase64() << int(ViewerImage::Shown::preview);
    // Text that cannot be decoded ends in the same icon as no preview at all.
    QTest::newRow("invalid base64") << u"@@not base64@@"_s << int(ViewerImage::Shown::brokenIcon);
    QTest::newRow("no preview") << QString() << int(ViewerImage::Shown::brokenIcon);
  }
  void picturePageFallbacks() {
    QFETCH(QString, preview);
    QFETCH(int, shown);
    // Declared before the page so that it is destroyed after it.
    talvik::test::AppTestbed bed;
    MediaViewerItem item = picture(u"a"_s);
    item.previewBase64 = preview;
    ViewerImage page(item, nullptr);
    QCOMPARE(int(page.shown()), shown);
    // No row has a full picture to load, so even the valid one shows just its preview.
    QCOMPARE(page.picture(), nullptr);
  }

  void videoPlaysWhileShown() {
    ViewerFixture f;
    // The source has to be known before the viewer opens, because the first page starts its player
    // at once.
    f.bed.videoPlayback().sources.insert(QUrl(videoA), 30'000);
    MediaViewerScreen *v = f.openViewer({video(u"v"_s, videoA), picture(u"p"_s), video(u"none"_s, u"  "_s)}, 0);
    TRY_VERIFY(v->videoPage(0)->player());
    kit::VideoPlayer *player = v->videoPage(0)->player();
    QVERIFY(player->playing());
    // The full controls under it: jumps and speed.
    VideoPlaybackControls *controls = v->videoPage(0)->playbackControls();
    QCOMPARE(controls->controller(), player);
    QVERIFY(!controls->isCompact() && controls->speedButton() && controls->backButton());
    controls->speedButton()->click();
    QCOMPARE(player->speed(), 1.5);
    QCOMPARE(controls->speedButton()->text(), u"1.5x"_s);
    // A video cannot be zoomed, so the swipe is cut off from the zoom controller here. It gets the
    // controller back on the picture page.
    QCOMPARE(v->swipe()->zoomController(), nullptr);
    v->videoPage(0)->tapVideo();
    QVERIFY(!player->playing());
    v->videoPage(0)->tapVideo();
    QVERIFY(player->playing());
    v->goToPage(1);
    TRY_COMPARE(v->index(), 1);
    // Paging away pauses the video but keeps its player, since page 0 is next to the page shown.
    // That is why the same pointer can be checked again after coming back.
    QVERIFY(!player->playing());
    QCOMPARE(v->swipe()->zoomController(), v->zoomController());
    // The video without a source says so at once.
    TRY_COMPARE(v->videoPage(2)->statusText(), u"Video unavailable"_s);
    v->goToPage(0);
    TRY_COMPARE(v->index(), 0);
    QVERIFY(player->playing());
    // Far-off pages go with their players.
    v->goToPage(1);
    TRY_COMPARE(v->index(), 1);
    v->goToPage(2);
    TRY_COMPARE(v->index(), 2);
    // Page 0 is now two pages away and has been removed. The player pointer must not be used any
    // more, so the playback fake is asked whether its first player is still alive.
    QVERIFY(!v->videoPage(0));
    QVERIFY(!f.bed.videoPlayback().isLive(0));
  }

  void downloadSavesThroughTheDownloader() {
    MediaChatFixture f;
    f.putMedia(u"abc"_s, u"image"_s, 3);
    // The message is built from an empty map. Its id alone is enough to name the file and,
    // together with the chat id, to find the stored one.
    MediaViewerScreen *v = f.openViewer({MediaViewerItem::fromMessage(f.chatId, MessageModel::fromMap(u"abc"_s, {}), false)}, 0);
    QCOMPARE(v->items().first().fileName, u"talvik-photo-abc.jpg"_s);
    // Two quick taps: one download.
    kit::detach(v->download(), u"test"_s);
    // The flag is already set when detach() returns, which leaves no gap for a second tap.
    QVERIFY(v->downloading());
    QVERIFY(!v->downloadButton()->isEnabled());
    // Qt ignores a click on a disabled button, so this tap starts nothing.
    QTest::mouseClick(v->downloadButton(), Qt::LeftButton);
    TRY_VERIFY(!v->downloading());
    QVERIFY(v->downloadButton()->isEnabled());
    QCOMPARE(f.downloads(), QStringList{u"talvik-photo-abc.jpg"_s});
    QCOMPARE(f.snackText(), u"Saved to Downloads \u203A Talvik"_s);
  }

  void failedDownloadsSayWhy() {
    MediaChatFixture f;
    f.putMedia(u"theirs"_s, u"video"_s, 3, u"x1"_s);
    // In the viewer: its own sentence, and the button is back.
    MediaViewerScreen *v = f.openViewer({video(u"theirs"_s, videoA)}, 0);
    kit::detach(v->download(), u"test"_s);
    TRY_VERIFY(!v->downloading());
    // The snack has text before this sentence, so just its end is compared.
    QVERIFY2(f.snackText().endsWith(u"\nCould not download this file."_s), qPrintable(f.snackText()));
    QVERIFY(v->downloadButton()->isEnabled());
    QCOMPARE(f.downloads(), QStringList());
    // Clears the old snack so that the next check cannot pass on it.
    f.clearSnacks();
    // From the bubble: the download's own sentence.
    MessageModel m = MessageModel::fromMap(u"theirs"_s, {});
    // With the right chat id the message can be found, but Ada does not take part in x1, and the
    // refusal has its own sentence.
    kit::test::await(downloadChatMedia(v, u"x1"_s, m, true));
    QVERIFY2(f.snackText().endsWith(u"\nOnly people in this chat can download its files."_s), qPrintable(f.snackText()));
    f.clearSnacks();
    // And a bubble's save that works names the file by its kind.
    f.putMedia(u"mine"_s, u"video"_s, 2);
    kit::test::await(downloadChatMedia(v, f.chatId, MessageModel::fromMap(u"mine"_s, {}), true));
    QCOMPARE(f.downloads(), QStringList{u"talvik-video-mine.mp4"_s});
    QCOMPARE(f.snackText(), u"Saved to Downloads \u203A Talvik"_s);
  }

  void shareFailureIsShown() {
    MediaChatFixture f;
    auto &server = f.bed.scripted();
    f.bed.api().setBaseUrl(server.baseUrl() + "/api");
    // Sharing fetches the file through this endpoint, so a 500 makes it fail before there is
    // anything to share.
    server.reply("GET", "/api/media/download", ScriptedReply::ofBytes("nope", "text/plain", 500));
    MediaViewerScreen *v = f.openViewer({picture(u"a"_s)}, 0);
    kit::detach(v->share(), u"test"_s);
    // Sharing and downloading are tracked separately, so one does not disable the other's button.
    QVERIFY(v->sharing());
    QVERIFY(v->downloadButton()->isEnabled());  // the other action stays available
    TRY_VERIFY(!v->sharing());
    QVERIFY2(f.snackText().endsWith(u"\nCould not share this file."_s), qPrintable(f.snackText()));
  }

  void itemsOldestFirstWithoutOtherMessages() {
    MessageModel recalled = viewerMessage(u"gone"_s, MessageType::image, 4);
    // A recalled picture keeps its type and path; deletedAt is what leaves it out of the viewer.
    recalled.deletedAt = kit::Clock::now();
    // Newest first, as the loaded list holds them.
    const QList<MessageModel> loaded{viewerMessage(u"C"_s, MessageType::image, 1), viewerMessage(u"note"_s, MessageType::audio, 2),
                                     viewerMessage(u"B"_s, MessageType::video, 3), recalled,
                                     viewerMessage(u"text"_s, MessageType::text, 5), viewerMessage(u"A"_s, MessageType::image, 6)};
    // The list is turned round: A (6 minutes old), B (3), C (1). The voice note, the text and the
    // recalled picture are dropped.
    const QList<MediaViewerItem> items = mediaViewerItems(u"c1"_s, loaded);
    QStringList ids, names;
    for (const MediaViewerItem &i : items) ids << i.messageId, names << i.fileName;
    QCOMPARE(ids, (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    // The prefix and the extension follow the kind of message: photo and .jpg, or video and .mp4.
    QCOMPARE(names, (QStringList{u"talvik-photo-A.jpg"_s, u"talvik-video-B.mp4"_s, u"talvik-photo-C.jpg"_s}));
    QVERIFY(items[1].isVideo);
    QCOMPARE(items[1].storagePath, u"chat_media/c1/u1/B"_s);
    QCOMPARE(items[1].caption, u"caption B"_s);
    QCOMPARE(items[1].chatId, u"c1"_s);
  }

  void theConversationOpensTheViewerAtTheTappedMessage() {
    MediaChatFixture f;
    f.putMedia(u"A"_s, u"image"_s, 5, u"c1"_s, {{"caption", "oldest"}});
    f.putMedia(u"B"_s, u"image"_s, 4);
    // Sent 180 s ago, this text lies between B and C. It must not count in the viewer's "2 of 3".
    kit::test::await(f.bed.admin().doc("chats/c1/messages/t").set(
        {{"senderId", f.ada}, {"type", "text"}, {"text", "hi"}, {"timestamp", kit::isoLocal(kit::Clock::now().addSecs(-180))},
         {"serverTime", kit::Timestamp::fromDateTime(kit::Clock::now().addSecs(-180))}}));
    f.putMedia(u"C"_s, u"video"_s, 2);
    const QString bola = f.bola;
    UserModel other = UserModel::fromMap({{"uid", bola}, {"displayName", "Bola"}});
    auto *chat = f.open<ChatScreen>([other] { return new ChatScreen(u"c1"_s, other, false); });
    // The viewer takes its items from the loaded messages, so the list must be ready before one is
    // opened.
    TRY_COMPARE(chat->listState(), u"list"_s);
    chat->openMediaViewer(u"B"_s);
    MediaViewerScreen *viewer = nullptr;
    // The assignment is inside the condition, so the search is repeated until the viewer exists
    // and the pointer is set by then.
    TRY_VERIFY((viewer = f.nav->findChild<MediaViewerScreen *>()));
    QCOMPARE(viewer->items().size(), 3);
    // Counted from the oldest, B is second of A, B and C, so its index is 1.
    QCOMPARE(viewer->index(), 1);
    QCOMPARE(viewer->title(), u"2 of 3"_s);
    QCOMPARE(viewer->items().first().caption, u"oldest"_s);
    QVERIFY(viewer->items().last().isVideo);
    // A message that is not media opens nothing.
    f.nav->pop();
    // The closed viewer is destroyed a little later. Without this wait, the last check could find
    // the old one.
    TRY_VERIFY(!f.nav->findChild<MediaViewerScreen *>());
    chat->openMediaViewer(u"t"_s);
    // Lets pending events run, so that a viewer opened with a delay would be noticed by the check
    // below.
    QCoreApplication::processEvents();
    QVERIFY(!f.nav->findChild<MediaViewerScreen *>());
  }
};

TALVIK_TEST(MediaViewerTest)
#include "tst_media_viewer.moc"
