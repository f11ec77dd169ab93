/*
 * Plays one person in a media chat acceptance run: it drives the app's own screens with fake
 * device services, taking one text command at a time and answering with one line. mediaPeerMain
 * fills the platform, keeps the fakes in the shared MediaPeer and hands answer to serveAppSteps.
 * answer picks a step by the command's first word. Steps are coroutines that click or call a
 * service, wait with until for a visible or stored result, and return ok or fail. Signing in and
 * opening a conversation come before the message steps, and the ids in their answers feed later
 * commands.
 */
#include "media_peer.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QDir>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/main.h"
#include "app/shell/gates/authenticated_home.h"
#include "app/chat/media/chat_media_rows.h"
#include "app/chat/conversation/chat_message_list.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/chat/conversation/chat_screen_voice.h"
#include "app/chat/conversation/composer_previews.h"
#include "app/chat/media/media_preview_sheet.h"
#include "app/chat/media/media_viewer_screen.h"
#include "app/chat/bubbles/message_bubble.h"
#include "app/chat/bubbles/message_bubble_media.h"
#include "app/chat/media/pending_media_tile.h"
#include "app/chat/media/stored_media.h"
#include "app/rides/location_picker_screen.h"
#include "app/rides/location_view_screen.h"
#include "app/chat/media/pending_media_queue.h"
#include "app/shell/home/home_shell_view.h"
#include "app/common/app_cloud.h"
#include "app/chat/chat_service.h"
#include "app/chat/media/media_downloader.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/storage_service.h"
#include "app/talvik_app.h"
#include "cloud/auth/auth.h"
#include "kit/clock.h"
#include "kit/geolocation_fake.h"
#include "kit/media_fakes.h"
#include "kit/platform.h"
#include "kit/platform_fakes.h"
#include "kit/preferences.h"
#include "kit/secure_store.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "media_samples.h"
#include "support/app_screen.h"
#include "support/acceptance_steps.h"
#include "support/peer_process.h"

using namespace std::chrono_literals;
using talvik::test::PeerCommands;
using namespace talvik::test::acceptance;

namespace media_acceptance {

namespace {

// No sound card here: a player that takes any address the app gives it, as a device would, and plays
// it silently.
class AnyAddressPlayback : public kit::fakes::FakeAudioPlayback {
 public:
  // The caller owns the player. The fake keeps only a raw pointer in players and its alive flag in
  // lives, added together so that one index fits both lists. Code that reads players later has to
  // ask isLive first, as playVoiceNote does.
  std::unique_ptr<kit::AudioPlayer> createPlayer() override {
    class Player : public kit::fakes::FakeAudioPlayer {
     public:
      explicit Player(QHash<QUrl, std::optional<qint64>> *known) : FakeAudioPlayer(known), known(known) {}
      // The address is put in the shared map before the base class handles it, so the base finds
      // it among the known sources. An empty or invalid address is not added and meets whatever
      // the base does with an unknown one.
      kit::Task<std::optional<qint64>> setSource(QUrl url) override {
        if (url.isValid() && !url.isEmpty()) known->insert(url, 1000);
        return FakeAudioPlayer::setSource(std::move(url));
      }
      // Points into the playback object's own sources map, which therefore has to outlive the
      // player.
      QHash<QUrl, std::optional<qint64>> *known;
    };
    auto p = std::make_unique<Player>(&sources);
    players << p.get();
    lives << p->alive;
    return p;
  }
};

// State shared by the steps and mediaPeerMain. The fakes are held here as well as in the platform,
// so that a step can script them (the next picked file) or read them back (the opened addresses)
// while the app uses the same objects.
struct MediaPeer {
  // Not owned: it points at the widget on mediaPeerMain's stack, so it is good only while that
  // function serves steps.
  QWidget *window = nullptr;
  std::shared_ptr<kit::fakes::FakeAudioRecording> recording;
  std::shared_ptr<kit::fakes::FakeFileDialogs> dialogs;
  std::shared_ptr<kit::fakes::FakeUrlLauncher> launcher;  // where opened documents go
  std::shared_ptr<kit::fakes::FakeAudioPlayback> playback;
  std::shared_ptr<kit::fakes::FakeGeolocation> geolocation;  // where the person stands
  // The folder and the pictures written into it are removed when this object is destroyed, at
  // process exit.
  QTemporaryDir pickedFiles;  // what the file dialog "picks" from
  QStringList tileSaid;  // what the pending picture's tile said as its upload went on
};

// Built on first use and then the same object for the whole process, so what one step leaves here
// is still there for the next command.
MediaPeer &peer() {
  static MediaPeer p;
  return p;
}

// Looks the widget up afresh on each call. Steps use it inside their waits instead of keeping a
// pointer, since screens come and go while a step is suspended; a null result means there is no
// such screen now.
template <class W>
W *shown() {
  return shownIn<W>(peer().window);
}

ChatScreen *conversation() { return shown<ChatScreen>(); }

// Walks the rows from the top and returns the first match as a copy, so the result stays usable
// after the model changes. No open conversation and no matching row both give nullopt.
std::optional<MessageModel> messageWhere(const std::function<bool(const MessageModel &)> &match) {
  ChatScreen *chat = conversation();
  if (!chat) return std::nullopt;
  for (int row = 0; row < chat->messageModel()->rowCount(); ++row)
    if (const MessageModel *m = chat->messageModel()->messageAt(row); m && match(*m)) return *m;
  return std::nullopt;
}

std::optional<MessageModel> messageWithId(const QString &id) {
  return messageWhere([&id](const MessageModel &m) { return m.id == id; });
}

// A message of that kind, stored (not a local write), from me or from someone else.
std::optional<MessageModel> storedOfType(MessageType type, bool mine) {
  const QString me = AppCloud::currentUid();
  // Comparing the two booleans covers both directions. With mine false and another person's id as
  // sender, the inner test is false and false == false matches; with mine true the same message is
  // passed over.
  return messageWhere([&](const MessageModel &m) {
    return m.type == type && (m.senderId == me) == mine && !m.isPendingWrite;
  });
}

// "<id> <what the row shows>" of a stored message.
QString described(const MessageModel &m) {
  // For example, a message m1 with the text "Lunch?", no caption and the options Rice and Beans
  // becomes "m1 Lunch? | Rice/Beans" when it is a poll. For other kinds the options are left out.
  QString what = m.text;
  if (!m.caption.isEmpty()) what += QStringLiteral(" | ") + m.caption;
  if (m.type == MessageType::poll) what += QStringLiteral(" | ") + m.pollOptions.join(QLatin1Char('/'));
  return m.id + QLatin1Char(' ') + what;
}

// Keeps the spaces inside the last argument: for "vote m1 Rice and beans" and n = 2 the result is
// "Rice and beans". Every space counts as a separator, so the command's leading words must be
// parted by single spaces for n to point at the right place.
QString restOf(const QString &line, int n) { return line.section(QLatin1Char(' '), n); }

// ---- steps: each one person's action or what they see ----

kit::Task<QString> signIn(QString email, QString password) {
  auto signingIn = AppCloud::auth()->signInWithEmailAndPassword(email, password);
  co_await signingIn;
  // Both the home gate and its dock must be up, so a following command does not start on a
  // half-built home.
  auto home = until([] { return shown<AuthenticatedHome>() && shown<TalvikActivityDock>(); });
  const bool atHome = co_await home;
  if (!atHome) co_return fail(QStringLiteral("no home"));
  co_return ok(AppCloud::currentUid());
}

// Opens the conversation as the chat list would: the person's one-to-one chat, or a group by its id.
kit::Task<QString> openConversation(QString chatId, UserModel other, bool isGroup) {
  kit::Navigator *nav = kit::Navigator::root();
  if (!nav) co_return fail(QStringLiteral("no navigator"));
  auto pushed = nav->push(std::make_unique<kit::PageRoute>(
      [chatId, other, isGroup]() -> QWidget * { return new ChatScreen(chatId, other, isGroup); }));
  // The push is left to run on its own, so that the step can wait for the screen itself and not
  // for the push's task to finish.
  kit::detach(std::move(pushed), QStringLiteral("media peer open"));
  // Any list state other than "loading" counts as open, so an empty conversation passes too.
  // Waiting for it means the following steps look through rows that have had their first load.
  auto opened = until([] { return conversation() && conversation()->listState() != QLatin1String("loading"); });
  const bool openedDone = co_await opened;
  if (!openedDone) co_return fail(QStringLiteral("the conversation did not open"));
  co_return ok(QStringLiteral("chat ") + chatId);
}

// The other person's model is built from the command's uid and name alone; no profile is read
// here. The service finds or makes the chat first, because the screen needs its id.
kit::Task<QString> openPrivateChat(QString otherUid, QString otherName) {
  const ChatService service;
  auto making = service.getOrCreateChat(otherUid);
  const QString chatId = co_await making;
  auto opening = openConversation(chatId, UserModel::fromMap({{"uid", otherUid}, {"displayName", otherName}}), false);
  QString answer = co_await opening;
  co_return answer;
}

kit::Task<QString> openNewGroup(QString memberUid, QString name) {
  const ChatService service;
  auto making = service.createGroupChat(name, {memberUid});
  const QString chatId = co_await making;
  // A group has no single other person, so the group's own id and name fill the user model. The
  // open-group command builds it the same way, and the last argument tells the screen that this is
  // a group.
  auto opening = openConversation(chatId, UserModel::fromMap({{"uid", chatId}, {"displayName", name}}), true);
  QString answer = co_await opening;
  co_return answer;
}

// Waits until this person's own message of `type` is stored, and answers "sent <id> ...".
kit::Task<QString> ownStored(MessageType type) {
  auto stored = until([type] { return storedOfType(type, true).has_value(); });
  const bool storedDone = co_await stored;
  if (!storedDone) co_return fail(QStringLiteral("no stored ") + nameOf(type));
  // until answers only yes or no, so the message is looked up again. Reading the optional without
  // a test relies on the wait having just succeeded.
  co_return ok(QStringLiteral("sent ") + described(*storedOfType(type, true)));
}

// The row of a message in the open conversation, scrolled into view: its index and the rectangle it
// takes in the list's viewport.
std::optional<std::pair<QModelIndex, QRect>> rowOnScreen(const QString &messageId) {
  ChatScreen *chat = conversation();
  if (!chat) return std::nullopt;
  const int row = chat->messageModel()->rowOfMessage(messageId);
  if (row < 0) return std::nullopt;
  const QModelIndex index = chat->messageModel()->index(row, 0);
  // Scrolling has to come before visualRect, which gives the rectangle for the current scroll
  // position. As a result each call moves the list, including the repeated calls made from inside
  // a wait.
  chat->messageList()->scrollTo(index);
  const QRect rect = chat->messageList()->visualRect(index);
  // A partly visible row is enough. A row that is still outside the viewport gives nullopt, so a
  // waiting caller tries again and does not click on coordinates beyond the list.
  if (!rect.intersects(chat->messageList()->viewport()->rect())) return std::nullopt;
  return std::pair{index, rect};
}

// Empty parts stand for a row that is missing or off screen, so callers can loop over the taps
// without a separate test. When a row was found the conversation exists, which is why it is used
// unchecked below.
MessageBubbleParts partsOf(const QString &messageId) {
  const auto row = rowOnScreen(messageId);
  if (!row) return {};
  return conversation()->messageDelegate()->parts(row->first, row->second);
}

// What the row's picture area shows: "picture" once the picture is drawn.
QString pictureShown(const QString &messageId) {
  // An empty string means the message is not in the open conversation, which no wait for "picture"
  // can mistake for a drawn one.
  const auto m = messageWithId(messageId);
  return m ? BubbleMedia::mediaAreaState(*m) : QString();
}

// Takes a point in viewport coordinates, the same ones rowOnScreen and the bubble parts use. A
// conversation must be open, since the pointer is not tested here.
void tapInList(const QPoint &at) {
  QTest::mouseClick(conversation()->messageList()->viewport(), Qt::LeftButton, {}, at);
}

// Searches all descendants of the window and skips hidden ones, so a button on a sheet that exists
// but is not showing is never clicked. The first match wins; null means none is visible yet.
template <class W>
W *visibleWhere(const std::function<bool(W *)> &match) {
  for (W *w : peer().window->findChildren<W *>())
    if (w->isVisible() && match(w)) return w;
  return nullptr;
}

// The attach button, "Photo & video" on the sheet, the picked file, a caption and Send: the pending tile
// says how far the upload got, then the row shows the picture.
kit::Task<QString> sendPicture(QString caption) {
  ChatScreen *chat = conversation();
  auto *attach = chat ? chat->findChild<QToolButton *>(QStringLiteral("attach")) : nullptr;
  if (!attach) co_return fail(QStringLiteral("no attach button"));
  MediaPeer &p = peer();
  const QString picked = QDir(p.pickedFiles.path()).filePath(QStringLiteral("market.jpg"));
  QFile file(picked);
  // A write of zero bytes also fails, which catches an empty sample picture here and not later as
  // a puzzling upload error.
  if (!file.open(QIODevice::WriteOnly) || file.write(samplePictureJpeg(1600, 1200)) <= 0)
    co_return fail(QStringLiteral("could not write the picked file"));
  file.close();
  // The fake dialog's answer has to be in place before the attach sheet's option is clicked,
  // because that click is what opens the dialog.
  p.dialogs->nextOpen = {picked};
  QTest::mouseClick(attach, Qt::LeftButton);
  // The wait's lambda fills this by reference. The variable lives in the coroutine's frame, so it
  // stays valid while the step is suspended between tries.
  AttachmentOption *gallery = nullptr;
  auto sheet = until([&gallery] {
    gallery = visibleWhere<AttachmentOption>([](AttachmentOption *o) { return o->label() == QLatin1String("Photo & video"); });
    return gallery != nullptr;
  });
  const bool sheetShown = co_await sheet;
  if (!sheetShown) co_return fail(QStringLiteral("no attachment sheet"));
  QTest::mouseClick(gallery, Qt::LeftButton);
  auto preview = until([] { return shown<MediaPreviewSheet>() && shown<MediaPreviewSheet>()->sendButton()->isEnabled(); });
  const bool previewShown = co_await preview;
  if (!previewShown) co_return fail(QStringLiteral("no caption sheet"));
  MediaPreviewSheet *captioning = shown<MediaPreviewSheet>();
  QTest::keyClicks(captioning->captionField(), caption);
  // What the pending tile says each time its upload moves on.
  p.tileSaid.clear();
  // The watcher is connected before Send is clicked, so the tile's first appearance and its early
  // progress are not missed. The guard covers a conversation that closes while signals still
  // arrive.
  QPointer<ChatScreen> guard(chat);
  auto watch = std::make_shared<QMetaObject::Connection>();
  *watch = QObject::connect(&PendingMediaQueue::instance(), &PendingMediaQueue::pendingChanged, chat, [guard, &p] {
    if (!guard || !guard->pendingMediaStrip()) return;
    for (PendingMediaTile *tile : guard->pendingMediaStrip()->tiles())
      if (!tile->property("watched").toBool()) {
        // pendingChanged can fire several times for the same tile. Without this mark each firing
        // would connect again, and every progress change would be noted more than once.
        tile->setProperty("watched", true);
        QPointer<PendingMediaTile> t(tile);
        QObject::connect(&tile->item()->progress, &kit::ChangeNotifier::changed, tile,
                         [t, &p] { if (t) p.tileSaid << t->accessibleName(); });
      }
  });
  QTest::mouseClick(captioning->sendButton(), Qt::LeftButton);
  auto stored = until([] { return storedOfType(MessageType::image, true).has_value(); });
  const bool storedDone = co_await stored;
  // Ends the search for new tiles. The progress connections have the tile as their context, so Qt
  // drops them when the tile is deleted.
  QObject::disconnect(*watch);
  if (!storedDone) co_return fail(QStringLiteral("no stored picture"));
  // At least one text must show real progress: "Photo, sending 40%" counts, while "Photo, sending
  // 0%" proves only that the tile appeared.
  const bool sawProgress = std::any_of(p.tileSaid.begin(), p.tileSaid.end(), [](const QString &s) {
    return s.startsWith(QLatin1String("Photo, sending ")) && s != QLatin1String("Photo, sending 0%");
  });
  if (!sawProgress) co_return fail(QStringLiteral("the tile showed no progress: ") + p.tileSaid.join(QLatin1Char(',')));
  const QString id = storedOfType(MessageType::image, true)->id;
  // rowOnScreen is part of the test so that the row is kept scrolled into view while its picture
  // loads and is drawn.
  auto drawn = until([id] { return rowOnScreen(id) && pictureShown(id) == QLatin1String("picture"); });
  const bool drawnDone = co_await drawn;
  if (!drawnDone) co_return fail(QStringLiteral("the row shows ") + pictureShown(id));
  // A stored message and its pending tile can be on show together for a moment, so the step ends
  // only when the strip has emptied.
  auto tileGone = until([chat] { return chat->pendingMediaStrip()->tiles().isEmpty(); });
  const bool tileGoneDone = co_await tileGone;
  if (!tileGoneDone) co_return fail(QStringLiteral("the pending tile stayed"));
  co_return ok(QStringLiteral("sent ") + described(*storedOfType(MessageType::image, true)));
}

// A voice note from the composer's microphone button: a tap starts it, a second tap sends it.
kit::Task<QString> recordVoiceNote() {
  ChatScreen *chat = conversation();
  if (!chat || !chat->voiceComposer()) co_return fail(QStringLiteral("no microphone button"));
  VoiceNoteComposer *voice = chat->voiceComposer();
  auto ready = until([voice] { return voice->button()->isVisible() && voice->button()->isEnabled(); });
  const bool readyDone = co_await ready;
  if (!readyDone) co_return fail(QStringLiteral("the microphone button is not on offer"));
  QTest::mouseClick(voice->button(), Qt::LeftButton);
  // The same button starts and sends, so the second click waits until the composer says it is
  // recording. What gets recorded is the tone that mediaPeerMain scripted into the fake.
  auto recording = until([voice] { return voice->recordingVoice(); });
  const bool recordingDone = co_await recording;
  if (!recordingDone) co_return fail(QStringLiteral("not recording"));
  QTest::mouseClick(voice->button(), Qt::LeftButton);
  auto stored = ownStored(MessageType::audio);
  QString answer = co_await stored;
  co_return answer;
}

// Sends through ChatService directly, without the attach sheet or a file dialog; the command gives
// only the file's name, and the bytes are the sample PDF.
kit::Task<QString> sendPdf(QString fileName) {
  ChatScreen *chat = conversation();
  if (!chat) co_return fail(QStringLiteral("no conversation"));
  // Being a local of the coroutine, the service stays alive until the awaited send has finished.
  const ChatService service;
  auto sending = service.sendDocumentMessage(chat->chatId(), samplePdf(), QStringLiteral("application/pdf"),
                                                   QStringLiteral("pdf"), fileName);
  co_await sending;
  auto stored = ownStored(MessageType::document);
  QString answer = co_await stored;
  co_return answer;
}

// send-poll <question>|<option>|<option>...
kit::Task<QString> sendPoll(QString spec) {
  ChatScreen *chat = conversation();
  if (!chat) co_return fail(QStringLiteral("no conversation"));
  QStringList parts = spec.split(QLatin1Char('|'));
  // split gives at least one part even for an empty spec, so there is always a first one to take.
  // From "Lunch?|Rice|Beans" the question is "Lunch?" and parts is left with Rice and Beans.
  const QString question = parts.takeFirst();
  const ChatService service;
  auto sending = service.sendPollMessage(chat->chatId(), parts, question);
  co_await sending;
  auto stored = ownStored(MessageType::poll);
  QString answer = co_await stored;
  co_return answer;
}

// Someone else's message of that kind in the open conversation, with what it carries.
kit::Task<QString> seesMessage(QString typeName) {
  // The kind is matched against the names of the four kinds listed below. Locations are not among
  // them and have their own sees-location step.
  std::optional<MessageType> type;
  for (MessageType t : {MessageType::image, MessageType::audio, MessageType::document, MessageType::poll})
    if (nameOf(t) == typeName) type = t;
  if (!type) co_return fail(QStringLiteral("no such kind ") + typeName);
  auto arrived = until([type] {
    const auto m = storedOfType(*type, false);
    // A poll carries no file, so its arrival is enough. The other kinds must also have their path
    // and size, so that a fetch or download sent after this answer finds the file's details in
    // place.
    return m && (m->type == MessageType::poll || (m->mediaPath && m->mediaSize));
  });
  const bool arrivedDone = co_await arrived;
  if (!arrivedDone) co_return fail(QStringLiteral("no ") + typeName);
  const MessageModel m = *storedOfType(*type, false);
  co_return ok(QStringLiteral("sees ") + described(m) +
               (m.mediaContentType ? QStringLiteral(" | ") + *m.mediaContentType : QString()));
}

// The message's file saved through the downloader, with the notice that says where it went. Answers
// the saved file's name and its bytes' digest.
kit::Task<QString> downloadMedia(QString messageId, QString fileName) {
  ChatScreen *chat = conversation();
  const auto m = messageWithId(messageId);
  if (!chat || !m) co_return fail(QStringLiteral("no message ") + messageId);
  auto saving = MediaDownloader::downloadSharedMedia(chat->chatId(), fileName, messageId);
  const QString saved = co_await saving;
  // The step raises the notice itself once the download has returned, then checks that the
  // navigator shows it.
  ErrorHandler::saved(chat, QStringLiteral("Saved"));
  kit::Navigator *nav = kit::Navigator::root();
  auto noticed = until([nav] { return nav && !talvik::test::snackText(*nav).isEmpty(); });
  const bool noticedDone = co_await noticed;
  if (!noticedDone) co_return fail(QStringLiteral("no notice"));
  QFile file(saved);
  if (!file.open(QIODevice::ReadOnly)) co_return fail(QStringLiteral("nothing saved at ") + saved);
  const QByteArray bytes = file.readAll();
  // The first 16 hex digits, which are 8 bytes of the SHA-256. fetch and open-document shorten
  // theirs the same way, so the answers can be compared as text.
  const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16);
  // One execute bit of the four is enough to report the file as runnable.
  const bool runnable = file.permissions() & (QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther);
  // Bytes that are not a readable picture give a null image with an empty size, and the measures
  // are then left out. A 1600 by 1200 picture saved as market.jpg answers "Saved | market.jpg
  // 1600x1200" and the digest.
  const QSize picture = QImage::fromData(bytes).size();
  co_return ok(talvik::test::snackText(*nav) + QStringLiteral(" | ") + QFileInfo(saved).fileName() +
               (picture.isEmpty() ? QString() : QStringLiteral(" %1x%2").arg(picture.width()).arg(picture.height())) +
               (runnable ? QStringLiteral(" runnable") : QString()) + QLatin1Char(' ') + QString::fromLatin1(digest));
}

// The picture opened in the media viewer from the conversation, then saved with the viewer's download
// button: answers the viewer's caption and the notice.
kit::Task<QString> viewAndSave(QString messageId) {
  ChatScreen *chat = conversation();
  if (!chat || !messageWithId(messageId)) co_return fail(QStringLiteral("no message ") + messageId);
  auto drawn = until([messageId] { return rowOnScreen(messageId) && pictureShown(messageId) == QLatin1String("picture"); });
  const bool drawnDone = co_await drawn;
  if (!drawnDone) co_return fail(QStringLiteral("the row shows ") + pictureShown(messageId));
  // The tap aims at the middle of the picture area, asked for again here because its place depends
  // on the current scroll position.
  tapInList(partsOf(messageId).media.center());
  auto opened = until([] { return shown<MediaViewerScreen>() && shown<MediaViewerScreen>()->downloadButton()->isVisible(); });
  const bool openedDone = co_await opened;
  if (!openedDone) co_return fail(QStringLiteral("the viewer did not open"));
  MediaViewerScreen *viewer = shown<MediaViewerScreen>();
  // Read while the viewer is open, since the pointer must not be used once the viewer has been
  // popped.
  const QString caption = viewer->caption();
  QTest::mouseClick(viewer->downloadButton(), Qt::LeftButton);
  kit::Navigator *nav = kit::Navigator::root();
  auto noticed = until([nav] { return nav && talvik::test::snackText(*nav).contains(QStringLiteral("Saved")); });
  const bool noticedDone = co_await noticed;
  if (!noticedDone) co_return fail(QStringLiteral("no notice; shows ") + (nav ? talvik::test::snackText(*nav) : QString()));
  const QString notice = talvik::test::snackText(*nav);
  // The step leaves things as it found them: later commands look for the conversation, so it also
  // waits below until the viewer is gone and the chat shows again.
  nav->pop();  // back to the conversation
  auto back = until([] { return !shown<MediaViewerScreen>() && conversation(); });
  const bool backDone = co_await back;
  if (!backDone) co_return fail(QStringLiteral("the viewer did not close"));
  co_return ok(caption + QStringLiteral(" | ") + notice);
}

// The stored file of a message, as a player or viewer reads it: its bytes' digest.
kit::Task<QString> fetchStored(QString messageId) {
  const auto m = messageWithId(messageId);
  // Messages without a stored file, such as polls, end here, so the path can be read without a
  // test below.
  if (!m || !m->mediaPath) co_return fail(QStringLiteral("no stored file for ") + messageId);
  StorageService storage(AppCloud::storage());
  auto reading = storage.downloadBytes(*m->mediaPath, 62'914'560);
  const std::optional<QByteArray> bytes = co_await reading;
  if (!bytes) co_return fail(QStringLiteral("nothing stored at ") + *m->mediaPath);
  co_return ok(QString::fromLatin1(QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex().left(16)));
}

// The voice note's player over its row: a tap on its button plays it.
kit::Task<QString> playVoiceNote(QString messageId) {
  ChatScreen *chat = conversation();
  const auto m = messageWithId(messageId);
  if (!chat || !m || !m->mediaUrl) co_return fail(QStringLiteral("no voice note ") + messageId);
  StorageChatAudio *player = nullptr;
  auto ready = until([&player, chat, messageId] {
    // Called for its scrolling as much as for its answer: the player sits over the row, which has
    // to be on screen before the player can be visible and clicked.
    if (!rowOnScreen(messageId)) return false;
    player = chat->mediaPlayers()->audioOf(messageId);
    return player && player->isVisible() && !player->loading();
  });
  const bool readyDone = co_await ready;
  if (!readyDone) co_return fail(QStringLiteral("no player on the row"));
  // The wait above ends when loading ends, whether it worked or not, so failure is told apart
  // here. The answer then lists the addresses the live players were given.
  if (player->failed()) {
    QStringList tried;
    const auto &playback = *peer().playback;
    // A player that has been destroyed leaves its raw pointer in the list, so isLive has to be
    // asked before players.at(i) is followed.
    for (int i = 0; i < playback.players.size(); ++i)
      if (playback.isLive(i))
        for (const QUrl &u : playback.players.at(i)->attempts) tried << u.toString();
    co_return fail(QStringLiteral("the player could not load the note; tried ") + tried.join(QLatin1Char(',')));
  }
  auto *button = player->findChild<QAbstractButton *>(QStringLiteral("voiceNoteButton"));
  if (!button) co_return fail(QStringLiteral("no play button"));
  QTest::mouseClick(button, Qt::LeftButton);
  // The widget may be deleted while the step waits. The guard then turns null, the test stays
  // false and the step answers "not playing" where a raw pointer would dangle.
  QPointer<StorageChatAudio> guard(player);
  auto playing = until([guard] { return guard && guard->playing(); });
  const bool playingDone = co_await playing;
  if (!playingDone) co_return fail(QStringLiteral("not playing"));
  co_return ok(QStringLiteral("playing ") + guard->title());
}

// The document tile's Open: the file goes to the desktop as a local copy. Answers the copy's name, its
// bytes' digest and whether it was made runnable.
kit::Task<QString> openDocumentTile(QString messageId) {
  MediaPeer &p = peer();
  std::optional<QRect> open;
  auto shownTile = until([&open, messageId] {
    const MessageBubbleParts parts = partsOf(messageId);
    // The document's Open button is one of several taps a card may have, told apart by kind.
    // Without a row the list is empty, and the wait tries again.
    for (const auto &[kind, rect] : parts.cardTaps)
      if (kind == MessageBubbleHit::Kind::documentOpen) open = rect;
    return open.has_value();
  });
  const bool tileShown = co_await shownTile;
  if (!tileShown) co_return fail(QStringLiteral("no document tile"));
  // The launcher keeps everything opened in this process, so the count before the tap is what
  // shows that a new entry came from it.
  const qsizetype before = p.launcher->opened.size();
  tapInList(open->center());
  auto handed = until([&p, before] { return p.launcher->opened.size() > before; });
  const bool handedDone = co_await handed;
  if (!handedDone) co_return fail(QStringLiteral("nothing opened"));
  const QUrl url = p.launcher->opened.last();
  // A web address means the document was not handed over as a local copy, so the step fails and
  // says which address was opened.
  if (!url.isLocalFile()) co_return fail(QStringLiteral("opened ") + url.toString());
  QFile file(url.toLocalFile());
  if (!file.open(QIODevice::ReadOnly)) co_return fail(QStringLiteral("no file at ") + url.toLocalFile());
  const QByteArray digest = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex().left(16);
  const bool runnable = file.permissions() & (QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther);
  co_return ok(QStringLiteral("opened ") + QFileInfo(file).fileName() + (runnable ? QStringLiteral(" runnable") : QString()) +
               QLatin1Char(' ') + QString::fromLatin1(digest));
}

// Casts the vote through the service, then waits until the open conversation holds it. The message
// is passed as a copy taken before the vote, while the wait reads the current one each time.
kit::Task<QString> vote(QString messageId, QString option) {
  ChatScreen *chat = conversation();
  const auto m = messageWithId(messageId);
  if (!chat || !m) co_return fail(QStringLiteral("no message ") + messageId);
  const ChatService service;
  auto voting = service.setPollVote(chat->chatId(), *m, option);
  co_await voting;
  const QString me = AppCloud::currentUid();
  auto landed = until([messageId, option, me] {
    const auto x = messageWithId(messageId);
    // Votes are keyed by the voter's uid and hold the option's text, so the command must spell the
    // option exactly as the poll does.
    return x && x->pollVotes.value(me).asString() == option;
  });
  const bool landedDone = co_await landed;
  if (!landedDone) co_return fail(QStringLiteral("the vote did not land"));
  co_return ok(QStringLiteral("voted ") + option);
}

// Another person's vote on the poll, as the open conversation holds it live.
kit::Task<QString> seesVote(QString messageId, QString option) {
  const QString me = AppCloud::currentUid();
  auto counted = until([messageId, option, me] {
    const auto x = messageWithId(messageId);
    if (!x) return false;
    // The person's own vote is skipped. If both people chose Rice, only the other person's entry
    // satisfies the wait for "Rice".
    for (const QString &who : x->pollVotes.keys())
      if (who != me && x->pollVotes.value(who).asString() == option) return true;
    return false;
  });
  const bool countedDone = co_await counted;
  if (!countedDone) co_return fail(QStringLiteral("no vote for ") + option);
  co_return ok(QStringLiteral("vote ") + option);
}

// ---- locations ----

// The texts of a message's location card and where its taps sit, once its row is on screen.
struct LocationCardOnScreen {
  QStringList texts;
  // In viewport coordinates for the scroll position at the time of the call, so it should be used
  // before the list moves.
  QRect open;
  // Left empty when the card offers no stop tap; stopLocation tests for that.
  QRect stop;
};
std::optional<LocationCardOnScreen> locationCard(const QString &messageId) {
  const auto row = rowOnScreen(messageId);
  if (!row) return std::nullopt;
  const MessageBubbleParts parts = conversation()->messageDelegate()->parts(row->first, row->second);
  LocationCardOnScreen card{parts.cardTexts, {}, {}};
  for (const auto &[kind, rect] : parts.cardTaps) {
    if (kind == MessageBubbleHit::Kind::location) card.open = rect;
    if (kind == MessageBubbleHit::Kind::locationStop) card.stop = rect;
  }
  // A card that cannot be opened yet counts as no card at all, so anyone holding a result may
  // click open without testing it. The stop rectangle carries no such promise.
  if (card.open.isEmpty()) return std::nullopt;
  return card;
}

// From the attach sheet's "Location": where the person is now ("current"), or live for 15 minutes.
kit::Task<QString> shareLocation(QString how) {
  ChatScreen *chat = conversation();
  auto *attach = chat ? chat->findChild<QToolButton *>(QStringLiteral("attach")) : nullptr;
  if (!attach) co_return fail(QStringLiteral("no attach button"));
  QTest::mouseClick(attach, Qt::LeftButton);
  AttachmentOption *option = nullptr;
  auto sheet = until([&option] {
    option = visibleWhere<AttachmentOption>([](AttachmentOption *o) { return o->label() == QLatin1String("Location"); });
    return option != nullptr;
  });
  const bool sheetShown = co_await sheet;
  if (!sheetShown) co_return fail(QStringLiteral("no Location in the attachment sheet"));
  QTest::mouseClick(option, Qt::LeftButton);
  // The rows are tapped only after the picker has a position, which here comes from the fix
  // scripted in mediaPeerMain.
  auto located = until([] { return shown<LocationPickerScreen>() && shown<LocationPickerScreen>()->position(); });
  const bool locatedDone = co_await located;
  if (!locatedDone) co_return fail(QStringLiteral("the picker found no position"));
  // Any word other than "live", a missing one included, sends the current location.
  const bool live = how == QLatin1String("live");
  if (!shown<LocationPickerScreen>()->tapRow(live ? QStringLiteral("Share live location") : QStringLiteral("Send your current location")))
    co_return fail(QStringLiteral("no row to send"));
  if (live) {
    // Only a live share asks how long it should last, so this extra choice is made before the wait
    // for the stored message.
    QPushButton *length = nullptr;
    auto lengths = until([&length] {
      length = visibleWhere<QPushButton>([](QPushButton *b) { return b->objectName() == QLatin1String("15 minutes"); });
      return length != nullptr;
    });
    const bool lengthsShown = co_await lengths;
    if (!lengthsShown) co_return fail(QStringLiteral("no live lengths"));
    QTest::mouseClick(length, Qt::LeftButton);
  }
  auto stored = until([] { return conversation() && storedOfType(MessageType::location, true).has_value(); });
  const bool storedDone = co_await stored;
  if (!storedDone) co_return fail(QStringLiteral("no stored location"));
  const MessageModel m = *storedOfType(MessageType::location, true);
  // The message holds the location as a map. Reading it back shows that what was stored can be
  // understood, and gives the title and kind for the answer.
  const auto l = SharedLocation::fromMap(m.location);
  if (!l) co_return fail(QStringLiteral("an unreadable location"));
  co_return ok(QStringLiteral("sent ") + m.id + QLatin1Char(' ') + l->title() + QStringLiteral(" | ") + SharedLocation::kindName(l->kind()));
}

// Someone else's location message, once its card shows: "sees <id> <card texts>".
kit::Task<QString> seesLocation() {
  auto shownCard = until([] {
    const auto m = storedOfType(MessageType::location, false);
    // The stored message alone is not enough: its card must be laid out on screen, because the
    // answer is made of the card's texts.
    return m && locationCard(m->id);
  });
  const bool shownDone = co_await shownCard;
  if (!shownDone) co_return fail(QStringLiteral("no location card"));
  const MessageModel m = *storedOfType(MessageType::location, false);
  co_return ok(QStringLiteral("sees ") + m.id + QLatin1Char(' ') + locationCard(m.id)->texts.join(QStringLiteral(" | ")));
}

// A tap on the card opens the view: "<title> | <status>".
kit::Task<QString> openLocation(QString messageId) {
  // Looked up once, without a wait, so the card must already be there, for instance after
  // sees-location. The view stays open afterwards, which is what view-status reads.
  const auto card = locationCard(messageId);
  if (!card) co_return fail(QStringLiteral("no card for ") + messageId);
  QTest::mouseClick(conversation()->messageList()->viewport(), Qt::LeftButton, {}, card->open.center());
  auto opened = until([] { return shown<LocationViewScreen>() != nullptr; });
  const bool openedDone = co_await opened;
  if (!openedDone) co_return fail(QStringLiteral("no location view"));
  co_return ok(shown<LocationViewScreen>()->titleText() + QStringLiteral(" | ") + shown<LocationViewScreen>()->statusLine());
}

// Waits until the open view's status line reads `status`.
kit::Task<QString> viewStatus(QString status) {
  // The whole line must be equal, not just contain the words. A view that is closed never matches,
  // and the failure answer then has an empty reading.
  auto reads = until([status] { return shown<LocationViewScreen>() && shown<LocationViewScreen>()->statusLine() == status; });
  const bool readsDone = co_await reads;
  if (!readsDone) co_return fail(QStringLiteral("the view reads ") + (shown<LocationViewScreen>() ? shown<LocationViewScreen>()->statusLine() : QString()));
  co_return ok(shown<LocationViewScreen>()->titleText() + QStringLiteral(" | ") + shown<LocationViewScreen>()->statusLine());
}

// The sender's "Stop sharing" on their own card; answers once the message reads stopped.
kit::Task<QString> stopLocation(QString messageId) {
  // A missing card and a card without a stop tap get the same answer; both mean that there is
  // nothing here to stop.
  const auto card = locationCard(messageId);
  if (!card || card->stop.isEmpty()) co_return fail(QStringLiteral("no Stop sharing on ") + messageId);
  QTest::mouseClick(conversation()->messageList()->viewport(), Qt::LeftButton, {}, card->stop.center());
  auto stopped = until([messageId] {
    const auto m = messageWithId(messageId);
    const auto l = m ? SharedLocation::fromMap(m->location) : std::nullopt;
    // l can be set only when m is, so m is read only when there is a message. Leaving out pending
    // writes keeps a local change that has not been stored yet from passing as stopped.
    return l && l->stopped() && !m->isPendingWrite;
  });
  const bool stoppedDone = co_await stopped;
  if (!stoppedDone) co_return fail(QStringLiteral("the share did not stop"));
  co_return ok(QStringLiteral("stopped"));
}

// Requires an open conversation, pops the top route and waits until no conversation shows. A new
// chat can then be opened from home.
kit::Task<QString> back() {
  kit::Navigator *nav = kit::Navigator::root();
  if (!conversation() || !nav) co_return fail(QStringLiteral("no conversation"));
  nav->pop();
  auto gone = until([] { return !conversation(); });
  const bool goneDone = co_await gone;
  if (!goneDone) co_return fail(QStringLiteral("still in the conversation"));
  co_return ok(QStringLiteral("home"));
}

// Turns one command line into one answer line. Single-word arguments come from words and free text
// from restOf, so names, captions and options may contain spaces while ids, e-mails and passwords
// may not. A missing word becomes an empty string and is left to the step to deal with.
kit::Task<QString> answer(QString line) {
  const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QString verb = words.value(0);
  // This lambda is not a coroutine itself: it runs at once and returns the chosen step's task. Its
  // references to line, words and verb are used only during that call, and the steps take their
  // arguments by value because they go on after it has returned.
  kit::Task<QString> step = [&]() -> kit::Task<QString> {
    if (verb == QLatin1String("signin")) return signIn(words.value(1), words.value(2));  // signin <e-mail> <password>
    if (verb == QLatin1String("chat-with")) return openPrivateChat(words.value(1), restOf(line, 2));  // <uid> <name>
    if (verb == QLatin1String("new-group")) return openNewGroup(words.value(1), restOf(line, 2));   // <member uid> <name>
    if (verb == QLatin1String("open-group"))  // <chat id> <name>
      return openConversation(words.value(1), UserModel::fromMap({{"uid", words.value(1)}, {"displayName", restOf(line, 2)}}), true);
    if (verb == QLatin1String("send-picture")) return sendPicture(restOf(line, 1));  // <caption>
    if (verb == QLatin1String("record-voice")) return recordVoiceNote();
    if (verb == QLatin1String("send-pdf")) return sendPdf(restOf(line, 1));  // <file name>
    if (verb == QLatin1String("send-poll")) return sendPoll(restOf(line, 1));  // <question>|<option>|...
    if (verb == QLatin1String("sees")) return seesMessage(words.value(1));  // <kind>
    if (verb == QLatin1String("download")) return downloadMedia(words.value(1), restOf(line, 2));  // <id> <file name>
    if (verb == QLatin1String("view-save")) return viewAndSave(words.value(1));  // <id>
    if (verb == QLatin1String("play")) return playVoiceNote(words.value(1));  // <id>
    if (verb == QLatin1String("open-document")) return openDocumentTile(words.value(1));  // <id>
    if (verb == QLatin1String("fetch")) return fetchStored(words.value(1));  // <id>
    if (verb == QLatin1String("vote")) return vote(words.value(1), restOf(line, 2));  // <id> <option>
    if (verb == QLatin1String("sees-vote")) return seesVote(words.value(1), restOf(line, 2));  // <id> <option>
    if (verb == QLatin1String("share-location")) return shareLocation(words.value(1));  // current | live
    if (verb == QLatin1String("sees-location")) return seesLocation();
    if (verb == QLatin1String("open-location")) return openLocation(words.value(1));  // <id>
    if (verb == QLatin1String("view-status")) return viewStatus(restOf(line, 1));     // <status line>
    if (verb == QLatin1String("stop-location")) return stopLocation(words.value(1));  // <id>
    if (verb == QLatin1String("back")) return back();
    // The verb goes in as a parameter because a coroutine keeps its parameters in its own frame. A
    // capture would live in this temporary lambda and be gone if the task ran on after it.
    return [](QString verb) -> kit::Task<QString> { co_return fail(QStringLiteral("unknown command ") + verb); }(verb);
  }();
  QString said = co_await step;
  co_return said;
}

}  // namespace

// The platform is filled completely before the app is told to use it, and the app is told before
// preferences are set and steps are served. Everything here lives on this stack frame until
// serveAppSteps returns.
int mediaPeerMain() {
  kit::Motion::setEnabled(false);
  MediaPeer &p = peer();
  kit::Platform platform;
  platform.toasts = std::make_shared<kit::fakes::FakeToasts>();
  p.launcher = std::make_shared<kit::fakes::FakeUrlLauncher>();
  platform.urlLauncher = p.launcher;
  p.playback = std::make_shared<AnyAddressPlayback>();
  platform.audioPlayback = p.playback;
  platform.connectivity = std::make_shared<kit::fakes::FakeConnectivity>();
  platform.permissions = std::make_shared<kit::fakes::FakePermissions>();
  p.dialogs = std::make_shared<kit::fakes::FakeFileDialogs>();
  platform.fileDialogs = p.dialogs;
  platform.clipboard = std::make_shared<kit::fakes::FakeClipboard>();
  // The microphone hears the test tone; a WAV recorder, so the note is a real recording.
  p.recording = std::make_shared<kit::fakes::FakeAudioRecording>();
  p.recording->script.aacSupported = false;
  p.recording->script.bytes = sampleToneWav();
  platform.audioRecording = p.recording;
  p.geolocation = std::make_shared<kit::fakes::FakeGeolocation>();
  // The fix's time is taken once, at start-up, and not when a step asks for the position.
  p.geolocation->nextFix = kit::GeoFix{6.5244, 3.3792, 12, 0, 0, QDateTime::currentDateTimeUtc()};
  platform.geolocation = p.geolocation;
  platform.secureStore = kit::SecureStore::createDefault();  // the file store in this profile
  // Read from the environment, so whoever starts this process chooses the folder; an unset
  // variable gives an empty string.
  platform.cloudFolder = qEnvironmentVariable("TALVIK_CLOUD_DIR");
  platform.cloudUrl = kit::configuredCloudUrl();
  // Only the address is passed, so platform has to stay alive for as long as the app runs.
  AppCloud::usePlatform(&platform);
  // This function is not a coroutine, so the write is waited for here; the setting is in place
  // before the first step is served.
  kit::test::await(kit::Preferences::instance().setBool(QStringLiteral("onboardingComplete"), true));

  // Declared after platform and so destroyed before it: the widgets go while the services they may
  // still use exist.
  QWidget view;
  // Set before any step runs, because shown and visibleWhere search from this window.
  p.window = &view;
  return serveAppSteps(view, answer);
}

}  // namespace media_acceptance
