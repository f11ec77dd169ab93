/*
 * Stores media messages in a test cloud, opens the chat on them and checks what the rows show,
 * which players exist and what a click does. MediaRowsBed holds the shared setup: put() stores
 * messages, openChat() shows them, and message(), mediaRect(), shows() and click() then work on
 * the open screen, so they need openChat() first. Picture bytes come from scripted replies or the
 * test cloud's file store, and sound and video from fake players; a reply or source is registered
 * before the row that asks for it is shown. The picture cache and the voice note state are static,
 * so the bed empties them around each test.
 */
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "app/chat/media/chat_media_rows.h"
#include "app/chat/conversation/chat_message_list.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/rides/location_view_screen.h"
#include "app/chat/bubbles/message_bubble_media.h"
#include "app/chat/media/stored_media.h"
#include "app/common/media/video_playback_focus.h"
#include "app/common/files/talvik_downloads.h"
#include "cloud/local/files/files.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/media_fakes.h"
#include "kit/platform_fakes.h"
#include "support/app_screen.h"
#include "support/test_main.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using talvik::test::AppScreenFixture;
using talvik::test::ScriptedReply;

namespace {

// Encodes a picture of one colour in memory and returns the JPEG bytes, so a test can serve an
// exact pixel size without a file on disk. The buffer writes straight into `bytes`, which is why
// save() is enough to fill the result.
QByteArray mediaRowsJpeg(QSize size, QColor colour = Qt::darkCyan) {
  QImage img(size, QImage::Format_RGB32);
  img.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  img.save(&buffer, "JPEG", 60);
  return bytes;
}

// Ada signed in, one chat with Bola whose messages the test writes.
struct MediaRowsBed : AppScreenFixture {
  QString ada;
  QString bola;
  QString chatId = u"c1"_s;
  // Time of the message stored last. It starts an hour back and put() adds 60 seconds before using
  // it, so the first message is 59 minutes old and the 60th would reach the present.
  QDateTime next = kit::Clock::now().addSecs(-3600);
  // Turns null by itself when the screen is deleted; the helpers below dereference it without a
  // check.
  QPointer<ChatScreen> screen;

  MediaRowsBed() {
    ChatService::resetSharedState();
    ChatPictures::instance().clear();
    // Both voice note values are static, so whatever an earlier test left in them would still be
    // there when this test's notes play.
    StorageChatAudio::nextVoiceNoteAfter().clear();
    StorageChatAudio::voiceNotePlayNext().setValue(QString());
    ada = bed.signInAs("ada");
    bola = bed.ensureAccount("bola");
    scope();
    // Awaited, so the chat with its two participants is in place before any message or screen
    // refers to it.
    kit::test::await(bed.admin().doc("chats/" + chatId).set(kit::Map{{"participants", kit::List{ada, bola}}, {"isGroup", false}}));
  }
  // Empties the shared state once more for whichever test runs next. This body runs before the
  // base class destructor, so the test cloud still exists while it does.
  ~MediaRowsBed() override {
    ChatService::resetSharedState();
    ChatPictures::instance().clear();
  }

  // A message from Bola, a minute after the one before; `fields` add to or replace the text message.
  void put(const QString &id, kit::Map fields) {
    // Moving the time on first gives every message a moment of its own, so the rows come in the
    // order of the put() calls.
    next = next.addSecs(60);
    kit::Map data{{"senderId", bola},        {"senderDisplayName", "Bola"},
                  {"text", ""},              {"timestamp", kit::isoLocal(next)},
                  {"serverTime", kit::Timestamp::fromDateTime(next)}, {"type", "text"},
                  {"status", "sent"}};
    // A field given by the test wins over the default of the same name: passing type "image" and a
    // mediaUrl turns the text message into a picture and keeps sender, times and status.
    for (const auto &entry : fields) data.insert(entry.key, entry.value);
    kit::test::await(bed.admin().doc("chats/" + chatId + "/messages/" + id).set(data));
  }

  // Full address of a path on the scripted server; the reply to it is registered under the bare
  // path, such as /big.jpg.
  QString served(const QString &path) { return bed.scripted().baseUrl() + path; }

  // Returns once the list shows messages, so at least one put() has to come first: an empty chat
  // would not reach the "list" state.
  ChatScreen *openChat() {
    UserModel other = UserModel::fromMap({{"uid", bola}, {"displayName", "Bola"}});
    // A local copy lets the factory lambda take the id by value instead of holding on to the
    // fixture.
    const QString id = chatId;
    screen = open<ChatScreen>([id, other] { return new ChatScreen(id, other, false); });
    // The check sits in a lambda that returns nothing, because a failing check leaves with a bare
    // return and this function has to return a pointer. After a failure the caller still gets the
    // screen.
    [&] { TRY_COMPARE(screen->listState(), u"list"_s); }();
    return screen;
  }

  // Null when the message has no row, which shows() allows for; tests that dereference the result
  // directly rely on the message being listed.
  const MessageModel *message(const QString &id) const {
    return screen->messageModel()->messageAt(screen->messageModel()->rowOfMessage(id));
  }
  // Where a row's media sits in the list's viewport.
  QRect mediaRect(const QString &id) const {
    // Laid out for the rectangle the row has at this moment, so a scroll or a change of row height
    // makes the result stale. Ask again rather than keep it.
    const QModelIndex index = screen->messageModel()->index(screen->messageModel()->rowOfMessage(id), 0);
    return screen->messageDelegate()->parts(index, screen->messageList()->visualRect(index)).media;
  }
  // The state the bubble reports for its media area, for instance "preview", "picture", "Retry" or
  // a length such as "1:05". Empty when the message has no row.
  QString shows(const QString &id) const {
    const MessageModel *m = message(id);
    return m ? BubbleMedia::mediaAreaState(*m) : QString();
  }
  // Takes viewport coordinates, the ones visualRect() and so mediaRect() give, and therefore
  // clicks the viewport and not the list widget around it.
  void click(const QPoint &at) {
    QWidget *viewport = screen->messageList()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
  }
};

}  // namespace

// Qt Test runs the slots one after another; a slot whose name ends in _data fills the table for
// the slot it is named after. A slot that needs a chat builds its own MediaRowsBed, so nothing
// carries over from one to the next.
class ChatMediaRowsTest : public QObject {
  Q_OBJECT

 private slots:
  void aPictureShowsItsPreviewThenThePictureAtItsShownSize() {
    MediaRowsBed f;
    const QString preview = QString::fromLatin1(mediaRowsJpeg(QSize(12, 8), Qt::red).toBase64());
    // The 400 ms delay keeps the picture away long enough for the preview to be seen; with an
    // instant reply the check after openChat() could already find the picture.
    f.bed.scripted().reply("GET", "/big.jpg", ScriptedReply::ofBytes(mediaRowsJpeg(QSize(3000, 2000)), "image/jpeg").after(400ms));
    // The size travels with the message, so the area has its final shape before the file arrives.
    // The blanks around the caption have to be gone when it is drawn.
    f.put(u"p1"_s, {{"type", "image"}, {"mediaUrl", f.served(u"/big.jpg"_s)}, {"mediaPreviewBase64", preview},
                    {"mediaWidth", 3000}, {"mediaHeight", 2000}, {"caption", "  Lagos at dusk  "}});
    ChatScreen *screen = f.openChat();
    QCOMPARE(f.shows(u"p1"_s), u"preview"_s);
    // 3000 by 2000 is drawn at 1.5:1, the caption under it.
    const QRect area = f.mediaRect(u"p1"_s);
    QVERIFY(!area.isEmpty());
    QVERIFY(std::abs(double(area.width()) / area.height() - 1.5) < 0.01);
    const QModelIndex index = screen->messageModel()->index(screen->messageModel()->rowOfMessage(u"p1"_s), 0);
    QCOMPARE(screen->messageDelegate()->parts(index, screen->messageList()->visualRect(index)).lines,
             QStringList{u"Lagos at dusk"_s});
    TRY_COMPARE(f.shows(u"p1"_s), u"picture"_s);
    // Decoded for its area, never at the file's own 6 megapixels.
    const QImage decoded = ChatPictures::instance().image(chatMediaKey(*f.message(u"p1"_s)));
    // The area is in logical pixels and the image in device pixels: an area 300 wide on a screen
    // with ratio 2 may use up to 600.
    QVERIFY(decoded.width() <= area.width() * screen->devicePixelRatioF());
    QVERIFY(decoded.height() <= area.height() * screen->devicePixelRatioF());
    // A lower bound, so that the 12 by 8 preview cannot pass for the decoded picture.
    QVERIFY(decoded.width() > 100);
  }

  void picturesAtTheirAspect_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<double>("ratio");
    // The ratio is width over height. 3000 by 1000 would be 3.0 and is held at 1.9, 500 by 2000
    // would be 0.25 and is raised to 0.55, and a picture without a size gets 4:3.
    QTest::newRow("wide, clamped") << 3000 << 1000 << 1.9;
    QTest::newRow("tall, clamped") << 500 << 2000 << 0.55;
    QTest::newRow("no size") << 0 << 0 << 4.0 / 3.0;
  }
  void picturesAtTheirAspect() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(double, ratio);
    MessageModel m = MessageModel::fromMap(u"p"_s, {{"type", "image"}, {"mediaWidth", width}, {"mediaHeight", height}});
    // The width given is used in full and the height follows from the ratio: 376 wide gives about
    // 198 at 1.9, 684 at 0.55 and 282 at 4:3.
    const QSizeF s = BubbleMedia::mediaAreaSize(m, 376);
    QCOMPARE(s.width(), 376.0);
    QVERIFY(std::abs(s.width() / s.height() - ratio) < 0.01);
  }

  void manyPicturesStayWithinTheCacheBudget() {
    MediaRowsBed f;
    const QByteArray big = mediaRowsJpeg(QSize(1600, 1200));
    // At four bytes a pixel one picture of this size takes about 414 KB, so 200 of them come to
    // some 81 MB. The test depends on that being more than the budget, since it expects pictures
    // to be dropped.
    const QSize area(376, 282);
    constexpr int count = 200;
    for (int i = 0; i < count; ++i)
      f.bed.scripted().reply("GET", u"/p%1.jpg"_s.arg(i), ScriptedReply::ofBytes(big, "image/jpeg"));
    ChatPictures &cache = ChatPictures::instance();
    // The cache files a picture under this key, while the address only says where to fetch it, so
    // both must be built from the same index.
    auto key = [](int i) { return u"chat_media/c1/p%1.jpg"_s.arg(i); };
    for (int i = 0; i < count; ++i) cache.request(key(i), f.served(u"/p%1.jpg"_s.arg(i)), QString(), area);
    // Checked right after 200 requests in a row: those beyond the limit have to wait their turn
    // instead of all starting at once.
    QVERIFY(cache.downloadsInFlight() <= ChatPictures::maxInFlight);
    // Waits until no entry is still loading, whatever state it ended in. The long limit leaves
    // room for 200 downloads and decodes.
    QVERIFY(talvik::test::waitUntil(
        [&] {
          for (int i = 0; i < count; ++i)
            if (cache.entry(key(i))->state == ChatPictures::State::loading) return false;
          return true;
        },
        30000));
    // cachedBytes() counts bytes and the budget is given in kilobytes, hence the factor.
    QVERIFY(cache.cachedBytes() <= ChatPictures::budgetKilobytes * 1024);
    // The latest stay decoded at their area's size; the others went and are fetched again when shown.
    int kept = 0;
    // Index of the last picture found without an image; -1 means that none was dropped.
    int dropped = -1;
    for (int i = 0; i < count; ++i) {
      const QImage image = cache.image(key(i));
      if (image.isNull()) {
        dropped = i;
        continue;
      }
      ++kept;
      QVERIFY(image.width() <= area.width() && image.height() <= area.height());
    }
    // More than 20 kept shows that the budget is put to use, and one dropped that it is enforced.
    // Either check alone would pass for a cache that keeps nothing or one that keeps everything.
    QVERIFY(kept > 20);
    QVERIFY(dropped >= 0);
    // Asking for a dropped picture has to start a new download and report loading, not an old
    // finished state with no image behind it.
    QCOMPARE(cache.request(key(dropped), f.served(u"/p%1.jpg"_s.arg(dropped)), QString(), area).state,
             ChatPictures::State::loading);
    TRY_VERIFY(!cache.image(key(dropped)).isNull());
  }

  void aBrokenPictureOffersRetryAndATapFetchesItAfresh() {
    MediaRowsBed f;
    const QString preview = QString::fromLatin1(mediaRowsJpeg(QSize(12, 8), Qt::red).toBase64());
    // replyOnce() answers a single request, so the first fetch of /a.jpg gets the 404 and the
    // retry gets the lasting reply with the picture.
    f.bed.scripted().replyOnce("GET", "/a.jpg", ScriptedReply::ofBytes("nope", "text/plain", 404));
    f.bed.scripted().replyOnce("GET", "/b.jpg", ScriptedReply::ofBytes("nope", "text/plain", 500));
    f.bed.scripted().reply("GET", "/a.jpg", ScriptedReply::ofBytes(mediaRowsJpeg(QSize(400, 300)), "image/jpeg"));
    f.put(u"bare"_s, {{"type", "image"}, {"mediaUrl", f.served(u"/a.jpg"_s)}});
    f.put(u"withPreview"_s, {{"type", "image"}, {"mediaUrl", f.served(u"/b.jpg"_s)}, {"mediaPreviewBase64", preview}});
    // Carries only a storage path, and no file was stored there, so no picture can be found for
    // it.
    f.put(u"unresolvable"_s, {{"type", "image"}, {"mediaPath", "chat_media/c1/nobody/missing.jpg"}});
    QSignalSpy tapped(f.openChat(), &ChatScreen::mediaTapped);
    // The two rows without a preview say the photo is unavailable; the one with a preview offers
    // Retry.
    TRY_COMPARE(f.shows(u"bare"_s), u"Photo unavailable"_s);
    TRY_COMPARE(f.shows(u"withPreview"_s), u"Retry"_s);
    TRY_COMPARE(f.shows(u"unresolvable"_s), u"Photo unavailable"_s);
    // A tap on a broken picture retries with a new attempt instead of opening the viewer.
    f.click(f.mediaRect(u"bare"_s).center());
    // Attempts count from 0, so 1 is the first retry. It is read without waiting: the retry begins
    // within the click.
    QCOMPARE(ChatPictures::instance().entry(chatMediaKey(*f.message(u"bare"_s)))->attempt, 1);
    TRY_COMPARE(f.shows(u"bare"_s), u"picture"_s);
    QCOMPARE(tapped.count(), 0);
    // Two requests are expected, the failed one and the one after the tap. A third would mean that
    // the row also retries by itself.
    int asked = 0;
    for (const auto &r : f.bed.scripted().requests()) asked += r.path == u"/a.jpg"_s ? 1 : 0;
    QCOMPARE(asked, 2);
  }

  void tapsOnPicturesVideosAndLocations() {
    MediaRowsBed f;
    f.bed.scripted().reply("GET", "/p.jpg", ScriptedReply::ofBytes(mediaRowsJpeg(QSize(400, 300)), "image/jpeg"));
    f.put(u"pic"_s, {{"type", "image"}, {"mediaUrl", f.served(u"/p.jpg"_s)}});
    // This clip is never played here, so its address needs no fake source. 65000 ms reads as 1:05.
    f.put(u"clip"_s, {{"type", "video"}, {"mediaUrl", "http://127.0.0.1:9/clip.mp4"}, {"mediaDurationMs", 65000}});
    f.put(u"place"_s, {{"type", "location"},
                       {"location", kit::Map{{"kind", "place"}, {"lat", 6.5244}, {"lng", 3.3792}, {"name", "Yaba Market"},
                                             {"address", "Herbert Macaulay Way"}}}});
    ChatScreen *screen = f.openChat();
    QSignalSpy tapped(screen, &ChatScreen::mediaTapped);
    TRY_COMPARE(f.shows(u"pic"_s), u"picture"_s);
    f.click(f.mediaRect(u"pic"_s).center());
    QCOMPARE(tapped.count(), 1);
    // takeFirst() also empties the spy, so the next count starts from zero again.
    QCOMPARE(tapped.takeFirst().at(0).toString(), u"pic"_s);
    // The video's tap target reads its length; "Open full screen" opens the viewer without loading it.
    QCOMPARE(f.shows(u"clip"_s), u"1:05"_s);
    // The buttons are found by computing them for the same media area the row has, then clicking
    // in the middle of the rectangle.
    const QList<BubbleMedia::OverlayButton> buttons =
        BubbleMedia::overlayButtons(*f.message(u"clip"_s), QRectF(f.mediaRect(u"clip"_s)));
    QCOMPARE(buttons.size(), 2);
    QCOMPARE(buttons.at(0).tooltip, u"Open full screen"_s);
    QCOMPARE(buttons.at(1).tooltip, u"Download video"_s);
    f.click(buttons.at(0).rect.center().toPoint());
    QCOMPARE(tapped.count(), 1);
    QCOMPARE(tapped.takeFirst().at(0).toString(), u"clip"_s);
    QVERIFY(!screen->mediaPlayers()->videoOf(u"clip"_s));
    // The location card opens the location view.
    const QModelIndex placeRow = screen->messageModel()->index(screen->messageModel()->rowOfMessage(u"place"_s), 0);
    const MessageBubbleParts placeParts =
        screen->messageDelegate()->parts(placeRow, screen->messageList()->visualRect(placeRow));
    // Stays null when no tap area of the location kind is found, which the isEmpty() check then
    // reports.
    QRect card;
    for (const auto &[kind, rect] : placeParts.cardTaps)
      if (kind == MessageBubbleHit::Kind::location) card = rect;
    QVERIFY(!card.isEmpty());
    f.click(card.center());
    TRY_VERIFY(f.nav->findChild<LocationViewScreen *>());
    QCOMPARE(f.nav->findChild<LocationViewScreen *>()->titleText(), u"Yaba Market"_s);
    // The card leads to a screen inside the app: no address goes to the browser, and the tap does
    // not count as one on media.
    QCOMPARE(f.bed.urls().opened.size(), 0);
    QCOMPARE(tapped.count(), 0);
  }

  void theDownloadButtonSavesThePhotoUnderItsOwnName() {
    MediaRowsBed f;
    const QByteArray bytes = mediaRowsJpeg(QSize(64, 48));
    // The stored file has a name of its own, yet the saved one is built from the message id: abc
    // becomes talvik-photo-abc.jpg.
    const QString path = u"chat_media/c1/"_s + f.bola + u"/1700000000000_photo.jpg"_s;
    f.bed.cloud().files().put(path, bytes, cloud::local::FileMetadata{"image/jpeg", {}, {}});
    f.put(u"abc"_s, {{"type", "image"}, {"mediaPath", path}, {"mediaUrl", f.bed.cloud().files().downloadUrl(path)}});
    ChatScreen *screen = f.openChat();
    QSignalSpy tapped(screen, &ChatScreen::mediaTapped);
    const QList<BubbleMedia::OverlayButton> buttons =
        BubbleMedia::overlayButtons(*f.message(u"abc"_s), QRectF(f.mediaRect(u"abc"_s)));
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.first().tooltip, u"Download photo"_s);
    f.click(buttons.first().rect.center().toPoint());
    const QString saved = QDir(talvikDownloadsFolder()).filePath(u"talvik-photo-abc.jpg"_s);
    // Saving goes on after the click returns, so the file is waited for. Comparing the bytes
    // afterwards shows that the original was saved and not a picture encoded again at its shown
    // size.
    TRY_VERIFY(QFile::exists(saved));
    QFile file(saved);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), bytes);
    TRY_VERIFY(f.snackText().contains(u"Saved to Downloads"_s));
    QCOMPARE(tapped.count(), 0);
  }

  void aTappedVideoPlaysInPlaceAndItsButtonOpensTheViewer() {
    MediaRowsBed f;
    const QUrl clip(u"http://127.0.0.1:9/clip.mp4"_s);
    f.bed.videoPlayback().sources.insert(clip, 65000);
    f.put(u"clip"_s, {{"type", "video"}, {"mediaUrl", clip.toString()}, {"mediaDurationMs", 65000}});
    ChatScreen *screen = f.openChat();
    QSignalSpy tapped(screen, &ChatScreen::mediaTapped);
    // A video row gets its player from the tap, unlike a voice note, which has one as soon as its
    // row shows.
    QVERIFY(screen->mediaPlayers()->playerIds().isEmpty());
    f.click(f.mediaRect(u"clip"_s).center());
    StorageChatVideo *video = screen->mediaPlayers()->videoOf(u"clip"_s);
    QVERIFY(video);
    // The video widget is there right after the click, but the player inside it starts later,
    // hence the wait.
    TRY_VERIFY(video->player() && video->player()->playing());
    QCOMPARE(video->window(), screen->window());
    QVERIFY(video->isVisible());
    // While the video plays, the way to full screen is a real button within the viewport, found by
    // its object name, and not one of the row's overlay rectangles.
    auto *fullScreen = screen->messageList()->viewport()->findChild<QAbstractButton *>(u"videoFullScreen"_s);
    QVERIFY(fullScreen && fullScreen->isVisible());
    fullScreen->click();
    QCOMPARE(tapped.count(), 1);
    QCOMPARE(tapped.first().at(0).toString(), u"clip"_s);
  }

  void voiceNotesPlayAndTheFirstStartsTheNext() {
    MediaRowsBed f;
    const QString a = u"http://127.0.0.1:9/a.m4a"_s;
    const QString b = u"http://127.0.0.1:9/b.m4a"_s;
    f.bed.audioPlayback().sources.insert(QUrl(a), 3000);
    f.bed.audioPlayback().sources.insert(QUrl(b), 4000);
    f.put(u"v1"_s, {{"type", "audio"}, {"mediaUrl", a}, {"mediaDurationMs", 3000}});
    // Has no stored length, and its text becomes the player's title.
    f.put(u"v2"_s, {{"type", "audio"}, {"mediaUrl", b}, {"text", "Directions"}});
    f.put(u"t1"_s, {{"text", "thanks"}});
    ChatScreen *screen = f.openChat();
    ChatMediaRows *players = screen->mediaPlayers();
    // The text message gets no player.
    TRY_COMPARE(players->playerIds(), (QStringList{u"v1"_s, u"v2"_s}));
    StorageChatAudio *first = players->audioOf(u"v1"_s);
    StorageChatAudio *second = players->audioOf(u"v2"_s);
    TRY_VERIFY(!first->loading() && !second->loading());
    QCOMPARE(second->title(), u"Directions"_s);
    // Each player lies over its own row's player area.
    QCOMPARE(first->geometry(), f.mediaRect(u"v1"_s));
    QVERIFY(first->isVisible());
    QTest::mouseClick(first->findChild<QAbstractButton *>(u"voiceNoteButton"_s), Qt::LeftButton);
    QVERIFY(first->playing());
    first->seekFraction(0.5);
    // Half of 3000 ms is 1500 ms and shows as 0:01, so part seconds are cut off and not rounded
    // up.
    QCOMPARE(first->timeText(), u"0:01 / 0:03"_s);
    // Picks the fake behind the first note by its address, so that the test can end it by hand
    // instead of waiting three seconds.
    kit::fakes::FakeAudioPlayer *played = nullptr;
    for (kit::fakes::FakeAudioPlayer *p : f.bed.audioPlayback().players)
      if (p->source == QUrl(a)) played = p;
    QVERIFY(played);
    played->finish();
    // No waiting here: the second note's player exists and has loaded, so it starts while finish()
    // runs.
    QVERIFY(!first->playing());
    QVERIFY(second->playing());
  }

  void theNextVoiceNoteStartsEvenWhenItsRowWasOffScreen() {
    MediaRowsBed f;
    const QString a = u"http://127.0.0.1:9/a.m4a"_s;
    const QString b = u"http://127.0.0.1:9/b.m4a"_s;
    f.bed.audioPlayback().sources.insert(QUrl(a), 3000);
    f.bed.audioPlayback().sources.insert(QUrl(b), 4000);
    f.put(u"v1"_s, {{"type", "audio"}, {"mediaUrl", a}});
    f.put(u"v2"_s, {{"type", "audio"}, {"mediaUrl", b}});
    ChatScreen *screen = f.openChat();
    ChatMediaRows *players = screen->mediaPlayers();
    TRY_VERIFY(players->audioOf(u"v1"_s) && !players->audioOf(u"v1"_s)->loading());
    StorageChatAudio *first = players->audioOf(u"v1"_s);
    // The second's player went away (its row scrolled off, say): the end of the first brings it back.
    delete players->audioOf(u"v2"_s);
    first->pressButton();
    kit::fakes::FakeAudioPlayback &audio = f.bed.audioPlayback();
    kit::fakes::FakeAudioPlayer *played = nullptr;
    // isLive() is asked first, because the list can still hold players that are gone, and reading
    // the source of one of those would touch freed memory.
    for (int i = 0; i < audio.players.size(); ++i)
      if (audio.isLive(i) && audio.players.at(i)->source == QUrl(a)) played = audio.players.at(i);
    QVERIFY(played);
    played->finish();  // the next row's player is made meanwhile: not inside the loop over the players
    // Unlike in the test before, the player has to be made and loaded again first, so this check
    // waits.
    TRY_VERIFY(players->audioOf(u"v2"_s) && players->audioOf(u"v2"_s)->playing());
  }

  void scrollingDropsThePlayersOfRowsScrolledAway() {
    MediaRowsBed f;
    const QString a = u"http://127.0.0.1:9/a.m4a"_s;
    const QUrl clip(u"http://127.0.0.1:9/clip.mp4"_s);
    f.bed.audioPlayback().sources.insert(QUrl(a), 3000);
    f.bed.videoPlayback().sources.insert(clip, 5000);
    f.put(u"old-note"_s, {{"type", "audio"}, {"mediaUrl", a}});
    // Forty lines of text put the old note far outside the viewport while the list stands at its
    // newest end.
    for (int i = 0; i < 40; ++i) f.put(u"t"_s + QString::number(i), {{"text", u"line "_s + QString::number(i)}});
    f.put(u"clip"_s, {{"type", "video"}, {"mediaUrl", clip.toString()}});
    f.put(u"new-note"_s, {{"type", "audio"}, {"mediaUrl", a}});
    ChatScreen *screen = f.openChat();
    ChatMediaRows *players = screen->mediaPlayers();
    TRY_VERIFY(screen->messageList()->distanceFromNewest() == 0);
    // At the newest end only the newest voice note has a player; the video has none until tapped.
    TRY_COMPARE(players->playerIds(), QStringList{u"new-note"_s});
    f.click(f.mediaRect(u"clip"_s).center());
    TRY_VERIFY(players->videoOf(u"clip"_s) && players->videoOf(u"clip"_s)->player());
    // These pointers turn null on deletion, so they tell a destroyed player from one that is only
    // hidden.
    QPointer<StorageChatAudio> note = players->audioOf(u"new-note"_s);
    QPointer<StorageChatVideo> video = players->videoOf(u"clip"_s);
    // The playing video holds a focus shared by the whole app, and it has to give it up when its
    // row scrolls away.
    QVERIFY(VideoPlaybackFocus::isHeld());
    screen->messageList()->verticalScrollBar()->setValue(0);
    TRY_COMPARE(players->playerIds(), QStringList{u"old-note"_s});
    TRY_VERIFY(note.isNull() && video.isNull());
    QVERIFY(!VideoPlaybackFocus::isHeld());
    // The old note's player is the one left; a higher number would mean that a dropped row kept
    // its sound player.
    QCOMPARE(f.bed.audioPlayback().livePlayers(), 1);
    // Back at the bottom the video waits for a tap again.
    screen->messageList()->verticalScrollBar()->setValue(screen->messageList()->verticalScrollBar()->maximum());
    TRY_COMPARE(players->playerIds(), QStringList{u"new-note"_s});
  }
};

TALVIK_TEST(ChatMediaRowsTest)
#include "tst_chat_media_rows.moc"
