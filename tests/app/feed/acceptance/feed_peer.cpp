/*
 * Turns one-line text commands into mouse clicks and key presses on the app's feed widgets, and
 * answers with an ok or a fail line. feedMain gives servePeer a platform with fakes, the `answer`
 * coroutine and a place for the window; `answer` picks a step by the first word of the line. A
 * step alternates taps with until(...) waits on what the screen or the feed's model holds. Steps
 * share only the Person singleton and the app's own widgets, so `like`, `count` or `reply` need a
 * post page that an earlier step left open.
 */
#include "feed_peer.h"

#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

#include <cstdlib>
#include <memory>

#include "app/chat/chat_service.h"
#include "app/feed/post/feed_post_screen.h"
#include "app/feed/post/feed_post_views.h"
#include "app/feed/feed_screen.h"
#include "app/common/app_cloud.h"
#include "app/common/app_loading_states.h"
#include "app/feed/composer/feed_composer.h"
#include "app/feed/post/feed_inline_replies.h"
#include "app/feed/feed_list.h"
#include "app/feed/cards/feed_post_card.h"
#include "cloud/local/triggers/feed_link_preview.h"
#include "kit/platform_fakes.h"
#include "kit/ui/dialogs.h"
#include "support/acceptance_steps.h"
#include "support/peer_process.h"

using namespace Qt::StringLiterals;
using talvik::test::PeerCommands;
using namespace talvik::test::acceptance;
using Kind = FeedCardHit::Kind;

namespace feed_acceptance {

namespace {

// The fakes are held here as well as in the platform, so a step can queue the file dialog's next
// answer and read back the toasts the app raised. `window` starts as null and is tested before
// use.
struct Person {
  QWidget *window = nullptr;
  std::shared_ptr<kit::fakes::FakeToasts> toasts;
  std::shared_ptr<kit::fakes::FakeFileDialogs> files;
};

// One instance for the whole process. Its address stays the same, which lets feedMain pass
// &p.window on while steps reach the same object through this function.
Person &person() {
  static Person p;
  return p;
}

// Wall-clock time rather than a timer from process start, so the stamps that writeThread and
// watchFor put in their answers can be subtracted across two processes that share a clock.
qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// The first visible W inside a visible window, in the order Qt lists the windows, which is not
// their stacking order. findChildren looks at descendants only, so a dialog is found through the
// window that is its parent.
template <class W>
W *top() {
  for (QWidget *win : QApplication::topLevelWidgets())
    if (win->isVisible())
      for (W *w : win->findChildren<W *>())
        if (w->isVisible()) return w;
  return nullptr;
}

// The home's feed, shown or covered by a page.
FeedScreen *feed() {
  // findChild returns hidden widgets too, so the model can still be asked for posts while a post
  // page covers the list. Steps that need the feed in view, such as goBack and watchFor, test
  // isVisible() themselves.
  for (QWidget *win : QApplication::topLevelWidgets())
    if (auto *s = win->findChild<FeedScreen *>()) return s;
  return nullptr;
}

// Null while no post page is visible, which wait conditions must allow for because they also run
// before the page opens.
FeedPostScreen *postPage() { return top<FeedPostScreen>(); }

// The composer on show as a page or a dialog.
FeedComposer *composerPage() {
  // Inlined composers are left out because they can be visible without a page or dialog: one would
  // satisfy openComposer's wait at once and keep sendFromComposer from ever seeing the composer
  // closed.
  for (QWidget *win : QApplication::topLevelWidgets())
    for (FeedComposer *c : win->findChildren<FeedComposer *>())
      if (c->isVisible() && c->mode() != FeedComposerMode::inlined) return c;
  return nullptr;
}

// The same walk as top(), matched by object name as well as type. A hidden widget with the right
// name is passed over and the search goes on, so a leftover copy does not mask the one on show.
template <class W>
W *namedOnScreen(const QString &name) {
  for (QWidget *win : QApplication::topLevelWidgets())
    if (win->isVisible())
      for (W *w : win->findChildren<W *>(name))
        if (w->isVisible()) return w;
  return nullptr;
}

// Returns a copy of the first match in model order, so the result stays valid when the model
// changes during a later wait. An empty result means either no match or no feed screen.
std::optional<FeedPost> feedPost(const std::function<bool(const FeedPost &)> &which) {
  FeedScreen *s = feed();
  if (!s) return std::nullopt;
  for (const FeedPost &p : s->model()->posts())
    if (which(p)) return p;
  return std::nullopt;
}

std::optional<FeedPost> feedPostById(const QString &id) {
  return feedPost([id](const FeedPost &p) { return p.id == id; });
}

// The card of a post in the feed's list as the list paints it now.
std::shared_ptr<const FeedPostCardLayout> feedCardLayout(const QString &postId) {
  // The layout must be made for the viewport's current width. At another width the text would wrap
  // differently, and the part rectangles used as tap points would no longer lie where the list
  // paints them.
  FeedScreen *s = feed();
  const std::optional<FeedPost> p = feedPostById(postId);
  if (!s || !p) return nullptr;
  return s->delegate()->layoutFor(*p, s->list()->viewport()->width());
}

// Scrolls the scroll areas around `w` until `local` (a point of `w`) shows.
void showPoint(QWidget *w, QPoint local) {
  // Starts at the parent and stops at the innermost scroll area; with none around `w`, nothing
  // happens.
  for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
    if (auto *area = qobject_cast<QScrollArea *>(p)) {
      // ensureVisible takes coordinates of the scrolled content, not of `w`, hence the mapping.
      // The margins keep the point 10 pixels from the sides and 40 from the top and bottom where
      // the content allows it.
      const QPoint in = w->mapTo(area->widget(), local);
      area->ensureVisible(in.x(), in.y(), 10, 40);
      return;
    }
}

// A tap on part `kind` of a card widget (the post page's, or a feed card with open replies).
bool tapCard(FeedPostCard *card, Kind kind) {
  // An empty rectangle means this card has no such part. The caller then gets false and nothing is
  // clicked.
  const QRectF part = card->laidOut().partRect(kind);
  if (part.isEmpty()) return false;
  const QPoint at = part.center().toPoint();
  // Scrolling first does not spoil `at`: the point is in the card's own coordinates, which stay
  // the same when the card moves.
  showPoint(card, at);
  QTest::mouseClick(card, Qt::LeftButton, {}, at);
  return true;
}

// A tap on part `kind` of the card of `postId` in the feed's list, scrolled to the top of the list.
bool tapFeedCard(const QString &postId, Kind kind) {
  // Reaches a card in one of two ways. A row with an index widget holds a real FeedPostCard and is
  // clicked directly; other rows are only painted by the delegate, so the click goes to the list's
  // viewport at the place where the part is drawn.
  FeedScreen *s = feed();
  if (!s) return false;
  const int row = s->model()->rowOfPost(postId);
  if (row < 0) return false;
  const QModelIndex i = s->model()->index(row);
  // Must come before visualRect() below, whose result is in viewport coordinates and changes with
  // every scroll.
  s->list()->scrollTo(i, QAbstractItemView::PositionAtTop);
  if (auto *card = qobject_cast<FeedPostCard *>(s->list()->indexWidget(i))) return tapCard(card, kind);
  const auto layout = feedCardLayout(postId);
  const QRectF part = layout ? layout->partRect(kind) : QRectF();
  if (part.isEmpty()) return false;
  // Part rectangles count from the card's own corner, so the row's position is added: a row at (0,
  // 12) with the part's centre at (300, 180) is clicked at (300, 192).
  const QPoint at = s->list()->visualRect(i).topLeft() + part.center().toPoint();
  // Even at the top of the list, a tall card can have the part below the viewport's edge. That
  // counts as a failed tap, since a person could not reach it.
  if (!s->list()->viewport()->rect().contains(at)) return false;
  QTest::mouseClick(s->list()->viewport(), Qt::LeftButton, {}, at);
  return true;
}

// Types `text` into `field`; a handle in it ("@name ") is typed up to its second letter and then
// picked from the suggestions, as a person does.
kit::Task<QString> typeInto(QPointer<QPlainTextEdit> field, QString text) {
  field->setFocus(Qt::MouseFocusReason);
  // The space after the handle is part of the pattern, so a handle at the very end of the text is
  // typed as plain keys. Only the first handle goes through the suggestions; later ones are typed
  // out in full.
  static const QRegularExpression handle(u"@([A-Za-z0-9_.]{2,30}) "_s);
  const QRegularExpressionMatch m = handle.match(text);
  if (!m.hasMatch()) {
    QTest::keyClicks(field, text);
    co_return ok(u"typed"_s);
  }
  // For "Hi @bakery now" the match starts at 3, so left(6) types "Hi @ba". The button awaited is
  // mention_bakery, the field must then read "Hi @bakery " (11 characters), and mid(11) types
  // "now". The pattern's minimum of two characters keeps the +3 inside the handle.
  QTest::keyClicks(field, text.left(m.capturedStart() + 3));
  const QString name = u"mention_"_s + m.captured(1);
  auto suggested = until([name] { return namedOnScreen<QPushButton>(name) != nullptr; });
  const bool suggestedDone = co_await suggested;
  // The field can be destroyed while the coroutine is suspended. The QPointer then reads null, so
  // it is tested again after each wait in this branch before it is used.
  if (!suggestedDone || !field) co_return fail(u"nobody suggested for @"_s + m.captured(1));
  auto picking = tap(namedOnScreen<QPushButton>(name));
  const bool picked = co_await picking;
  const QString completed = text.left(m.capturedEnd());
  // The whole content is compared, not just the handle, so a pick that drops the trailing space or
  // leaves the typed letters doubled fails here instead of producing a post with the wrong text.
  if (!picked || !field || field->toPlainText() != completed) co_return fail(u"the handle was not completed"_s);
  QTest::keyClicks(field, text.mid(m.capturedEnd()));
  co_return ok(u"typed"_s);
}

// Opens the composer from the feed's new-post button.
kit::Task<QPointer<FeedComposer>> openComposer() {
  // A null pointer stands for every failure: no feed, a failed tap or no composer in time. Callers
  // must test it before the first use.
  FeedScreen *s = feed();
  if (!s) co_return QPointer<FeedComposer>();
  auto tapping = tap(s->newPostButton());
  const bool tapped = co_await tapping;
  if (!tapped) co_return QPointer<FeedComposer>();
  auto opened = until([] { return composerPage() != nullptr; });
  const bool openedDone = co_await opened;
  if (!openedDone) co_return QPointer<FeedComposer>();
  co_return QPointer<FeedComposer>(composerPage());
}

// Taps Post (Post all, Save) and waits for the composer to close.
kit::Task<bool> sendFromComposer(QPointer<FeedComposer> c) {
  // Capturing the QPointer by value lets the condition turn false, rather than touch a dead
  // widget, if the composer goes away while the button is still disabled.
  auto ready = until([c] { return c && c->postButton()->isEnabled(); });
  const bool readyDone = co_await ready;
  if (!readyDone) co_return false;
  auto tapping = tap(c->postButton());
  const bool tapped = co_await tapping;
  if (!tapped) co_return false;
  // Asks whether any page or dialog composer is left, not whether `c` was destroyed. A composer
  // that is merely hidden therefore counts as closed, and a second one still open does not.
  auto closed = until([] { return composerPage() == nullptr; });
  const bool closedDone = co_await closed;
  co_return closedDone;
}

// Posts a two-part thread with a picture in the first part. The answer carries the root's id, for
// later steps to name the post, and the moment of posting.
kit::Task<QString> writeThread(QString picture, QString first, QString second) {
  auto opening = openComposer();
  QPointer<FeedComposer> c = co_await opening;
  if (!c) co_return fail(u"no composer"_s);
  auto typing = typeInto(c->partField(0), first);
  const QString typed = co_await typing;
  if (!typed.startsWith(u"ok"_s)) co_return typed;
  // Queued before the tap, because the dialog that the button opens takes its answer from the
  // fake.
  person().files->nextOpen = {picture};
  auto pickingPicture = tap(c->findChild<QToolButton *>(u"composerPictures"_s));
  const bool pictureTapped = co_await pickingPicture;
  auto attached = until([c] { return c && c->attachedPictures().size() == 1; });
  const bool attachedDone = co_await attached;
  if (!pictureTapped || !attachedDone) co_return fail(u"the picture was not attached"_s);
  auto adding = tap(c->findChild<QToolButton *>(u"composerAddPart"_s));
  const bool added = co_await adding;
  if (!added || !c || c->partCount() != 2) co_return fail(u"no second part"_s);
  auto typingSecond = typeInto(c->partField(1), second);
  const QString typedSecond = co_await typingSecond;
  if (!typedSecond.startsWith(u"ok"_s)) co_return typedSecond;
  if (c->postButton()->text() != u"Post all"_s) co_return fail(u"the button says "_s + c->postButton()->text());
  auto sending = sendFromComposer(c);
  const bool sent = co_await sending;
  if (!sent) co_return fail(u"the composer stayed open"_s);
  // Taken as soon as the composer has closed and before the wait for the feed, so the time the
  // post needs to appear in the writer's own list is not hidden from a comparison with watchFor's
  // stamp.
  const qint64 at = nowMs();
  const QString me = AppCloud::currentUid();
  // Index 0 picks the root, as the second part is a post by the same author too. An older post of
  // mine with the same words would also match, and at once, so each run needs a text of its own.
  const auto mine = [me, first](const FeedPost &p) { return p.authorId == me && p.threadIndex == 0 && p.text == first; };
  auto listed = until([mine] { return feedPost(mine).has_value(); });
  const bool listedDone = co_await listed;
  if (!listedDone) co_return fail(u"the thread is not in my feed"_s);
  co_return ok(u"posted "_s + feedPost(mine)->id + u' ' + QString::number(at));
}

kit::Task<QString> writePost(QString text) {
  auto opening = openComposer();
  QPointer<FeedComposer> c = co_await opening;
  if (!c) co_return fail(u"no composer"_s);
  auto typing = typeInto(c->partField(0), text);
  const QString typed = co_await typing;
  if (!typed.startsWith(u"ok"_s)) co_return typed;
  // A missing notice is not an error here. The wait simply runs out, the post is sent all the
  // same, and the answer ends in "with the notice" or "without a notice" for the test to judge.
  auto noticed = until([c] { return c && namedOnScreen<QWidget>(u"composerNotice"_s) != nullptr; });
  const bool notice = co_await noticed;
  auto sending = sendFromComposer(c);
  const bool sent = co_await sending;
  if (!sent) co_return fail(u"the composer stayed open"_s);
  const QString me = AppCloud::currentUid();
  const auto mine = [me, text](const FeedPost &p) { return p.authorId == me && p.text == text; };
  auto listed = until([mine] { return feedPost(mine).has_value(); });
  const bool listedDone = co_await listed;
  if (!listedDone) co_return fail(u"the post is not in my feed"_s);
  co_return ok(u"posted "_s + feedPost(mine)->id + (notice ? u" with the notice"_s : u" without a notice"_s));
}

// The root of a thread (or a post) whose text is `text`, shown in the list of the feed.
kit::Task<QString> watchFor(QString text) {
  // Being in the model is not enough: the feed must be visible and the post's row among those the
  // list shows at this moment. A post loaded further down does not count as seen.
  const auto shown = [text]() -> std::optional<FeedPost> {
    FeedScreen *s = feed();
    const std::optional<FeedPost> p = feedPost([text](const FeedPost &p) { return p.text == text; });
    if (!s || !p || !s->isVisible()) return std::nullopt;
    if (!s->list()->visibleRows().contains(s->model()->rowOfPost(p->id))) return std::nullopt;
    return p;
  };
  // Started before the post is written: it waits as long as the test does.
  auto seen = until([shown] { return shown().has_value(); }, answerPatienceMs);
  const bool seenDone = co_await seen;
  // Read straight after the wait, before the answer is put together, so that it marks the sighting
  // itself.
  const qint64 at = nowMs();
  if (!seenDone) co_return fail(u"no post "_s + text);
  co_return ok(u"sees "_s + shown()->id + u' ' + QString::number(at));
}

kit::Task<QString> openThread(QString id) {
  auto listed = until([id] { return feedPostById(id).has_value(); });
  const bool listedDone = co_await listed;
  if (!listedDone) co_return fail(u"no post "_s + id + u" in the feed"_s);
  // A count of 0 is raised to 1, so a single post is expected to open a page with one card and is
  // tapped on the card itself. A count of 3 means tapping the thread link and waiting for three
  // cards.
  const int parts = int(std::max<qint64>(1, feedPostById(id)->threadCount));
  if (!tapFeedCard(id, parts > 1 ? Kind::threadLink : Kind::card)) co_return fail(u"nothing to tap on the card"_s);
  // Equality rather than "at least one", so a page that has laid out only some of the parts is not
  // yet reported as open.
  auto opened = until([parts] { return postPage() && postPage()->cards().size() == parts; });
  const bool openedDone = co_await opened;
  if (!openedDone) co_return fail(u"the thread did not open"_s);
  co_return ok(u"open "_s + QString::number(parts));
}

// Null for a missing page and for an index out of range, negative ones included, so wait
// conditions can call it while the page is still filling.
FeedPostCard *pageCard(int i) {
  FeedPostScreen *page = postPage();
  return page && i >= 0 && i < page->cards().size() ? page->cards()[i] : nullptr;
}

// Both tests matter: the card must have chosen the link preview as its block, and the post must
// carry a preview with this title. Preview data alone does not show that the card paints it.
kit::Task<QString> previewShows(QString title) {
  auto shown = until([title] {
    FeedPostScreen *page = postPage();
    if (!page) return false;
    for (FeedPostCard *card : page->cards())
      if (card->laidOut().block() == FeedPostCardLayout::Block::linkPreview && card->inputs().post.linkPreview &&
          card->inputs().post.linkPreview->title == title)
        return true;
    return false;
  });
  const bool shownDone = co_await shown;
  if (!shownDone) co_return fail(u"no preview card "_s + title);
  co_return ok(title);
}

// The picture of part `i` on the post page as its card paints it: the colour at the middle of its tile.
kit::Task<QString> pictureShown(int i, QString hex) {
  // The command gives the colour without its hash sign, so "ff8800" becomes "#ff8800" here.
  const QColor want(u'#' + hex);
  QColor seen;
  // `seen` may be captured by reference because it lives in this coroutine's frame, which outlasts
  // the awaited condition. It keeps the last colour sampled for the failure message and stays
  // invalid if no tile was ever painted.
  auto painted = until([i, want, &seen] {
    FeedPostCard *card = pageCard(i);
    const QRectF tile = card ? card->laidOut().partRect(Kind::picture, 0) : QRectF();
    if (tile.isEmpty()) return false;
    const QImage shot = card->grab().toImage();
    // The tile is in logical pixels but the grabbed image is in device pixels. With a ratio of 2,
    // a centre at (150, 90) is read at (300, 180); without the factor the sample would come from
    // another part of the card.
    const QPoint middle = (tile.center() * shot.devicePixelRatio()).toPoint();
    if (!shot.rect().contains(middle)) return false;
    seen = shot.pixelColor(middle);
    // Each channel may be up to 15 off, so a wanted red of 200 accepts 185 to 215. An exact match
    // would fail on the small shifts that scaling and lossy image formats cause.
    return std::abs(seen.red() - want.red()) < 16 && std::abs(seen.green() - want.green()) < 16 &&
           std::abs(seen.blue() - want.blue()) < 16;
  });
  const bool paintedDone = co_await painted;
  if (!paintedDone) co_return fail(u"the picture shows "_s + (seen.isValid() ? seen.name() : u"nothing"_s));
  co_return ok(u"picture "_s + want.name());
}

kit::Task<QString> likePart(int i) {
  FeedPostCard *card = pageCard(i);
  if (!card || !tapCard(card, Kind::like)) co_return fail(u"no card to like"_s);
  // Looks the card up anew on every poll instead of keeping `card`, so a page that rebuilds its
  // cards after the tap leaves no stale pointer in the condition.
  auto liked = until([i] { return pageCard(i) && pageCard(i)->inputs().liked; });
  const bool likedDone = co_await liked;
  if (!likedDone) co_return fail(u"the heart stayed empty"_s);
  co_return ok(u"liked"_s);
}

// Checks the number in the data and the text on the card: for 3 likes, likeCount must be 3 and the
// first painted count must read "3". The comparison uses plain digits, so a count painted in any
// other form does not match.
kit::Task<QString> partCount(int i, qint64 n) {
  const QString shown = QString::number(n);
  auto counted = until([i, n, shown] {
    FeedPostCard *card = pageCard(i);
    return card && card->inputs().post.likeCount == n && card->laidOut().counts().value(0) == shown;
  });
  const bool countedDone = co_await counted;
  // Fetched again after the wait, for a success as for a failure, so the answer quotes what the
  // card reads now, or "no card" if the page has gone.
  FeedPostCard *card = pageCard(i);
  const QString seen = card ? card->laidOut().counts().value(0) : u"no card"_s;
  if (!countedDone) co_return fail(u"the count reads "_s + seen);
  co_return ok(u"count "_s + seen);
}

kit::Task<QString> replyOnPage(QString text) {
  FeedPostScreen *page = postPage();
  if (!page) co_return fail(u"no post page"_s);
  QPointer<PostReplyComposer> bar = page->composer();
  auto typing = typeInto(bar->field(), text);
  const QString typed = co_await typing;
  if (!typed.startsWith(u"ok"_s)) co_return typed;
  auto sending = tap(bar->sendButton());
  const bool sent = co_await sending;
  if (!sent) co_return fail(u"could not tap Send"_s);
  // Searches the page that is open at each poll for a row with exactly this text. An earlier reply
  // with the same words would pass at once, so the text should be unique on the page.
  auto listed = until([text] {
    FeedPostScreen *p = postPage();
    if (!p) return false;
    for (CommentRow *row : p->commentRows())
      if (row->comment().text == text) return true;
    return false;
  });
  const bool listedDone = co_await listed;
  if (!listedDone) co_return fail(u"the reply is not listed"_s);
  co_return ok(u"replied"_s);
}

// The feed card of `id` shows `likes` likes; its replies, opened under it, hold `text`.
kit::Task<QString> seeInline(QString id, qint64 likes, QString text) {
  const QString shown = QString::number(likes);
  // The layout is built afresh from the model at each poll, so a like made elsewhere is noticed as
  // soon as the model has it and the card's first count spells it out.
  auto counted = until([id, likes, shown] {
    const auto layout = feedCardLayout(id);
    return layout && layout->inputs().post.likeCount == likes && layout->counts().value(0) == shown;
  });
  const bool countedDone = co_await counted;
  if (!countedDone) co_return fail(u"the card does not count "_s + shown);
  if (!tapFeedCard(id, Kind::reply)) co_return fail(u"no reply button"_s);
  auto opened = until([text] {
    auto *replies = top<FeedInlineReplies>();
    if (!replies) return false;
    for (ReplyRow *row : replies->rows())
      if (row->comment().text == text && row->isVisible()) return true;
    return false;
  });
  const bool openedDone = co_await opened;
  if (!openedDone) co_return fail(u"the reply does not show under the card"_s);
  co_return ok(u"inline "_s + shown + u' ' + text);
}

// An empty `quote` means a plain repost and skips the composer; any words lead through the quote
// composer. The command "quote 0|" therefore behaves just like "repost 0".
kit::Task<QString> repostPart(int i, QString quote) {
  FeedPostCard *card = pageCard(i);
  if (!card) co_return fail(u"no card"_s);
  // Copied before the tap because `card` must not be relied on after the waits that follow, while
  // the id is still needed to find the result in the feed.
  const QString source = card->inputs().post.id;
  if (!tapCard(card, Kind::repost)) co_return fail(u"no repost button"_s);
  const QString choice = quote.isEmpty() ? u"repostChoice_repost"_s : u"repostChoice_quote"_s;
  auto offered = until([choice] { return namedOnScreen<QPushButton>(choice) != nullptr; });
  const bool offeredDone = co_await offered;
  if (!offeredDone) co_return fail(u"no repost sheet"_s);
  auto choosing = tap(namedOnScreen<QPushButton>(choice));
  const bool chosen = co_await choosing;
  if (!chosen) co_return fail(u"could not choose"_s);
  if (!quote.isEmpty()) {
    auto opened = until([] { return composerPage() != nullptr; });
    const bool openedDone = co_await opened;
    if (!openedDone || composerPage()->title() != u"Quote"_s) co_return fail(u"no quote composer"_s);
    QPointer<FeedComposer> c = composerPage();
    auto typing = typeInto(c->partField(0), quote);
    const QString typed = co_await typing;
    if (!typed.startsWith(u"ok"_s)) co_return typed;
    auto sending = sendFromComposer(c);
    const bool sent = co_await sending;
    if (!sent) co_return fail(u"the composer stayed open"_s);
  }
  const QString me = AppCloud::currentUid();
  // Comparing the quote also for a plain repost, where it must be empty, keeps an earlier quote of
  // the same post from being taken for the new repost.
  const auto mine = [me, source, quote](const FeedPost &p) {
    return p.authorId == me && p.repostOfPostId == source && p.quote == quote;
  };
  auto listed = until([mine] { return feedPost(mine).has_value(); });
  const bool listedDone = co_await listed;
  if (!listedDone) co_return fail(u"it is not in my feed"_s);
  co_return ok((quote.isEmpty() ? u"reposted "_s : u"quoted "_s) + feedPost(mine)->id);
}

kit::Task<QString> goBack() {
  auto tapping = tap(namedOnScreen<QToolButton>(u"pageBack"_s));
  const bool tapped = co_await tapping;
  if (!tapped) co_return fail(u"no back button"_s);
  // feed() also finds a covered feed, so only isVisible() shows that the page on top of it has
  // really gone.
  auto home = until([] { return feed() && feed()->isVisible(); });
  const bool homeDone = co_await home;
  if (!homeDone) co_return fail(u"the feed did not come back"_s);
  co_return ok(u"home"_s);
}

kit::Task<QString> cautionOn(QString id) {
  auto shown = until([id] {
    const auto layout = feedCardLayout(id);
    // feed() can be used here without a null test: feedCardLayout returns a layout only when a
    // feed exists, and && stops before this call otherwise.
    return layout && layout->showsCaution() && feed()->isVisible();
  });
  const bool shownDone = co_await shown;
  if (!shownDone) co_return fail(u"no caution on "_s + id);
  co_return ok(u"caution"_s);
}

kit::Task<QString> deleteFromFeed(QString id) {
  if (!tapFeedCard(id, Kind::menu)) co_return fail(u"no menu on the card"_s);
  auto menuShown = until([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; });
  const bool menuDone = co_await menuShown;
  if (!menuDone) co_return fail(u"no menu"_s);
  auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
  QAction *remove = nullptr;
  // The entry is recognised by its action data, not by its label, so a change of wording does not
  // break the step.
  for (QAction *a : menu->actions())
    if (a->data().toString() == u"delete"_s) remove = a;
  if (!remove) co_return fail(u"no Delete post in the menu"_s);
  // Clicks the entry's rectangle inside the menu rather than triggering the action, so the menu's
  // own mouse handling and closing take part as they do for a person.
  QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(remove).center());
  auto asked = until([] { return top<kit::AlertDialog>() != nullptr; });
  const bool askedDone = co_await asked;
  if (!askedDone) co_return fail(u"no question"_s);
  auto confirming = tap(talvik::test::buttonWithText(top<kit::AlertDialog>(), u"Delete"_s));
  const bool confirmed = co_await confirming;
  if (!confirmed) co_return fail(u"could not confirm"_s);
  // Confirming only starts the removal. The step succeeds once the post has left the feed's model.
  auto gone = until([id] { return !feedPostById(id).has_value(); });
  const bool goneDone = co_await gone;
  if (!goneDone) co_return fail(u"the post stayed in the feed"_s);
  co_return ok(u"deleted"_s);
}

// Requires both the page's removed() state and its notice on show. findChild would return a hidden
// notice as well, hence the isVisible() test.
kit::Task<QString> removedNotice() {
  auto shown = until([] {
    FeedPostScreen *page = postPage();
    auto *notice = page ? page->findChild<AppEmptyState *>(u"postRemoved"_s) : nullptr;
    return page && page->removed() && notice && notice->isVisible();
  });
  const bool shownDone = co_await shown;
  if (!shownDone) co_return fail(u"the post still shows"_s);
  co_return ok(postPage()->findChild<AppEmptyState *>(u"postRemoved"_s)->title());
}

kit::Task<QString> toastShown(QString body) {
  auto shown = until([body] {
    // Goes through the toasts recorded so far, not just new ones, so a notice raised before this
    // step began is accepted too.
    for (const kit::Toast &t : person().toasts->shown)
      if (t.body == body) return true;
    return false;
  });
  const bool shownDone = co_await shown;
  if (!shownDone) co_return fail(u"no notice "_s + body);
  co_return ok(body);
}

// Ahead of the post, as the group's admin leaves it: a new group whose invite link is on.
kit::Task<QString> groupWithInvite(QString name) {
  // Works through the chat service instead of the screen. The group comes first because enabling
  // the invite needs its id, and the answer passes on both id and link for later steps.
  const ChatService chats;
  auto creating = chats.createGroupChat(name, {});
  const QString chatId = co_await creating;
  auto enabling = chats.createOrEnableGroupInvite(chatId);
  const GroupInviteInfo invite = co_await enabling;
  co_return ok(u"group "_s + chatId + u' ' + invite.link());
}

// A tap on the link of the card of `postId` in the feed's list, where a person sees it: a point of the
// card's text whose link goes to `address`.
kit::Task<QString> tapLinkIn(QString postId, QString address) {
  auto listed = until([postId] { return feedPostById(postId).has_value(); });
  const bool listedDone = co_await listed;
  FeedScreen *s = feed();
  if (!listedDone || !s) co_return fail(u"no post "_s + postId + u" in the feed"_s);
  const QModelIndex i = s->model()->index(s->model()->rowOfPost(postId));
  s->list()->scrollTo(i, QAbstractItemView::PositionAtTop);
  const auto layout = feedCardLayout(postId);
  if (!layout) co_return fail(u"no card"_s);
  const QRectF card = layout->partRect(Kind::card);
  std::optional<QPointF> on;
  // The exact place of a link in the text is found by probing hitTest on a 3-pixel grid, row by
  // row, until one point leads to `address`. `!on` in both conditions ends both loops at the first
  // hit. A card of 600 by 300 takes at most 200 × 100 = 20,000 probes.
  for (qreal y = card.top(); y < card.bottom() && !on; y += 3)
    for (qreal x = card.left(); x < card.right() && !on; x += 3) {
      const FeedCardHit hit = layout->hitTest(QPointF(x, y));
      // The target must equal the address character for character, so a link to the same page
      // written differently is not tapped.
      if (hit.kind == Kind::link && hit.target == address) on = QPointF(x, y);
    }
  if (!on) co_return fail(u"no link to "_s + address + u" on the card"_s);
  // The hit is relative to the card, so the row's corner in the viewport is added, as in
  // tapFeedCard; the scroll above must already have happened.
  const QPoint at = s->list()->visualRect(i).topLeft() + on->toPoint();
  if (!s->list()->viewport()->rect().contains(at)) co_return fail(u"the link is off the screen"_s);
  QTest::mouseClick(s->list()->viewport(), Qt::LeftButton, {}, at);
  co_return ok(u"tapped"_s);
}

// The question the app asks over the feed: its title, once it shows.
kit::Task<QString> askedToJoin() {
  auto asked = until([] { return top<kit::AlertDialog>() != nullptr; });
  const bool askedDone = co_await asked;
  if (!askedDone) {
    // Tells two failures apart: the link was treated as leading out of the app, or nothing was
    // asked at all.
    if (namedOnScreen<QWidget>(u"leavingTalvikSheet"_s)) co_return fail(u"the link asks to leave Talvik"_s);
    co_return fail(u"no question"_s);
  }
  // The title is the first label that begins with "Join "; the dialog's other labels are ignored.
  for (QLabel *label : top<kit::AlertDialog>()->findChildren<QLabel *>())
    if (label->text().startsWith(u"Join "_s)) co_return ok(u"asks "_s + label->text());
  co_return fail(u"a question without a title"_s);
}

kit::Task<QString> tapButton(QString text) {
  auto shown = until([text] { return buttonOnScreen(text) != nullptr; });
  const bool shownDone = co_await shown;
  if (!shownDone) co_return fail(u"no button "_s + text);
  auto tapping = tap(buttonOnScreen(text));
  const bool tapped = co_await tapping;
  if (!tapped) co_return fail(u"could not tap "_s + text);
  co_return ok(u"tapped "_s + text);
}

kit::Task<QString> answer(QString line) {
  // Everything a person taps must lie on the screen, which is smaller than a peer's window.
  if (QWidget *w = person().window; w && w->screen() && w->height() > w->screen()->geometry().height())
    w->resize(w->width(), w->screen()->geometry().height());
  // "inline p7|2|Nice bread" gives the verb `inline`, the rest "p7|2|Nice bread" and the args
  // "p7", "2" and "Nice bread". Steps that take `rest` keep any bar in their text, while those
  // that take args are cut at it. A missing arg reads as an empty string, and a missing or
  // malformed number as 0.
  const QString verb = line.section(u' ', 0, 0);
  const QString rest = line.section(u' ', 1);
  const QStringList args = rest.split(u'|');
  // The shared steps get the line first, so a word they answer never reaches the branches below; a
  // new verb here must not reuse one of theirs.
  auto common = commonStep(line.split(u' '));
  if (const std::optional<QString> said = co_await common) co_return *said;
  if (verb == u"thread"_s) {  // thread <picture>|<first part>|<second part>
    auto step = writeThread(args.value(0), args.value(1), args.value(2));
    co_return co_await step;
  }
  if (verb == u"post"_s) {  // post <text>
    auto step = writePost(rest);
    co_return co_await step;
  }
  if (verb == u"watch"_s) {  // watch <text>: the post shows in the feed's list
    auto step = watchFor(rest);
    co_return co_await step;
  }
  if (verb == u"open"_s) {  // open <post id>: from its card in the feed
    auto step = openThread(rest);
    co_return co_await step;
  }
  if (verb == u"preview"_s) {  // preview <title>: a card of the post page shows the link's card
    auto step = previewShows(rest);
    co_return co_await step;
  }
  if (verb == u"picture"_s) {  // picture <part>|<rrggbb>: the part's picture painted on the post page
    auto step = pictureShown(args.value(0).toInt(), args.value(1));
    co_return co_await step;
  }
  if (verb == u"like"_s) {  // like <part>: on the post page
    auto step = likePart(rest.toInt());
    co_return co_await step;
  }
  if (verb == u"count"_s) {  // count <part>|<likes>
    auto step = partCount(args.value(0).toInt(), args.value(1).toLongLong());
    co_return co_await step;
  }
  if (verb == u"reply"_s) {  // reply <text>: from the post page's reply bar
    auto step = replyOnPage(rest);
    co_return co_await step;
  }
  if (verb == u"inline"_s) {  // inline <post id>|<likes>|<reply text>
    auto step = seeInline(args.value(0), args.value(1).toLongLong(), args.value(2));
    co_return co_await step;
  }
  if (verb == u"repost"_s) {  // repost <part>
    auto step = repostPart(rest.toInt(), {});
    co_return co_await step;
  }
  if (verb == u"quote"_s) {  // quote <part>|<words>
    auto step = repostPart(args.value(0).toInt(), args.value(1));
    co_return co_await step;
  }
  if (verb == u"back"_s) {
    auto step = goBack();
    co_return co_await step;
  }
  if (verb == u"caution"_s) {  // caution <post id>: its card in the feed warns
    auto step = cautionOn(rest);
    co_return co_await step;
  }
  if (verb == u"delete"_s) {  // delete <post id>: from its card's menu in the feed
    auto step = deleteFromFeed(rest);
    co_return co_await step;
  }
  if (verb == u"removed"_s) {  // the open post page says the post is gone
    auto step = removedNotice();
    co_return co_await step;
  }
  if (verb == u"group-invite"_s) {  // group-invite <name>: "ok group <chat id> <link>"
    auto step = groupWithInvite(rest);
    co_return co_await step;
  }
  if (verb == u"tap-link"_s) {  // tap-link <post id>|<address>: on its card in the feed
    auto step = tapLinkIn(args.value(0), args.value(1));
    co_return co_await step;
  }
  if (verb == u"asked"_s) {  // asked: the title of the question that shows
    auto step = askedToJoin();
    co_return co_await step;
  }
  if (verb == u"button"_s) {  // button <text>: taps it where it shows
    auto step = tapButton(rest);
    co_return co_await step;
  }
  if (verb == u"toast"_s) {  // toast <body>: a desktop notice shows
    auto step = toastShown(rest);
    co_return co_await step;
  }
  // An unrecognised verb still gets an answer, so a mistyped step fails by name instead of leaving
  // the test waiting.
  co_return fail(u"unknown step "_s + verb);
}

}  // namespace

int feedMain() {
  // The test serves the linked page on this machine.
  cloud::local::triggers::setFeedPreviewPrivateHostsAllowed(true);
  // The same shared fakes go into both Person and the platform, and this must happen before
  // servePeer starts taking commands: steps use person().files and person().toasts without testing
  // for null.
  Person &p = person();
  kit::Platform platform = peerPlatform();
  p.toasts = std::make_shared<kit::fakes::FakeToasts>();
  p.files = std::make_shared<kit::fakes::FakeFileDialogs>();
  platform.toasts = p.toasts;
  platform.fileDialogs = p.files;
  return servePeer(platform, answer, &p.window);
}

}  // namespace feed_acceptance
