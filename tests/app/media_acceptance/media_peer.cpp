/*
 * Runs the app in a process that is steered by lines of text, so that a test can have one person
 * act and another see the result. mediaPeerMain starts the app over fake devices and passes each
 * command line to answer(), which picks a step by its first word. A step is a coroutine that acts
 * through a service or a click, waits until the app itself shows the effect, and returns an ok or
 * fail text. Signing in comes first, and the message steps need an open conversation. Ids in one
 * answer serve as arguments to later commands.
 */
#include "media_peer.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/main.h"
#include "app/screens/authenticated_home.h"
#include "app/screens/chat/chat_message_list.h"
#include "app/screens/chat/chat_screen.h"
#include "app/screens/chat/chat_screen_voice.h"
#include "app/screens/chat/media_viewer_screen.h"
#include "app/screens/home_shell_view.h"
#include "app/services/app_cloud.h"
#include "app/services/chat/chat_service.h"
#include "app/services/chat/media_downloader.h"
#include "app/services/error_handler.h"
#include "app/services/storage_service.h"
#include "app/talvik_app.h"
#include "cloud/auth/auth.h"
#include "kit/clock.h"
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

// State the steps share between commands. The window is not owned: it points at a widget on
// mediaPeerMain's stack, which stays alive while commands are served.
struct MediaPeer {
  QWidget *window = nullptr;
  std::shared_ptr<kit::fakes::FakeAudioRecording> recording;
  QList<double> pictureProgress;  // what the last picture upload reported, in order
};

// Created at first use and kept until the process ends, so free functions and coroutines can reach
// it without it being passed along. mediaPeerMain must set the window before a step looks for a
// screen.
MediaPeer &peer() {
  static MediaPeer p;
  return p;
}

template <class W>
W *shown() {
  return shownIn<W>(peer().window);
}

// Looked up afresh on every call and not stored, because the screen goes away when the person
// leaves. Null means no conversation is open, and the steps test for that.
ChatScreen *conversation() { return shown<ChatScreen>(); }

// Returns a copy of the first matching message in row order, so the result stays valid if the
// model changes while a step is suspended. No open conversation and no match both give nullopt.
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
  return messageWhere([&](const MessageModel &m) {
    // Comparing the two truths covers both directions: with mine false, a message from someone
    // else gives false == false and matches. Pending writes are left out, so a message that exists
    // only on this side does not count as sent.
    return m.type == type && (m.senderId == me) == mine && !m.isPendingWrite;
  });
}

// "<id> <what the row shows>" of a stored message.
QString described(const MessageModel &m) {
  QString what = m.text;
  if (!m.caption.isEmpty()) what += QStringLiteral(" | ") + m.caption;
  // A poll with the options Rice and Beans ends in " | Rice/Beans", so the answer shows the
  // options in their order.
  if (m.type == MessageType::poll) what += QStringLiteral(" | ") + m.pollOptions.join(QLatin1Char('/'));
  return m.id + QLatin1Char(' ') + what;
}

// Keeps the spaces inside names and captions: "download m1 my file.pdf" with n = 2 gives "my
// file.pdf". Fields are cut at every single space, so a command must have exactly one space
// between its words, or the count shifts.
QString restOf(const QString &line, int n) { return line.section(QLatin1Char(' '), n); }

// ---- steps: each one person's action or what they see ----

kit::Task<QString> signIn(QString email, QString password) {
  auto signingIn = AppCloud::auth()->signInWithEmailAndPassword(email, password);
  co_await signingIn;
  // Waits for the dock as well as the home, so the answer does not come while the home is still
  // being put together.
  auto home = until([] { return shown<AuthenticatedHome>() && shown<TalvikActivityDock>(); });
  const bool atHome = co_await home;
  if (!atHome) co_return fail(QStringLiteral("no home"));
  // The uid goes back to the caller, who needs it to name this person in another peer's chat-with
  // or new-group.
  co_return ok(AppCloud::currentUid());
}

// Opens the conversation as the chat list would: the person's one-to-one chat, or a group by its id.
kit::Task<QString> openConversation(QString chatId, UserModel other, bool isGroup) {
  kit::Navigator *nav = kit::Navigator::root();
  if (!nav) co_return fail(QStringLiteral("no navigator"));
  auto pushed = nav->push(std::make_unique<kit::PageRoute>(
      [chatId, other, isGroup]() -> QWidget * { return new ChatScreen(chatId, other, isGroup); }));
  // The push runs detached, and the step waits on the screen itself, so the answer tells that the
  // conversation is on show and not merely that a push was asked for.
  kit::detach(std::move(pushed), QStringLiteral("media peer open"));
  // Any list state other than "loading" ends the wait, so an empty conversation counts as opened
  // too.
  auto opened = until([] { return conversation() && conversation()->listState() != QLatin1String("loading"); });
  const bool openedDone = co_await opened;
  if (!openedDone) co_return fail(QStringLiteral("the conversation did not open"));
  co_return ok(QStringLiteral("chat ") + chatId);
}

kit::Task<QString> openPrivateChat(QString otherUid, QString otherName) {
  const ChatService service;
  auto making = service.getOrCreateChat(otherUid);
  const QString chatId = co_await making;
  // Only the uid and the name are filled in, as the command carries nothing more about the other
  // person.
  auto opening = openConversation(chatId, UserModel::fromMap({{"uid", otherUid}, {"displayName", otherName}}), false);
  QString answer = co_await opening;
  co_return answer;
}

kit::Task<QString> openNewGroup(QString memberUid, QString name) {
  const ChatService service;
  auto making = service.createGroupChat(name, {memberUid});
  const QString chatId = co_await making;
  // A group has no single other person, so its own id and name fill that place and the last
  // argument marks it as a group.
  auto opening = openConversation(chatId, UserModel::fromMap({{"uid", chatId}, {"displayName", name}}), true);
  QString answer = co_await opening;
  co_return answer;
}

// Waits until this person's own message of `type` is stored, and answers "sent <id> ...".
kit::Task<QString> ownStored(MessageType type) {
  auto stored = until([type] { return storedOfType(type, true).has_value(); });
  const bool storedDone = co_await stored;
  if (!storedDone) co_return fail(QStringLiteral("no stored ") + nameOf(type));
  // The message is looked up again after the wait, which has just seen it. No co_await may come
  // between the two, as the message could change or leave the list meanwhile.
  co_return ok(QStringLiteral("sent ") + described(*storedOfType(type, true)));
}

// A picture with its caption, as the composer's picked pictures go: progress first, then the message.
kit::Task<QString> sendPicture(QString caption) {
  ChatScreen *chat = conversation();
  if (!chat) co_return fail(QStringLiteral("no conversation"));
  MediaPeer &p = peer();
  // Cleared first, so a 1.0 left by an earlier picture cannot pass for this upload's progress.
  p.pictureProgress.clear();
  SendMediaOptions options;
  options.caption = caption;
  // The callback writes to the static peer, which outlives this coroutine, so the captured
  // reference holds however late a report arrives.
  options.onProgress = UploadProgress(chat, [&p](double f) { p.pictureProgress << f; });
  const ChatService service;
  auto sending = service.sendImageMessage(chat->chatId(), samplePictureJpeg(1600, 1200), options);
  co_await sending;
  // Checked once the sending is over: at least one report must have come, and the last must be
  // exactly 1.0. An upload that ended silently or stopped short fails here.
  if (p.pictureProgress.isEmpty() || p.pictureProgress.last() != 1.0)
    co_return fail(QStringLiteral("no upload progress"));
  auto stored = ownStored(MessageType::image);
  QString answer = co_await stored;
  co_return answer;
}

// A voice note from the composer's microphone button: a tap starts it, a second tap sends it.
kit::Task<QString> recordVoiceNote() {
  ChatScreen *chat = conversation();
  if (!chat || !chat->voiceComposer()) co_return fail(QStringLiteral("no microphone button"));
  VoiceNoteComposer *voice = chat->voiceComposer();
  // The button can exist before it is usable, and a click on a hidden or disabled one would start
  // nothing.
  auto ready = until([voice] { return voice->button()->isVisible() && voice->button()->isEnabled(); });
  const bool readyDone = co_await ready;
  if (!readyDone) co_return fail(QStringLiteral("the microphone button is not on offer"));
  QTest::mouseClick(voice->button(), Qt::LeftButton);
  // The second tap means "send" only while a recording runs. Tapping again before it has begun
  // would not send a note.
  auto recording = until([voice] { return voice->recordingVoice(); });
  const bool recordingDone = co_await recording;
  if (!recordingDone) co_return fail(QStringLiteral("not recording"));
  QTest::mouseClick(voice->button(), Qt::LeftButton);
  auto stored = ownStored(MessageType::audio);
  QString answer = co_await stored;
  co_return answer;
}

kit::Task<QString> sendPdf(QString fileName) {
  ChatScreen *chat = conversation();
  if (!chat) co_return fail(QStringLiteral("no conversation"));
  const ChatService service;
  // Goes through the service with a ready-made file, so no file dialog takes part. The name
  // travels as its own argument and may contain spaces.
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
  // For "Lunch?|Rice|Beans" this takes "Lunch?" and leaves Rice and Beans as the options.
  // Splitting always gives at least one part, even for an empty text, so there is always a first
  // to take.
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
  std::optional<MessageType> type;
  // The command's word is matched against nameOf, so it takes the same spelling that the failure
  // texts use. A kind outside these four is refused at once and not waited for.
  for (MessageType t : {MessageType::image, MessageType::audio, MessageType::document, MessageType::poll})
    if (nameOf(t) == typeName) type = t;
  if (!type) co_return fail(QStringLiteral("no such kind ") + typeName);
  auto arrived = until([type] {
    const auto m = storedOfType(*type, false);
    // A message that carries a file counts only when its path and size are there, so that a later
    // fetch has something to read. A poll has no file and counts as soon as it is stored.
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
  // The step raises the notice itself and then reads it back from the navigator, so the answer
  // holds the text a person would see.
  ErrorHandler::saved(chat, QStringLiteral("Saved"));
  kit::Navigator *nav = kit::Navigator::root();
  auto noticed = until([nav] { return nav && !talvik::test::snackText(*nav).isEmpty(); });
  const bool noticedDone = co_await noticed;
  if (!noticedDone) co_return fail(QStringLiteral("no notice"));
  QFile file(saved);
  if (!file.open(QIODevice::ReadOnly)) co_return fail(QStringLiteral("nothing saved at ") + saved);
  const QByteArray bytes = file.readAll();
  // The first 16 hex digits stand for 8 bytes of the hash, enough to compare two files in a short
  // answer.
  const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(16);
  // One execute permission, for whichever class of user, marks the file. The word "runnable" then
  // appears in the answer, so a test can insist that a download never has it.
  const bool runnable = file.permissions() & (QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther);
  // Bytes that are not a picture give an empty size, and the answer then leaves the dimensions
  // out. A 1600 by 1200 picture adds " 1600x1200" after the file name.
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
  chat->openMediaViewer(messageId);
  // The viewer alone is not enough: its download button must be visible, since the step clicks it
  // next.
  auto opened = until([] { return shown<MediaViewerScreen>() && shown<MediaViewerScreen>()->downloadButton()->isVisible(); });
  const bool openedDone = co_await opened;
  if (!openedDone) co_return fail(QStringLiteral("the viewer did not open"));
  MediaViewerScreen *viewer = shown<MediaViewerScreen>();
  // The caption is copied now, because the viewer is gone after the pop below and must not be
  // touched then.
  const QString caption = viewer->caption();
  QTest::mouseClick(viewer->downloadButton(), Qt::LeftButton);
  kit::Navigator *nav = kit::Navigator::root();
  // Waits for the word "Saved" and not just for some notice, so another message does not pass for
  // success. On failure the answer quotes what is shown instead.
  auto noticed = until([nav] { return nav && talvik::test::snackText(*nav).contains(QStringLiteral("Saved")); });
  const bool noticedDone = co_await noticed;
  if (!noticedDone) co_return fail(QStringLiteral("no notice; shows ") + (nav ? talvik::test::snackText(*nav) : QString()));
  // Read before leaving the viewer, while the notice that was waited for is still up.
  const QString notice = talvik::test::snackText(*nav);
  nav->pop();  // back to the conversation
  auto back = until([] { return !shown<MediaViewerScreen>() && conversation(); });
  const bool backDone = co_await back;
  if (!backDone) co_return fail(QStringLiteral("the viewer did not close"));
  co_return ok(caption + QStringLiteral(" | ") + notice);
}

// The stored file of a message, as a player or viewer reads it: its bytes' digest.
kit::Task<QString> fetchStored(QString messageId) {
  const auto m = messageWithId(messageId);
  if (!m || !m->mediaPath) co_return fail(QStringLiteral("no stored file for ") + messageId);
  StorageService storage(AppCloud::storage());
  auto reading = storage.downloadBytes(*m->mediaPath, 62'914'560);
  const std::optional<QByteArray> bytes = co_await reading;
  if (!bytes) co_return fail(QStringLiteral("nothing stored at ") + *m->mediaPath);
  // Cut to the same 16 digits as in downloadMedia, so the answers of fetch and download can be
  // compared directly to show that the saved file equals the stored one.
  co_return ok(QString::fromLatin1(QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256).toHex().left(16)));
}

kit::Task<QString> vote(QString messageId, QString option) {
  ChatScreen *chat = conversation();
  const auto m = messageWithId(messageId);
  if (!chat || !m) co_return fail(QStringLiteral("no message ") + messageId);
  const ChatService service;
  auto voting = service.setPollVote(chat->chatId(), *m, option);
  co_await voting;
  const QString me = AppCloud::currentUid();
  // Sending the vote is not taken as proof. The step waits until the conversation's own copy of
  // the poll holds this option under this person's uid. Votes are keyed by uid, so a person has
  // one at a time.
  auto landed = until([messageId, option, me] {
    const auto x = messageWithId(messageId);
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
    for (const QString &who : x->pollVotes.keys())
      if (who != me && x->pollVotes.value(who).asString() == option) return true;
    return false;
  });
  const bool countedDone = co_await counted;
  if (!countedDone) co_return fail(QStringLiteral("no vote for ") + option);
  co_return ok(QStringLiteral("vote ") + option);
}

// Pops one page only, so it works from the conversation itself and not from a page opened above
// it.
kit::Task<QString> back() {
  kit::Navigator *nav = kit::Navigator::root();
  if (!conversation() || !nav) co_return fail(QStringLiteral("no conversation"));
  nav->pop();
  auto gone = until([] { return !conversation(); });
  const bool goneDone = co_await gone;
  if (!goneDone) co_return fail(QStringLiteral("still in the conversation"));
  co_return ok(QStringLiteral("home"));
}

kit::Task<QString> answer(QString line) {
  const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QString verb = words.value(0);
  // The lambda is called on the spot and is no coroutine itself: it only picks which task to make,
  // so each verb can simply return its step. The one co_await below then serves them all.
  kit::Task<QString> step = [&]() -> kit::Task<QString> {
    if (verb == QLatin1String("signin")) return signIn(words.value(1), words.value(2));  // signin <e-mail> <password>
    if (verb == QLatin1String("chat-with")) return openPrivateChat(words.value(1), restOf(line, 2));  // <uid> <name>
    if (verb == QLatin1String("new-group")) return openNewGroup(words.value(1), restOf(line, 2));   // <member uid> <name>
    // Lets a second person enter a group made elsewhere, using the chat id that new-group answered
    // with.
    if (verb == QLatin1String("open-group"))  // <chat id> <name>
      return openConversation(words.value(1), UserModel::fromMap({{"uid", words.value(1)}, {"displayName", restOf(line, 2)}}), true);
    if (verb == QLatin1String("send-picture")) return sendPicture(restOf(line, 1));  // <caption>
    if (verb == QLatin1String("record-voice")) return recordVoiceNote();
    if (verb == QLatin1String("send-pdf")) return sendPdf(restOf(line, 1));  // <file name>
    if (verb == QLatin1String("send-poll")) return sendPoll(restOf(line, 1));  // <question>|<option>|...
    if (verb == QLatin1String("sees")) return seesMessage(words.value(1));  // <kind>
    if (verb == QLatin1String("download")) return downloadMedia(words.value(1), restOf(line, 2));  // <id> <file name>
    if (verb == QLatin1String("view-save")) return viewAndSave(words.value(1));  // <id>
    if (verb == QLatin1String("fetch")) return fetchStored(words.value(1));  // <id>
    if (verb == QLatin1String("vote")) return vote(words.value(1), restOf(line, 2));  // <id> <option>
    if (verb == QLatin1String("sees-vote")) return seesVote(words.value(1), restOf(line, 2));  // <id> <option>
    if (verb == QLatin1String("back")) return back();
    // The verb is a parameter so that it is copied into the coroutine. A capture would belong to
    // the temporary lambda, which is gone before the task is awaited.
    return [](QString verb) -> kit::Task<QString> { co_return fail(QStringLiteral("unknown command ") + verb); }(verb);
  }();
  QString said = co_await step;
  co_return said;
}

}  // namespace

// Order matters throughout: the platform is filled and installed before the app starts, the window
// is set before commands arrive, and "ready" is sent last. The locals here stay alive until exec()
// returns, which the steps depend on.
int mediaPeerMain() {
  // With motion off, the steps do not have to wait for page transitions to play out.
  kit::Motion::setEnabled(false);
  MediaPeer &p = peer();
  kit::Platform platform;
  platform.toasts = std::make_shared<kit::fakes::FakeToasts>();
  platform.urlLauncher = std::make_shared<kit::fakes::FakeUrlLauncher>();
  platform.connectivity = std::make_shared<kit::fakes::FakeConnectivity>();
  platform.permissions = std::make_shared<kit::fakes::FakePermissions>();
  platform.fileDialogs = std::make_shared<kit::fakes::FakeFileDialogs>();
  platform.clipboard = std::make_shared<kit::fakes::FakeClipboard>();
  // The microphone hears the test tone; a WAV recorder, so the note is a real recording.
  p.recording = std::make_shared<kit::fakes::FakeAudioRecording>();
  p.recording->script.aacSupported = false;
  p.recording->script.bytes = sampleToneWav();
  // The app and the peer share this one recorder, so the script set above is what the microphone
  // button uses.
  platform.audioRecording = p.recording;
  platform.secureStore = kit::SecureStore::createDefault();  // the file store in this profile
  // The folder comes from the environment, so whoever starts the process decides which cloud data
  // this person works on.
  platform.cloudFolder = qEnvironmentVariable("TALVIK_CLOUD_DIR");
  AppCloud::usePlatform(&platform);
  // Must be stored before the app runs, so that it starts as one whose onboarding is finished.
  kit::test::await(kit::Preferences::instance().setBool(QStringLiteral("onboardingComplete"), true));

  QWidget view;
  view.resize(480, 820);
  view.show();
  p.window = &view;
  QWidget *root = kit::test::await(AppMain::run(&view, AppMain::defaultSteps()));
  // The cast also gives null for a null root, so a start that ends in another widget or in none is
  // reported the same way, and the process ends before taking commands.
  if (!qobject_cast<TalvikApp *>(root)) {
    PeerCommands::reply(QStringLiteral("error the app did not start"));
    return 1;
  }
  PeerCommands commands([](QString line) { return answer(std::move(line)); });
  // Sent only after the app is up and the command reader exists, so the other side can take it as
  // the signal to begin.
  PeerCommands::reply(QStringLiteral("ready"));
  return commands.exec();
}

}  // namespace media_acceptance
