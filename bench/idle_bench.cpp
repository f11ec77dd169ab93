// The app's own cost at rest: a signed-in app with a lived-in account, its window shown, left alone.
//
// The account has 20 chats (two of them groups), statuses from five people it follows, a feed of 200
// posts, a funded wallet with a history of transfers made through the wallet's routes, a business with
// the goods its counter sells, and staff rights for the console. The app runs in a process of its own
// (the acceptance tests' peer, motion on as in the product); on each of the home's pages, in an open
// chat, on the business page and on the console's dashboard it is left alone for the quiet span, and
// per page this prints:
//   cpu_pct        the app process's share of one core over the span, from /proc
//   wakeups_per_s  context switches a second, voluntary and involuntary, over all its threads
//   rss_mb         resident memory at the end of the span
//   live_queries, timers, active_timers, scheduled_calls   what the app holds alive on that page
//   host_busy_pct, host_steal_pct                           the machine's load beside the figure
// then the worst page's idle_cpu_pct and idle_wakeups_per_s and the largest idle_rss_mb.
//   idle_bench [--seconds N] [--trace] [--app-platform xcb] [--only PAGE]
// --trace has the app count the timer events and paints it handles during each span, by receiver, and
// prints each thread's wake-ups. --app-platform runs the app on another Qt platform than offscreen (xcb
// with the bench under xvfb-run, as the product draws).

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QRandomGenerator>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "app/shell/home/home_tabs.h"
#include "app/shell/navigation/navigation_service.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/local_cloud.h"
#include "cloud/local/store/server_transaction.h"
#include "engine/platform_dispatcher.h"
#include "kit/json.h"
#include "kit/live_counts.h"
#include "support/acceptance_steps.h"
#include "support/bench_report.h"
#include "support/chat_peer.h"
#include "support/proc_usage.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace talvik::test::acceptance;

namespace {

// ---- the app's side ----

// Counts what the app handles while a span runs: timer events and paints, by the receiver's class (and
// the name of a named object), and the kit timers' fires by the object that owns them.
class EventCounter : public QObject {
 public:
  QHash<QString, int> timers, paints;
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Timer) ++timers[describe(watched)];
    else if (event->type() == QEvent::Paint) ++paints[describe(watched)];
    return false;
  }
  static QString describe(QObject *o) {
    QString d = QString::fromLatin1(o->metaObject()->className());
    if (!o->objectName().isEmpty()) d += u'#' + o->objectName();
    if (QObject *p = o->parent()) d += u" in "_s + QString::fromLatin1(p->metaObject()->className());
    return d;
  }
  static QString top(const QHash<QString, int> &counts) {
    QList<std::pair<int, QString>> list;
    for (auto it = counts.begin(); it != counts.end(); ++it) list.push_back({it.value(), it.key()});
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList out;
    for (int i = 0; i < std::min<int>(12, list.size()); ++i) out << u"%1x %2"_s.arg(list[i].first).arg(list[i].second);
    return out.join(u" | "_s);
  }
};

EventCounter &counter() {
  static EventCounter c;
  return c;
}

template <class W>
W *shown() {
  return shownIn<W>(peerAppWindow());
}

kit::Task<QString> answer(QString line) {
  const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
  const QString verb = words.value(0);
  auto common = commonStep(words);
  std::optional<QString> said = co_await common;
  if (said) co_return *said;
  if (verb == "tab"_L1) {  // tab <index>: that page of the home, over nothing else
    if (kit::Navigator *nav = kit::Navigator::root()) nav->popToFirst();
    HomeTabs::select(words.value(1).toInt());
    co_return ok(HomeTabs::pathOf(HomeTabs::index().value()));
  }
  if (verb == "chat"_L1) {  // chat <id>: the conversation open
    kit::detach(NavigationService::openChatById(words.value(1)), u"idle"_s);
    co_return ok(u"chat"_s);
  }
  if (verb == "business"_L1) {
    kit::detach(NavigationService::openBusiness(words.value(1)), u"idle"_s);
    co_return ok(u"business"_s);
  }
  if (verb == "console"_L1) {
    kit::detach(NavigationService::openAdminDashboard(), u"idle"_s);
    co_return ok(u"console"_s);
  }
  if (verb == "counts"_L1) {
    const kit::LiveCounts c = kit::liveCounts();
    co_return ok(u"counts %1 %2 %3 %4"_s.arg(c.liveQueries).arg(c.timers).arg(c.activeTimers).arg(c.scheduledCalls));
  }
  if (verb == "trace"_L1) {  // trace start | trace report
    if (words.value(1) == "start"_L1) {
      counter().timers.clear();
      counter().paints.clear();
      qApp->installEventFilter(&counter());
      co_return ok(u"tracing"_s);
    }
    qApp->removeEventFilter(&counter());
    co_return ok(u"timers: "_s + EventCounter::top(counter().timers) + u" || paints: "_s + EventCounter::top(counter().paints));
  }
  co_return fail(u"unknown command "_s + verb);
}

int appMain() {
  kit::Platform platform = peerPlatform();
  AppCloud::usePlatform(&platform);
  kit::test::await(kit::Preferences::instance().setBool(u"onboardingComplete"_s, true));
  QWidget view;
  return serveAppSteps(view, answer);
}

// ---- the bench's side ----

QString newKey() {
  QByteArray raw(16, '\0');
  QRandomGenerator::system()->generate(raw.begin(), raw.end());
  return QString::fromLatin1(raw.toHex());
}

cloud::local::Response route(cloud::local::LocalCloud &cloud, const QString &uid, const QByteArray &method, const QString &path,
                             const kit::Value &body) {
  cloud::local::Request r;
  r.method = method;
  r.path = path;
  r.rawPath = path.toUtf8();
  if (!uid.isEmpty()) {
    const QString token = cloud.accounts().signInWithCustomToken(cloud.accounts().mintCustomToken(uid)).idToken;
    r.headers.append(std::pair<QByteArray, QByteArray>("authorization", "Bearer " + token.toLatin1()));
  }
  r.headers.append(std::pair<QByteArray, QByteArray>("content-type", "application/json"));
  r.body = kit::json::encode(body);
  return kit::test::await(cloud.router().dispatch(r), 60000);
}

// A wallet opened and funded through the bank rail, as a deposit comes in.
bool fund(cloud::local::LocalCloud &cloud, const QString &uid, int naira) {
  const auto account = route(cloud, uid, "GET", u"/api/wallet/virtual-account"_s, {});
  const QString number = account.json ? account.json->asMap().value("accountNumber").asString() : QString();
  const auto sent = route(cloud, {}, "POST", u"/rails/bank/send"_s,
                          kit::Map{{"accountNumber", number}, {"amount", naira}, {"senderName", "Idle Bench"}});
  return sent.status == 200;
}

bool transfer(cloud::local::LocalCloud &cloud, const QString &from, const QString &to, double naira) {
  const QString pin = cloud::local::runServerTransaction(
      cloud.store(), [&](cloud::local::ServerTransaction &tx) { return cloud::local::wallet::issuePinToken(tx, from); });
  const kit::Map body{{"pinClient", "2"}, {"pinToken", pin}, {"recipientUid", to}, {"amount", naira}, {"idempotencyKey", newKey()}};
  return route(cloud, from, "POST", u"/api/wallet/transfer"_s, body).status == 200;
}

struct Account {
  QString me;
  QStringList people;
  QString openChat;
};

Account seed(talvik::test::CloudTestbed &bed) {
  Account a;
  a.me = signedUpPerson(bed, u"ada"_s, u"Ada"_s, u"ada"_s);
  kit::test::await(bed.admin().doc(u"users/"_s + a.me).set({{"uid", a.me}, {"isAdmin", true}}, cloud::SetOptions::mergeAll()));
  for (int i = 0; i < 18; ++i) {
    const QString login = u"friend%1"_s.arg(i);
    const QString uid = signedUpPerson(bed, login, u"Friend %1"_s.arg(i), login);
    kit::test::await(bed.admin().doc(u"users/"_s + uid).set({{"uid", uid}}, cloud::SetOptions::mergeAll()));
    a.people << uid;
  }
  const QDateTime now = kit::Clock::nowUtc();
  // 18 conversations with a friend each and two groups, each with a short history.
  for (int i = 0; i < 20; ++i) {
    const QString chatId = u"chat%1"_s.arg(i, 2, 10, QLatin1Char('0'));
    const bool group = i >= 18;
    kit::List participants{a.me};
    if (group)
      for (int k = 0; k < 6; ++k) participants.push_back(a.people.at((i * 3 + k) % a.people.size()));
    else
      participants.push_back(a.people.at(i));
    kit::Map chat{{"participants", participants},
                  {"isGroup", group},
                  {"lastMessage", u"see you at the market later"_s},
                  {"lastMessageTime", kit::isoUtc(now.addSecs(-600 * i - 60))},
                  {"lastMessageSenderId", participants.at(1).asString()}};
    if (group) {
      chat.insert(u"groupName"_s, i == 18 ? u"Family"_s : u"Market traders"_s);
      chat.insert(u"admins"_s, kit::List{a.me});
      chat.insert(u"createdBy"_s, a.me);
    }
    kit::test::await(bed.admin().doc(u"chats/"_s + chatId).set(chat));
    talvik::bench::seedMessages(bed, a.me, participants.at(1).asString(), 40, chatId);
  }
  a.openChat = u"chat00"_s;
  // Statuses from five people Ada follows.
  auto statuses = bed.admin().batch();
  for (int i = 0; i < 5; ++i) {
    const QString owner = a.people.at(i);
    const QDateTime at = kit::Clock::now().addSecs(-300 * (i + 1));
    statuses.set(bed.admin().doc(u"users/%1/following/%2"_s.arg(a.me, owner)), {{"uid", owner}, {"createdAt", kit::isoLocal(at)}});
    statuses.set(bed.admin().doc(u"userStories/s%1"_s.arg(i)),
                 {{"ownerId", owner}, {"ownerName", u"Friend %1"_s.arg(i)}, {"text", u"A status of a few words, number %1."_s.arg(i)},
                  {"backgroundColor", "#00405c"}, {"backgroundColor2", "#007aae"}, {"textAlign", "center"},
                  {"fontStyle", "classic"}, {"createdAt", kit::isoLocal(at)}, {"expiresAt", kit::isoLocal(at.addSecs(86400))},
                  {"viewCount", 0}, {"allowRepost", true}, {"repostCount", 0}, {"active", true}});
  }
  kit::test::await(statuses.commit());
  // A feed of 200 posts by the friends.
  auto posts = bed.admin().batch();
  for (int i = 0; i < 200; ++i) {
    const QString author = a.people.at(i % a.people.size());
    posts.set(bed.admin().doc(u"feedPosts/p%1"_s.arg(i, 4, 10, QLatin1Char('0'))),
              {{"authorId", author}, {"authorName", u"Friend %1"_s.arg(i % a.people.size())}, {"authorPhotoUrl", ""},
               {"text", u"Fresh bread at the market today, open until six. Post %1."_s.arg(i)},
               {"createdAt", kit::isoUtc(now.addSecs(-170 * qint64(i) - 60))}, {"likeCount", qint64(i % 50)},
               {"commentCount", qint64(i % 7)}, {"repostCount", qint64(i % 3)}, {"active", true}});
  }
  kit::test::await(posts.commit());
  // A wallet with a history: a deposit and transfers both ways, through the routes.
  cloud::local::LocalCloud &cloud = bed.cloud();
  bool paid = fund(cloud, a.me, 50000) && fund(cloud, a.people.at(0), 50000);
  for (int i = 0; i < 12 && paid; ++i)
    paid = transfer(cloud, i % 2 ? a.people.at(0) : a.me, i % 2 ? a.me : a.people.at(0), 250.0 + 75 * i);
  if (!paid) std::fprintf(stderr, "idle_bench: the wallet's history was not made\n");
  // A business whose counter sells a shelf of goods.
  auto shelf = bed.admin().batch();
  shelf.set(bed.admin().doc(u"businessProfiles/"_s + a.me), {{"businessName", "Ada Stores"}, {"ownerId", a.me}});
  for (int i = 0; i < 40; ++i)
    shelf.set(bed.admin().doc(u"businessProfiles/%1/menu/item%2"_s.arg(a.me).arg(i, 3, 10, QLatin1Char('0'))),
              {{"name", u"Product %1"_s.arg(i)}, {"priceKobo", qint64(50000 + 1250 * i)}, {"sku", u"SKU%1"_s.arg(i)},
               {"available", true}, {"kind", "good"}, {"trackStock", true}, {"stockQty", 10 + i},
               {"stockUpdatedAt", "2026-01-15T10:00:00.000Z"}});
  kit::test::await(shelf.commit());
  return a;
}

struct PageFigures {
  QString name;
  double cpuPct = 0, wakeupsPerS = 0, rssMb = 0;
  QString counts;
  talvik::bench::HostLoad host;
  int threads = 0;
};

// Each thread's name and context switches, by thread id.
QHash<QString, std::pair<QString, qint64>> threadSwitches(qint64 pid) {
  QHash<QString, std::pair<QString, qint64>> out;
  const QString tasks = u"/proc/%1/task"_s.arg(pid);
  for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks + u'/' + tid + u"/comm"_s);
    if (!comm.open(QIODevice::ReadOnly)) continue;
    out.insert(tid, {QString::fromUtf8(comm.readAll().trimmed()), talvik::bench::contextSwitches(pid, tid)});
  }
  return out;
}

// The app left alone on its current page: first `settle` for what the page loads and animates, then
// the quiet span.
PageFigures measure(talvik::test::PeerProcess &app, const QString &name, int seconds, bool trace) {
  using namespace talvik::bench;
  const qint64 pid = app.process().processId();
  QThread::sleep(5);
  PageFigures f;
  f.name = name;
  f.counts = told(app, u"counts"_s).section(u' ', 2);
  if (trace) told(app, u"trace start"_s);
  const auto threadsBefore = threadSwitches(pid);
  const HostTicks hostBefore = HostTicks::now();
  const double cpuBefore = cpuSeconds(pid);
  QElapsedTimer span;
  span.start();
  QThread::sleep(seconds);
  const double s = span.elapsed() / 1000.0;
  f.cpuPct = 100.0 * (cpuSeconds(pid) - cpuBefore) / s;
  // Per thread: a pool's thread that ends during the span takes its count with it.
  const auto threadsAfter = threadSwitches(pid);
  qint64 switches = 0;
  for (const auto &[tid, t] : threadsAfter.asKeyValueRange()) switches += t.second - threadsBefore.value(tid).second;
  f.wakeupsPerS = double(switches) / s;
  f.host = HostLoad::between(hostBefore, HostTicks::now());
  f.rssMb = rssMb(pid);
  f.threads = threadCount(pid);
  const QStringList c = f.counts.split(u' ');
  std::printf("page[%s]: cpu_pct %.2f wakeups_per_s %.1f rss_mb %.1f live_queries %s timers %s active_timers %s "
              "scheduled_calls %s threads %d host_busy_pct %.1f host_steal_pct %.1f\n",
              qPrintable(name), f.cpuPct, f.wakeupsPerS, f.rssMb, qPrintable(c.value(0)), qPrintable(c.value(1)),
              qPrintable(c.value(2)), qPrintable(c.value(3)), f.threads, f.host.busyPct, f.host.stealPct);
  if (trace) {
    std::printf("trace[%s]: %s\n", qPrintable(name), qPrintable(told(app, u"trace report"_s)));
    // Which threads woke: the switches of each over the span, by the thread's name.
    QMap<QString, qint64> byName;
    for (const auto &[tid, t] : threadsAfter.asKeyValueRange()) byName[t.first] += t.second - threadsBefore.value(tid).second;
    QStringList woke;
    for (const auto &[n, count] : byName.asKeyValueRange())
      if (count > 0) woke << u"%1 %2"_s.arg(n).arg(double(count) / s, 0, 'f', 1);
    std::printf("threads[%s]: %s\n", qPrintable(name), qPrintable(woke.join(u" | "_s)));
  }
  std::fflush(stdout);
  return f;
}

}  // namespace

int main(int argc, char **argv) {
  if (qEnvironmentVariable("TALVIK_TEST_CHILD") == "idleApp"_L1) {
    engine::PlatformDispatcher app(argc, argv);
    return appMain();
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  talvik::bench::useOwnProfile();
  QApplication qapp(argc, argv);
  const QStringList args = qapp.arguments();
  int seconds = 30;
  if (const int at = args.indexOf(u"--seconds"_s); at > 0) seconds = std::max(1, args.value(at + 1).toInt());
  const bool trace = args.contains(u"--trace"_s);
  // --only NAME: measure that page alone (a home path such as /chats, or chat, business, console).
  QString only;
  if (const int at = args.indexOf(u"--only"_s); at > 0) only = args.value(at + 1);
  QProcessEnvironment appEnvironment;
  if (const int at = args.indexOf(u"--app-platform"_s); at > 0) appEnvironment.insert(u"QT_QPA_PLATFORM"_s, args.value(at + 1));

  talvik::test::CloudTestbed bed(talvik::test::CloudTestbedOptions{false, true, {}});
  const Account account = seed(bed);
  talvik::test::PeerProcess app({bed.folder(), u"idleApp"_s, {}, {}, appEnvironment});
  if (!app.start() || !atHome(app, u"ada"_s).startsWith(u"ok "_s)) {
    std::fprintf(stderr, "idle_bench: the app did not reach the home\n");
    return 1;
  }
  std::printf("seconds: %d\n", seconds);
  std::printf("platform: %s\n", qPrintable(appEnvironment.value(u"QT_QPA_PLATFORM"_s, u"offscreen"_s)));
  std::vector<PageFigures> pages;
  for (int tab = 0; tab < HomeTabs::count; ++tab) {
    const QString path = told(app, u"tab %1"_s.arg(tab));
    if (!path.startsWith(u"ok "_s)) {
      std::fprintf(stderr, "idle_bench: tab %d: %s\n", tab, qPrintable(path));
      continue;
    }
    if (!only.isEmpty() && path.section(u' ', 1) != only) continue;
    pages.push_back(measure(app, path.section(u' ', 1), seconds, trace));
  }
  for (const auto &[command, name] : {std::pair{u"chat "_s + account.openChat, u"chat"_s},
                                      std::pair{u"business "_s + account.me, u"business"_s},
                                      std::pair{u"console"_s, u"console"_s}}) {
    if (!only.isEmpty() && name != only) continue;
    told(app, u"tab 0"_s);
    const QString opened = told(app, command);
    if (!opened.startsWith(u"ok "_s)) {
      std::fprintf(stderr, "idle_bench: %s: %s\n", qPrintable(name), qPrintable(opened));
      continue;
    }
    pages.push_back(measure(app, name, seconds, trace));
  }
  told(app, u"top"_s);
  app.finish();
  if (pages.empty()) return 1;
  double cpu = 0, wakeups = 0, rss = 0;
  for (const PageFigures &p : pages) {
    cpu = std::max(cpu, p.cpuPct);
    wakeups = std::max(wakeups, p.wakeupsPerS);
    rss = std::max(rss, p.rssMb);
  }
  std::printf("idle_cpu_pct: %.2f\n", cpu);
  std::printf("idle_wakeups_per_s: %.1f\n", wakeups);
  std::printf("idle_rss_mb: %.1f\n", rss);
  talvik::bench::goal("idle_cpu_pct under 1 on every page", cpu < 1.0);
  talvik::bench::goal("idle_wakeups_per_s under 50", wakeups < 50);
  talvik::bench::goal("idle_rss_mb under 250", rss < 250);
  return 0;
}
