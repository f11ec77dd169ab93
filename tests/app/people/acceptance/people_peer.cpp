/*
 * Runs the app as a peer process that carries out text commands by working its real screens. Each
 * command line reaches answer, which picks a step by the first word, and the step replies with an
 * ok or fail text. A typical step opens a page, waits with until for the widgets or data it needs,
 * acts on them and waits again for the effect. The steps share one Person, whose fakes peopleMain
 * installs in the platform before serving begins.
 */
#include "people_peer.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>

#include "app/main.h"
#include "app/accounts/settings/account_security_screen.h"
#include "app/shell/gates/authenticated_home.h"
#include "app/people/discover_people_screen.h"
#include "app/accounts/settings/edit_profile_screen.h"
#include "app/people/follow_list_screen.h"
#include "app/shell/notifications/notifications_screen.h"
#include "app/accounts/settings/profile_screen.h"
#include "app/accounts/settings/profile_settings_list.h"
#include "app/common/app_cloud.h"
#include "app/common/media/app_network_image.h"
#include "app/common/app_settings_tile.h"
#include "app/people/follow_counts_bar.h"
#include "app/shell/notifications/new_followers_card.h"
#include "app/people/people_list.h"
#include "cloud/auth/auth.h"
#include "cloud/firestore/firestore.h"
#include "kit/platform.h"
#include "kit/platform_fakes.h"
#include "kit/preferences.h"
#include "kit/secure_store.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "support/acceptance_steps.h"
#include "support/peer_process.h"

using namespace Qt::StringLiterals;
using talvik::test::PeerCommands;
using namespace talvik::test::acceptance;

namespace people_acceptance {

namespace {

// The fakes are shared with the platform, so what the app shows or asks for there can be read and
// prepared from the steps. The window pointer is filled in through the address given to servePeer.
struct Person {
  QWidget *window = nullptr;
  std::shared_ptr<kit::fakes::FakeToasts> toasts;
  std::shared_ptr<kit::fakes::FakeFileDialogs> files;
};

Person &person() {
  static Person p;
  return p;
}

// Finds the first visible W below a visible top-level window, or null. The visibility test skips
// pages that are covered. A window that is itself a W is not found, since findChildren looks only
// at descendants. Steps call this again after a wait instead of keeping the pointer, because the
// page may have been replaced meanwhile.
template <class W>
W *top() {
  for (QWidget *win : QApplication::topLevelWidgets())
    if (win->isVisible())
      for (W *w : win->findChildren<W *>())
        if (w->isVisible()) return w;
  return nullptr;
}

// The navigator the home lives in; the home itself is hidden while a page covers it.
kit::Navigator *navigator() {
  for (QWidget *win : QApplication::topLevelWidgets())
    for (AuthenticatedHome *home : win->findChildren<AuthenticatedHome *>())
      if (kit::Navigator *nav = kit::Navigator::of(home)) return nav;
  return nullptr;
}

void popPage() {
  if (kit::Navigator *nav = navigator()) nav->pop();
}

// The push is detached, not awaited, so the page need not be there on return. Callers must wait
// for it with until before touching its widgets.
void pushPage(std::function<QWidget *()> build) {
  if (kit::Navigator *nav = navigator())
    kit::detach(nav->push(std::make_unique<kit::PageRoute>(std::move(build))), "peopleAcceptance.push");
}

// Skips rows that are not people, and returns -1 when the name is missing. If two people share a
// name, the first row wins.
int rowOf(PeopleList *list, const QString &name) {
  for (int i = 0; i < list->people()->rowCount(); ++i)
    if (list->people()->at(i).kind == PeopleRow::Kind::person && list->people()->at(i).name == name) return i;
  return -1;
}

kit::Task<QString> findAndFollow(QString name) {
  pushPage([] { return new DiscoverPeopleScreen; });
  auto shown = until([name] { return top<DiscoverPeopleScreen>() && rowOf(top<DiscoverPeopleScreen>()->list(), name) >= 0; });
  const bool shownDone = co_await shown;
  if (!shownDone) co_return fail(name + u" is not on Discover"_s);
  PeopleList *list = top<DiscoverPeopleScreen>()->list();
  const int row = rowOf(list, name);
  list->toggleFollow(list->people()->at(row).uid);
  // The row is looked up afresh at every check, so the list may reorder or reload after the follow
  // without the wait reading someone else's chip.
  auto following = until([name] {
    auto *screen = top<DiscoverPeopleScreen>();
    return screen && screen->list()->actionText(rowOf(screen->list(), name)) == u"Following"_s;
  });
  const bool followingDone = co_await following;
  if (!followingDone) co_return fail(u"the chip does not say Following"_s);
  popPage();
  co_return ok(u"following"_s);
}

kit::Task<QString> followBack(QString name) {
  pushPage([] { return new NotificationsScreen; });
  auto carded = until([] {
    auto *card = top<NewFollowersCard>();
    return card && !card->rows().isEmpty();
  });
  const bool cardedDone = co_await carded;
  if (!cardedDone) co_return fail(u"no new followers card"_s);
  NewFollowersCard *card = top<NewFollowersCard>();
  QPushButton *back = nullptr;
  for (QWidget *row : card->rows())
    if (auto *b = row->findChild<QPushButton *>(u"followBack"_s); b && b->isVisible()) back = b;
  if (!back) co_return fail(u"no Follow back for "_s + name);
  // Taken before the click, because following back can change the card and the reply must carry
  // the heading as it stood before.
  const QString heading = card->heading();
  QTest::mouseClick(back, Qt::LeftButton);
  // Holds only while a card is visible and none of its rows still shows the button. A missing card
  // counts as not done yet.
  auto followed = until([] {
    auto *c = top<NewFollowersCard>();
    if (!c) return false;
    for (QWidget *row : c->rows())
      if (auto *b = row->findChild<QPushButton *>(u"followBack"_s); b && b->isVisible()) return false;
    return true;
  });
  const bool followedDone = co_await followed;
  if (!followedDone) co_return fail(u"Follow back stayed"_s);
  popPage();
  co_return ok(heading);
}

// Reuses a profile that is already showing and otherwise pushes one. It also waits until the
// follow counts have loaded, so a caller can read the bar straight away.
kit::Task<QString> openOwnProfile() {
  if (!top<ProfileScreen>()) pushPage([] { return new ProfileScreen(ProfileView::profile); });
  auto shown = until([] { return top<ProfileScreen>() && top<ProfileScreen>()->countsBar() && top<ProfileScreen>()->countsBar()->loaded(); });
  const bool shownDone = co_await shown;
  if (!shownDone) co_return fail(u"no profile"_s);
  co_return ok(u"profile"_s);
}

kit::Task<QString> counts(QString expected) {
  auto opening = openOwnProfile();
  const QString opened = co_await opening;
  // The reply is plain text, so its prefix tells success from failure. A failure is passed on
  // unchanged.
  if (!opened.startsWith(u"ok"_s)) co_return opened;
  // Joins the two button texts with a bar, followers first, which is the form the expected
  // argument must have. Buttons reading A and B give A|B.
  const auto text = [] {
    FollowCountsBar *bar = top<ProfileScreen>()->countsBar();
    return bar->followersButton()->text() + u'|' + bar->followingButton()->text();
  };
  // Capturing by reference works because text and expected live in the coroutine frame, which
  // outlasts this wait.
  auto reading = until([&] { return text() == expected; });
  const bool readingDone = co_await reading;
  // Read again after the wait, so a failure reports what the bar really shows. It must come before
  // popPage, since text uses the open profile without a null check.
  const QString seen = text();
  popPage();
  if (!readingDone) co_return fail(seen);
  co_return ok(seen);
}

kit::Task<QString> editPhoto(QString path) {
  auto opening = openOwnProfile();
  const QString opened = co_await opening;
  if (!opened.startsWith(u"ok"_s)) co_return opened;
  top<ProfileScreen>()->findChild<QToolButton *>(u"editButton"_s)->click();
  auto editing = until([] { return top<EditProfileScreen>() && !top<EditProfileScreen>()->isLoading(); });
  const bool editingDone = co_await editing;
  if (!editingDone) co_return fail(u"no editor"_s);
  // Must be set before the picker is clicked, because the fake dialog takes its answer from here.
  // The photo is checked right after the click with no wait, so the pick has to finish within it.
  person().files->nextOpen = {path};
  EditProfileScreen *editor = top<EditProfileScreen>();
  editor->findChild<QToolButton *>(u"profilePhotoPicker"_s)->click();
  if (!editor->hasNewPhoto()) co_return fail(u"the photo was not taken"_s);
  editor->saveButton()->click();
  // The editor leaving the screen is the sign that saving went through.
  auto saved = until([] { return !top<EditProfileScreen>(); });
  const bool savedDone = co_await saved;
  if (!savedDone) co_return fail(u"the editor stayed open"_s);
  popPage();
  // The reply comes from the stored user document, not from the screen, so it shows the URL that
  // was really saved.
  auto reading = AppCloud::firestore()->doc(u"users/"_s + AppCloud::currentUid()).get();
  const cloud::DocumentSnapshot me = co_await reading;
  co_return ok(me.get(u"photoURL"_s).asString());
}

kit::Task<QString> listPhoto(QString uid) {
  const QString me = AppCloud::currentUid();
  pushPage([me] { return new FollowListScreen(me, QString(), true); });
  auto shown = until([uid] {
    auto *screen = top<FollowListScreen>();
    if (!screen) return false;
    PeopleListModel *rows = screen->tab(1)->list()->people();
    const int row = rows->indexOf(uid);
    // The row can appear before its photo, so both are required. Testing the row first keeps at()
    // from being called with -1 while the person is absent.
    return row >= 0 && !rows->at(row).photoURL.isEmpty();
  });
  const bool shownDone = co_await shown;
  if (!shownDone) co_return fail(u"no photo in the list"_s);
  PeopleListModel *rows = top<FollowListScreen>()->tab(1)->list()->people();
  const QString url = rows->at(rows->indexOf(uid)).photoURL;
  // The row's picture arrives from the file store.
  auto loaded = until([url] { return AppNetworkImage::cachedOrFetch(url, 44, nullptr, {}).has_value(); });
  const bool loadedDone = co_await loaded;
  popPage();
  if (!loadedDone) co_return fail(u"the picture did not load"_s);
  co_return ok(url);
}

// Walks from the profile through the settings list to the security screen and turns the switch on.
// It pops nothing, so the security screen is still on top when the reply goes out.
kit::Task<QString> turnOnAppLock() {
  auto opening = openOwnProfile();
  const QString opened = co_await opening;
  if (!opened.startsWith(u"ok"_s)) co_return opened;
  top<ProfileScreen>()->findChild<QToolButton *>(u"settingsButton"_s)->click();
  auto hub = until([] {
    ProfileSettingsList *list = top<ProfileSettingsList>();
    return list && list->entry(u"Account Security"_s);
  });
  const bool hubDone = co_await hub;
  if (!hubDone) co_return fail(u"no settings list"_s);
  top<ProfileSettingsList>()->entry(u"Account Security"_s)->click();
  auto security = until([] {
    auto *screen = top<AccountSecurityScreen>();
    auto *box = screen ? screen->findChild<QCheckBox *>(u"appLockSwitch"_s) : nullptr;
    // The switch has to be visible and enabled, because the simulated mouse click below has no
    // effect on a disabled widget.
    return box && box->isVisible() && box->isEnabled();
  });
  const bool securityDone = co_await security;
  if (!securityDone) co_return fail(u"no app lock switch"_s);
  QTest::mouseClick(top<AccountSecurityScreen>()->findChild<QCheckBox *>(u"appLockSwitch"_s), Qt::LeftButton);
  auto stored = until([] { return top<AccountSecurityScreen>()->findChild<QCheckBox *>(u"appLockSwitch"_s)->isChecked(); });
  const bool storedDone = co_await stored;
  if (!storedDone) co_return fail(u"app lock stayed off"_s);
  co_return ok(u"app lock on"_s);
}

kit::Task<QString> answer(QString line) {
  const QStringList words = line.split(u' ');
  // value() gives an empty string for a missing word instead of failing, here and for the
  // single-word arguments below.
  const QString verb = words.value(0);
  auto common = commonStep(words);
  // Common steps come first, so a verb known to commonStep never reaches the ones below. An empty
  // result means it did not handle the line.
  if (const std::optional<QString> said = co_await common) co_return *said;
  if (verb == u"follow"_s) {  // follow <name>: found on Discover
    // Joining the remaining words restores names with spaces: "follow Ann Lee" looks for "Ann
    // Lee".
    auto step = findAndFollow(words.mid(1).join(u' '));
    co_return co_await step;
  }
  if (verb == u"toast"_s) {  // toast <body>: a desktop notice shows
    const QString body = words.mid(1).join(u' ');
    // Searches the whole list of shown notices, so one that appeared before this command counts
    // too. The body must match exactly.
    auto shown = until([body] {
      for (const kit::Toast &t : person().toasts->shown)
        if (t.body == body) return true;
      return false;
    });
    const bool shownDone = co_await shown;
    if (!shownDone) co_return fail(u"no notice "_s + body);
    co_return ok(body);
  }
  if (verb == u"follow-back"_s) {
    auto step = followBack(words.mid(1).join(u' '));
    co_return co_await step;
  }
  if (verb == u"counts"_s) {  // counts <followers text>|<following text>
    auto step = counts(words.mid(1).join(u' '));
    co_return co_await step;
  }
  if (verb == u"edit-photo"_s) {
    // Takes one word only, so the path must not contain spaces.
    auto step = editPhoto(words.value(1));
    co_return co_await step;
  }
  if (verb == u"list-photo"_s) {
    auto step = listPhoto(words.value(1));
    co_return co_await step;
  }
  if (verb == u"app-lock"_s) {
    auto step = turnOnAppLock();
    co_return co_await step;
  }
  co_return fail(u"unknown step "_s + verb);
}

}  // namespace

// Both fakes are kept in person() and put into the platform before servePeer receives it, because
// the steps reach them through person() without null checks.
int peopleMain() {
  Person &p = person();
  kit::Platform platform = peerPlatform();
  p.toasts = std::make_shared<kit::fakes::FakeToasts>();
  p.files = std::make_shared<kit::fakes::FakeFileDialogs>();
  platform.toasts = p.toasts;
  platform.fileDialogs = p.files;
  return servePeer(platform, answer, &p.window);
}

}  // namespace people_acceptance
