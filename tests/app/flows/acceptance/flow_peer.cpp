/*
 * Runs an app window through the Flow steps of an acceptance test: a text line comes in, answer()
 * picks a step by its first word, and the step acts through simulated clicks, wheel notches and
 * typing, then waits until the widgets show the result. The reply is a single ok or fail text.
 * Steps share one Person and start from whatever screen the step before left, so love, repost,
 * save and buy need a current video page, while page and back-to-feed need the pager that feed
 * opened. flowMainWith puts the fake file dialogs and the real players into the platform before it
 * hands answer to servePeer.
 */
#include "flow_peer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QStandardPaths>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <memory>

#include "app/common/media/fitted_video.h"
#include "app/feed/cards/feed_inline_video.h"
#include "app/feed/feed_list.h"
#include "app/feed/feed_screen.h"
#include "app/flows/composer/explore_composer_screen.h"
#include "app/flows/composer/flow_composer_views.h"
#include "app/flows/explore_screen.h"
#include "app/flows/flow_comments_sheet.h"
#include "app/flows/flow_reaction_views.h"
#include "app/flows/pager/explore_video_page.h"
#include "app/flows/pager/flow_side_rail.h"
#include "app/shell/gates/authenticated_home.h"
#include "app/shell/home/home_shell_view.h"
#include "app/shell/navigation/talvik_destinations.h"
#include "app/wallet/wallet_home_cards.h"
#include "app/wallet/wallet_payment_receipt_screen.h"
#include "app/wallet/wallet_screen.h"
#include "cloud/media/flow_filters.h"
#include "engine/plugin_registrar.h"
#include "host/plugins/plugins.h"
#include "kit/platform_fakes.h"
#include "kit/ui/page_view.h"
#include "support/acceptance_steps.h"
#include "support/app_screen.h"
#include "support/payment_pin_answer.h"
#include "support/peer_process.h"

using namespace Qt::StringLiterals;
using namespace talvik::test::acceptance;

namespace flow_acceptance {

namespace {

// State shared by the steps for the life of the process. Nothing here assigns window; servePeer is
// given its address. The lookups dereference it without a check, so they must not run before a
// window exists.
struct Person {
  QWidget *window = nullptr;
  // Shared with the platform, so that post can queue the file the gallery dialog will hand back.
  std::shared_ptr<kit::fakes::FakeFileDialogs> files;
  // The playback plugins register into this registry. It sits in the static Person, so it outlives
  // flowMainWith's local registrar.
  engine::FacilityRegistry media;
  talvik::test::PeerCommands::Handler more;  // the lines that are not Flow's steps
};

Person &person() {
  static Person p;
  return p;
}

// Gives the first visible pager, whether it is the home's Flow tab or one pushed from the feed;
// pushedFlow() tells the two apart. Null when none is visible.
ExploreScreen *flow() {
  for (ExploreScreen *s : person().window->findChildren<ExploreScreen *>())
    if (s->isVisible()) return s;
  return nullptr;
}
ExploreComposerScreen *composer() { return onScreen<ExploreComposerScreen>(); }

// Null when no pager shows, when it has no items yet, or when the current item's page is not a
// video page, as with a picture post. The count is tested first so that an empty pager is not
// asked for its current index.
ExploreVideoPage *currentPage() {
  ExploreScreen *s = flow();
  return s && s->itemCount() > 0 ? qobject_cast<ExploreVideoPage *>(s->pageWidget(s->currentIndex())) : nullptr;
}

// Empty when there is no pager or no item. Unlike currentPage() this also names an item whose page
// is not a video page.
QString currentId() {
  ExploreScreen *s = flow();
  return s && s->itemCount() > 0 ? s->itemId(s->currentIndex()) : QString();
}

// The dock's destination with that label; Flow's own page hides the dock while it shows.
kit::Task<bool> openTab(QString label) {
  // With Flow already showing there is no visible dock to find, so without this early return the
  // wait below would run out and the step would fail.
  if (label == u"Flow"_s && flow()) co_return true;
  // Searched afresh for the wait and again for the tap, so the tap goes to a button that is
  // visible at that moment.
  const auto target = [label] {
    DockDestination *found = nullptr;
    for (DockDestination *d : person().window->findChildren<DockDestination *>())
      if (d->isVisible() && d->label() == label) found = d;
    return found;
  };
  // A home just shown lays its dock out a moment later.
  auto docked = until([target] { return target() != nullptr; });
  if (!co_await docked) co_return false;
  auto tapping = tap(target());
  co_return co_await tapping;
}

// Whether the page paints a frame of its video now.
bool paintsFrame(ExploreVideoPage *page) {
  // The player's state and its frame are both needed: a player can be playing before its first
  // frame exists, and a paused one still holds a frame. A null page gives false, so callers may
  // pass a lookup's result straight in.
  auto *video = page ? page->findChild<FittedVideo *>(u"flowVideo"_s) : nullptr;
  return video && video->isVisible() && video->layout() != FittedVideo::Layout::none && video->controller() &&
         video->controller()->playing() && !video->controller()->frame().isNull();
}

// post <file>|<title>|<filter id>|<naira>|<business>: from Flow's post button, through the composer; a
// person's own video names no business and no price.
kit::Task<QString> post(QString file, QString title, QString filter, QString naira, QString business) {
  auto tab = openTab(u"Flow"_s);
  if (!co_await tab) co_return fail(u"no Flow tab"_s);
  auto shown = until([] { return flow() && named<QWidget>(flow(), u"flowPostButton"_s); });
  if (!co_await shown) co_return fail(u"no post button"_s);
  auto opening = tapNamed<QWidget>(flow(), u"flowPostButton"_s);
  if (!co_await opening) co_return fail(u"cannot tap post"_s);
  auto opened = until([] { return composer() != nullptr; });
  if (!co_await opened) co_return fail(u"no composer"_s);
  // The composer goes away by itself after posting. QPointer turns null when the widget is
  // destroyed, which the closing wait below counts as closed.
  QPointer<ExploreComposerScreen> c = composer();
  // Queued before the tap, because the tap is what opens the dialog that takes it.
  person().files->nextOpen = {file};
  auto picking = tap(talvik::test::buttonWithText(c, u"Choose from gallery"_s));
  if (!co_await picking) co_return fail(u"no gallery button"_s);
  // A chosen file is not enough: the preview player must be initialized too, so a video that
  // cannot be opened fails here and not later in the step.
  auto picked = until([c] { return c && c->chosenFile() && c->previewPlayer() && c->previewPlayer()->isInitialized(); }, 60000);
  if (!co_await picked) co_return fail(u"the video was not taken"_s);
  const auto &filters = cloud::flow::flowVideoFilters();
  // The step names a filter by id but the strip is clicked by position. If the wanted id is third
  // in the list, at becomes 2 and tile 2 is clicked; an unknown id leaves -1 and fails.
  int at = -1;
  for (int i = 0; i < filters.size(); ++i)
    if (filters[i].id == filter) at = i;
  if (at < 0) co_return fail(u"no filter "_s + filter);
  FlowFilterFilmstrip *strip = c->filmstrip();
  QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tileRect(at).center());
  // Checked at once, without a wait, since mouseClick delivers its events before it returns. A
  // click that landed on another tile is caught here.
  if (c->filterId() != filter) co_return fail(u"the filter was not chosen"_s);
  c->titleField()->setFocus();
  QTest::keyClicks(c->titleField(), title);
  // Without a business the video is the person's own, at no price.
  if (!business.isEmpty()) {
    // The business chips may come after the composer opens, so the step waits for one whose text
    // equals the name exactly, then looks it up again for the tap.
    auto members = until([c, business] {
      if (!c) return false;
      for (QPushButton *chip : c->postAsPicker()->chips())
        if (chip->text() == business) return true;
      return false;
    });
    if (!co_await members) co_return fail(u"no chip for "_s + business);
    QPushButton *chip = nullptr;
    for (QPushButton *b : c->postAsPicker()->chips())
      if (b->text() == business) chip = b;
    auto choosing = tap(chip);
    if (!co_await choosing) co_return fail(u"cannot choose "_s + business);
    // The price field has to be visible and enabled after the business is chosen; keys typed
    // before that would not reach a usable field.
    auto priced = until([c] { return c && c->priceField()->isVisible() && c->priceField()->isEnabled(); });
    if (!co_await priced) co_return fail(u"no price field"_s);
    c->priceField()->setFocus();
    QTest::keyClicks(c->priceField(), naira);
  }
  // The button's own enabled state decides whether the form is complete, so a missing or refused
  // field shows up as this failure.
  auto ready = until([c] { return c && c->postButton()->isEnabled(); });
  if (!co_await ready) co_return fail(u"the post button stays off"_s);
  auto posting = tap(c->postButton());
  if (!co_await posting) co_return fail(u"cannot tap post"_s);
  auto closed = until([c] { return !c || !c->isVisible(); }, 60000);
  if (!co_await closed) co_return fail(u"the composer stays open"_s);
  co_return ok(u"posted"_s);
}

// Declared ahead because watch() scrolls back with it, while its definition stands further down.
kit::Task<QString> turn(bool next);

// The page of that video, when the pager has one.
ExploreVideoPage *pageOf(const QString &id) {
  // Looks through the whole pager, so the page found need not be the current one. Null also when
  // the item is listed but its page is not built or is not a video page.
  ExploreScreen *s = flow();
  if (!s) return nullptr;
  for (int i = 0; i < s->itemCount(); ++i)
    if (s->itemId(i) == id) return qobject_cast<ExploreVideoPage *>(s->pageWidget(i));
  return nullptr;
}

// watch <video id>: Flow's tab at that video, "Finishing up…" while the cloud finishes it, then its
// frames painted by the desktop's player without the badge; a tap then pauses it, as one does to stay.
// Answers whether the badge showed on the way.
kit::Task<QString> watch(QString id) {
  auto tab = openTab(u"Flow"_s);
  if (!co_await tab) co_return fail(u"no Flow tab"_s);
  auto listed = until([id] { return flow() && pageOf(id); }, 30000);
  if (!co_await listed) co_return fail(u"the pager does not list "_s + id);
  // Set from inside the wait's condition, because the badge is gone again by the time the wait
  // ends. It stands outside the loop, so a badge seen in an early round still counts. Capturing it
  // by reference works since the coroutine's frame lives on while it waits.
  bool finishing = false;
  // While the cloud finishes it the page plays the uploaded file, and at its end the pager goes on by
  // itself: back up to it, as one scrolls back, until it plays finished.
  for (int round = 0;; ++round) {
    // Up to five notches back per round. The result of turn() is dropped on purpose of the check
    // that follows: being at the id is what counts. Two items past the video, two turns bring it
    // back and the loop ends.
    for (int tries = 0; tries < 5 && currentId() != id; ++tries) {
      auto back = turn(false);
      co_await back;
    }
    if (currentId() != id) co_return fail(u"the pager is not at "_s + id + u" but at "_s + currentId());
    // Ends in two ways: the pager has moved to another video, or this one paints frames with no
    // badge. The test after it tells them apart, so moving on leads to another round and not to a
    // failure.
    auto playing = until([&finishing, id] {
      ExploreVideoPage *page = pageOf(id);
      if (page && named<QWidget>(page, u"flowProcessing"_s)) finishing = true;
      return currentId() != id || (page && !named<QWidget>(page, u"flowProcessing"_s) && paintsFrame(page));
    }, 90000);
    if (!co_await playing) co_return fail(u"the video never played here"_s);
    if (currentId() == id) break;
    // Rounds count from 0, so the pager may move away five times and be brought back; the sixth
    // time, with round at 5, the step gives up.
    if (round == 5) co_return fail(u"the pager keeps going on to "_s + currentId());
  }
  auto *pager = flow()->findChild<kit::PageView *>(u"flowPager"_s);
  QTest::mouseClick(pager, Qt::LeftButton, {}, pager->rect().center());
  // A page without a controller does not count as paused, so losing the player cannot pass for a
  // successful tap.
  auto paused = until([id] {
    ExploreVideoPage *page = pageOf(id);
    return page && page->state().controller && !page->state().controller->playing();
  });
  if (!co_await paused) co_return fail(u"a tap does not pause"_s);
  co_return ok(finishing ? u"played after finishing"_s : u"played"_s);
}

// love: a double tap in the middle of the playing page; answers once the rail shows the reaction.
kit::Task<QString> love() {
  ExploreScreen *s = flow();
  auto *pager = s ? s->findChild<kit::PageView *>(u"flowPager"_s) : nullptr;
  if (!pager || !currentPage()) co_return fail(u"no page"_s);
  QTest::mouseDClick(pager, Qt::LeftButton, {}, pager->rect().center());
  // Kept for the wait: should the pager move on meanwhile, the reaction is still looked up for the
  // video that was tapped.
  const QString id = currentId();
  QPointer<ExploreScreen> screen(s);
  auto shown = until([screen, id] {
    // The value is nested. The outer optional is empty when the screen has no cached entry for the
    // video; the inner one is the reaction itself and must hold "love". An entry with an empty
    // inner value does not match.
    const auto mine = screen ? screen->cachedReaction(id) : std::nullopt;
    return mine && *mine == std::optional<QString>(u"love"_s);
  });
  if (!co_await shown) co_return fail(u"the love does not show"_s);
  co_return ok(u"loved"_s);
}

// Null when the rail's button cannot be tapped or the sheet does not finish loading. The sheet is
// looked up again after the wait, so no pointer is carried across it.
kit::Task<FlowCommentsSheet *> openComments() {
  auto tapping = tapNamed<SideAction>(currentPage(), u"flowComment"_s);
  if (!co_await tapping) co_return nullptr;
  auto shown = until([] {
    auto *sheet = onScreen<FlowCommentsSheet>();
    return sheet && !sheet->isLoading();
  });
  if (!co_await shown) co_return nullptr;
  co_return onScreen<FlowCommentsSheet>();
}

// Does nothing when no sheet shows or it has no navigator. It does not wait for the sheet to
// disappear.
void closeSheet() {
  if (auto *sheet = onScreen<FlowCommentsSheet>())
    if (kit::Navigator *nav = kit::Navigator::of(sheet)) nav->pop();
}

// comment <words> | reply <to words>|<words>: the comments sheet, typed and sent; answers the rows.
kit::Task<QString> comment(QString replyTo, QString words) {
  auto opening = openComments();
  QPointer<FlowCommentsSheet> sheet = co_await opening;
  if (!sheet) co_return fail(u"no comments sheet"_s);
  // An empty replyTo means a plain comment and skips this part. Otherwise the comment is found by
  // its exact text; if several rows share it, the last one is answered.
  if (!replyTo.isEmpty()) {
    auto listed = until([sheet, replyTo] {
      if (!sheet) return false;
      for (FlowCommentRow *row : sheet->rows())
        if (row->comment().text == replyTo) return true;
      return false;
    });
    if (!co_await listed) co_return fail(u"no comment "_s + replyTo);
    FlowCommentRow *target = nullptr;
    for (FlowCommentRow *row : sheet->rows())
      if (row->comment().text == replyTo) target = row;
    auto replying = tap(target->replyButton());
    if (!co_await replying) co_return fail(u"cannot tap reply"_s);
    // Confirms that the tap put the sheet into reply mode before anything is typed; otherwise the
    // words would go out as a plain comment.
    if (!sheet->replyTarget()) co_return fail(u"no reply target"_s);
  }
  sheet->input()->setFocus();
  QTest::keyClicks(sheet->input(), words);
  auto sending = tap(sheet->sendButton());
  if (!co_await sending) co_return fail(u"cannot send"_s);
  // Matches on text alone, so this proves the sending only if no listed comment had the same words
  // before.
  auto listed = until([sheet, words] {
    if (!sheet) return false;
    for (FlowCommentRow *row : sheet->rows())
      if (row->comment().text == words) return true;
    return false;
  });
  if (!co_await listed) co_return fail(u"the comment does not show"_s);
  // Replies are marked by two leading spaces. A comment "hello" by A with a reply "hi" by B reads
  // "A: hello /   B: hi". The rows are gathered before the sheet is closed, as they belong to it.
  QStringList rows;
  for (FlowCommentRow *row : sheet->rows())
    rows << (row->indented() ? u"  "_s : QString()) + row->shownName() + u": "_s + row->comment().text;
  closeSheet();
  co_return ok(rows.join(u" / "_s));
}

// repost: the rail's repost; answers the snack bar.
kit::Task<QString> repost() {
  auto tapping = tapNamed<SideAction>(currentPage(), u"flowRepost"_s);
  if (!co_await tapping) co_return fail(u"no repost"_s);
  auto said = until([] { return snacks().contains(u"Reposted"_s); });
  if (!co_await said) co_return fail(u"no word of the repost: "_s + snacks());
  // Takes the part after the last bar: from "x|Reposted" it answers "Reposted", and text without a
  // bar comes back whole.
  co_return ok(snacks().section(u'|', -1));
}

// counts <video id>: one's own video in Flow; answers the view count, the reactor strip and the rail's
// comment and repost counts as shown.
kit::Task<QString> counts(QString id, QString views) {
  auto tab = openTab(u"Flow"_s);
  if (!co_await tab) co_return fail(u"no Flow tab"_s);
  // This step does not turn pages. The video must already be the current one or become it during
  // the wait; on failure the listed ids are reported to show where the pager stands instead.
  auto at = until([id] { return flow() && currentId() == id && currentPage(); }, 8000);
  if (!co_await at) {
    QStringList seen;
    if (ExploreScreen *sc = flow())
      for (int i = 0; i < sc->itemCount(); ++i) seen << sc->itemId(i);
    co_return fail(u"the pager is not at %1 but at %2 of %3"_s.arg(id, currentId(), seen.join(u',')));
  }
  // The expected count is compared as decimal text with the number behind the label: "2" matches a
  // count of 2, "02" does not. The strip must have loaded as well, since its text goes into the
  // answer.
  auto counted = until([views] {
    ExploreVideoPage *page = currentPage();
    auto *count = page ? page->findChild<FlowViewCount *>() : nullptr;
    FlowReactorStrip *strip = page ? page->reactorStrip() : nullptr;
    return count && QString::number(count->shownCount()) == views && strip && strip->loaded();
  }, 15000);
  if (!co_await counted) {
    ExploreVideoPage *page = currentPage();
    auto *count = page ? page->findChild<FlowViewCount *>() : nullptr;
    FlowReactorStrip *strip = page ? page->reactorStrip() : nullptr;
    co_return fail(u"the counts never showed: at %1, views %2, strip %3"_s.arg(
        currentId(), count ? QString::number(count->shownCount()) : u"none"_s,
        strip ? (strip->loaded() ? strip->leadText() : u"loading"_s) : u"none"_s));
  }
  // A while longer: the count stays where it is.
  auto settling = kit::delay(std::chrono::milliseconds(1500));
  co_await settling;
  // Fetched anew, because the pager may have changed its page during the delay.
  ExploreVideoPage *page = currentPage();
  if (!page) co_return fail(u"the page went"_s);
  co_return ok(u"views %1 | %2 | comments %3 | reposts %4"_s.arg(page->findChild<FlowViewCount *>()->text(),
                                                                  page->reactorStrip()->leadText(),
                                                                  page->findChild<SideAction *>(u"flowComment"_s)->labelText(),
                                                                  page->findChild<SideAction *>(u"flowRepost"_s)->labelText()));
}

// turn next|back: one notch of the mouse wheel over the pager; answers the video now shown.
kit::Task<QString> turn(bool next) {
  QPointer<ExploreScreen> s = flow();
  auto *pager = s ? s->findChild<kit::PageView *>(u"flowPager"_s) : nullptr;
  if (!pager) co_return fail(u"no pager"_s);
  // Remembered before the event is sent, so the turn is recognized as a change of index. If the
  // index stays the same, the wait runs out and the step fails.
  const int from = s->currentIndex();
  const QPointF at = pager->rect().center();
  // Qt gives 120 units of angle for one notch of a common wheel. Negative turns toward the user,
  // which moves to the next page; positive goes back.
  QWheelEvent wheel(at, pager->mapToGlobal(at), QPoint(), QPoint(0, next ? -120 : 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(pager, &wheel);
  // currentPage() must be there too, so turning onto an item without a video page fails here.
  // pageOn() is the variant that accepts picture posts.
  auto turned = until([s, from] { return s && s->currentIndex() != from && currentPage(); });
  if (!co_await turned) co_return fail(u"the page did not turn"_s);
  // The wheel turns at most one page in 420 ms.
  auto resting = kit::delay(std::chrono::milliseconds(500));
  co_await resting;
  co_return ok(u"at "_s + currentId());
}

// save: the rail's more sheet, "Save to phone"; answers the file kept in the downloads folder.
kit::Task<QString> save() {
  // Read before the sheet opens, because the saved file is later searched for by this id even if
  // the page has changed by then.
  const QString id = currentId();
  ExploreVideoPage *page = currentPage();
  auto opening = tap(page ? page->findChild<SideAction *>(u"flowMore"_s) : nullptr);
  if (!co_await opening) co_return fail(u"no more button"_s);
  auto listed = until([] { return buttonOnScreen(u"Save to phone"_s) != nullptr; });
  if (!co_await listed) co_return fail(u"no Save to phone"_s);
  auto saving = tap(buttonOnScreen(u"Save to phone"_s));
  if (!co_await saving) co_return fail(u"cannot tap Save to phone"_s);
  // Either message ends the wait, so a failed save is reported as soon as the app says so. The
  // check below then tells success from failure.
  auto said = until([] { return snacks().contains(u"Saved to Downloads"_s) || snacks().contains(u"Could not"_s); }, 80000);
  const bool told = co_await said;
  if (!told || !snacks().contains(u"Saved to Downloads"_s)) co_return fail(u"not saved: "_s + snacks());
  // The snack bar alone is not taken as proof; the file must exist. For id abc the pattern is
  // "talvik-explore-abc*", which leaves the ending open, and subfolders are searched too. The
  // first match is answered.
  QDirIterator files(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation), {u"talvik-explore-"_s + id + u"*"_s},
                     QDir::Files, QDirIterator::Subdirectories);
  if (!files.hasNext()) co_return fail(u"no file in the downloads folder"_s);
  co_return ok(u"saved "_s + files.next());
}

// buy <pin>: the page's buy button, "Pay …" in the confirmation, the PIN (a first one is set on the
// way); answers the receipt that opens, row by row, and goes back from it.
kit::Task<QString> buy(QString pin) {
  ExploreVideoPage *page = currentPage();
  auto tapping = tap(page ? page->findChild<BuyNowButton *>() : nullptr);
  if (!co_await tapping) co_return fail(u"no buy button"_s);
  // Searches the visible top-level windows, so the confirmation is found even in a window of its
  // own. The space in "Pay " keeps a label such as "Payment" from matching. The cast at the end
  // gives both returns one type, which the lambda's deduced return type requires.
  const auto payButton = [] {
    for (QWidget *top : QApplication::topLevelWidgets())
      if (top->isVisible())
        for (QPushButton *b : top->findChildren<QPushButton *>())
          if (b->isVisible() && b->text().startsWith(u"Pay "_s)) return b;
    return static_cast<QPushButton *>(nullptr);
  };
  auto asked = until([payButton] { return payButton() != nullptr; });
  if (!co_await asked) co_return fail(u"no confirmation"_s);
  // Taken before the tap, while the button is sure to be there; it becomes the first entry of the
  // answer.
  const QString confirmed = payButton()->text();
  auto paying = tap(payButton());
  if (!co_await paying) co_return fail(u"cannot tap "_s + confirmed);
  auto answering = answerPin(pin);
  const QString pinned = co_await answering;
  // Anything but an ok from the PIN dialog is passed on unchanged, so the reply says what went
  // wrong there.
  if (!pinned.startsWith(u"ok"_s)) co_return pinned;
  // A refused purchase ends the wait too, so its snack bar gets into the failure text without
  // waiting for the full time.
  auto receipted = until([] {
    auto *r = onScreen<WalletPaymentReceiptScreen>();
    return r || snacks().contains(u"Could not buy"_s);
  });
  if (!co_await receipted || !onScreen<WalletPaymentReceiptScreen>()) co_return fail(u"no receipt: "_s + snacks());
  WalletPaymentReceiptScreen *receipt = onScreen<WalletPaymentReceiptScreen>();
  // The answer starts with the button's text, the status word and the amount; of the receipt's
  // rows just the four labels below follow, in the receipt's own order.
  QStringList rows{confirmed, receipt->receiptTexts().statusWord(), receipt->amountText()};
  for (const auto &[label, value] : receipt->rows())
    if (label == u"Paid to"_s || label == u"Payment type"_s || label == u"Fee"_s || label == u"Narration"_s) rows << label + u": "_s + value;
  if (kit::Navigator *nav = kit::Navigator::of(receipt)) nav->pop();
  // The next step works on the video page, so the answer is held back until the receipt is gone
  // and that page is current again.
  auto back = until([] { return !onScreen<WalletPaymentReceiptScreen>() && currentPage(); });
  if (!co_await back) co_return fail(u"the receipt stays"_s);
  co_return ok(rows.join(u" | "_s));
}

// wallet: the wallet page from the home; answers the balance and the newest entry once the balance
// reads `balance`.
kit::Task<QString> wallet(QString balance) {
  AuthenticatedHome *home = onScreen<AuthenticatedHome>();
  if (!home) co_return fail(u"no home"_s);
  // Started without being awaited; the wait below watches for the page itself. With the wallet
  // already on screen it is not opened a second time.
  if (!onScreen<WalletScreen>()) kit::detach(openDestination(home, u"/wallet"_s), "flowAcceptance.wallet");
  auto shown = until([] { return onScreen<WalletScreen>() && onScreen<WalletScreen>()->balanceCard()->balanceText().contains(u"₦"_s); });
  if (!co_await shown) co_return fail(u"the wallet did not show"_s);
  // A masked balance is shown with its toggle, tried again while the card still says masked: a tap
  // that lands before the card is laid out does nothing.
  QElapsedTimer sinceTap;
  // The timer is invalid until the first tap, so that one goes out at once and later ones keep
  // more than a second apart. It lives in the lambda's own copy, hence mutable. Testing for the
  // name "Show balance" stops a further tap from hiding a balance already shown.
  auto reads = until([balance, sinceTap]() mutable {
    WalletScreen *w = onScreen<WalletScreen>();
    if (!w) return false;
    auto *toggle = w->balanceCard()->findChild<QPushButton *>(u"balanceToggle"_s);
    if (toggle && toggle->isVisible() && toggle->accessibleName() == u"Show balance"_s &&
        (!sinceTap.isValid() || sinceTap.elapsed() > 1000)) {
      sinceTap.start();
      toggle->click();
    }
    return w->balanceCard()->balanceText() == balance && !w->ledgerCard()->rowTexts().isEmpty();
  });
  // A wait that ran out is not answered yet: the card is read first, so the failure carries the
  // balance and entry that were actually shown. value(0) gives an empty text when the ledger has
  // no rows.
  const bool read = co_await reads;
  WalletScreen *w = onScreen<WalletScreen>();
  if (!w) co_return fail(u"the wallet went"_s);
  const QString newest = w->ledgerCard()->rowTexts().value(0);
  if (!read) co_return fail(w->balanceCard()->balanceText() + u" | "_s + newest);
  co_return ok(w->balanceCard()->balanceText() + u" | "_s + newest);
}

// The Flow pager pushed over the home (from a feed card), not the home's own Flow tab.
ExploreScreen *pushedFlow() {
  for (ExploreScreen *s : person().window->findChildren<ExploreScreen *>())
    if (s->isVisible() && !s->isTabForm()) return s;
  return nullptr;
}

QString pushedId() {
  ExploreScreen *s = pushedFlow();
  return s && s->itemCount() > 0 ? s->itemId(s->currentIndex()) : QString();
}

// feed <video id>: Flow's close button to the Feed tab, the card of the post with that video scrolled
// to the top, its inline video left to start, then a tap on it; answers once the pager shows that video,
// and whether it plays on the card's own player.
kit::Task<QString> feedCard(QString videoId) {
  // Closes the home's Flow tab alone. When the feed is already showing there is nothing to close
  // and the step goes on directly.
  if (ExploreScreen *tab = flow(); tab && tab->isTabForm()) {
    auto closing = tapNamed<QWidget>(tab, u"flowClose"_s);
    if (!co_await closing) co_return fail(u"no close button on Flow"_s);
  }
  auto atFeed = until([] { return onScreen<FeedScreen>() && onScreen<FeedScreen>()->list()->isVisible(); });
  if (!co_await atFeed) co_return fail(u"no feed"_s);
  QPointer<FeedScreen> feed = onScreen<FeedScreen>();
  // Worked out again at each use, because rows can shift while posts load. It gives -1 for a
  // missing post and for a feed that is gone.
  const auto rowOf = [feed, videoId] {
    if (!feed) return -1;
    for (int row = 0; row < feed->model()->rowCount(); ++row)
      if (const FeedPost *p = feed->model()->postAt(row); p && p->videoId == videoId) return row;
    return -1;
  };
  auto listed = until([rowOf] { return rowOf() >= 0; });
  if (!co_await listed) co_return fail(u"the feed has no post of "_s + videoId);
  // Brings the post into view, since the card is looked for among visible widgets below.
  feed->list()->scrollTo(feed->model()->index(rowOf(), 0), QAbstractItemView::PositionAtTop);
  const auto card = [feed, videoId]() -> FeedInlineVideo * {
    if (!feed) return nullptr;
    for (FeedInlineVideo *v : feed->findChildren<FeedInlineVideo *>())
      if (v->isVisible() && v->post().videoId == videoId) return v;
    return nullptr;
  };
  // The order of the tests matters: card() can be null, and the player is asked only once the card
  // is ready.
  auto ready = until([card] { return card() && card()->isReady() && card()->player()->playing(); }, 60000);
  if (!co_await ready) co_return fail(u"the card's video never played"_s);
  // Remembered before the tap for the comparison at the end, which checks the address and does not
  // use the player through it.
  kit::VideoPlayer *warmed = card()->player();
  auto tapping = tap(card());
  if (!co_await tapping) co_return fail(u"cannot tap the card's video"_s);
  auto opened = until([videoId] {
    ExploreScreen *s = pushedFlow();
    auto *page = s && s->itemCount() > 0 ? qobject_cast<ExploreVideoPage *>(s->pageWidget(s->currentIndex())) : nullptr;
    return pushedId() == videoId && paintsFrame(page);
  }, 30000);
  if (!co_await opened) co_return fail(u"the pager is not playing "_s + videoId + u" but at "_s + pushedId());
  // Hidden pagers count too, so a tap that opened two, one covering the other, is noticed. The
  // home's own tab is left out.
  int pagers = 0;
  for (ExploreScreen *sc : person().window->findChildren<ExploreScreen *>())
    if (!sc->isTabForm()) ++pagers;
  if (pagers != 1) co_return fail(QString::number(pagers) + u" pagers opened"_s);
  // The same pointer means that the pager took over the card's running player; a different one
  // means it made its own.
  co_return ok(u"at "_s + videoId + (pushedFlow()->playerOf(videoId) == warmed ? u" on the card's player"_s : u" on a new player"_s));
}

// page next: one wheel notch over the pager opened from the feed; answers the item now shown, video or
// picture post, once its page is built.
kit::Task<QString> pageOn() {
  QPointer<ExploreScreen> s = pushedFlow();
  auto *pager = s ? s->findChild<kit::PageView *>(u"flowPager"_s) : nullptr;
  if (!pager) co_return fail(u"no pager opened from the feed"_s);
  const int from = s->currentIndex();
  // The pager may still be fetching items. From index 0 it needs at least two before a notch has
  // anywhere to go.
  auto loaded = until([s, from] { return s && s->itemCount() > from + 1; });
  if (!co_await loaded) co_return fail(u"nothing after "_s + pushedId());
  const QPointF at = pager->rect().center();
  QWheelEvent wheel(at, pager->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(pager, &wheel);
  // Asks for exactly the next index and a built page of whatever kind, so a picture post passes
  // and a jump over an item does not.
  auto turned = until([s, from] { return s && s->currentIndex() == from + 1 && s->pageWidget(from + 1); });
  if (!co_await turned) co_return fail(u"the page did not turn"_s);
  auto resting = kit::delay(std::chrono::milliseconds(500));
  co_await resting;
  if (!s) co_return fail(u"the pager went"_s);
  co_return ok(u"at "_s + pushedId());
}

// back to feed: the Feed pill; answers once the card holds a player again.
kit::Task<QString> backToFeed(QString videoId) {
  ExploreScreen *s = pushedFlow();
  auto tapping = tap(s ? named<QWidget>(s, u"flowFeedPill"_s) : nullptr);
  if (!co_await tapping) co_return fail(u"no Feed pill"_s);
  // Both must hold: the pushed pager is gone and the visible card for this video is ready again.
  // Being ready is enough; playing is not asked for.
  auto back = until([videoId] {
    if (pushedFlow()) return false;
    FeedScreen *feed = onScreen<FeedScreen>();
    if (!feed) return false;
    for (FeedInlineVideo *v : feed->findChildren<FeedInlineVideo *>())
      if (v->isVisible() && v->post().videoId == videoId && v->isReady()) return true;
    return false;
  });
  if (!co_await back) co_return fail(u"the card plays no more"_s);
  co_return ok(u"feed"_s);
}

// Takes one line and gives one reply. In "reply hello|hi there" the verb is "reply", the rest
// "hello|hi there" and the args "hello" and "hi there". Missing fields read as empty text through
// value(), so a post line with three fields has no price or business and posts as the person's
// own.
kit::Task<QString> answer(QString line) {
  // Checked ahead of each line: a window taller than its screen is cut to the screen's height,
  // with its width kept.
  if (QWidget *w = person().window; w && w->screen() && w->height() > w->screen()->geometry().height())
    w->resize(w->width(), w->screen()->geometry().height());
  const QString verb = line.section(u' ', 0, 0);
  const QString rest = line.section(u' ', 1);
  const QStringList args = rest.split(u'|');
  auto common = commonStep(line.split(u' '));
  // The common steps come first. A text from them is the final reply, so a verb they handle does
  // not reach the ones below; an empty result lets the line go on.
  if (const std::optional<QString> said = co_await common) co_return *said;
  if (verb == u"post"_s) {
    auto step = post(args.value(0), args.value(1), args.value(2), args.value(3), args.value(4));
    co_return co_await step;
  }
  if (verb == u"watch"_s) {
    auto step = watch(rest);
    co_return co_await step;
  }
  if (verb == u"love"_s) {
    auto step = love();
    co_return co_await step;
  }
  if (verb == u"comment"_s) {
    // Passes the unsplit rest, so a bar inside the comment stays part of its words.
    auto step = comment({}, rest);
    co_return co_await step;
  }
  if (verb == u"reply"_s) {
    auto step = comment(args.value(0), args.value(1));
    co_return co_await step;
  }
  if (verb == u"repost"_s) {
    auto step = repost();
    co_return co_await step;
  }
  if (verb == u"turn"_s) {
    // Any word other than "next" turns back.
    auto step = turn(rest == u"next"_s);
    co_return co_await step;
  }
  if (verb == u"save"_s) {
    auto step = save();
    co_return co_await step;
  }
  if (verb == u"buy"_s) {
    auto step = buy(rest);
    co_return co_await step;
  }
  if (verb == u"wallet"_s) {
    auto step = wallet(rest);
    co_return co_await step;
  }
  if (verb == u"feed"_s) {
    auto step = feedCard(rest);
    co_return co_await step;
  }
  if (verb == u"page"_s) {
    auto step = pageOn();
    co_return co_await step;
  }
  if (verb == u"back-to-feed"_s) {
    auto step = backToFeed(rest);
    co_return co_await step;
  }
  if (verb == u"counts"_s) {
    auto step = counts(args.value(0), args.value(1));
    co_return co_await step;
  }
  // Last in line and given the whole text, so an added handler can bring new verbs but cannot
  // replace those above.
  if (person().more) {
    auto step = person().more(line);
    co_return co_await step;
  }
  co_return fail(u"unknown step "_s + verb);
}

}  // namespace

// With an empty handler, a verb not known here ends in the "unknown step" reply.
int flowMain() { return flowMainWith({}); }

int flowMainWith(talvik::test::PeerCommands::Handler more) {
  Person &p = person();
  // Set before servePeer starts, since answer() reads it from the shared Person.
  p.more = std::move(more);
  kit::Platform platform = peerPlatform();
  p.files = std::make_shared<kit::fakes::FakeFileDialogs>();
  platform.fileDialogs = p.files;
  // The desktop's own players, as the host registers them.
  engine::PluginRegistrar registrar(u"media"_s, nullptr, &p.media, nullptr);
  // Both registrations must come before the playback entries are read from the registry below, as
  // they are what fills it.
  host::plugins::RegisterVideoPlayback(registrar);
  host::plugins::RegisterAudioPlayback(registrar);
  platform.videoPlayback = p.media.platform().videoPlayback;
  platform.audioPlayback = p.media.platform().audioPlayback;
  return servePeer(platform, answer, &p.window);
}

}  // namespace flow_acceptance
