#pragma once
// One person at the app in a process of their own, driven through the call screens by the test's lines.

#include <QString>
#include <QStringList>

#include <optional>

#include "kit/task.h"
#include "support/peer_process.h"

class QWidget;

namespace talvik::test {
class CloudTestbed;
}

namespace call_acceptance {

// The test's side: someone signed up whose user document carries their uid, as the app's sign-up
// writes it (a conversation opened by its id knows whom to call from it).
QString signedUpCaller(talvik::test::CloudTestbed &bed, const QString &login, const QString &name, const QString &username);

// Ada, Bola and Dayo signed up, in the group chat "fam" named Family that Ada runs.
struct Family {
  QString ada, bola, dayo;
};
Family familyGroup(talvik::test::CloudTestbed &bed);

// A person's app in a process of its own over the bed's cloud folder whose calls go through the media
// server (the TALVIK_TEST_CHILD "mediaServerCaller", which runs realMediaCallerMain()); without a
// microphone, "mediaServerCallerWithoutMicrophone" (realMediaCallerWithoutMicrophoneMain()).
talvik::test::PeerProcess::Options mediaPeer(talvik::test::CloudTestbed &bed, bool microphone = true);
// Waits for the peer to be ready and signs `login` in; the peer's answer.
QString signIn(talvik::test::PeerProcess &peer, const QString &login);

// The call's media from a scripted room.
int callerMain();
// The call's media through the media server, with a test tone and pattern for microphone and camera.
int realMediaCallerMain();
// The same on a computer without a microphone.
int realMediaCallerWithoutMicrophoneMain();

// The steps that look at the media themselves (what is heard and seen, moderation, rejoins); none for
// any other line. They read the snack bars of `window`, recorded from the start.
void recordSnackTexts(QWidget *window);
// Notes the moment this side answered a call, for the "first-audio" step.
void noteAnswered();
QStringList snacksSeen();
kit::Task<std::optional<QString>> realMediaStep(QString line);
}  // namespace call_acceptance
