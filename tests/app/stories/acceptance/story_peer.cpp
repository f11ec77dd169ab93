/*
 * Plays one person using the stories screens, told what to do by lines of text. answer() splits a
 * line into a verb and its arguments and runs the matching coroutine, which taps and types on the
 * real widgets and returns an ok or fail text. A step waits for the screen to reach a state before
 * it acts and again before it answers, so an ok means the result was seen. Steps build on each
 * other: current, hold, react and reply need the viewer that watch opened. storyMain() serves the
 * steps for a peer, and storyStep() runs a single one.
 */
#include "story_peer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "app/common/media/reaction_picker.h"
#include "app/stories/stories_screen.h"
#include "app/stories/status_avatar.h"
#include "app/stories/status_tray.h"
#include "app/stories/story_audience_sheet.h"
#include "app/stories/story_composer_screen.h"
#include "app/stories/story_page_chips.h"
#include "app/stories/story_reply_sheet.h"
#include "kit/platform_fakes.h"
#include "kit/ui/navigator.h"
#include "kit/ui/page_view.h"
#include "support/app_screen.h"
#include "support/acceptance_steps.h"
#include "support/peer_process.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace story_acceptance {

namespace {

// What has to survive from one step to the next, since the steps themselves are separate
// coroutines.
struct Person {
  // Null until servePeer() fills it in through the address it is given; answer() therefore checks
  // it before use.
  QWidget *window = nullptr;
  // Shared with the platform in storyMain(), so a step can still decide which file the next dialog
  // returns.
  std::shared_ptr<kit::fakes::FakeFileDialogs> files;
  int posted = 0;  // statuses this person has posted
};

Person &person() {
  static Person p;
  return p;
}

// Wall clock time, so a moment reported here can be set against one reported by another process.
qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// These three look the widget up on each call and give null while it is not on screen, so a result
// should not be kept across a wait.
StatusTray *tray() { return onScreen<StatusTray>(); }
StoriesScreen *viewer() { return onScreen<StoriesScreen>(); }
StoryComposerScreen *composer() { return onScreen<StoryComposerScreen>(); }

// A tap on the owner's item in the strip; the strip makes its items anew as statuses come and go.
kit::Task<bool> tapItem(QString owner) {
  auto shown = until([owner] {
    StoryTrayItem *item = tray() ? tray()->itemWidget(owner) : nullptr;
    return item && item->isEnabled() && bringIntoView(item);
  });
  if (!co_await shown) co_return false;
  // Asked for again after the wait instead of kept from it, because the strip may have replaced
  // the widget.
  StoryTrayItem *item = tray()->itemWidget(owner);
  QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
  co_return true;
}

// post-text <words> | post-photo <file>|<caption>: from "My status" in the strip, through the composer.
kit::Task<QString> postStatus(QString words, QString photo) {
  // Once one's own status is up the item opens it and the composer is the badge's: wait until the strip
  // has made the item anew for it, or the tap would open the viewer.
  auto trayShown = until([] {
    StoryTrayItem *item = tray() ? tray()->itemWidget(AppCloud::currentUid()) : nullptr;
    if (!item) return false;
    // Before the first post there is no badge to wait for; the item itself leads to the composer.
    if (person().posted == 0) return true;
    QAbstractButton *badge = item->look().hasStatuses && item->ring() ? item->ring()->addBadge() : nullptr;
    return badge && badge->isVisible();
  });
  if (!co_await trayShown) co_return fail(u"no status strip"_s);
  StatusTray *strip = tray();
  // With statuses of one's own the item opens them; the composer is the badge's.
  StoryTrayItem *mine = strip->itemWidget(AppCloud::currentUid());
  QAbstractButton *badge = person().posted > 0 ? mine->ring()->addBadge() : nullptr;
  auto tapping = tap(badge ? static_cast<QWidget *>(badge) : mine);
  if (!co_await tapping) co_return fail(u"cannot tap my status"_s);
  auto opened = until([] { return composer() != nullptr; });
  if (!co_await opened) co_return fail(u"no composer"_s);
  // The composer closes by itself after posting and may be deleted, so it is held by a QPointer
  // and tested in the waits.
  QPointer<StoryComposerScreen> c = composer();
  if (!photo.isEmpty()) {
    // Must be set before the tap, as the fake dialog answers with it when the chip opens it.
    person().files->nextOpen = {photo};
    auto picking = tap(c->chip(u"Photo"_s));
    if (!co_await picking) co_return fail(u"no photo chip"_s);
    auto picked = until([c] { return c && c->photo(); });
    if (!co_await picked) co_return fail(u"the photo was not taken"_s);
    c->captionField()->setFocus();
    QTest::keyClicks(c->captionField(), words);
  } else {
    c->textField()->setFocus();
    QTest::keyClicks(c->textField(), words);
  }
  auto ready = until([c] { return c && c->postButton()->isEnabled(); });
  if (!co_await ready) co_return fail(u"the post button stays off"_s);
  // Taken before the tap, so a delay measured from it includes the sending.
  const qint64 sentAt = nowMs();
  auto posting = tap(c->postButton());
  if (!co_await posting) co_return fail(u"cannot tap post"_s);
  // A deleted composer and a hidden one both count as closed. Sending may take long, so this wait
  // gets 60 s.
  auto closed = until([c] { return !c || !c->isVisible(); }, 60000);
  if (!co_await closed) co_return fail(u"the composer stays open"_s);
  // Raised once the composer has closed, not earlier: a post that failed must not make the next
  // one look for a badge.
  ++person().posted;
  co_return ok(u"posted %1"_s.arg(sentAt));
}

// ring <owner uid>|unseen|seen: the owner's item in the strip shows that ring; answers when it does.
kit::Task<QString> ringShows(QString owner, bool unseen) {
  auto shows = until([owner, unseen] {
    StatusTray *strip = tray();
    StoryTrayItem *item = strip ? strip->itemWidget(owner) : nullptr;
    // allSeen and unseen are opposites, so the wait ends when they differ: for "unseen" allSeen
    // has to be false, for "seen" true. An item without statuses has no ring to judge.
    return item && item->look().hasStatuses && item->look().allSeen != unseen;
  }, 30000);
  if (!co_await shows) co_return fail(u"the ring never showed"_s);
  co_return ok(u"ring %1"_s.arg(nowMs()));
}

// watch <owner uid>|<statuses>: once the strip holds that many of the owner's statuses, a tap on the
// item opens the viewer; answers the pages and the current one.
kit::Task<QString> watch(QString owner, int statuses) {
  // Waits for the statuses to arrive before the tap, so that the viewer does not open with fewer
  // pages. More than asked for is accepted.
  auto held = until([owner, statuses] {
    if (!tray()) return false;
    for (const StatusTray::Item &item : tray()->items())
      if (item.key == owner) return item.statuses.size() >= statuses;
    return false;
  });
  if (!co_await held) co_return fail(u"the strip never held the statuses"_s);
  auto tapping = tapItem(owner);
  if (!co_await tapping) co_return fail(u"cannot tap the item"_s);
  // currentStory() is part of the condition because the answer below reads its id.
  auto viewing = until([] { return viewer() && viewer()->state() == StoriesScreen::State::viewing && viewer()->currentStory(); });
  if (!co_await viewing) co_return fail(u"the viewer shows nothing"_s);
  co_return ok(u"viewing %1 %2"_s.arg(viewer()->pages().size()).arg(viewer()->currentStory()->id));
}

// current <status id>: the viewer reaches that status by itself; answers when, in ms since the epoch.
kit::Task<QString> reaches(QString id) {
  // Does not touch the viewer; the status must come up through the viewer's own timing, within 30
  // s.
  auto there = until([id] { return viewer() && viewer()->currentStory() && viewer()->currentStory()->id == id; }, 30000);
  if (!co_await there) co_return fail(u"never reached "_s + id);
  co_return ok(u"at %1 %2"_s.arg(id).arg(nowMs()));
}

// hold <ms>: a press held that long on the page; the status stays and its time stands still.
kit::Task<QString> hold(int ms) {
  StoriesScreen *s = viewer();
  if (!s || !s->currentStory()) co_return fail(u"no viewer"_s);
  const QString id = s->currentStory()->id;
  QWidget *page = s->pager();
  // Pressed without a release, so the button stays down through the following waits.
  QTest::mousePress(page, Qt::LeftButton, {}, page->rect().center());
  auto held = until([s] { return s->paused(); });
  if (!co_await held) co_return fail(u"a hold does not pause"_s);
  // Read after the pause has set in; before that the time is still running and the comparison
  // would fail.
  const double at = s->progress();
  auto waiting = kit::delay(std::chrono::milliseconds(ms));
  co_await waiting;
  const double after = s->progress();
  const QString still = s->currentStory() ? s->currentStory()->id : QString();
  // Released ahead of the two checks, so a failed one does not leave the button pressed for the
  // next step. The values to check were read before, while the page was still held.
  QTest::mouseRelease(page, Qt::LeftButton, {}, page->rect().center());
  if (still != id) co_return fail(u"moved on while held"_s);
  // Compared exactly: a paused story keeps the same number, so any difference means that time went
  // on.
  if (after != at) co_return fail(u"the time ran while held"_s);
  auto going = until([s] { return !s->paused(); });
  if (!co_await going) co_return fail(u"still paused after the hold"_s);
  co_return ok(u"held"_s);
}

// react <type id>: the reaction button, then the picker's reaction.
kit::Task<QString> react(QString type) {
  QPointer<StoriesScreen> s = viewer();
  if (!s) co_return fail(u"no viewer"_s);
  auto found = until([s] { return s && named<QWidget>(s->bottomBar(), u"storyReact"_s); });
  if (!co_await found) co_return fail(u"no storyReact in the bar"_s);
  auto opening = tapNamed<QWidget>(s->bottomBar(), u"storyReact"_s);
  if (!co_await opening) co_return fail(u"no reaction button"_s);
  auto picking = until([s] { return s && s->reactionPicker(); });
  if (!co_await picking) co_return fail(u"no picker"_s);
  // Stays null when no cell has the wanted type.
  ReactionCell *cell = nullptr;
  for (ReactionCell *c : s->reactionPicker()->cells(false))
    if (c->reaction().id == type) cell = c;
  auto tapping = tap(cell);
  if (!co_await tapping) co_return fail(u"no reaction "_s + type);
  // Compared with a filled optional, so a status without a reaction does not match.
  auto shown = until([s, type] { return s && s->myReaction() == std::optional<QString>(type); });
  if (!co_await shown) co_return fail(u"the reaction does not show"_s);
  co_return ok(u"reacted "_s + type);
}

// reply <words>: the reply button, the sheet, send; answers the snack bar that follows.
kit::Task<QString> reply(QString words) {
  QPointer<StoriesScreen> s = viewer();
  if (!s) co_return fail(u"no viewer"_s);
  auto found = until([s] { return s && named<QWidget>(s->bottomBar(), u"storyReply"_s); });
  if (!co_await found) co_return fail(u"no storyReply in the bar"_s);
  auto opening = tapNamed<QWidget>(s->bottomBar(), u"storyReply"_s);
  if (!co_await opening) co_return fail(u"no reply button"_s);
  // The sheet opens a while after the tap and has to be there before it is typed into.
  auto sheetShown = until([] { return onScreen<StoryReplySheet>() != nullptr; });
  if (!co_await sheetShown) co_return fail(u"no reply sheet"_s);
  StoryReplySheet *sheet = onScreen<StoryReplySheet>();
  sheet->field()->setFocus();
  QTest::keyClicks(sheet->field(), words);
  auto sending = tap(sheet->sendButton());
  if (!co_await sending) co_return fail(u"cannot send"_s);
  // The wait is for the snack bar that names the receiver; the closing sheet alone would not show
  // that the reply was sent.
  auto said = until([] { return snacks().contains(u"Reply sent to"_s); });
  if (!co_await said) co_return fail(u"no word of the reply: "_s + snacks());
  // snacks() may hold several texts parted by "|"; the last one is the answer.
  co_return ok(snacks().section(u'|', -1));
}

// audience: one's own statuses from the strip, the view count, the sheet's header.
kit::Task<QString> audience() {
  // Works once one's own status is up, since the item then opens the viewer instead of the
  // composer.
  auto tapping = tapItem(AppCloud::currentUid());
  if (!co_await tapping) co_return fail(u"cannot open my statuses"_s);
  auto viewing = until([] { return viewer() && viewer()->state() == StoriesScreen::State::viewing; });
  if (!co_await viewing) co_return fail(u"the viewer shows nothing"_s);
  QPointer<StoriesScreen> s = viewer();
  auto found = until([s] { return s && named<QWidget>(s->bottomBar(), u"storyViewCount"_s); });
  if (!co_await found) co_return fail(u"no storyViewCount in the bar"_s);
  auto opening = tapNamed<QWidget>(s->bottomBar(), u"storyViewCount"_s);
  if (!co_await opening) co_return fail(u"no view count"_s);
  // The sheet is on screen before its list has loaded, so its state is waited for and not just its
  // presence.
  auto listed = until([] {
    auto *sheet = onScreen<StoryAudienceSheet>();
    return sheet && sheet->state() == StoryAudienceSheet::State::listed;
  });
  if (!co_await listed) co_return fail(u"the audience never listed"_s);
  auto *sheet = onScreen<StoryAudienceSheet>();
  QStringList rows;
  for (AudienceRow *row : sheet->rows()) rows << row->nameText() + u":"_s + row->reactionLabel();
  // The form is "<header> | <name>:<reaction>,<name>:<reaction>"; the part after the colon is the
  // row's reaction label.
  co_return ok(sheet->message() + u" | "_s + rows.join(u','));
}

// Takes the line by value, so the coroutine has its own copy while it is suspended. The window is
// first cut to the height of the screen, since a lower part beyond the edge could not be tapped.
kit::Task<QString> answer(QString line) {
  if (QWidget *w = person().window; w && w->screen() && w->height() > w->screen()->geometry().height())
    w->resize(w->width(), w->screen()->geometry().height());
  const QString verb = line.section(u' ', 0, 0);
  // The rest after the first space, kept whole, so words and captions may contain spaces.
  const QString rest = line.section(u' ', 1);
  const QStringList args = rest.split(u'|');
  // Steps shared with other peers get the first look; an empty optional means the line is not one
  // of them.
  auto common = commonStep(line.split(u' '));
  if (const std::optional<QString> said = co_await common) co_return *said;
  if (verb == u"post-text"_s) {
    // Passes the unsplit rest, so a "|" in the words is typed like any other character.
    auto step = postStatus(rest, {});
    co_return co_await step;
  }
  if (verb == u"post-photo"_s) {  // post-photo <file>|<caption>
    // The order turns round: "post-photo a.png|Hi" gives the words "Hi" and the photo "a.png". A
    // caption ends at the next "|".
    auto step = postStatus(args.value(1), args.value(0));
    co_return co_await step;
  }
  if (verb == u"ring"_s) {  // ring <owner uid>|unseen|seen
    // Any word other than "unseen" is taken as seen.
    auto step = ringShows(args.value(0), args.value(1) == u"unseen"_s);
    co_return co_await step;
  }
  if (verb == u"watch"_s) {
    auto step = watch(rest.section(u'|', 0, 0), rest.section(u'|', 1, 1).toInt());
    co_return co_await step;
  }
  if (verb == u"current"_s) {
    auto step = reaches(rest);
    co_return co_await step;
  }
  if (verb == u"hold"_s) {
    auto step = hold(rest.toInt());
    co_return co_await step;
  }
  if (verb == u"react"_s) {
    auto step = react(rest);
    co_return co_await step;
  }
  if (verb == u"reply"_s) {
    auto step = reply(rest);
    co_return co_await step;
  }
  if (verb == u"audience"_s) {
    auto step = audience();
    co_return co_await step;
  }
  co_return fail(u"unknown step "_s + verb);
}

}  // namespace

kit::Task<QString> storyStep(QString line) { return answer(std::move(line)); }

int storyMain() {
  // The person is a function-local static, so the address of its window stays valid for as long as
  // the peer is served.
  Person &p = person();
  kit::Platform platform = peerPlatform();
  // Has to be in place before a photo is posted, because postStatus() uses it without a check.
  p.files = std::make_shared<kit::fakes::FakeFileDialogs>();
  platform.fileDialogs = p.files;
  return servePeer(platform, answer, &p.window);
}

}  // namespace story_acceptance
