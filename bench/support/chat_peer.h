#pragma once
// What the conversation benches share: seeding a chat with server rights, opening the conversation
// screen with its paints timed, and the peer, an app process of its own signed in with one chat open
// that sends on command and tells when the other person's row is painted. The peer's cloud comes from
// its environment: a folder (TALVIK_CLOUD_DIR) or a server (TALVIK_CLOUD_URL).

#include <QObject>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "app/app_scope.h"
#include "kit/ui/navigator.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"

class ChatMessageListModel;
class ChatScreen;
class QWidget;

namespace talvik::bench {

inline const QSize windowSize(1000, 800);
inline const QString benchChatId = QStringLiteral("bench-chat");

// The root navigator at the benches' window size, with the app's scope over it, shown.
struct BenchWindow {
  kit::Navigator nav;
  AppScope scope;
  BenchWindow();
};

// CLOCK_MONOTONIC: one time line for every process on the machine.
qint64 nowNs();
double msSince(qint64 startNs);
double percentile(std::vector<double> values, double p);

// Points HOME and the XDG folders at a temporary profile of the bench's own, so that preferences and
// caches land there and not in the user's; call before the application object exists.
void useOwnProfile();

// Times every paint of a widget: installed after the widget's own filters it sees the paint event first,
// hands it on through them to the widget, and learns when the paint is done.
class PaintTimer : public QObject {
 public:
  PaintTimer(QWidget *target, std::function<void(double ms)> painted);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  std::function<void(double)> done;
  bool inside = false;
};

bool hasMessageRow(const ChatMessageListModel *model);

// The people's user documents and their chat, as sign-up and the first message leave them.
void seedChat(test::CloudTestbed &bed, const QString &ada, const QString &bola, const QString &chatId = benchChatId);
// `count` messages, the newest a minute ago, a few minutes apart, in runs by one sender, of the lengths
// chats have: mostly a line, now and then a paragraph. All read but the last few.
void seedMessages(test::CloudTestbed &bed, const QString &ada, const QString &bola, int count,
                  const QString &chatId = benchChatId);

// Pushes the conversation onto the navigator; `made` runs once it exists, before it is shown.
ChatScreen *pushChat(kit::Navigator &nav, const QString &otherUid, const QString &otherName,
                     const std::function<void(ChatScreen *)> &made, const QString &chatId = benchChatId);

// The peer's side, for a bench started with "--peer <email> <password> <other uid> <other name>":
// "send <n>" sends "bench <n>" from the composer and answers "sent <n> <ns>"; "picture <n> <file>" sends
// the file as a picture captioned "bench <n>" and answers the same way; when a row "bench <n>" from the
// other person is first painted it says "painted <n> <ns>".
bool isPeer(int argc, char **argv);
int peerMain(const QStringList &arguments);

// Ada's and Bola's apps, each in a process and profile of its own on the cloud that `folder` or
// `environment` (TALVIK_CLOUD_URL) names, both ready; exits when they are not.
struct Peers {
  std::unique_ptr<test::PeerProcess> ada, bola;
};
Peers startPeers(const QString &folder, const QProcessEnvironment &environment, const QString &adaUid,
                 const QString &bolaUid);

// Has `from` run command(i) for i < sends, each time waiting for `to` to paint label(i); the times from
// the send to the paint, in ms. A message that does not arrive within `timeoutMs` is reported and left out.
std::vector<double> timeDeliveries(test::PeerProcess &from, test::PeerProcess &to, int sends,
                                   const std::function<QString(int)> &command, const std::function<QString(int)> &label,
                                   int timeoutMs);
// deliver_ms (the median) and deliver_min_ms, deliver_max_ms, deliver_count.
void printDeliveries(const std::vector<double> &times);

}  // namespace talvik::bench
