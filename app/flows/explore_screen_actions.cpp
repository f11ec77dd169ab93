// What a user does to a page of the Flow screen other than watching it: reactions, comments, reposts,
// reports, buying, downloads and shares, the owner's title and delete, and the picture posts' likes.
// Reactions and likes show at once and are taken back only when the write fails.
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "app/business/product_service.h"
#include "app/chat/chat_service.h"
#include "app/chat/share/chat_picker_sheet.h"
#include "app/chat/share/share_message_card.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/invite_service.h"
#include "app/common/media/reaction_picker.h"
#include "app/common/media/water_sheet.h"
#include "app/feed/cards/feed_share_sheet.h"
#include "app/flows/edit_title_sheet.h"
#include "app/flows/explore_report_sheet.h"
#include "app/flows/explore_screen.h"
#include "app/flows/flow_comments_sheet.h"
#include "app/flows/flow_reaction_views.h"
#include "app/flows/flow_timeline.h"
#include "app/flows/pager/explore_post_page.h"
#include "app/flows/pager/explore_video_page.h"
#include "app/shell/navigation/destinations.h"
#include "kit/completer.h"
#include "kit/media.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

namespace {

// An empty value means the built-in transfers apply. It is returned by reference so that
// setTransfers can assign to it and currentTransfers can read it.
std::optional<ExploreScreen::Transfers> &transferOverride() {
  static std::optional<ExploreScreen::Transfers> given;
  return given;
}

// Returns a copy of the set, so a caller that holds it keeps its functions even if setTransfers
// replaces the stored ones while a transfer is running.
ExploreScreen::Transfers currentTransfers() {
  if (transferOverride()) return *transferOverride();
  return {[](QString name, ExploreTransferProgress progress, QString id) {
            return downloadExploreVideo(std::move(name), std::move(progress), std::move(id));
          },
          [](QString name, QString text, ExploreTransferProgress progress, QString id) {
            return shareExploreVideo(std::move(name), std::move(text), std::move(progress), std::move(id));
          }};
}

// Stands in for an action whose screen has gone, so that a sheet entry still has a task to return
// instead of calling through a null pointer.
kit::Task<void> nothingToDo() { co_return; }

// The failure's own words, without the prefix some layers put in front of them.
QString ownWords(const std::exception_ptr &error) {
  QString text = ErrorHandler::errorText(error);
  const int at = text.indexOf(u"Exception: "_s);
  // Cuts the 11 characters of the prefix: "Exception: Not allowed" becomes "Not allowed". The
  // result can be empty, so a caller that needs something to show must bring its own fallback.
  if (at >= 0) text.remove(at, 11);
  return text.trimmed();
}

// Red for the entries that delete or report, blue for the rest.
QIcon sheetIcon(const QString &name, bool destructive = false) {
  return kit::Icons::icon(name, destructive ? QColor(0xdc, 0x26, 0x26) : QColor(0x00, 0x6D, 0x9C), 20);
}

// What a share of a video says: the title over the link, or an invitation to watch.
QString flowShareText(const QString &title, const QString &link, const QString &gap) {
  // The test is for an exactly empty title, so callers trim first; a title of blanks alone would
  // otherwise be printed as a blank first line.
  if (title.isEmpty()) return u"Watch this on Talvik Flow: "_s + link;
  // With the title "Sunset" and a gap of one newline, the text is "Sunset", then "Watch on Talvik
  // Flow: " and the link on the next line. A chat message uses one newline, a share uses two.
  return title + gap + u"Watch on Talvik Flow: "_s + link;
}

}  // namespace

// Passing none brings the built-in transfers back. A transfer already running is not affected,
// because it works on its own copy.
void ExploreScreen::setTransfers(std::optional<Transfers> transfers) { transferOverride() = std::move(transfers); }

QString ExploreScreen::publicLink(const QString &videoId) { return InviteService::webSite() + u"/flow/"_s + videoId; }

// A plain repost r1 of post p9 gives p9, and any other post gives its own id. Both like maps are
// keyed this way, so liking the repost also marks the original, and the reverse.
QString ExploreScreen::likeKeyOf(const FeedPost &post) { return post.isPlainRepost() ? post.repostOfPostId : post.id; }

std::optional<std::optional<QString>> ExploreScreen::cachedReaction(const QString &videoId) const {
  // A lookup must not create an entry: one holding none would read as "known to have no reaction"
  // and ensureReactionLoaded would then never ask for it.
  const auto it = reactions.find(videoId);
  if (it == reactions.end()) return std::nullopt;
  return it->second;
}

// A key not yet asked for and one known as not liked both read as false here.
bool ExploreScreen::postLiked(const FeedPost &post) const { return likes.value(likeKeyOf(post), false); }

qint64 ExploreScreen::shownLikeCount(const FeedPost &post) const {
  // The count comes from the post handed in and the change from the shared key. A post listed with
  // 12 likes shows 13 after the user likes it here, and 12 again once the like is taken back.
  return post.likeCount + likeAdjustments.value(likeKeyOf(post), 0);
}

// Gives a copy, so an action can keep using the record across its waits while the timeline
// changes. None comes back for an id that is no longer listed and for one that belongs to a
// picture post.
std::optional<ExploreVideoRecord> ExploreScreen::videoOf(const QString &videoId) const {
  const int at = timeline->indexOf(videoId);
  if (at < 0 || !timeline->items()[at].isVideo()) return std::nullopt;
  return *timeline->items()[at].video();
}

void ExploreScreen::refreshVideo(const QString &videoId) {
  // Does not stop at the first match, since the timeline starts over when it runs out and one
  // video can stand on several pages. Pages that are not built are passed over.
  for (int i = 0; i < holders.size(); ++i)
    if (pageWidget(i) && itemId(i) == videoId) refreshPage(i);
}

void ExploreScreen::refreshPostsOf(const QString &likeKey) {
  for (int i = 0; i < holders.size(); ++i) {
    // The holders and the timeline are parallel lists; the size check keeps the index valid at a
    // moment when the timeline is the shorter one.
    if (!pageWidget(i) || i >= timeline->size()) continue;
    const FeedPost *post = timeline->items()[i].post();
    if (post && likeKeyOf(*post) == likeKey) refreshPage(i);
  }
}

// The callbacks capture the id and not a record, so a title edited after the page was built is the
// one they use. If the video has left the list by then, the tap does nothing.
ExploreVideoPageActions ExploreScreen::videoActions(const QString &id) {
  // Each action reads the video's newest listed record when it runs.
  auto run = [this, id](kit::Task<void> (ExploreScreen::*action)(ExploreVideoRecord), const char *where) {
    return [this, id, action, where] {
      if (std::optional<ExploreVideoRecord> record = videoOf(id))
        kit::detach((this->*action)(*record), QString::fromLatin1(where));
    };
  };
  ExploreVideoPageActions actions;
  actions.onRetry = [this, id] { retryBlocked(id); };
  actions.onRepost = run(&ExploreScreen::repostVideo, "ExploreScreen._repostVideo");
  actions.onReact = run(&ExploreScreen::showReactionPicker, "ExploreScreen._showReactionPicker");
  actions.onComment = [this, id] {
    if (std::optional<ExploreVideoRecord> record = videoOf(id))
      kit::detach(FlowCommentsSheet::show(this, explore, *record), u"ExploreScreen._showComments"_s);
  };
  actions.onShowReactors = run(&ExploreScreen::showReactors, "ExploreScreen._showReactors");
  // A double tap only ever asks for "love". On a video already loved, setReaction finds no change
  // and returns, so it never takes the reaction away.
  actions.onDoubleTap = [this, id] {
    if (std::optional<ExploreVideoRecord> record = videoOf(id))
      kit::detach(setReaction(*record, u"love"_s), u"ExploreScreen._setReaction"_s);
  };
  actions.onBuy = run(&ExploreScreen::buy, "ExploreScreen._buy");
  actions.onMore = [this, id] { kit::detach(showMoreActions(id), u"ExploreScreen._showMoreActions"_s); };
  return actions;
}

// ---- the more sheet ----

kit::Task<void> ExploreScreen::showMoreActions(QString videoId) {
  const std::optional<ExploreVideoRecord> found = videoOf(videoId);
  if (!found) co_return;
  const ExploreVideoRecord record = *found;
  // The check for an empty uid keeps a missing user from matching a record whose ownerId is empty
  // too, which would offer the owner's entries.
  const bool owner = !uid.isEmpty() && record.ownerId == uid;
  // The entries outlive this point inside the sheet. The guarded pointer turns null when the
  // screen is destroyed, where a plain one would dangle.
  const QPointer<ExploreScreen> self(this);
  // The chosen entry runs once the sheet has gone, and only while the screen is still there.
  auto entry = [self, record](kit::Task<void> (ExploreScreen::*action)(ExploreVideoRecord)) {
    return [self, record, action]() -> kit::Task<void> { return self ? (self.data()->*action)(record) : nothingToDo(); };
  };
  std::vector<WaterAction> entries;
  entries.push_back({sheetIcon(u"chat_bubble_outline"_s), u"Send in a chat"_s, entry(&ExploreScreen::sendVideoToChat)});
  entries.push_back({sheetIcon(u"share"_s), u"Share"_s, entry(&ExploreScreen::shareVideo)});
  entries.push_back({sheetIcon(u"download"_s), u"Save to phone"_s, entry(&ExploreScreen::downloadVideo)});
  if (owner)
    entries.push_back({sheetIcon(u"title"_s), record.title.trimmed().isEmpty() ? u"Add a title"_s : u"Edit title"_s,
                       entry(&ExploreScreen::editTitle)});
  if (owner) {
    entries.push_back({sheetIcon(u"delete"_s, true), u"Delete video"_s,
                       [self, videoId]() -> kit::Task<void> { return self ? self->deleteVideo(videoId) : nothingToDo(); },
                       true});
  } else {
    entries.push_back({sheetIcon(u"flag"_s, true), u"Report"_s, entry(&ExploreScreen::reportVideo), true});
  }
  auto showing = showWaterActionSheet(this, std::move(entries));
  co_await showing;
}

kit::Task<void> ExploreScreen::sendVideoToChat(ExploreVideoRecord record) {
  kit::Alive alive(this);
  auto picking = ChatPickerSheet::pick(this, u"Send this video to"_s);
  const std::optional<PickedChat> picked = co_await picking;
  // The alive test comes before any use of the screen, as it may have been destroyed while the
  // picker was open. Closing the picker without a choice ends here with nothing sent.
  if (!alive || !picked) co_return;
  const QString title = record.title.trimmed();
  const QString link = publicLink(record.videoId);
  SendMessageOptions options;
  // The message carries the video twice: as a card reference with its id and preview, and as text
  // with the link.
  options.shareRef = ShareMessageCard::flow(record.ownerId, record.ownerName, record.mediaPreviewBase64, title, link,
                                            record.videoId);
  try {
    const ChatService chats;
    auto sending = chats.sendMessage(picked->chatId, flowShareText(title, link, u"\n"_s), options);
    co_await sending;
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception(), {.message = ownWords(std::current_exception())});
    co_return;
  }
  if (alive) ErrorHandler::success(this, u"Sent to "_s + picked->title + u"."_s);
}

void ExploreScreen::setTransferProgress(const QString &videoId, std::optional<double> fraction) {
  // Reports can come in after the transfer has ended. An empty busyVideo equals no id, so such a
  // late report is dropped and does not bring the progress back.
  if (busyVideo != videoId) return;
  busyProgress = fraction;
  refreshVideo(videoId);
}

ExploreTransferProgress ExploreScreen::beginTransfer(const QString &videoId) {
  busyVideo = videoId;
  // None means busy with no fraction known yet; it stays so until the transfer reports its first
  // one.
  busyProgress.reset();
  refreshVideo(videoId);
  const QPointer<ExploreScreen> self(this);
  // The transfer holds this callback and may outlive the screen, so it goes through the guarded
  // pointer.
  return [self, videoId](std::optional<double> f) {
    if (self) self->setTransferProgress(videoId, f);
  };
}

void ExploreScreen::endTransfer() {
  // The id is copied out first because the page must be redrawn after the state is cleared, and by
  // then busyVideo no longer names it.
  const std::optional<QString> was = busyVideo;
  busyVideo.reset();
  busyProgress.reset();
  if (was) refreshVideo(*was);
}

kit::Task<void> ExploreScreen::shareVideo(ExploreVideoRecord record) {
  // One transfer at a time, shared with downloadVideo. There is no wait between this test and
  // beginTransfer, so a second tap cannot slip in between them.
  if (busyVideo) co_return;
  kit::Alive alive(this);
  const QString id = record.videoId;
  const ExploreTransferProgress progress = beginTransfer(id);
  const QString text = flowShareText(record.title.trimmed(), publicLink(id), u"\n\n"_s);
  try {
    // The copy lives in the coroutine for as long as the share is awaited, which keeps the called
    // function object alive.
    const Transfers run = currentTransfers();
    auto sharing = run.share(u"talvik-flow-"_s + id + u".mp4"_s, text, progress, id);
    const bool copiedLink = co_await sharing;
    // The share answers true when it copied the link instead, and the user has to be told to paste
    // it. On false nothing more is said.
    if (alive && copiedLink) ErrorHandler::success(this, u"Link copied. Paste it anywhere to share this video."_s);
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception(), {.message = u"Could not share this video."_s});
  }
  // Placed after the try block so that success and failure both reach it. Left out on either path,
  // busyVideo would stay set and block every later download and share on this screen.
  if (alive) endTransfer();
}

kit::Task<void> ExploreScreen::downloadVideo(ExploreVideoRecord record) {
  // Leaves at once while a share or another download runs; see shareVideo for why the mark must
  // follow directly.
  if (busyVideo) co_return;
  kit::Alive alive(this);
  const QString id = record.videoId;
  const ExploreTransferProgress progress = beginTransfer(id);
  try {
    const Transfers run = currentTransfers();
    auto saving = run.download(u"talvik-explore-"_s + id + u".mp4"_s, progress, id);
    co_await saving;
    if (alive) ErrorHandler::saved(this, u"Video saved to your gallery."_s);
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception(), {.message = u"Could not download this video."_s});
  }
  if (alive) endTransfer();
}

kit::Task<void> ExploreScreen::editTitle(ExploreVideoRecord record) {
  kit::Alive alive(this);
  auto editing = EditTitleSheet::show(this, explore, record);
  const bool saved = co_await editing;
  if (!alive || !saved) co_return;
  std::optional<ExploreVideoRecord> fresh;
  try {
    // The sheet only says that the title was saved, so the first value of the live document is
    // read to get the record as it is stored.
    auto reading = explore.watchVideoDoc(record.videoId).first();
    fresh = co_await reading;
  } catch (...) {
    // A failed read is recorded but not shown as an error. Nothing here touches the screen, so no
    // alive test is needed.
    ErrorHandler::recordError(std::current_exception(), {}, u"ExploreScreen._editTitle"_s);
    co_return;
  }
  if (!alive || !fresh) co_return;
  // The index is negative when the video has left the list in the meantime; there is then no page
  // to refresh, but the title was still saved.
  const int at = timeline->replaceVideo(*fresh);
  if (at >= 0) refreshPage(at);
  ErrorHandler::success(this, u"Title saved. Downloads and shares now carry it."_s);
}

kit::Task<void> ExploreScreen::deleteVideo(QString videoId) {
  kit::Alive alive(this);
  auto asking = kit::showAlert(
      this, {.title = u"Delete this video?"_s,
             .content = u"This removes it from Flow for everyone."_s,
             .actions = {{u"Cancel"_s, false}, {u"Delete"_s, true, kit::DialogAction::Role::Destructive}}});
  const kit::Value answer = co_await asking;
  // Only an explicit true goes on. A dialog closed without a button gives no bool and counts as
  // Cancel.
  if (!alive || !answer.isBool() || !answer.asBool()) co_return;
  try {
    auto deleting = explore.deleteExploreVideo(videoId);
    co_await deleting;
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception(), {.message = u"Could not delete this video."_s});
    co_return;
  }
  if (!alive) co_return;
  // Read before the items are removed, since afterwards the same index can name another item.
  const QString shownId = itemId(current);
  int before = 0;
  // Counts the copies of the video ahead of the current page, which is how far the page moves up.
  // With the current page at 4 and copies at 1 and 3, the count is 2 and the page becomes 2, still
  // showing the same item. When the current page itself is deleted it is not counted, so the next
  // item takes its place.
  for (int i = 0; i < current && i < timeline->size(); ++i)
    if (timeline->items()[i].id() == videoId) ++before;
  timeline->removeItems(videoId);
  // The pages go before the player they draw.
  current = std::max(0, current - before);
  rebuild();
  // Done after rebuild, and together with the lines below it drops what the screen keeps under
  // this id: the player, the failure marks, the cached reaction and the watch.
  disposePlayer(videoId);
  unplayable.remove(videoId);
  errored.remove(videoId);
  reactions.erase(videoId);
  watches.erase(videoId);
  // The items after the deleted one have moved up, so other videos may now be neighbours of the
  // current page and need players.
  primeControllersAround(current);
  // Playback is started afresh only if the deleted video was the one on screen; -1 says there is
  // no previous page. After any other delete the shown video is unchanged and goes on as it was.
  if (shownId == videoId) playbackOnPageChange(-1, current);
}

kit::Task<void> ExploreScreen::reportVideo(ExploreVideoRecord record) {
  kit::Alive alive(this);
  auto asking = ExploreReportSheet::show(this);
  const std::optional<ExploreReportSubmission> submission = co_await asking;
  // A sheet closed without submitting gives none, and nothing is sent.
  if (!alive || !submission) co_return;
  try {
    auto reporting = explore.reportExploreVideo(record, submission->reason, submission->details);
    co_await reporting;
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception(), {.message = u"Could not submit report."_s});
    co_return;
  }
  if (alive) ErrorHandler::success(this, u"Report submitted."_s);
}

kit::Task<void> ExploreScreen::repostVideo(ExploreVideoRecord record) {
  kit::Alive alive(this);
  // Used only for the message at the end. A name of blanks alone trims to empty and takes the
  // general wording.
  QString credit = record.ownerName.trimmed();
  if (credit.isEmpty()) credit = u"the original poster"_s;
  try {
    const ExploreService own;
    auto reposting = own.repostVideo(record);
    co_await reposting;
  } catch (...) {
    if (!alive) co_return;
    // The service's refusals reach the user in their own words.
    QString words = ownWords(std::current_exception());
    // ownWords can come back empty, and an empty message would tell the user nothing.
    if (words.isEmpty()) words = u"Could not repost this."_s;
    ErrorHandler::show(this, std::current_exception(), {.message = words});
    co_return;
  }
  if (alive) ErrorHandler::success(this, u"Reposted, credited to "_s + credit + u"."_s);
}

kit::Task<void> ExploreScreen::buy(ExploreVideoRecord record) {
  // The record is the one listed at the time of the tap, so the sale state is checked here again
  // and not taken from the button being visible.
  if (!record.isForSale()) co_return;
  const QString title = record.title.trimmed();
  // For the video ab12 the reference is "flow:ab12", whose prefix names where the purchase came
  // from. The screen is not used after the wait, so there is no alive test.
  auto buying = ProductService::buyNow(this, record.businessId, record.businessName, u"flow:"_s + record.videoId,
                                       title.isEmpty() ? u"this Flow video"_s : title, record.priceKobo);
  co_await buying;
}

// ---- reactions ----

void ExploreScreen::ensureReactionLoaded(const QString &videoId) {
  // Two reasons to stay quiet: the reaction is known, even as none, or a read is already running.
  // The mark is set before the read starts, so repeated calls lead to one read.
  if (reactions.count(videoId) || reactionLoads.contains(videoId)) return;
  reactionLoads.insert(videoId);
  kit::detach(loadReaction(videoId), u"ExploreScreen._ensureReactionLoaded"_s);
}

kit::Task<void> ExploreScreen::loadReaction(QString videoId) {
  kit::Alive alive(this);
  // Three outcomes are kept apart: an empty outer value for a failed read, an outer value holding
  // none for a user without a reaction, and one holding a type.
  std::optional<std::optional<QString>> loaded;
  try {
    auto asking = explore.myReactionType(videoId);
    const std::optional<QString> stored = co_await asking;
    // Fills the outer level even when the stored reaction is none, so that this is not mistaken
    // for a failed read.
    loaded.emplace(stored);
  } catch (...) {
    // Left absent: it is asked again when the video comes back into the window.
  }
  if (!alive) co_return;
  // Cleared after success and failure alike; otherwise a failed read would keep
  // ensureReactionLoaded from ever trying again.
  reactionLoads.remove(videoId);
  // A reaction set meanwhile is newer than the one read.
  if (!loaded || reactions.count(videoId)) co_return;
  reactions[videoId] = *loaded;
  refreshVideo(videoId);
}

kit::Task<void> ExploreScreen::setReaction(ExploreVideoRecord record, std::optional<QString> typeId) {
  kit::Alive alive(this);
  const QString id = record.videoId;
  if (!reactions.count(id)) {
    // The cloud treats the stored type sent again as taking it away, so the stored one is read first:
    // a double tap on a video already loved must not unlove it.
    try {
      auto asking = explore.myReactionType(id);
      const std::optional<QString> stored = co_await asking;
      if (!alive) co_return;
      // Checked again because loadReaction or another tap may have filled the entry during the
      // wait, and that value must not be overwritten.
      if (!reactions.count(id)) reactions[id] = stored;
    } catch (...) {
      if (!alive) co_return;
      // If the read fails, the video counts as having no reaction and the user's choice still goes
      // on to be written.
      if (!reactions.count(id)) reactions[id] = std::nullopt;
    }
  }
  const std::optional<QString> previous = reactions[id];
  // Sending the stored type would remove it, so no change means no write. With "love" stored and a
  // double tap asking for "love", it ends here.
  if (previous == typeId) co_return;
  // Shown before the write is sent; the previous value is kept to put back if the write fails.
  reactions[id] = typeId;
  refreshVideo(id);
  try {
    auto writing = explore.setReaction(record, typeId);
    co_await writing;
  } catch (...) {
    if (!alive) co_return;
    reactions[id] = previous;
    refreshVideo(id);
    ErrorHandler::show(this, std::current_exception(), {.message = u"Could not save your reaction."_s});
  }
}

kit::Task<void> ExploreScreen::showReactionPicker(ExploreVideoRecord record) {
  kit::Alive alive(this);
  const std::optional<std::optional<QString>> cached = cachedReaction(record.videoId);
  // The picker does not wait for a reaction that is not loaded yet. It opens with no cell marked,
  // as for a user who has none.
  const std::optional<QString> current = cached ? *cached : std::nullopt;
  kit::SheetOptions options;
  options.showDragHandle = false;
  options.name = u"flowReactionPicker"_s;
  auto picking = kit::showSheet(
      this,
      [current]() -> QWidget * {
        auto *holder = new QWidget;
        holder->setObjectName(u"flowReactionPicker"_s);
        auto *box = new QVBoxLayout(holder);
        box->setContentsMargins(16, 16, 16, 16);
        auto *grid = new QGridLayout;
        grid->setSpacing(12);
        constexpr int perRow = 6;
        int n = 0;
        for (const FlowReactionType &type : FlowReactionType::all()) {
          const bool chosen = current && *current == type.id;
          auto *cell = new ReactionCell(type, chosen, holder);
          // The id and the flag are captured by value, because the click comes long after the loop
          // variables are gone.
          QObject::connect(cell, &QAbstractButton::clicked, holder, [holder, id = type.id, chosen] {
            // The current reaction tapped again answers empty: it is taken away.
            if (kit::Route *route = kit::Route::of(holder)) route->close(kit::Value(chosen ? QString() : id));
          });
          // Fills rows of six from the left: the eighth reaction has n = 7 and lands in row 1,
          // column 1, both counted from zero.
          grid->addWidget(cell, n / perRow, n % perRow, Qt::AlignCenter);
          ++n;
        }
        box->addLayout(grid);
        box->setAlignment(grid, Qt::AlignHCenter);
        return holder;
      },
      options);
  const kit::Value picked = co_await picking;
  // A sheet dismissed without a tap gives no string and changes nothing. That differs from an
  // empty string, which is a request to remove the reaction.
  if (!alive || !picked.isString()) co_return;
  const QString type = picked.asString();
  // Turns the sheet's empty string into none: with "love" set, tapping "love" again closes with an
  // empty string, and setReaction is asked to clear it.
  auto setting = setReaction(record, type.isEmpty() ? std::nullopt : std::optional<QString>(type));
  co_await setting;
}

kit::Task<void> ExploreScreen::showReactors(ExploreVideoRecord record) {
  auto showing = FlowReactorsSheet::show(this, explore, record);
  co_await showing;
}

// ---- picture posts ----

ExplorePostPageActions ExploreScreen::postActions(const FeedPost &post) {
  // These callbacks hold a copy of the post itself, unlike the video ones. Whether it is liked is
  // still looked up by key at the moment of the tap.
  ExplorePostPageActions actions;
  actions.onLike = [this, post] { kit::detach(togglePostLike(post, false), u"ExploreScreen._togglePostLike"_s); };
  actions.onDoubleTap = [this, post] { kit::detach(togglePostLike(post, true), u"ExploreScreen._togglePostLike"_s); };
  actions.onComment = [this, post] { openPost(post); };
  actions.onOpen = [this, post] { openPost(post); };
  actions.onShare = [this, post] { kit::detach(sharePost(post), u"ExploreScreen._sharePost"_s); };
  return actions;
}

void ExploreScreen::ensurePostLikeLoaded(const FeedPost &post) {
  const QString key = likeKeyOf(post);
  if (key.isEmpty() || likes.contains(key)) return;
  // The false entry is both the state shown for now and the mark that the read has been started,
  // so later calls for this post, or for a plain repost of it, return above.
  likes.insert(key, false);
  kit::detach(loadPostLike(key), u"ExploreScreen._ensurePostLikeLoaded"_s);
}

kit::Task<void> ExploreScreen::loadPostLike(QString key) {
  kit::Alive alive(this);
  bool liked = false;
  try {
    // Only the first value of the live stream is taken; later changes made elsewhere do not reach
    // this screen through it.
    auto reading = feed.watchLiked(key).first();
    liked = co_await reading;
  } catch (...) {
    co_return;  // stays not liked
  }
  // A like changed meanwhile is the user's newer word.
  if (!alive || likeAdjustments.contains(key)) co_return;
  likes.insert(key, liked);
  refreshPostsOf(key);
}

kit::Task<void> ExploreScreen::togglePostLike(FeedPost post, bool onlyLike) {
  kit::Alive alive(this);
  const QString key = likeKeyOf(post);
  const bool was = likes.value(key, false);
  // A double tap can like but never unlike; the like button passes false for onlyLike and toggles.
  if (onlyLike && was) co_return;
  const qint64 step = was ? -1 : 1;
  likes.insert(key, !was);
  // Creates the entry at 0 if it is absent. Its presence alone tells a loadPostLike still running
  // that the user has acted, so the value it read is thrown away.
  likeAdjustments[key] += step;
  refreshPostsOf(key);
  try {
    auto writing = feed.setLiked(key, !was);
    co_await writing;
  } catch (...) {
    if (!alive) co_return;
    likes.insert(key, was);
    // Takes back only this call's own step. For a post with 12 likes the shown count goes 12, 13
    // and back to 12 when the write fails.
    likeAdjustments[key] -= step;
    refreshPostsOf(key);
    ErrorHandler::show(this, std::current_exception(), {.message = u"Could not update the like."_s});
  }
}

void ExploreScreen::openPost(const FeedPost &post) {
  Destinations::open(this, u"ExploreScreen._openPost"_s, destination::feedPost,
                     destination::FeedPostPage{.post = post, .business = std::nullopt}, u"FeedPostScreen"_s);
}

kit::Task<void> ExploreScreen::sharePost(FeedPost post) {
  // A post made for a business is shared under the business's name, any other under its author's.
  const QString name = post.businessId.isEmpty() ? post.authorName : post.businessName;
  auto sharing = showFeedShareSheet(this, name, post);
  co_await sharing;
}
