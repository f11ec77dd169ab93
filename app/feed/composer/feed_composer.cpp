/*
 * Holds what a person has typed, attached and chosen, and turns it into an edit, a quote, a video
 * upload, a thread or a single post. openSheet shows a composer as a dialog or a page and waits
 * for the bool that closeRoute hands over. post() copies the texts and the chosen business,
 * uploads the pictures if there are any, gives the write to the feed service and then closes or
 * resets. isPosting keeps a second submission out, and coroutines that touch members after a wait
 * check kit::Alive first. reportRefusal follows a write that may still fail after the composer has
 * gone.
 */
#include "app/feed/composer/feed_composer.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/common/app_cloud.h"
#include "app/common/errors/client_error_log.h"
#include "app/common/errors/error_handler.h"
#include "app/flows/explore_upload_manager.h"
#include "app/feed/feed_money_safety.h"
#include "app/common/media/image_aspect.h"
#include "app/feed/cards/feed_card_handlers.h"
#include "app/feed/cards/feed_card_hooks.h"
#include "app/feed/composer/feed_composer_parts.h"
#include "app/feed/composer/feed_composer_rules.h"
#include "app/feed/cards/feed_post_card.h"
#include "app/feed/cards/feed_text.h"
#include "app/people/user_avatar.h"
#include "cloud/auth/auth.h"
#include "kit/completer.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

QString composerStripException(QString text) {
  const int at = int(text.indexOf(u"Exception: "_s));
  // 11 is the length of the marker with its trailing space. Just the first occurrence goes and
  // text before it stays: "Exception: No network" becomes "No network".
  if (at >= 0) text.remove(at, 11);
  return text;
}

}  // namespace

QString FeedPendingVideo::durationLabel() const { return feedcomposer::videoDurationLabel(durationMs); }

FeedComposer::FeedComposer(FeedComposerMode mode, FeedComposerOptions options, std::function<void()> onPosted,
                           QWidget *parent)
    : QWidget(parent), presentation(mode), opts(std::move(options)), onPosted(std::move(onPosted)) {
  setObjectName(u"feedComposer"_s);
  // Set before buildBody, because makePart reads it to choose the first field's line range.
  isExpanded = mode != FeedComposerMode::inlined;
  // The service lives in the coroutine's frame: the upload reads it again after each suspension.
  uploadPicture = [](QString uid, QByteArray bytes, int index, UploadProgress progress) -> kit::Task<ChatImageUpload> {
    StorageService storage(AppCloud::storage());
    auto uploading = storage.uploadFeedImageBytes(uid, std::move(bytes), index, true, std::move(progress));
    ChatImageUpload uploaded = co_await uploading;
    co_return uploaded;
  };
  FeedService::primeCurrentUser();
  buildBody();
  if (editing()) {
    QPlainTextEdit *first = parts.front()->field;
    first->setPlainText(opts.editing->text);
  } else if (opts.product && !quoting()) {
    // The id is set before the businesses are loaded. Until the list holds it, chosenBusiness() is
    // empty and the composer works as for a personal post.
    chosenBusinessId = opts.product->businessId;
    parts.front()->field->setPlainText(opts.product->text);
    // Integer division drops the odd kobo: 250050 gives 2500. Anything under 100 kobo gives 0 and
    // leaves the field empty.
    const qint64 naira = opts.product->priceKobo / 100;
    if (naira > 0) price->setText(QString::number(naira));
    if (!opts.product->imageBytes.isEmpty()) pictures.append(opts.product->imageBytes);
  }
  loadBusinesses();
  refresh();
  // The frame, the counts and the thread button take the feed tones of the theme in force.
  connect(kit::ThemeHost::instance(), &kit::ThemeHost::themeChanged, this, &FeedComposer::refresh);
}

FeedComposer::~FeedComposer() { memberships.cancel(); }

QPlainTextEdit *FeedComposer::partField(int i) const {
  return i >= 0 && i < parts.size() ? parts[i]->field : nullptr;
}

// lastActive can point past the end after parts were removed, so it is clamped on each read. The
// clamp needs at least one part, which holds because removePart refuses index 0.
int FeedComposer::activePart() const { return std::clamp(lastActive, 0, int(parts.size()) - 1); }

QStringList FeedComposer::texts() const {
  QStringList out;
  for (const Part *p : parts) out << p->field->toPlainText();
  return out;
}

// Empty both when no id is chosen and when the id is not among the loaded businesses. Limits,
// thread rules and the final write go by this result and not by the bare id.
std::optional<FeedPostableBusiness> FeedComposer::chosenBusiness() const {
  if (chosenBusinessId.isEmpty()) return std::nullopt;
  std::optional<FeedPostableBusiness> found;
  for (const FeedPostableBusiness &b : businesses)
    if (b.id == chosenBusinessId) found = b;  // the last one wins
  return found;
}

bool FeedComposer::postAsOffered() const { return !businesses.isEmpty() && !quoting() && !editing(); }

int FeedComposer::limit() const { return feedcomposer::wordLimit(chosenBusiness().has_value()); }

// A business's parts are joined into one post on submission, and a quote or an edit sends just the
// first part, so none of them may grow a thread.
bool FeedComposer::canAddPart() const {
  return !quoting() && !editing() && !chosenBusiness() && parts.size() < FeedService::threadPartLimit;
}

bool FeedComposer::canPost() const {
  return feedcomposer::canPostWith(isPosting, int(pictures.size()), texts(), quoting(), video.has_value(),
                                   chosenBusiness().has_value());
}

// Gives the first part over the limit, or the last part when none is over, so the caller must
// compare the count again. With a limit of 100, counts of 40, 130, 150 give 1, and 40, 60, 20 give
// 2.
int FeedComposer::overflowIndex() const {
  const int l = limit();
  for (int i = 0; i < parts.size(); ++i)
    if (FeedService::wordCount(parts[i]->field->toPlainText()) > l) return i;
  return int(parts.size()) - 1;
}

bool FeedComposer::offPlatformNoticeShown() const {
  for (const QString &t : texts())
    if (FeedMoneySafety::looksLikeOffPlatformPayment(t.trimmed())) return true;
  return false;
}

QString FeedComposer::title() const {
  if (editing()) return u"Edit post"_s;
  if (quoting()) return u"Quote"_s;
  return u"New post"_s;
}

// Goes along with error records: it carries counts and a flag, not the words themselves.
kit::Map FeedComposer::postFacts() const {
  qint64 words = 0, chars = 0;
  for (const QString &t : texts()) {
    words += FeedService::wordCount(t);
    chars += t.size();
  }
  return kit::Map{{u"parts"_s, qint64(parts.size())},
                  {u"words"_s, words},
                  {u"chars"_s, chars},
                  {u"asBusiness"_s, !chosenBusinessId.isEmpty()},
                  {u"pictures"_s, qint64(pictures.size())}};
}

// ---- opening ----

kit::Task<bool> FeedComposer::openSheet(QWidget *context, FeedComposerOptions options) {
  kit::Navigator *nav = kit::Navigator::of(context, true);
  if (!nav) nav = kit::Navigator::root();
  if (!nav) co_return false;
  // The navigator's width decides, not the context widget's, since the dialog or page is laid out
  // over the navigator.
  const bool wide = nav->width() >= 840;
  if (wide) {
    kit::DialogOptions dialog;
    dialog.maxWidth = 640;
    dialog.name = u"feedComposer"_s;
    auto showing = kit::showDialog(
        context, [options]() -> QWidget * { return new FeedComposer(FeedComposerMode::sheet, options); }, dialog);
    const kit::Value result = co_await showing;
    // A route closed without a bool, such as a dismissed dialog, counts as not posted.
    co_return result.isBool() && result.asBool();
  }
  auto pushing = nav->push(std::make_unique<kit::PageRoute>(
      [options]() -> QWidget * { return new FeedComposer(FeedComposerMode::page, options); }, u"feedComposer"_s));
  const kit::Value result = co_await pushing;
  co_return result.isBool() && result.asBool();
}

// Does nothing when the composer sits in no route.
void FeedComposer::closeRoute(bool posted) {
  if (kit::Route *route = kit::Route::of(this)) route->close(kit::Value(posted));
}

// ---- submission ----

kit::Task<void> FeedComposer::post() {
  if (isPosting) co_return;
  // The widget can be destroyed during any wait below. The coroutine's locals live on in its
  // frame, but members may be touched after a wait only once alive has been checked.
  kit::Alive alive(this);
  isPosting = true;
  errorText.clear();
  refresh();
  try {
    const QStringList typed = texts();
    if (editing()) {
      // The save is awaited to its end, so a failure lands in the catch below and the composer
      // stays open with the text.
      auto saving = feed.editPost(*opts.editing, typed.front());
      co_await saving;
      if (!alive) co_return;
      isPosting = false;
      closeRoute(true);
      co_return;
    }
    if (quoting()) {
      auto quotingWrite = feed.repost(*opts.quoting, typed.front());
      FeedWrite write = co_await quotingWrite;
      if (!alive) co_return;
      // Must come before closeRoute: it looks up the navigator from this widget and counts the
      // parts while both are still there.
      reportRefusal(write);
      isPosting = false;
      closeRoute(true);
      co_return;
    }
    // A copy, so the post keeps the identity it was submitted under even if the list of businesses
    // changes during the uploads.
    const std::optional<FeedPostableBusiness> business = chosenBusiness();
    if (video) {
      // Thrown rather than returned, so that the catch below shows the message and clears
      // isPosting.
      if (ExploreUploadManager::instance().busy())
        throw kit::UserError(u"Another video is still uploading. Wait for it to finish, then post."_s);
      // Parts "A", " " and "B" become "A", a blank line and "B" for a business, and just "A" for a
      // person.
      QString text = typed.size() == 1 ? typed.front().trimmed() : QString();
      if (typed.size() >= 2) {
        QStringList kept;
        for (const QString &t : typed)
          if (!t.trimmed().isEmpty()) kept << t.trimmed();
        // Posting as oneself, only the first part goes with a video.
        text = business ? kept.join(u"\n\n"_s) : typed.front().trimmed();
      }
      ExploreUploadRequest upload;
      upload.video.filePath = video->path;
      upload.video.contentType = video->contentType;
      upload.video.extension = video->extension;
      upload.video.allowRepost = true;
      if (business) {
        upload.video.businessId = business->id;
        upload.video.businessName = business->name;
        upload.video.menuItemId = opts.product ? opts.product->itemId : QString();
        upload.video.priceKobo = priceKobo();
      }
      upload.durationMs = video->durationMs;
      upload.feedText = text;
      // The uploader shows its own progress and goes on after the composer has closed.
      kit::detach(ExploreUploadManager::instance().startUpload(std::move(upload)), u"FeedComposer.postVideo"_s);
      if (!alive) co_return;
      isPosting = false;
      donePosting();
      co_return;
    }
    // Parallel lists: entry i of each belongs to picture i.
    QStringList links, paths;
    QList<double> aspects;
    if (!pictures.isEmpty()) {
      const QString uid = AppCloud::currentUid();
      if (uid.isEmpty()) throw kit::UserError(u"Sign in again to post."_s);
      const int n = int(pictures.size());
      uploadText = n == 1 ? u"Uploading picture"_s : u"Uploading %1 pictures"_s.arg(n);
      uploadFraction = 0.0;
      refresh();
      auto measuring = imageAspectsOf(pictures);
      aspects = co_await measuring;
      if (!alive) co_return;
      // Each picture's share of the bytes moves the bar.
      auto fractions = std::make_shared<QList<double>>(n, 0.0);
      // Progress is weighted by size. With pictures of 1000 and 3000 bytes, the first done and the
      // second half done give 2500 / 4000 = 0.625, shown as 63%.
      qint64 total = 0;
      for (const QByteArray &p : pictures) total += p.size();
      // The callbacks index this copy up to n, so a change to the pictures member cannot shift or
      // shorten what they read.
      const QList<QByteArray> sizes = pictures;
      std::vector<kit::Task<ChatImageUpload>> uploads;
      for (int i = 0; i < n; ++i) {
        UploadProgress onProgress(this, [this, fractions, sizes, total, i, n](double f) {
          (*fractions)[i] = f;
          double sum = 0;
          for (int k = 0; k < n; ++k) sum += (*fractions)[k] * double(sizes[k].size());
          const double overall = total > 0 ? std::clamp(sum / double(total), 0.0, 1.0) : 0.0;
          uploadFraction = overall;
          const int percent = qRound(overall * 100);
          uploadText = n == 1 ? u"Uploading picture · %1%"_s.arg(percent)
                              : u"Uploading %1 pictures · %2%"_s.arg(n).arg(percent);
          refresh();
        });
        uploads.push_back(uploadPicture(uid, pictures[i], i, onProgress));
      }
      // Started together above; awaited in order.
      for (auto &upload : uploads) {
        ChatImageUpload done = co_await upload;
        // Appending in picture order keeps the links matched to the aspects, whichever upload
        // finishes first.
        links << done.url;
        paths << done.path;
      }
      // One check after the loop is enough, because the loop touches nothing but locals of the
      // coroutine.
      if (!alive) co_return;
      uploadText.clear();
      uploadFraction.reset();
    }
    FeedWrite write;
    // Two or more parts become a thread just for a person; a business gets one post with its
    // non-blank parts joined by blank lines.
    if (typed.size() >= 2 && !business) {
      auto threading = feed.createThread(typed, links, paths, aspects);
      write = co_await threading;
    } else {
      FeedPostDraft d;
      d.text = typed.front();
      if (business && typed.size() >= 2) {
        QStringList kept;
        for (const QString &t : typed)
          if (!t.trimmed().isEmpty()) kept << t.trimmed();
        d.text = kept.join(u"\n\n"_s);
      }
      if (business) {
        d.businessId = business->id;
        d.businessName = business->name;
        d.priceKobo = priceKobo();
        d.menuItemId = opts.product ? opts.product->itemId : QString();
      }
      d.imageUrls = links;
      d.imagePaths = paths;
      d.imageAspects = aspects;
      auto creating = feed.createPost(d);
      write = co_await creating;
    }
    if (!alive) co_return;
    // Before donePosting, because reset() would clear the parts and pictures that postFacts
    // counts.
    reportRefusal(write);
    isPosting = false;
    uploadText.clear();
    uploadFraction.reset();
    donePosting();
    co_return;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    // With the composer gone there is nobody to show the error to, and postFacts would read dead
    // members.
    if (!alive) co_return;
    ClientErrorLog::record(u"FeedComposer.post"_s, error, postFacts());
    errorText = ErrorHandler::getMessage(error);
  }
  // Reached after a failure alone, since every successful branch returns above. Texts and pictures
  // are left as they were, so the person can press Post again.
  isPosting = false;
  uploadText.clear();
  uploadFraction.reset();
  refresh();
}

// Only the inline composer calls onPosted; a page or dialog reports through its route, which makes
// openSheet return true.
void FeedComposer::donePosting() {
  if (presentation == FeedComposerMode::inlined) {
    reset();
    if (onPosted) onPosted();
  } else {
    closeRoute(true);
  }
}

// Runs detached from the composer. Everything it needs is passed as arguments, which the coroutine
// keeps in its own frame; a captured this or facts would be gone with the lambda or the widget.
void FeedComposer::reportRefusal(FeedWrite write) {
  QPointer<kit::Navigator> host = kit::Navigator::of(this, true);
  if (!host) host = kit::Navigator::root();
  const kit::Map facts = postFacts();
  kit::detach(
      [](FeedWrite write, QPointer<kit::Navigator> host, kit::Map facts) -> kit::Task<void> {
        try {
          auto committing = write.done();
          co_await committing;
        } catch (...) {
          const std::exception_ptr error = std::current_exception();
          ErrorHandler::recordError(error, {}, u"FeedComposer.post"_s);
          ClientErrorLog::record(u"FeedComposer.refused"_s, error, facts);
          // The navigator may have closed meanwhile. The failure has been recorded by then, so
          // just the message is skipped.
          if (host) {
            const QString reason = composerStripException(ErrorHandler::errorText(error));
            if (kit::SnackBars *bars = kit::SnackBars::of(host))
              bars->show(kit::SnackBarData{.text = u"Your post could not be published: "_s + reason});
          }
        }
      }(std::move(write), host, facts),
      u"FeedComposer.reportRefusal"_s);
}

// ---- closing ----

kit::Task<bool> FeedComposer::confirmDiscard() {
  auto asking = kit::showConfirm(this, parts.size() > 1 ? u"Discard this thread?"_s : u"Discard this post?"_s, {},
                                 u"Discard"_s, u"Keep writing"_s, true);
  const bool yes = co_await asking;
  co_return yes;
}

// Blank parts do not count, so spaces or empty lines alone are discarded without a question.
static bool composerHasContent(const QStringList &texts, int pictures) {
  if (pictures > 0) return true;
  for (const QString &t : texts)
    if (!t.trimmed().isEmpty()) return true;
  return false;
}

// Empties the composer and collapses it if inline, but closes no route; closePage is the one that
// leaves.
kit::Task<void> FeedComposer::cancel() {
  kit::Alive alive(this);
  if (composerHasContent(texts(), int(pictures.size()))) {
    auto asking = confirmDiscard();
    const bool discard = co_await asking;
    if (!alive || !discard) co_return;
  }
  reset();
}

kit::Task<void> FeedComposer::closePage() {
  // Stays open during a submission, whose own end closes the page or shows the error.
  if (isPosting) co_return;
  kit::Alive alive(this);
  if (composerHasContent(texts(), int(pictures.size()))) {
    auto asking = confirmDiscard();
    const bool discard = co_await asking;
    if (!alive || !discard) co_return;
  }
  closeRoute(false);
}

// Brings the composer back to one empty part. Parts go from the back, so the remaining indexes
// hold and part 0 survives.
void FeedComposer::reset() {
  // Off the parts first: a focused part going away would hand the focus to the first, opening it again.
  if (presentation == FeedComposerMode::inlined)
    if (QWidget *focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
  while (parts.size() > 1) removePart(int(parts.size()) - 1);
  parts.front()->field->clear();
  pictures.clear();
  video.reset();
  if (price) price->clear();
  showFormatting = false;
  chosenBusinessId.clear();
  errorText.clear();
  lastActive = 0;
  if (presentation == FeedComposerMode::inlined) {
    parts.front()->field->clearFocus();
    // Must be false again, or onFirstFocus would return at once and the next click would not open
    // the composer.
    isExpanded = false;
    parts.front()->setLines(1, 1);
  }
  refresh();
}

namespace {
// Every screen that shows cards writes, quotes and edits through this composer.
[[maybe_unused]] const bool feedComposerHooksInstalled = [] {
  // Installed during static initialisation, so the hook is in place without any screen having to
  // register it.
  FeedCardHooks::compose() = [](QWidget *context, FeedComposeRequest request) -> kit::Task<bool> {
    FeedComposerOptions options;
    options.editing = std::move(request.editing);
    options.quoting = std::move(request.quoting);
    options.quotingAuthorName = std::move(request.quotingAuthorName);
    options.quotingVerified = request.quotingVerified;
    return FeedComposer::openSheet(context, std::move(options));
  };
  FeedCardActions::setEditOpener([](QWidget *context, const FeedPost &post) {
    FeedComposeRequest request;
    request.editing = post;
    feedcard::compose(context, std::move(request));
  });
  return true;
}();
}  // namespace
