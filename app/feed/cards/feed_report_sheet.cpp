/*
 * Asks why a post is reported and sends the report, and starts the purchase of a for-sale post.
 * The sheet knows nothing of the post: it closes with the index of the chosen row, and the
 * coroutine that opened it turns that index back into a reason and calls the service. The hooks
 * set at the end lead cards here; each starts its coroutine detached, so the caller does not wait
 * for the outcome.
 */
#include "app/feed/cards/feed_report_sheet.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/common/errors/error_handler.h"
#include "app/business/product_service.h"
#include "app/feed/cards/feed_card_hooks.h"
#include "app/feed/cards/feed_share_sheet.h"
#include "kit/errors.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

FeedReportSheet::FeedReportSheet(QWidget *parent) : QWidget(parent) {
  setObjectName(u"FeedReportSheet"_s);
  const kit::ThemeData &theme = kit::theme();
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 4, 16, 12);
  column->setSpacing(6);
  auto *title = new QLabel(u"Report this post"_s, this);
  title->setObjectName(u"reportTitle"_s);
  title->setFont(theme.font(theme.text.titleMedium));
  auto *note = new QLabel(u"Only Talvik sees this. The person who posted is not told who reported them."_s, this);
  note->setWordWrap(true);
  note->setFont(theme.font(theme.text.bodySmall));
  note->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(title);
  column->addWidget(note);
  auto *scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto *list = new QWidget(scroll);
  auto *rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  const QList<FeedReportReason> &reasons = FeedReportReason::all();
  for (int i = 0; i < reasons.size(); ++i) {
    auto *row = new QPushButton(reasons[i].label, list);
    row->setObjectName(u"reportReason"_s);
    row->setFlat(true);
    row->setStyleSheet(u"text-align: left; padding: 8px 4px;"_s);
    connect(row, &QPushButton::clicked, this, [this, i] {
      // The index counts in FeedReportReason::all(), which the opener reads again, so both must
      // see the same order.
      if (kit::Navigator *nav = kit::Navigator::of(this)) nav->pop(kit::Value(qint64(i)));
    });
    rows->addWidget(row);
  }
  // The list has its layout by now; QScrollArea would not show one added after this call.
  scroll->setWidget(list);
  column->addWidget(scroll, 1);
}

// Takes post by value: the hook has just a reference, which may be gone when the coroutine resumes
// after a wait.
kit::Task<void> showFeedReportSheet(QWidget *context, FeedPost post) {
  if (!context) co_return;
  QPointer<QWidget> alive(context);
  kit::SheetOptions options;
  options.name = u"FeedReportSheet"_s;
  auto asking = kit::showSheet(context, [] { return new FeedReportSheet; }, options);
  const kit::Value answer = co_await asking;
  const QList<FeedReportReason> &reasons = FeedReportReason::all();
  // Only a number from 0 to the list's size less one goes on. Any other answer sends nothing, nor
  // does a context destroyed while the sheet was open.
  if (!answer.isNumber() || answer.asInt() < 0 || answer.asInt() >= reasons.size() || !alive) co_return;
  const FeedReportReason reason = reasons[int(answer.asInt())];
  try {
    const FeedService feed;
    auto reporting = feed.reportPost(post, reason);
    co_await reporting;
  } catch (const kit::UserError &refused) {
    // Signed out, or one's own post: the service's own sentence.
    if (alive) ErrorHandler::show(alive, std::current_exception(), {.message = refused.sentence()});
    co_return;
  } catch (...) {
    if (alive) ErrorHandler::show(alive, std::current_exception(), {.message = u"Could not send the report."_s});
    co_return;
  }
  // The report has gone out by now, so a context that is gone loses just the thanks.
  if (!alive) co_return;
  if (kit::SnackBars *bars = kit::SnackBars::of(alive)) {
    kit::SnackBarData data;
    data.text = u"Reported. Thank you - Talvik will review this."_s;
    data.duration = 4s;
    bars->show(std::move(data));
  }
}

// "Red shoes\nSize 42" gives "Red shoes". A text that opens with a line break gives "this", even
// with words further down.
QString feedItemNameOf(const FeedPost &post) {
  const QString first = post.text.section(u'\n', 0, 0).trimmed();
  return first.isEmpty() ? u"this"_s : first;
}

QString feedItemIdOf(const FeedPost &post) {
  return post.menuItemId.isEmpty() ? u"post:"_s + post.id : post.menuItemId;
}

kit::Task<void> buyFromFeedPost(QWidget *context, QString businessName, FeedPost post) {
  if (!post.isForSale() || !context) co_return;
  auto buying = ProductService::buyNow(context, post.businessId, businessName, feedItemIdOf(post), feedItemNameOf(post),
                                       post.priceKobo);
  co_await buying;
}

namespace {
// The cards of every screen reach these actions through the feed's hooks.
[[maybe_unused]] const bool feedActionHooksInstalled = [] {
  // These assignments run as the static is initialised, so no start-up code has to call them.
  FeedCardHooks::report() = [](QWidget *context, const FeedPost &post) {
    kit::detach(showFeedReportSheet(context, post), u"FeedCard.report"_s);
  };
  FeedCardHooks::share() = [](QWidget *context, const QString &name, const FeedPost &post) {
    kit::detach(showFeedShareSheet(context, name, post), u"FeedCard.share"_s);
  };
  FeedCardHooks::buy() = [](QWidget *context, const QString &businessName, const FeedPost &post) {
    kit::detach(buyFromFeedPost(context, businessName, post), u"FeedCard.buy"_s);
  };
  return true;
}();
}  // namespace
