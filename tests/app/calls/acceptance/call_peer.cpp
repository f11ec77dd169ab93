/*
 * Runs one caller's app and carries out text commands on its chat and call pages. The function
 * runCaller prepares a platform with a silent player and either a scripted or a real media room,
 * fills the process-wide Caller and gives answer to serveAppSteps as the handler. The commands
 * click the buttons a user would and wait for the pages to follow, and a verb unknown here goes on
 * to realMediaStep. Other functions work in the test's own process: they create the accounts and
 * the family chat, choose how a peer is started and sign it in, which has to come before the
 * commands that need a page.
 */
#include "call_peer.h"

#include <QAbstractButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "app/calls/call_history_screen.h"
#include "app/calls/call_screen.h"
#include "app/calls/call_screen_view.h"
#include "app/chat/conversation/chat_message_list.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/common/app_cloud.h"
#include "app/shell/navigation/navigation_service.h"
#include "app/common/files/app_assets.h"
#include "app/calls/incoming_call_prompt.h"
#include "cloud/auth/auth.h"
#include "host/plugins/media_room/gst_media_room.h"
#include "kit/media_fakes.h"
#include "kit/media_room_fake.h"
#include "kit/platform.h"
#include "kit/platform_fakes.h"
#include "kit/preferences.h"
#include "kit/secure_store.h"
#include "kit/ui/motion.h"
#include "support/acceptance_steps.h"
#include "support/app_screen.h"
#include "support/peer_process.h"

using namespace std::chrono_literals;
using namespace talvik::test::acceptance;

namespace call_acceptance {

namespace {

// State the commands share within one peer process, filled by runCaller before the first command
// is served.
struct Caller {
  // Not owned: it points at the widget on runCaller's stack, which lives until serveAppSteps
  // returns.
  QWidget *window = nullptr;
  std::shared_ptr<kit::fakes::FakeAudioPlayback> audio;
  std::shared_ptr<kit::fakes::FakeMediaRoomFacility> media;  // none when the real media room serves the calls
};

// Created on first use and then kept for the life of the process, so conditions without captures
// can reach it too.
Caller &caller() {
  static Caller c;
  return c;
}

// Gives null while no such page is showing. Conditions call it afresh on each check, so they hold
// no page pointer across a wait.
template <class W>
W *shown() {
  return shownIn<W>(caller().window);
}

// Each verb's block ends in its own reply. A word missing from the line reads as an empty string,
// and repeated spaces between words are ignored.
kit::Task<QString> answer(QString line) {
  const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const QString verb = words.value(0);

  if (verb == QLatin1String("signin")) {  // signin <e-mail> <password>
    auto signingIn = AppCloud::auth()->signInWithEmailAndPassword(words.value(1), words.value(2));
    co_await signingIn;
    // Later commands go through the root navigator, so signing in counts as done only once there
    // is one.
    auto home = until([] { return NavigationService::rootNavigator() != nullptr; });
    const bool homeDone = co_await home;
    if (!homeDone) co_return fail(QStringLiteral("no navigator"));
    // The scripted media room joins as the signed-in person.
    if (caller().media) caller().media->script->localIdentity = AppCloud::currentUid();
    co_return ok(AppCloud::currentUid());
  }
  if (verb == QLatin1String("open-chat")) {  // open-chat <chat id>
    // The task is detached so that this step waits for the page to appear and not for the
    // navigation task to finish.
    kit::detach(NavigationService::openChatById(words.value(1)), QStringLiteral("peer"));
    auto opened = until([] { return shown<ChatScreen>() != nullptr; });
    const bool openedDone = co_await opened;
    if (!openedDone) co_return fail(QStringLiteral("the conversation did not open"));
    co_return ok(QStringLiteral("chat ") + shown<ChatScreen>()->title());
  }
  if (verb == QLatin1String("call")) {  // call [video]: the conversation's Voice Call or Video Call button
    ChatScreen *chat = shown<ChatScreen>();
    // Anything other than "video", including no word at all, means a voice call.
    const QString which = words.value(1) == QLatin1String("video") ? QStringLiteral("videoCall") : QStringLiteral("voiceCall");
    auto *button = chat ? chat->findChild<QToolButton *>(which) : nullptr;
    if (!button) co_return fail(QStringLiteral("no call button"));
    QTest::mouseClick(button, Qt::LeftButton);
    auto calling = until([] { return shown<CallScreen>() != nullptr; });
    const bool callingDone = co_await calling;
    if (!callingDone)
      co_return fail(QStringLiteral("no call page: %1 pages, button %2, snack %3")
                         .arg(caller().window->findChildren<CallScreen *>().size())
                         .arg(button->isEnabled() ? QStringLiteral("enabled") : QStringLiteral("disabled"))
                         .arg(snacksSeen().join(QStringLiteral(" | "))));
    co_return ok(QStringLiteral("calling ") + shown<CallScreen>()->title());
  }
  if (verb == QLatin1String("call-refused")) {  // the call button gives an error and no call page
    ChatScreen *chat = shown<ChatScreen>();
    auto *button = chat ? chat->findChild<QToolButton *>(QStringLiteral("voiceCall")) : nullptr;
    if (!button) co_return fail(QStringLiteral("no call button"));
    QTest::mouseClick(button, Qt::LeftButton);
    auto refused = until([] { return !talvik::test::snackText(*NavigationService::rootNavigator()).isEmpty(); });
    const bool refusedDone = co_await refused;
    if (!refusedDone) co_return fail(QStringLiteral("no refusal"));
    const QString text = talvik::test::snackText(*NavigationService::rootNavigator(), QLatin1Char(' '));
    auto *page = shown<CallScreen>();
    // A page with exactly two participants would mean that the refused call started after all. A
    // call page with another number of people, such as a group call already running, does not
    // count against the refusal.
    if (page && page->isVisible() && page->state().participants.size() == 2) co_return fail(QStringLiteral("a second call page"));
    co_return ok(QStringLiteral("refused ") + text);
  }
  if (verb == QLatin1String("group")) {  // the group call page: its title and the people it shows
    auto showsAll = until([] {
      auto *page = shown<CallScreen>();
      // Three tiles are the least that counts as a group, and the page must also be connected.
      return page && page->view()->tiles().size() >= 3 && page->state().connected;
    });
    const bool showsAllDone = co_await showsAll;
    auto *page = shown<CallScreen>();
    if (!page) co_return fail(QStringLiteral("no call page"));
    // Collected before the outcome is checked, so that a failure can name the people who did
    // appear.
    QStringList labels;
    for (const CallTile &t : page->view()->tiles()) labels << t.label;
    if (!showsAllDone) co_return fail(QStringLiteral("shows ") + labels.join(QLatin1Char(',')));
    // Sorting makes the reply independent of the tile order: labels Dayo, Ada, Bola are answered
    // as "Ada,Bola,Dayo" after the title.
    labels.sort();
    co_return ok(page->view()->topTitle() + QStringLiteral(": ") + labels.join(QLatin1Char(',')));
  }
  if (verb == QLatin1String("rings")) {  // the incoming prompt shows and its ringtone plays
    auto ringing = until([] {
      auto *prompt = shown<IncomingCallPrompt>();
      auto *tone = prompt ? prompt->ringtone() : nullptr;
      return tone && tone->playing();
    });
    const bool ringingDone = co_await ringing;
    // Tells a prompt whose ringtone does not play from no prompt at all.
    if (!ringingDone) co_return fail(shown<IncomingCallPrompt>() ? QStringLiteral("silent prompt") : QStringLiteral("no prompt"));
    co_return ok(QStringLiteral("rings ") + shown<IncomingCallPrompt>()->findChild<QLabel *>(QStringLiteral("promptTitle"))->text());
  }
  if (verb == QLatin1String("accept")) {
    auto *prompt = shown<IncomingCallPrompt>();
    auto *accept = prompt ? prompt->findChild<QAbstractButton *>(QStringLiteral("promptAccept")) : nullptr;
    if (!accept) co_return fail(QStringLiteral("no Accept"));
    // The clock starts before the click, so the time "first-audio" reports includes all the work
    // that accepting sets off.
    noteAnswered();
    QTest::mouseClick(accept, Qt::LeftButton);
    auto inCall = until([] { return shown<CallScreen>() != nullptr; });
    const bool inCallDone = co_await inCall;
    if (!inCallDone) co_return fail(QStringLiteral("no call page"));
    co_return ok(QStringLiteral("in call ") + shown<CallScreen>()->title());
  }
  if (verb == QLatin1String("timer")) {  // the call's duration counts
    // Asks for a full second of elapsed time, which a page that merely opened with a duration of
    // zero does not have.
    auto counting = until([] { return shown<CallScreen>() && shown<CallScreen>()->elapsed() >= 1s; });
    const bool countingDone = co_await counting;
    if (!countingDone) co_return fail(QStringLiteral("no running duration"));
    // The page holds its media room: the token route let this participant in.
    auto joined = until([] { return shown<CallScreen>() && shown<CallScreen>()->state().connected; });
    const bool joinedDone = co_await joined;
    if (!joinedDone) co_return fail(QStringLiteral("no media room: ") + shown<CallScreen>()->state().problemText.value_or(QString()));
    co_return ok(QStringLiteral("timer runs"));
  }
  if (verb == QLatin1String("end")) {
    auto *page = shown<CallScreen>();
    auto *end = page ? page->findChild<QToolButton *>(QStringLiteral("callEnd")) : nullptr;
    if (!end) co_return fail(QStringLiteral("no End"));
    QTest::mouseClick(end, Qt::LeftButton);
    auto gone = until([] { return shown<CallScreen>() == nullptr; });
    const bool goneDone = co_await gone;
    if (!goneDone) co_return fail(QStringLiteral("the call page stayed"));
    co_return ok(QStringLiteral("ended"));
  }
  if (verb == QLatin1String("closed")) {  // the call page went away by itself
    // Unlike "end" this clicks nothing. It succeeds at once when no call page is open, so it
    // proves something only after an earlier command has seen one.
    auto gone = until([] { return shown<CallScreen>() == nullptr; });
    const bool goneDone = co_await gone;
    if (!goneDone) co_return fail(QStringLiteral("the call page stayed"));
    co_return ok(QStringLiteral("closed"));
  }
  if (verb == QLatin1String("sees")) {  // sees <text>: a message of the open conversation says it
    // Taken from the raw line, because joining words again would lose repeated spaces. The whole
    // message must equal this text; a message that merely contains it does not match.
    const QString text = line.section(QLatin1Char(' '), 1);
    auto seen = until([text] {
      ChatScreen *chat = shown<ChatScreen>();
      if (!chat) return false;
      for (int row = 0; row < chat->messageModel()->rowCount(); ++row)
        if (const MessageModel *m = chat->messageModel()->messageAt(row); m && m->text == text) return true;
      return false;
    });
    const bool seenDone = co_await seen;
    if (!seenDone) co_return fail(QStringLiteral("no message ") + text);
    co_return ok(QStringLiteral("sees ") + text);
  }
  if (verb == QLatin1String("history")) {  // the newest row of the call history
    kit::detach(NavigationService::openCallHistory(), QStringLiteral("peer"));
    // The first tile must have loaded the other person as well, since the reply is built from its
    // title and subtitle.
    auto listed = until([] {
      auto *screen = shown<CallHistoryScreen>();
      return screen && !screen->tiles().isEmpty() && screen->tiles().front()->otherLoaded();
    });
    const bool listedDone = co_await listed;
    if (!listedDone) co_return fail(QStringLiteral("no history"));
    CallHistoryTile *tile = shown<CallHistoryScreen>()->tiles().front();
    // Keeps the first two parts of the subtitle: "a · b · c" is answered as "a · b".
    co_return ok(tile->title() + QStringLiteral(" | ") + tile->subtitle().section(QStringLiteral(" · "), 0, 1));
  }
  // Verbs handled above take precedence over those of realMediaStep, which returns no value for a
  // verb it does not know. Only then is the command reported as unknown.
  auto media = realMediaStep(line);
  std::optional<QString> mediaAnswer = co_await media;
  if (mediaAnswer) co_return *mediaAnswer;
  co_return fail(QStringLiteral("unknown command ") + verb);
}

// The microphone flag matters only with real media; the scripted room ignores it.
int runCaller(bool realMedia, bool microphone = true) {
  // With animations off, the steps need not wait out page transitions.
  kit::Motion::setEnabled(false);
  Caller &c = caller();
  kit::Platform platform = peerPlatform();
  // No speaker here: a player that plays the ring tone silently, so the test can tell it rings.
  c.audio = std::make_shared<kit::fakes::FakeAudioPlayback>();
  c.audio->sources.insert(QUrl::fromLocalFile(AppAssets::path(QStringLiteral("sounds/talvik_ringback.wav"))), 6000);
  // With real media c.media stays null, and "signin" relies on that to skip setting the scripted
  // identity.
  if (realMedia) {
    // The call's media go through the media server: a test tone and pattern in, nothing out.
    platform.mediaRoom = host::media::makeMediaRoomFacility({.testSources = true, .testMicrophone = microphone});
  } else {
    // The call's media come from a scripted room: this test follows the signalling and the pages.
    c.media = std::make_shared<kit::fakes::FakeMediaRoomFacility>();
    // The app and Caller share this one object, so the identity that "signin" writes into its
    // script is the one the app's room uses.
    platform.mediaRoom = c.media;
  }
  platform.audioPlayback = c.audio;
  // The app gets the address of a local variable, so platform must outlive all its use; it does
  // because serveAppSteps runs before this function returns.
  AppCloud::usePlatform(&platform);
  // Awaited before the app is served, so that it finds onboarding already completed when it
  // starts.
  kit::test::await(kit::Preferences::instance().setBool(QStringLiteral("onboardingComplete"), true));
  QWidget view;
  c.window = &view;
  // Recording begins before the app is served, so early snack bar texts are kept for later
  // commands and failure replies.
  recordSnackTexts(&view);
  return serveAppSteps(view, answer);
}

}  // namespace

QString signedUpCaller(talvik::test::CloudTestbed &bed, const QString &login, const QString &name, const QString &username) {
  const QString uid = signedUpPerson(bed, login, name, username);
  // Merging adds the uid and keeps whatever else the user's document already holds.
  kit::test::await(bed.admin().doc("users/" + uid).set(kit::Map{{"uid", uid}}, cloud::SetOptions::mergeAll()));
  return uid;
}

talvik::test::PeerProcess::Options mediaPeer(talvik::test::CloudTestbed &bed, bool microphone) {
  // The peers share one GStreamer registry, so that only the first of them scans the plug-ins.
  QProcessEnvironment env;
  // GStreamer reads the path of its registry file from this variable. The file lies in the generic
  // cache location, which does not depend on the application's name.
  env.insert(QStringLiteral("GST_REGISTRY_1_0"),
             QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/talvik-gstreamer-registry.bin"));
  // These names select the child entry point, so they must match the ones the test registers for
  // the two real media mains.
  return {bed.folder(), microphone ? QStringLiteral("mediaServerCaller") : QStringLiteral("mediaServerCallerWithoutMicrophone"), {}, {}, env};
}

QString signIn(talvik::test::PeerProcess &peer, const QString &login) {
  // No command is sent before the peer has said "ready". A timeout and a different line both end
  // as "not ready".
  if (peer.waitForLine(QStringLiteral("ready"), answerPatienceMs) != std::optional<QString>(QStringLiteral("ready")))
    return QStringLiteral("not ready");
  // The peer splits this command at spaces, so neither the e-mail nor the password may contain
  // one.
  return told(peer, QStringLiteral("signin ") + talvik::test::CloudTestbed::emailOf(login) + QLatin1Char(' ') +
                        talvik::test::CloudTestbed::passwordOf(login));
}

// The braces evaluate from left to right, so the accounts are created in the order Ada, Bola,
// Dayo, and all three uids exist before the chat names them.
Family familyGroup(talvik::test::CloudTestbed &bed) {
  Family f{signedUpCaller(bed, "ada", "Ada", "ada"), signedUpCaller(bed, "bola", "Bola", "bola_b"),
           signedUpCaller(bed, "dayo", "Dayo", "dayo_d")};
  // Its id is "fam", so a peer reaches it with "open-chat fam". Ada alone is listed as an admin,
  // which makes hers the side for commands that need a group admin.
  kit::test::await(bed.admin().doc("chats/fam").set({{"participants", kit::List{f.ada, f.bola, f.dayo}},
                                                      {"admins", kit::List{f.ada}},
                                                      {"isGroup", true},
                                                      {"groupName", "Family"},
                                                      {"createdBy", f.ada}}));
  return f;
}

// A child process starts from a function without arguments, so each combination of runCaller's
// flags has its own entry point.
int callerMain() { return runCaller(false); }
int realMediaCallerMain() { return runCaller(true); }
// The same real media room without a test microphone, the situation the "no-microphone" command
// looks for on the call page.
int realMediaCallerWithoutMicrophoneMain() { return runCaller(true, false); }

}  // namespace call_acceptance
