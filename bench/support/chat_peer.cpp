/*
 * Measures how long a chat message takes from one app process to the screen of another. startPeers
 * launches the running executable twice with "--peer" arguments, which peerMain reads to sign in,
 * open the conversation and report "ready". timeDeliveries then drives both over lines of text: a
 * command reaches peerCommand in the sender, and the receiver answers from its paint callback once
 * the row has been drawn. Both stamp their lines with nowNs, so the parent can subtract a time
 * taken in one process from a time taken in the other. The seeding functions wait for their
 * writes, so the documents are in place when they return.
 */
#include "chat_peer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <utility>

#include "app/app_scope.h"
#include "app/people/user_model.h"
#include "app/chat/conversation/chat_message_list.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/common/app_cloud.h"
#include "app/chat/chat_service.h"
#include "cloud/auth/auth.h"
#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/platform.h"
#include "kit/platform_fakes.h"
#include "kit/secure_store.h"
#include "kit/task.h"
#include "kit/ui/navigator.h"
#include "support/app_screen.h"
#include "support/wait.h"

using namespace Qt::StringLiterals;
using talvik::test::CloudTestbed;
using talvik::test::PeerCommands;
using talvik::test::PeerProcess;

namespace talvik::bench {

// The steady clock does not jump when the wall clock is set. A single value means nothing as a
// date; only differences count.
qint64 nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double msSince(qint64 startNs) { return double(nowNs() - startNs) / 1e6; }

// Picks an actual sample, without interpolating: the index p × (n - 1) is rounded to the nearest.
// With 20 values and p = 0.95 that is 18.05, so index 18, the second largest; with two values the
// median is the larger one. The vector is taken by value because it is sorted here, and an empty
// one gives -1.
double percentile(std::vector<double> values, double p) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const size_t at = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
  return values[at];
}

void useOwnProfile() {
  // Static, so the folder outlives this call and the variables set below point at something real
  // until the process exits.
  static QTemporaryDir profile;  // removed when the bench ends
  for (const char *sub : {"home", "data", "config", "cache", "state", "runtime"}) QDir().mkpath(profile.path() + "/" + sub);
  // The XDG rules require the runtime directory to be open to its owner alone.
  QFile::setPermissions(profile.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("HOME", (profile.path() + "/home").toLocal8Bit());
  for (const auto &[name, sub] : {std::pair{"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"},
                                  {"XDG_CACHE_HOME", "cache"}, {"XDG_STATE_HOME", "state"},
                                  {"XDG_RUNTIME_DIR", "runtime"}})
    qputenv(name, (profile.path() + "/" + sub).toLocal8Bit());
  // The inherited address would lead out of the temporary profile to the user's own session bus.
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  // A platform already chosen in the environment wins; otherwise no display is needed.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The target becomes the parent and deletes the timer with itself, so callers can create one with
// new and keep no pointer.
PaintTimer::PaintTimer(QWidget *target, std::function<void(double ms)> painted) : QObject(target), done(std::move(painted)) {
  target->installEventFilter(this);
}

// Sends the paint event to the widget a second time, from inside the filter, and times that call.
// The nested delivery comes through this filter too; inside lets it pass, and without it the call
// would recurse without end. Returning true stops the outer delivery, which would otherwise paint
// the widget again. done runs after the paint, so its own work is not in the figure.
bool PaintTimer::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::Paint || inside) return false;
  inside = true;
  const qint64 start = nowNs();
  QCoreApplication::sendEvent(watched, event);
  inside = false;
  done(msSince(start));
  return true;
}

// Not every row holds a message, so a row count above zero is not enough. The search starts at the
// newest end.
bool hasMessageRow(const ChatMessageListModel *model) {
  for (int r = model->rowCount() - 1; r >= 0; --r)
    if (model->messageAt(r)) return true;
  return false;
}

// The user documents are merged, which keeps fields they already have; the chat document is
// written whole.
void seedChat(CloudTestbed &bed, const QString &ada, const QString &bola, const QString &chatId) {
  const auto user = [&](const QString &uid, const QString &name) {
    const kit::Map fields{{"displayName", name}, {"username", name.toLower()}, {"usernameLower", name.toLower()}};
    kit::test::await(bed.admin().doc("users/" + uid).set(fields, cloud::SetOptions::mergeAll()));
  };
  user(ada, u"Ada"_s);
  user(bola, u"Bola"_s);
  const kit::Map chat{{"participants", kit::List{ada, bola}}, {"isGroup", false}};
  kit::test::await(bed.admin().doc("chats/" + chatId).set(chat));
}

// Sender, length and words depend only on the index, so two runs with the same count seed the same
// conversation, apart from the times.
void seedMessages(CloudTestbed &bed, const QString &ada, const QString &bola, int count, const QString &chatId) {
  static const QStringList words = {u"ok"_s,   u"see"_s,     u"you"_s, u"at"_s,      u"the"_s,    u"market"_s,
                                    u"later"_s, u"tomorrow"_s, u"and"_s, u"bring"_s, u"the"_s,    u"receipts"_s,
                                    u"please"_s, u"thanks"_s, u"when"_s, u"is"_s,     u"the"_s,    u"meeting"_s};
  const QDateTime newest = kit::Clock::now().addSecs(-60);
  constexpr int perBatch = 500;
  for (int from = 0; from < count; from += perBatch) {
    auto batch = bed.admin().batch();
    for (int i = from; i < std::min(count, from + perBatch); ++i) {
      // Runs of three: messages 0 to 2 are Ada's, 3 to 5 Bola's, 6 to 8 Ada's again.
      const bool byAda = (i / 3) % 2 == 0;
      // Every eleventh message has 60 words, the rest 3 to 14: message 5 gets 3 + 35 % 12 = 14.
      const int length = i % 11 == 0 ? 60 : 3 + (i * 7) % 12;
      QStringList text;
      // A step of 5 through 18 entries visits each position once before it comes round again.
      for (int w = 0; w < length; ++w) text << words.at((i + w * 5) % words.size());
      // The highest index is the newest and each earlier message is 170 s older: of 1,000
      // messages, the first lies 999 × 170 = 169,830 s before the last, about 47 hours.
      const QDateTime at = newest.addSecs(-170 * qint64(count - 1 - i));
      // Padding to five digits keeps the ids in the same order as the times for up to 100,000
      // messages.
      batch.set(bed.admin().doc(QStringLiteral("chats/%1/messages/m%2").arg(chatId).arg(i, 5, 10, QLatin1Char('0'))),
                {{"senderId", byAda ? ada : bola},
                 {"senderDisplayName", byAda ? "Ada" : "Bola"},
                 {"text", text.join(QLatin1Char(' '))},
                 {"timestamp", kit::isoLocal(at)},
                 {"serverTime", kit::Timestamp::fromDateTime(at)},
                 {"type", "text"},
                 {"status", i < count - 5 ? "read" : "sent"}});
    }
    kit::test::await(batch.commit());
  }
}

// The builder writes to a local variable through a reference, so it has to run before this
// function returns. If it has not run, the result is null, which peerMain checks for.
ChatScreen *pushChat(kit::Navigator &nav, const QString &otherUid, const QString &otherName,
                     const std::function<void(ChatScreen *)> &made, const QString &chatId) {
  ChatScreen *screen = nullptr;
  const UserModel other = UserModel::fromMap({{"uid", otherUid}, {"displayName", otherName}});
  talvik::test::pushPage(nav, [&screen, other, made, chatId] {
    screen = new ChatScreen(chatId, other, false);
    made(screen);
    return screen;
  });
  nav.show();
  return screen;
}

namespace {

// What a bench message says: a picture's caption, another message's text.
QString benchLabel(const MessageModel &m) { return m.type == MessageType::image ? m.caption : m.text; }

// "picture <n> <file>": the file sent as a picture captioned "bench <n>", timed from the moment it is
// picked, as the composer hands picked bytes over.
kit::Task<QString> peerPicture(ChatScreen *screen, QStringList words) {
  // The command line was split at spaces, so the path must not contain one.
  QFile file(words.value(2));
  if (!file.open(QIODevice::ReadOnly)) co_return u"error no picture"_s;
  const QByteArray bytes = file.readAll();
  const ChatService service;
  SendMediaOptions options;
  options.caption = u"bench "_s + words.value(1);
  // Taken after the file is read, so the disk is not part of the delivery time. The answer goes
  // out only when sending completes, but it carries this earlier stamp.
  const qint64 at = nowNs();
  auto sending = service.sendImageMessage(screen->chatId(), bytes, options);
  co_await sending;
  co_return QStringLiteral("sent %1 %2").arg(words.value(1)).arg(at);
}

// The line is passed by value so that the coroutine owns it while suspended.
kit::Task<QString> peerCommand(ChatScreen *screen, QString line) {
  const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (words.value(0) == u"picture"_s) {
    auto sending = peerPicture(screen, words);
    QString answer = co_await sending;
    co_return answer;
  }
  if (words.value(0) != u"send"_s) co_return u"error unknown command"_s;
  // The field is filled before the clock starts, so the time begins at the send itself.
  screen->composerField()->setPlainText(u"bench "_s + words.value(1));
  const qint64 at = nowNs();
  auto sending = screen->sendCurrentComposerText();
  co_await sending;
  co_return QStringLiteral("sent %1 %2").arg(words.value(1)).arg(at);
}

}  // namespace

BenchWindow::BenchWindow() {
  nav.resize(windowSize);
  kit::Navigator::setRoot(&nav);
  scope.attach(&nav);
  nav.show();
}

// Looks at the raw arguments, so it can be asked before an application object exists; "--peer"
// must come first.
bool isPeer(int argc, char **argv) { return argc > 1 && QByteArray(argv[1]) == "--peer"; }

// Positions 0 and 1 hold the program and "--peer", so the email is at 2. Missing arguments become
// empty strings.
int peerMain(const QStringList &arguments) {
  const QString email = arguments.value(2), password = arguments.value(3);
  const QString otherUid = arguments.value(4), otherName = arguments.value(5);
  kit::Platform platform;
  // Toasts, links, dialogs and the clipboard are fakes, so a peer leaves the desktop alone.
  platform.toasts = std::make_shared<kit::fakes::FakeToasts>();
  platform.urlLauncher = std::make_shared<kit::fakes::FakeUrlLauncher>();
  platform.connectivity = std::make_shared<kit::fakes::FakeConnectivity>();
  platform.permissions = std::make_shared<kit::fakes::FakePermissions>();
  platform.fileDialogs = std::make_shared<kit::fakes::FakeFileDialogs>();
  platform.clipboard = std::make_shared<kit::fakes::FakeClipboard>();
  platform.secureStore = kit::SecureStore::createDefault();
  platform.cloudFolder = qEnvironmentVariable("TALVIK_CLOUD_DIR");
  platform.cloudUrl = kit::configuredCloudUrl();
  // The platform has to be set before initialize, and sign-in follows both. The pointer is to a
  // local that lives until this function returns.
  AppCloud::usePlatform(&platform);
  kit::test::await(AppCloud::initialize());
  kit::test::await(AppCloud::auth()->signInWithEmailAndPassword(email, password));

  BenchWindow window;
  kit::Navigator &nav = window.nav;

  // The rows are painted again and again; remembering the ids makes each message reported once, at
  // its first paint. The paint callback uses these variables by reference, so they must outlive
  // the screen's painting.
  QSet<QString> reported;
  ChatMessageListModel *model = nullptr;
  QWidget *viewport = nullptr;
  ChatScreen *screen = pushChat(nav, otherUid, otherName, [&](ChatScreen *made) {
    model = made->messageModel();
    viewport = made->messageList()->viewport();
    // Installed while the page is being made, so the first paint is caught too.
    new PaintTimer(viewport, [&](double) {
      // Stamped before the rows are searched, so the search does not lengthen the figure. The
      // duration passed in is unused, because the parent needs a point in time.
      const qint64 at = nowNs();
      auto *view = static_cast<ChatMessageListView *>(viewport->parentWidget());
      // The newest rows, painted in this frame.
      for (int r = model->rowCount() - 1, seen = 0; r >= 0 && seen < 5; --r, ++seen) {
        const MessageModel *m = model->messageAt(r);
        const QString label = m ? benchLabel(*m) : QString();
        // The sender check matters because this peer's own messages also begin with "bench ".
        if (!m || m->senderId != otherUid || !label.startsWith(u"bench "_s) || reported.contains(m->id)) continue;
        // A row scrolled out of sight has not been painted. It stays unreported and is looked at
        // again on the next paint.
        if (!view->visualRect(model->index(r, 0)).intersects(viewport->rect())) continue;
        reported.insert(m->id);
        // Dropping the six characters of "bench " turns "bench 7" into "7".
        PeerCommands::reply(QStringLiteral("painted %1 %2").arg(label.mid(6)).arg(at));
      }
    });
  });
  if (!screen || !talvik::test::waitUntil([&] { return screen->listState() != u"loading"_s; })) {
    PeerCommands::reply(u"error the conversation did not open"_s);
    return 1;
  }
  PeerCommands commands([screen](QString line) { return peerCommand(screen, std::move(line)); });
  PeerCommands::reply(u"ready"_s);
  const int code = commands.exec();
  // Leaves the conversation and runs the work this queues while the window and the variables of
  // the paint callback still exist.
  nav.pop();
  talvik::test::runQueuedWork();
  return code;
}

Peers startPeers(const QString &folder, const QProcessEnvironment &environment, const QString &adaUid,
                 const QString &bolaUid) {
  const QString self = QCoreApplication::applicationFilePath();
  const auto peer = [&](const QString &name, const QString &otherUid, const QString &otherName) {
    return std::make_unique<PeerProcess>(PeerProcess::Options{
        folder, {}, self,
        {u"--peer"_s, CloudTestbed::emailOf(name), CloudTestbed::passwordOf(name), otherUid, otherName}, environment});
  };
  // Each peer signs in as one person and is told the other's uid and name.
  Peers peers{peer(u"ada"_s, bolaUid, u"Bola"_s), peer(u"bola"_s, adaUid, u"Ada"_s)};
  // Over a server the first sign-in and the conversation's first answer take a few round trips more.
  constexpr int readyMs = 60000;
  // Both processes are started before either is waited for, so they load side by side.
  if (!peers.ada->start() || !peers.bola->start() || peers.ada->waitForLine(u"ready"_s, readyMs) != u"ready"_s ||
      peers.bola->waitForLine(u"ready"_s, readyMs) != u"ready"_s) {
    std::fprintf(stderr, "%s: the two app processes did not start\n", qPrintable(QCoreApplication::applicationName()));
    std::exit(1);
  }
  return peers;
}

std::vector<double> timeDeliveries(PeerProcess &from, PeerProcess &to, int sends, const std::function<QString(int)> &command,
                                   const std::function<QString(int)> &label, int timeoutMs) {
  std::vector<double> times;
  for (int i = 0; i < sends; ++i) {
    const auto sent = from.ask(command(i), u"sent "_s, timeoutMs);
    // The space after the label tells "painted 1 " from "painted 10 ".
    const auto painted = to.waitForLine(QStringLiteral("painted %1 ").arg(label(i)), timeoutMs);
    if (!sent || !painted) {
      std::fprintf(stderr, "%s: message %s did not arrive\n", qPrintable(QCoreApplication::applicationName()),
                   qPrintable(label(i)));
      // A lost message adds no sample, so deliver_count can be lower than the number of sends.
      continue;
    }
    // Field 2, counted from zero, is the stamp: "sent 7 5000000" gives 5000000. If the paint is
    // stamped 17500000, the delivery took 12.5 ms.
    const qint64 sentAt = sent->section(QLatin1Char(' '), 2, 2).toLongLong();
    const qint64 paintedAt = painted->section(QLatin1Char(' '), 2, 2).toLongLong();
    times.push_back(double(paintedAt - sentAt) / 1e6);
  }
  return times;
}

// With no samples the three times print as -1 and the count as 0.
void printDeliveries(const std::vector<double> &times) {
  std::printf("deliver_ms: %.1f\n", percentile(times, 0.5));
  std::printf("deliver_min_ms: %.1f\n", percentile(times, 0.0));
  std::printf("deliver_max_ms: %.1f\n", percentile(times, 1.0));
  std::printf("deliver_count: %zu\n", times.size());
  std::fflush(stdout);
}

}  // namespace talvik::bench
