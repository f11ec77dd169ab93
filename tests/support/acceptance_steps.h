#pragma once
// What the multi-process acceptance tests share: on the test's side a person ready for the home and
// the peer's answer to a step; on the peer's side the answer lines and the wait for the app.

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QString>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

#include "app/main.h"
#include "app/shell/gates/authenticated_home.h"
#include "app/common/app_cloud.h"
#include "app/talvik_app.h"
#include "cloud/auth/auth.h"
#include "kit/clock.h"
#include "kit/platform.h"
#include "kit/platform_fakes.h"
#include "kit/preferences.h"
#include "kit/secure_store.h"
#include "kit/ui/navigator.h"
#include "kit/task.h"
#include "kit/ui/motion.h"
#include "support/app_screen.h"
#include "support/cloud_testbed.h"
#include "support/peer_process.h"

namespace talvik::test::acceptance {

// Longer than any step's own wait in a peer, so that a peer's "fail ..." is what a test reports.
constexpr int answerPatienceMs = 60000;
// How long one step may take to show its outcome in a peer; generous, so that a loaded machine is only
// slower.
constexpr int stepPatienceMs = 20000;

// Someone whose sign-up is complete, so the gates let them through to the home.
inline QString signedUpPerson(CloudTestbed &bed, const QString &login, const QString &name, const QString &username) {
  const QString uid = bed.ensureAccount(login);
  const kit::Map user{{"displayName", name},
                      {"username", username},
                      {"usernameLower", username},
                      {"email", CloudTestbed::emailOf(login)},
                      {"signupCompletedAt", "2026-01-05T10:00:00.000"},
                      {"welcomePackSeenAt", "2026-01-05T10:00:00.000"}};
  kit::test::await(bed.admin().doc("users/" + uid).set(user));
  return uid;
}

// The peer's answer to `line`; "no answer" when it gives none in time.
inline QString told(PeerProcess &peer, const QString &line) {
  return peer.ask(line, {}, answerPatienceMs).value_or(QStringLiteral("no answer to ") + line);
}

// Brings a started peer to the home of `login`: ready, signed in, at the home. Its last answer, which
// is "ok <uid>" when all went well.
inline QString atHome(PeerProcess &peer, const QString &login) {
  if (peer.waitForLine(QStringLiteral("ready"), answerPatienceMs) != std::optional<QString>(QStringLiteral("ready")))
    return QStringLiteral("not ready");
  const QString in = told(peer, QStringLiteral("signin ") + CloudTestbed::emailOf(login) + QLatin1Char(' ') +
                                    CloudTestbed::passwordOf(login));
  if (!in.startsWith(QStringLiteral("ok "))) return in;
  return told(peer, QStringLiteral("home"));
}

// The id an answer "ok sent <id>" or "ok sees <id> ..." carries.
inline QString idIn(const QString &answer) { return answer.section(QLatin1Char(' '), 2, 2); }

inline QString ok(const QString &what) { return QStringLiteral("ok ") + what; }
inline QString fail(const QString &what) { return QStringLiteral("fail ") + what; }

// Runs the app until `done` holds; false when the time runs out first.
inline kit::Task<bool> until(std::function<bool()> done, int timeoutMs = stepPatienceMs) {
  using namespace std::chrono_literals;
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > timeoutMs) co_return false;
    auto pause = kit::delay(20ms);
    co_await pause;
  }
  co_return true;
}

// The first widget of type W that shows in `window`.
template <class W>
W *shownIn(QWidget *window) {
  for (W *w : window->findChildren<W *>())
    if (w->isVisible()) return w;
  return nullptr;
}

// The first shown W named `name` inside `in`; none without `in`.
template <class W = QWidget>
W *named(QWidget *in, const QString &name) {
  if (!in) return nullptr;
  for (W *w : in->findChildren<W *>(name))
    if (w->isVisible()) return w;
  return nullptr;
}

// The texts of the snack bars on show in every window, "|" between windows.
inline QString snacks() {
  QStringList texts;
  for (QWidget *top : QApplication::topLevelWidgets())
    for (auto *nav : top->findChildren<kit::Navigator *>())
      if (const QString t = snackText(*nav, u' '); !t.isEmpty()) texts << t;
  return texts.join(u'|');
}

// A peer app's platform: fakes for the desktop's services, the file secure store of its profile and the
// cloud the test names. A peer replaces the fakes it drives.
inline kit::Platform peerPlatform() {
  kit::Platform platform;
  platform.toasts = std::make_shared<kit::fakes::FakeToasts>();
  platform.urlLauncher = std::make_shared<kit::fakes::FakeUrlLauncher>();
  platform.connectivity = std::make_shared<kit::fakes::FakeConnectivity>();
  platform.permissions = std::make_shared<kit::fakes::FakePermissions>();
  platform.fileDialogs = std::make_shared<kit::fakes::FakeFileDialogs>();
  platform.clipboard = std::make_shared<kit::fakes::FakeClipboard>();
  platform.secureStore = kit::SecureStore::createDefault();
  platform.cloudFolder = qEnvironmentVariable("TALVIK_CLOUD_DIR");
  platform.cloudUrl = kit::configuredCloudUrl();
  return platform;
}

// The first W that shows anywhere: dialogs and sheets may sit in windows of their own.
template <class W>
W *onScreen() {
  for (QWidget *top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    if (auto *self = qobject_cast<W *>(top)) return self;
    if (W *w = shownIn<W>(top)) return w;
  }
  return nullptr;
}

// Scrolls every scroll area around `target` until it shows within the area and the screen (a peer's
// window reaches past the small screen of the tests); true when it is the widget under its own centre,
// so that a tap there reaches it.
inline bool bringIntoView(QWidget *target) {
  if (!target || !target->isVisible()) return false;
  const QRect screen = target->screen()->geometry();
  for (QWidget *w = target->parentWidget(); w; w = w->parentWidget()) {
    auto *area = qobject_cast<QScrollArea *>(w);
    if (!area) continue;
    const QRect band = QRect(area->viewport()->mapToGlobal(QPoint()), area->viewport()->size()) & screen;
    const QRect at(target->mapToGlobal(QPoint()), target->size());
    int dy = std::max(0, at.bottom() - band.bottom());
    if (at.top() - dy < band.top()) dy = at.top() - band.top();
    int dx = std::max(0, at.right() - band.right());
    if (at.left() - dx < band.left()) dx = at.left() - band.left();
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->value() + dy);
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->value() + dx);
  }
  QWidget *hit = QApplication::widgetAt(target->mapToGlobal(target->rect().center()));
  return hit && (hit == target || target->isAncestorOf(hit));
}

// A tap on `target` as a person gives it: in view first. The app's drag scrolling holds each press back
// and hands it to the widget under the pointer, so a tap on a widget scrolled out of view reaches nothing.
inline kit::Task<bool> tap(QWidget *target) {
  QPointer<QWidget> guarded(target);
  auto shown = until([guarded] { return guarded && guarded->isEnabled() && bringIntoView(guarded); });
  const bool shownDone = co_await shown;
  if (!shownDone || !guarded) co_return false;
  QTest::mouseClick(guarded, Qt::LeftButton, {}, guarded->rect().center());
  co_return true;
}

// A tap on the shown W named `name` inside `in`, found again on each look: a screen that rebuilds its
// content hides and deletes the old widgets and shows the new ones a moment later, so the one found
// before may be gone or never come back on show.
template <class W = QWidget>
kit::Task<bool> tapNamed(QWidget *in, QString name) {
  QPointer<QWidget> within(in);
  QPointer<W> found;
  auto shown = until([within, name, &found] {
    found = within ? named<W>(within, name) : nullptr;
    return found && found->isEnabled() && bringIntoView(found);
  });
  const bool shownDone = co_await shown;
  if (!shownDone || !found) co_return false;
  QTest::mouseClick(found, Qt::LeftButton, {}, found->rect().center());
  co_return true;
}

// A visible push button with `text` in any shown window.
inline QPushButton *buttonOnScreen(const QString &text) {
  for (QWidget *top : QApplication::topLevelWidgets())
    if (top->isVisible())
      if (QPushButton *b = talvik::test::buttonWithText(top, text)) return b;
  return nullptr;
}

// The window a peer's app runs in, once it started.
inline QWidget *&peerAppWindow() {
  static QWidget *window = nullptr;
  return window;
}

// The steps every peer answers alike; none for any other line.
//   signin <e-mail> <password>: "ok <uid>" once signed in
//   home: "ok <uid>" once the home shows
//   top: "ok home" once every page over the home is closed, so that a journey's next step starts there
inline kit::Task<std::optional<QString>> commonStep(QStringList words) {
  const QString verb = words.value(0);
  if (verb == QLatin1String("signin")) {
    auto signingIn = AppCloud::auth()->signInWithEmailAndPassword(words.value(1), words.value(2));
    co_await signingIn;
    co_return ok(AppCloud::currentUid());
  }
  if (verb == QLatin1String("home")) {
    auto home = until([] { return onScreen<AuthenticatedHome>() != nullptr; });
    const bool homeDone = co_await home;
    if (!homeDone) co_return fail(QStringLiteral("no home"));
    co_return ok(onScreen<AuthenticatedHome>()->uid());
  }
  if (verb == QLatin1String("top")) {
    if (kit::Navigator *nav = kit::Navigator::root()) nav->popToFirst();
    auto home = until([] {
      kit::Navigator *nav = kit::Navigator::root();
      return nav && !nav->canPop() && onScreen<AuthenticatedHome>() != nullptr;
    });
    const bool homeDone = co_await home;
    co_return homeDone ? ok(QStringLiteral("home")) : fail(QStringLiteral("pages stayed over the home"));
  }
  co_return std::nullopt;
}

// A peer's app: starts it in `view` and answers the test's lines with `answer` until the input closes;
// 1 when the app did not start.
inline int serveAppSteps(QWidget &view, PeerCommands::Handler answer) {
  peerAppWindow() = &view;
  view.resize(480, 820);
  view.show();
  QWidget *root = kit::test::await(AppMain::run(&view, AppMain::defaultSteps()));
  if (!qobject_cast<TalvikApp *>(root)) {
    PeerCommands::reply(QStringLiteral("error the app did not start"));
    return 1;
  }
  PeerCommands commands(std::move(answer));
  PeerCommands::reply(QStringLiteral("ready"));
  return commands.exec();
}

// A peer's process from start to end: no motion, `platform` (with the peer's own fakes in it) for the
// app, onboarding already seen, and the app in a window of its own answering with `answer`. `window`,
// when given, is told that window.
inline int servePeer(kit::Platform platform, PeerCommands::Handler answer, QWidget **window = nullptr) {
  kit::Motion::setEnabled(false);
  AppCloud::usePlatform(&platform);
  kit::test::await(kit::Preferences::instance().setBool(QStringLiteral("onboardingComplete"), true));
  QWidget view;
  if (window) *window = &view;
  return serveAppSteps(view, std::move(answer));
}

}  // namespace talvik::test::acceptance
