/*
 * Builds the author line and keeps it in step with the FlowAuthor it was given, a following stream
 * and, for a business post, a business look-up shared through a process-wide cache. The
 * constructor makes the widgets empty and ends in bindAuthor, which starts the stream and any
 * look-up for the current owner. Later changes to the owner, the following state or the business
 * are stored in members and followed by redraw, which sets the widgets from them. toggleFollow
 * only writes; the pill's new wording arrives through the stream.
 */
#include "app/flows/flow_author_bar.h"

#include "app/stories/status_rings.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "app/business/business_directory_service.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/verified_tick.h"
#include "app/flows/explore_video_record.h"
#include "app/flows/flow_face.h"
#include "app/shell/navigation/destinations.h"
#include "app/shell/navigation/route_actions.h"
#include "kit/ui/icons.h"

using namespace Qt::StringLiterals;

namespace {

// One business's look-up, shared by every bar that shows it for the rest of the run.
struct FlowBusinessLoad {
  bool done = false;
  std::optional<PayableBusiness> business;
  QList<std::function<void()>> waiters;
};

int flowBusinessLoadCount = 0;

// The entry stays in the cache once made, so a second caller for the same id gets the same load,
// finished or not, and starts nothing.
std::shared_ptr<FlowBusinessLoad> flowBusinessLoad(const QString &id) {
  static QHash<QString, std::shared_ptr<FlowBusinessLoad>> cache;
  std::shared_ptr<FlowBusinessLoad> &entry = cache[id];
  if (entry) return entry;
  entry = std::make_shared<FlowBusinessLoad>();
  ++flowBusinessLoadCount;
  // The load and id go in as parameters because a coroutine keeps copies of its by-value
  // parameters, whereas captures would be gone with the temporary lambda.
  kit::detach(
      [](std::shared_ptr<FlowBusinessLoad> load, QString businessId) -> kit::Task<void> {
        std::optional<PayableBusiness> found;
        try {
          const BusinessDirectoryService directory;
          auto loading = directory.load(businessId);
          found = co_await loading;
        } catch (...) {
          // A failed look-up counts as no business, for the rest of the run.
        }
        load->business = found;
        // done is set before the waiters run, so a bar bound from now on settles at once and does
        // not join a list that will not run again.
        load->done = true;
        // Each waiter holds the load that holds the waiters; moving the list out breaks that ring
        // once the local list goes.
        const QList<std::function<void()>> waiting = std::move(load->waiters);
        for (const auto &w : waiting) w();
      }(entry, id),
      u"FlowAuthorBar.business"_s);
  return entry;
}

void flowOverMediaText(QWidget *w) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, Qt::white);
  pal.setColor(QPalette::ButtonText, Qt::white);
  w->setPalette(pal);
  auto *shadow = new QGraphicsDropShadowEffect(w);
  shadow->setBlurRadius(8);
  shadow->setOffset(0, 1);
  shadow->setColor(QColor(0, 0, 0, 140));
  w->setGraphicsEffect(shadow);
}

}  // namespace

FlowAuthor FlowAuthor::of(const ExploreVideoRecord &r) {
  // Filled by position, and all seven fields are QString, so a swapped pair would still compile.
  // The order must match FlowAuthor, where the repost owner's name comes before the id.
  return {r.ownerId, r.ownerName, r.ownerPhotoUrl, r.businessId, r.businessName, r.repostOfOwnerName, r.repostOfOwnerId};
}

int FlowAuthorBar::businessLoadsStarted() { return flowBusinessLoadCount; }

FlowAuthorBar::FlowAuthorBar(FlowAuthor author, QWidget *parent) : QWidget(parent), shown(std::move(author)) {
  setObjectName(u"FlowAuthorBar"_s);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  face = new FlowFace(QString(), QString(), 40, true, this);
  face->setObjectName(u"flowAuthorAvatar"_s);
  face->setCursor(Qt::PointingHandCursor);
  face->installEventFilter(this);
  row->addWidget(face, 0, Qt::AlignTop);
  StatusRings::listen(this, [this] { redraw(); });

  auto *column = new QVBoxLayout;
  column->setSpacing(2);
  row->addLayout(column, 1);
  auto *nameLine = new QHBoxLayout;
  nameLine->setSpacing(4);
  name = new QPushButton(this);
  name->setObjectName(u"flowAuthorName"_s);
  name->setFlat(true);
  name->setCursor(Qt::PointingHandCursor);
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  name->setStyleSheet(u"QPushButton { border: none; padding: 0; text-align: left; color: white; }"_s);
  flowOverMediaText(name);
  connect(name, &QPushButton::clicked, this, [this] { openAuthor(); });
  nameLine->addWidget(name);
  shop = new QLabel(this);
  shop->setObjectName(u"flowAuthorShop"_s);
  kit::Icons::show(shop, u"storefront"_s, FlowFace::brandBlue(), 14);
  nameLine->addWidget(shop);
  VerifiedTick::Options onMedia;
  onMedia.onDark = true;
  tick = new VerifiedTick(QString(), onMedia, this);
  nameLine->addWidget(tick);
  nameLine->addStretch(1);
  column->addLayout(nameLine);

  repost = new QWidget(this);
  repost->setObjectName(u"flowAuthorRepost"_s);
  auto *repostRow = new QHBoxLayout(repost);
  repostRow->setContentsMargins(0, 0, 0, 0);
  repostRow->setSpacing(4);
  auto *repeat = new QLabel(repost);
  kit::Icons::show(repeat, u"repeat"_s, Qt::white, 13);
  repostRow->addWidget(repeat);
  repostLabel = new QLabel(repost);
  repostLabel->setObjectName(u"flowAuthorRepostText"_s);
  // The name in this line is written by users, so QLabel must not detect markup in it.
  repostLabel->setTextFormat(Qt::PlainText);
  flowOverMediaText(repostLabel);
  repostRow->addWidget(repostLabel);
  repostMark = new VerifiedTick(QString(), onMedia, repost);
  repostRow->addWidget(repostMark);
  repostRow->addStretch(1);
  column->addWidget(repost);

  pill = new QPushButton(this);
  pill->setObjectName(u"flowFollowPill"_s);
  pill->setCursor(Qt::PointingHandCursor);
  connect(pill, &QPushButton::clicked, this, [this] { kit::detach(toggleFollow(followingNow), u"FlowAuthorBar.follow"_s); });
  column->addWidget(pill, 0, Qt::AlignLeft);

  // Has to come last: it redraws, and redraw uses the child widgets made above.
  bindAuthor();
}

FlowAuthorBar::~FlowAuthorBar() = default;

void FlowAuthorBar::setAuthor(FlowAuthor author) {
  // Compared before shown is overwritten, since the old ids are gone after the move.
  const bool rebind = author.ownerId != shown.ownerId || author.businessId != shown.businessId;
  shown = std::move(author);
  if (rebind) bindAuthor();
  else redraw();
}

bool FlowAuthorBar::isBusinessPost() const {
  return !shown.businessId.trimmed().isEmpty() && !shown.businessName.trimmed().isEmpty();
}

// A user's own business post does not count as self, so its pill stays visible.
bool FlowAuthorBar::isSelf() const { return !isBusinessPost() && shown.ownerId == AppCloud::currentUid(); }

QString FlowAuthorBar::shownName() const {
  if (isBusinessPost()) return shown.businessName.trimmed();
  const QString owner = shown.ownerName.trimmed();
  return owner.isEmpty() ? u"Talvik user"_s : owner;
}

void FlowAuthorBar::bindAuthor() {
  business.reset();
  // Until the new stream reports, the pill reads Follow instead of keeping the former owner's
  // state.
  followingNow = false;
  followingStream = {};
  const auto listenFollowing = [this](kit::Stream<bool> stream) {
    followingStream = stream.listen(
        this,
        [this](const bool &on) {
          followingNow = on;
          redraw();
        },
        [this](std::exception_ptr) {
          // A failing stream reads as not following.
          followingNow = false;
          redraw();
        });
  };
  if (!isBusinessPost()) {
    listenFollowing(people.watchFollowState(shown.ownerId).map([](const FollowState &s) { return s.following; }));
  } else {
    const QString id = trimmedBusinessId();
    listenFollowing(businesses.watchFollowing(id));
    const std::shared_ptr<FlowBusinessLoad> load = flowBusinessLoad(id);
    QPointer<FlowAuthorBar> self(this);
    // The look-up may finish after the bar has gone or been bound to someone else. If the bar
    // moved from business A to B meanwhile, A's waiter finds B's id and leaves without touching
    // it.
    const auto settle = [self, load, id] {
      if (!self || self->trimmedBusinessId() != id || !self->isBusinessPost()) return;
      self->business = load->business;
      self->redraw();
    };
    if (load->done) settle();
    else load->waiters << settle;
  }
  // Shows the name at once; a logo still loading follows with settle's own redraw.
  redraw();
}

void FlowAuthorBar::redraw() {
  const bool asBusiness = isBusinessPost();
  const QString shownText = shownName();
  face->setPerson(shownText, asBusiness ? (business ? business->logoUrl : QString()) : shown.ownerPhotoUrl);
  const std::optional<StatusRings::Ring> status = asBusiness ? std::nullopt : StatusRings::instance().of(shown.ownerId);
  face->setStatusRing(status ? std::optional<bool>(status->allSeen) : std::nullopt);
  name->setText(shownText);
  shop->setVisible(asBusiness);
  tick->setUid(asBusiness ? QString() : shown.ownerId);
  tick->setVisible(!asBusiness);
  const QString from = shown.repostOfOwnerName.trimmed();
  repost->setVisible(!from.isEmpty());
  repostLabel->setText(u"Reposted from "_s + from);
  repostMark->setUid(shown.repostOfOwnerId);
  // A repost with a name but no owner id still shows its line, only without the tick.
  repostMark->setVisible(!shown.repostOfOwnerId.isEmpty());

  pill->setVisible(!isSelf());
  pill->setText(followingNow ? u"Following"_s : u"Follow"_s);
  pill->setAccessibleName(followingNow ? u"Unfollow this person"_s : u"Follow this person"_s);
  pill->setEnabled(!busy);
  // Not-yet-followed owners stand out with the stronger tint; a pill at work is dimmed.
  const int fill = followingNow ? 46 : 110;
  const int text = busy ? 150 : 255;
  // The four looks: background alpha 110 for Follow and 46 for Following, halved to 55 and 23
  // while busy, when the text drops from 255 to 150.
  pill->setStyleSheet(u"QPushButton#flowFollowPill { background: rgba(255,255,255,%1); color: rgba(255,255,255,%2);"
                      " border: 1px solid rgba(255,255,255,70); border-radius: 14px; padding: 4px 14px; font-weight: 600; }"_s
                          .arg(busy ? fill / 2 : fill)
                          .arg(text));
}

kit::Task<void> FlowAuthorBar::toggleFollow(bool currentlyFollowing) {
  if (busy) co_return;
  busy = true;
  redraw();
  QPointer<FlowAuthorBar> self(this);
  const bool asBusiness = isBusinessPost();
  // Fixed before the wait, so the write concerns the owner who was tapped even if setAuthor swaps
  // the bar meanwhile.
  const QString target = asBusiness ? trimmedBusinessId() : shown.ownerId;
  std::exception_ptr error;
  try {
    if (asBusiness) {
      // A local service lives in the coroutine's frame, so it outlasts the bar if the bar is
      // destroyed during the write.
      const BusinessFollowService writer;
      auto writing = writer.setFollowing(target, !currentlyFollowing);
      co_await writing;
    } else {
      FollowService writer;
      auto writing = writer.setFollowing(target, !currentlyFollowing);
      co_await writing;
    }
  } catch (...) {
    // Only stored here; showing it needs the bar, whose existence is checked first below.
    error = std::current_exception();
  }
  if (!self) co_return;
  if (error) ErrorHandler::show(this, error, {.message = currentlyFollowing ? u"Could not unfollow."_s : u"Could not follow."_s});
  busy = false;
  redraw();
}

void FlowAuthorBar::openAuthor() {
  // While the look-up is running or after it failed, a business post opens the owner's profile
  // instead.
  if (isBusinessPost() && business) {
    Destinations::open(this, u"FlowAuthorBar.business"_s, destination::businessPage, *business, u"BusinessPageScreen"_s);
    return;
  }
  kit::detach(openUserProfile(this, shown.ownerId), u"FlowAuthorBar.profile"_s);
}

bool FlowAuthorBar::eventFilter(QObject *watched, QEvent *event) {
  if (watched == face && event->type() == QEvent::MouseButtonRelease) {
    openAuthor();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
