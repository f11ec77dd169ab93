/*
 * Builds a business's page in the constructor, then keeps it current through live listeners on the
 * team document, the user's follow, their team memberships and the business's videos. The answers
 * go to showPeople, showFollowing, placeOf and showPosts, which can be called repeatedly and
 * replace what an earlier answer drew. The follower count is not live: reloadCount fetches it at
 * the start and after a successful follow or unfollow. Each BusinessPersonRow listens to its own
 * person's record. Work that can outlast a widget holds a QPointer to it and tests that after
 * waiting.
 */
#include "app/business/business_page_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/business/business_message_button.h"
#include "app/business/business_follow_service.h"
#include "app/business/business_team_service.h"
#include "app/business/products/business_menu_section.h"
#include "app/business/products/business_products_screen.h"
#include "app/common/app_cloud.h"
#include "app/common/app_loading_states.h"
#include "app/flows/explore_service.h"
#include "app/flows/flow_video_tile_grid.h"
#include "app/chat/chat_service.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/navigation_service.h"
#include "app/common/text/display_text.h"
#include "app/common/page_header.h"
#include "app/people/user_avatar.h"
#include "app/common/verified_tick.h"
#include "cloud/firestore/firestore.h"
#include "kit/ui/icons.h"
#include "kit/ui/motion.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// Plain text is set because the words include names, addresses and phone numbers from stored
// records; QLabel's automatic format could read tags in them as markup.
QLabel *businessPageLabel(const QString &text, int px, bool bold, QWidget *parent) {
  auto *label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  QFont f = label->font();
  f.setPixelSize(px);
  f.setBold(bold);
  label->setFont(f);
  return label;
}

QLabel *businessPageMuted(const QString &text, QWidget *parent) {
  QLabel *label = businessPageLabel(text, 13, false, parent);
  kit::setThemedColor(label, &kit::ColorScheme::onSurfaceVariant);
  return label;
}

// The round initial of the business name.
class BusinessInitial : public QWidget {
 public:
  BusinessInitial(QString name, QWidget *parent) : QWidget(parent), letter(initialOf(name)) { setFixedSize(64, 64); }

 protected:
  // Colours are read from the theme at each paint, so a repaint after a theme switch is enough and
  // nothing has to be stored.
  void paintEvent(QPaintEvent *) override {
    const kit::ThemeData &theme = kit::theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.colors.primaryContainer);
    p.drawEllipse(rect());
    QFont f = font();
    f.setPixelSize(26);
    f.setBold(true);
    p.setFont(f);
    p.setPen(theme.colors.onPrimaryContainer);
    p.drawText(rect(), Qt::AlignCenter, letter);
  }

 private:
  QString letter;
};

// An icon beside a plain text: the address, the phone number.
QWidget *businessInfoRow(const QString &icon, const QString &text, QWidget *parent) {
  auto *row = new QWidget(parent);
  row->setObjectName(u"businessInfo"_s);
  auto *line = new QHBoxLayout(row);
  line->setContentsMargins(16, 4, 16, 4);
  line->setSpacing(10);
  auto *mark = new QLabel(row);
  kit::Icons::showThemed(mark, icon, &kit::ColorScheme::onSurfaceVariant, 18);
  line->addWidget(mark, 0, Qt::AlignTop);
  QLabel *words = businessPageLabel(text, 14, false, row);
  words->setWordWrap(true);
  line->addWidget(words, 1);
  return row;
}

// One person behind the business: their live record, their role, a message button for others.
class BusinessPersonRow : public QWidget {
 public:
  // The row starts with a person icon and the name "Talvik user", and changes when the record
  // arrives. Placeholder and avatar sit side by side in the layout, with one of them hidden, so
  // they appear to share one place.
  BusinessPersonRow(QString personUid, const QString &roleText, QWidget *parent) : QWidget(parent), uid(std::move(personUid)) {
    setObjectName(u"businessPerson"_s);
    setProperty("uid", uid);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(16, 6, 16, 6);
    line->setSpacing(12);
    placeholder = new QLabel(this);
    kit::Icons::showThemed(placeholder, u"person"_s, &kit::ColorScheme::onSurfaceVariant, 28);
    placeholder->setFixedSize(40, 40);
    placeholder->setAlignment(Qt::AlignCenter);
    line->addWidget(placeholder);
    avatar = new UserAvatar(UserModel{}, 20, u"?"_s, this);
    avatar->hide();
    line->addWidget(avatar);
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setSpacing(4);
    name = businessPageLabel(u"Talvik user"_s, 15, true, this);
    name->setObjectName(u"businessPersonName"_s);
    top->addWidget(name);
    tick = new VerifiedTick(QString(), this);
    top->addWidget(tick);
    top->addStretch(1);
    names->addLayout(top);
    QLabel *role = businessPageMuted(roleText, this);
    role->setObjectName(u"businessPersonRole"_s);
    names->addWidget(role);
    line->addLayout(names, 1);
    message = new QToolButton(this);
    message->setObjectName(u"businessPersonMessage"_s);
    message->setAutoRaise(true);
    kit::Icons::showThemed(message, {u"chat_bubble_outline"_s, &kit::ColorScheme::primary, 20});
    message->hide();
    line->addWidget(message);
    connect(message, &QToolButton::clicked, this, [this] { openChat(); });
    // A failed listen is shown like a missing record, so the row falls back to its neutral look
    // and keeps no outdated name or picture.
    live = ChatService().watchUser(uid).listen(
        this, [this](const std::optional<UserModel> &user) { present(user); },
        [this](std::exception_ptr) { present(std::nullopt); });
  }

 protected:
  // Opens the person's profile on a left click anywhere the row itself gets the release. Without a
  // record there is nothing to hand to the profile page, so the click does nothing, matching the
  // arrow cursor set in present.
  void mouseReleaseEvent(QMouseEvent *event) override {
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !record) return;
    kit::Navigator *nav = kit::Navigator::of(this);
    if (!nav) return;
    destination::ContactProfilePage page;
    page.user = *record;
    // The route may come back empty, in which case nothing is pushed.
    auto route = Destinations::routeOrRecord(u"BusinessPageScreen.person"_s, destination::contactProfile, page);
    if (route) kit::detach(nav->push(std::move(route)), u"BusinessPageScreen.person"_s);
  }

 private:
  // Brings the whole row in line with the record, in both directions: a record that disappears
  // takes away the avatar, the tick and the message button again.
  void present(const std::optional<UserModel> &user) {
    record = user;
    name->setText(user ? user->safeDisplayName() : u"Talvik user"_s);
    placeholder->setVisible(!user);
    avatar->setVisible(bool(user));
    if (user) avatar->setUser(*user);
    // An empty uid stands for no tick, so an unverified person and an unknown one are treated
    // alike.
    tick->setUid(user && user->userVerified ? uid : QString());
    // Comes after the name is set, because the hint is built from the label's text. For a person
    // named Ann it reads "Message Ann", which also serves screen readers.
    message->setToolTip(u"Message "_s + name->text());
    message->setAccessibleName(message->toolTip());
    // Nobody is offered a chat with themselves, so a team member sees no button on their own row.
    message->setVisible(user && uid != AppCloud::currentUid());
    setCursor(user ? Qt::PointingHandCursor : Qt::ArrowCursor);
  }

  void openChat() {
    if (opening) return;
    opening = true;
    message->setEnabled(false);
    // The lambda captures nothing and gets what it needs as parameters. A coroutine keeps its
    // parameters in its own frame, but captures live in the lambda object, which is gone once this
    // statement ends.
    kit::detach(
        [](QPointer<QWidget> self, BusinessPersonRow *row, QString other) -> kit::Task<void> {
          try {
            auto creating = ChatService().getOrCreateChat(other);
            const QString chatId = co_await creating;
            // `self` and `row` are the same object. The plain pointer gives access to the private
            // fields, and the QPointer tells whether it may still be used, so it is tested after
            // each wait.
            if (!self) co_return;
            auto opening = NavigationService::openChatById(chatId);
            co_await opening;
          } catch (...) {
            if (self) ErrorHandler::show(self, std::current_exception(), {.message = u"Could not open the chat."_s});
          }
          if (!self) co_return;
          row->opening = false;
          row->message->setEnabled(true);
        }(this, this, uid),
        u"BusinessPageScreen.message"_s);
  }

  QString uid;
  // Empty until the first answer and again when the record is missing or its listen fails.
  std::optional<UserModel> record;
  QLabel *placeholder;
  UserAvatar *avatar;
  QLabel *name;
  VerifiedTick *tick;
  QToolButton *message;
  bool opening = false;
  kit::Subscription live;
};

}  // namespace

BusinessPageScreen::BusinessPageScreen(PayableBusiness business, QWidget *parent)
    : QWidget(parent), shown(std::move(business)) {
  setObjectName(u"BusinessPageScreen"_s);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  header = new PageHeader(shown.businessName, this);
  outer->addWidget(header);
  auto *scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *content = new QWidget;
  auto *column = new QVBoxLayout(content);
  column->setContentsMargins(0, 16, 0, 16);
  column->setSpacing(8);

  auto *top = new QHBoxLayout;
  top->setContentsMargins(16, 0, 16, 8);
  top->setSpacing(14);
  top->addWidget(new BusinessInitial(shown.businessName, content), 0, Qt::AlignTop);
  auto *who = new QVBoxLayout;
  who->setSpacing(2);
  auto *nameLine = new QHBoxLayout;
  nameLine->setSpacing(6);
  QLabel *name = businessPageLabel(shown.businessName, 20, true, content);
  name->setObjectName(u"businessName"_s);
  name->setWordWrap(true);
  // With a line spacing of 24 pixels the limit is 50: two lines and 2 pixels to spare.
  name->setMaximumHeight(name->fontMetrics().lineSpacing() * 2 + 2);  // two lines at most
  nameLine->addWidget(name, 1);
  VerifiedTick::Options mark;
  mark.size = 18;
  mark.verifiedHint = true;  // the directory lists verified businesses only
  nameLine->addWidget(new VerifiedTick(shown.id, mark, content), 0, Qt::AlignTop);
  who->addLayout(nameLine);
  // Shown without a number until the first count arrives, so the line does not claim 0 followers
  // meanwhile.
  status = businessPageMuted(statusLineFor(std::nullopt), content);
  status->setObjectName(u"businessStatus"_s);
  who->addWidget(status);
  top->addLayout(who, 1);
  column->addLayout(top);

  // Follow and Pay, side by side for everyone.
  auto *actions = new QHBoxLayout;
  actions->setContentsMargins(16, 0, 16, 0);
  actions->setSpacing(10);
  follow = new QPushButton(content);
  follow->setObjectName(u"businessFollow"_s);
  follow->setMinimumHeight(40);
  follow->setCursor(Qt::PointingHandCursor);
  // showsFollowing is read at the moment of the click, so the action is the opposite of what the
  // button said then.
  connect(follow, &QPushButton::clicked, this,
          [this] { kit::detach(toggleFollow(showsFollowing), u"BusinessPageScreen.toggleFollow"_s); });
  actions->addWidget(follow, 1);
  // Paying a business has its own screen; without it on this build there is nothing to offer.
  if (Destinations::has(destination::payBusiness)) {
    pay = new QPushButton(u"Pay"_s, content);
    pay->setObjectName(u"businessPay"_s);
    pay->setMinimumHeight(40);
    kit::Icons::showThemed(pay, {u"payments"_s, &kit::ColorScheme::primary, 18});
    connect(pay, &QPushButton::clicked, this, [this] {
      Destinations::open(this, u"BusinessPageScreen.pay"_s, destination::payBusiness, shown, u"PayBusinessScreen"_s);
    });
    actions->addWidget(pay, 1);
  }
  column->addLayout(actions);
  // Gives the button its text, icon and style at once, since the follow state is only known after
  // the listener answers.
  showFollowing(false);
  // Messaging: a visitor writes to the business, its team to a customer.
  auto *messageRow = new QHBoxLayout;
  messageRow->setContentsMargins(16, 0, 16, 8);
  messageRow->addWidget(new BusinessMessageButton(shown, content));
  column->addLayout(messageRow);

  // An address or phone number of nothing but spaces gets no row; otherwise the stored text is
  // shown as it is.
  if (!shown.address.trimmed().isEmpty()) column->addWidget(businessInfoRow(u"place"_s, shown.address, content));
  if (!shown.phoneNumber.trimmed().isEmpty()) column->addWidget(businessInfoRow(u"phone"_s, shown.phoneNumber, content));

  peopleTitle = businessPageLabel(QString(), 16, true, content);
  peopleTitle->setObjectName(u"businessPeopleTitle"_s);
  peopleTitle->setContentsMargins(16, 12, 16, 4);
  peopleTitle->setWordWrap(true);
  column->addWidget(peopleTitle);
  auto *rows = new QWidget(content);
  peopleRows = new QVBoxLayout(rows);
  peopleRows->setContentsMargins(0, 0, 0, 0);
  peopleRows->setSpacing(0);
  column->addWidget(rows);

  // The owner's and managers' ways to the business's money (one line), the shelf and rides (the next),
  // two to a line so that no label is cut at phone width.
  manageRow = new QWidget(content);
  auto *manageLines = new QVBoxLayout(manageRow);
  manageLines->setContentsMargins(16, 4, 16, 4);
  auto *moneyLine = new QHBoxLayout;
  auto *manageLine = new QHBoxLayout;
  manageLines->addLayout(moneyLine);
  manageLines->addLayout(manageLine);
  // Each of these buttons is made only when its destination is registered, so none leads nowhere.
  // Where both money pages are absent, the first line simply stays empty.
  if (Destinations::has(destination::businessWalletConsent)) {
    auto *wallet = new QPushButton(u"Business wallet"_s, manageRow);
    wallet->setObjectName(u"businessWalletHome"_s);
    wallet->setMinimumHeight(40);
    connect(wallet, &QPushButton::clicked, this, [this] {
      Destinations::open(this, u"BusinessPageScreen.wallet"_s, destination::businessWalletConsent,
                         destination::BusinessWalletConsentPage{shown.id, shown.businessName}, u"BusinessWalletConsentScreen"_s);
    });
    moneyLine->addWidget(wallet, 1);
  }
  if (Destinations::has(destination::businessPayments)) {
    auto *payments = new QPushButton(u"Payments received"_s, manageRow);
    payments->setObjectName(u"businessPaymentsReceived"_s);
    payments->setMinimumHeight(40);
    connect(payments, &QPushButton::clicked, this, [this] {
      Destinations::open(this, u"BusinessPageScreen.payments"_s, destination::businessPayments, shown,
                         u"BusinessPaymentsScreen"_s);
    });
    moneyLine->addWidget(payments, 1);
  }
  shelf = new QPushButton(u"Shelf: products and prices"_s, manageRow);
  shelf->setObjectName(u"businessShelf"_s);
  shelf->setMinimumHeight(40);
  kit::Icons::showThemed(shelf, {u"inventory_2"_s, &kit::ColorScheme::primary, 18});
  connect(shelf, &QPushButton::clicked, this, [this] {
    kit::Navigator *nav = kit::Navigator::of(this);
    if (!nav) return;
    // The route's builder gets its own copy of the business, so it does not depend on this page.
    const PayableBusiness b = shown;
    auto route = std::make_unique<kit::PageRoute>([b] { return new BusinessProductsScreen(b); }, u"BusinessProductsScreen"_s);
    kit::detach(nav->push(std::move(route)), u"BusinessPageScreen.shelf"_s);
  });
  manageLine->addWidget(shelf, 1);
  // The ride page of the business: its operator application, drivers and share.
  if (Destinations::has(destination::driveHub)) {
    auto *rides = new QPushButton(u"Talvik Ride"_s, manageRow);
    rides->setObjectName(u"businessTalvikRide"_s);
    rides->setMinimumHeight(40);
    kit::Icons::showThemed(rides, {u"local_taxi"_s, &kit::ColorScheme::primary, 18});
    connect(rides, &QPushButton::clicked, this, [this] {
      Destinations::open(this, u"BusinessPageScreen.talvikRide"_s, destination::driveHub, destination::DriveHubPage{shown.id},
                         u"DriveHubScreen"_s);
    });
    manageLine->addWidget(rides, 1);
  }
  // Hidden until placeOf finds that the user is the owner or a manager, so a visitor never sees
  // the buttons appear and vanish.
  manageRow->hide();
  column->addWidget(manageRow);

  menu = new BusinessMenuSection(shown.id, shown.businessName, content);
  column->addWidget(menu);

  QLabel *postsTitle = businessPageLabel(u"Posts"_s, 16, true, content);
  postsTitle->setContentsMargins(16, 12, 16, 4);
  column->addWidget(postsTitle);
  posts = new QStackedWidget(content);
  posts->setObjectName(u"businessPosts"_s);
  postsState = new AppLoadingState(u"Loading posts..."_s, posts);
  posts->addWidget(postsState);
  column->addWidget(posts);
  column->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);

  // Until the team document says more (or when it cannot be read), the owner stands alone.
  showPeople(peopleOf(std::nullopt, shown.id));
  if (cloud::Firestore *db = AppCloud::firestore(); db && !shown.id.isEmpty()) {
    team = db->doc(u"businessProfiles/"_s + shown.id + u"/public/team"_s)
               .snapshots()
               .listen(
                   this,
                   [this](const cloud::DocumentSnapshot &doc) {
                     // A missing document goes in as nullopt, which peopleOf answers with the
                     // owner alone.
                     showPeople(peopleOf(doc.exists() ? std::optional<kit::Map>(doc.data()) : std::nullopt, shown.id));
                   },
                   [this](std::exception_ptr) { showPeople(peopleOf(std::nullopt, shown.id)); });
  }

  reloadCount();
  followingLive = BusinessFollowService().watchFollowing(shown.id).listen(
      this, [this](bool following) { showFollowing(following); }, [this](std::exception_ptr) { showFollowing(false); });

  const QString me = AppCloud::currentUid();
  // Works out the user's place in this business from their roster entries. Me and this are
  // captured by value because the listener keeps calling it after the constructor has returned.
  const auto placeOf = [this, me](const QList<BusinessMember> &list) {
    // The business's id is its owner's: the owner needs no roster entry to be its owner.
    bool isMember = !me.isEmpty() && me == shown.id, manages = isMember;
    // Entries of other businesses are skipped. For this one, a staff entry makes the user a member
    // only, while an owner or manager entry also sets manages. An entry removed from a later list
    // takes the right away again, as both flags start afresh.
    for (const BusinessMember &m : list) {
      if (m.businessId != shown.id) continue;
      isMember = true;
      if (m.role == BusinessRole::owner || m.role == BusinessRole::manager) manages = true;
    }
    if (isMember == member && manages == manager) return;
    member = isMember;
    manager = manages;
    manageRow->setVisible(manager);
  };
  // Run once with an empty roster, so the owner gets the management buttons without waiting for
  // the listener, or without one where there is no store.
  placeOf({});
  // Someone signed out has no memberships to watch. A failed listen is ignored, leaving the last
  // known place as it was.
  if (!me.isEmpty() && AppCloud::firestore())
    memberships = BusinessTeamService().watchActiveMemberships().listen(this, placeOf, [](std::exception_ptr) {});

  if (AppCloud::firestore() && !shown.id.isEmpty()) {
    postsLive = ExploreService().watchBusinessExploreVideos(shown.id).listen(
        this,
        [this](const QList<ExploreVideoRecord> &videos) {
          // The grid takes its records from the hub, while showPosts only decides between the grid
          // and the empty line. That is why each list goes to both.
          postsHub.add(videos);
          showPosts(videos);
        },
        [this](std::exception_ptr) { showPosts({}); });
  } else {
    // With no store or no id no answer will come, so the loading state is replaced here instead of
    // staying on for good.
    showPosts({});
  }
}

// No count gives "Verified business"; 1 gives "Verified business · 1 follower"; 0 and 12 take the
// plural, as in "Verified business · 12 followers".
QString BusinessPageScreen::statusLineFor(std::optional<qint64> count) {
  if (!count) return u"Verified business"_s;
  return u"Verified business · %1 %2"_s.arg(*count).arg(*count == 1 ? u"follower"_s : u"followers"_s);
}

// Reads whichever child is on top of the stack: the loading message, or the line that nothing was
// posted. With the grid on top there is no text, and the result is empty.
QString BusinessPageScreen::postsText() const {
  if (auto *loading = qobject_cast<AppLoadingState *>(posts->currentWidget())) return loading->message();
  if (auto *label = qobject_cast<QLabel *>(posts->currentWidget())) return label->text();
  return {};
}

// Fetches the count in a detached coroutine with the page and id as parameters, for the same
// lifetime reason as in BusinessPersonRow::openChat. The page may be closed before the server
// answers, and then the number is dropped.
void BusinessPageScreen::reloadCount() {
  kit::detach(
      [](QPointer<BusinessPageScreen> self, QString id) -> kit::Task<void> {
        auto counting = BusinessFollowService().followerCount(id);
        const qint64 n = co_await counting;
        if (!self) co_return;
        self->followers = n;
        self->status->setText(statusLineFor(n));
      }(this, shown.id),
      u"BusinessPageScreen.followerCount"_s);
}

// Sets words, icon and style from one flag. The visible text names the present state, "Following",
// while the accessible name says what a press does, "Unfollow this business".
void BusinessPageScreen::showFollowing(bool following) {
  const bool changed = showsFollowing != following;
  showsFollowing = following;
  follow->setText(following ? u"Following"_s : u"Follow"_s);
  follow->setAccessibleName(following ? u"Unfollow this business"_s : u"Follow this business"_s);
  follow->setProperty("filled", !following);
  follow->setProperty("tonal", following);
  kit::Icons::showThemed(follow, {following ? u"check"_s : u"add"_s,
                                  following ? &kit::ColorScheme::primary : &kit::ColorScheme::onPrimary, 18});
  // Qt does not apply a style again when a dynamic property changes, so "filled" and "tonal" take
  // effect only through this unpolish and polish. They must be set before it.
  follow->style()->unpolish(follow);
  follow->style()->polish(follow);
  // Only a real change fades in, so a listener repeating the same answer causes no flicker.
  if (changed) kit::Motion::fadeIn(follow, 160, QEasingCurve::OutCubic);
}

// Writes the opposite of what the button showed: pressed on "Following", shownFollowing is true
// and setFollowing gets false. The value is passed in, so a listener's answer during the write
// does not alter the request or the wording of its error.
kit::Task<void> BusinessPageScreen::toggleFollow(bool shownFollowing) {
  if (followBusy) co_return;
  followBusy = true;
  follow->setEnabled(false);
  QPointer<BusinessPageScreen> self(this);
  const QString id = shown.id;
  try {
    auto writing = BusinessFollowService().setFollowing(id, !shownFollowing);
    // The button's text is not touched after the write; the follow listener brings the new state.
    // A failed write therefore needs nothing undone here, only the message.
    co_await writing;
    if (self) self->reloadCount();
  } catch (...) {
    if (self)
      ErrorHandler::show(self, std::current_exception(),
                         {.message = shownFollowing ? u"Could not unfollow."_s : u"Could not follow."_s});
  }
  // Reached after success and failure alike, so the button is freed in both cases. If the page has
  // gone there is nothing to free.
  if (!self) co_return;
  followBusy = false;
  follow->setEnabled(true);
}

// Moves the posts area between loading, grid and empty line. It may be called with lists in any
// order, so a business whose last video is removed goes from the grid to the line, and back once
// it posts again.
void BusinessPageScreen::showPosts(const QList<ExploreVideoRecord> &videos) {
  if (!videos.isEmpty()) {
    // Built with the first list that has videos and then kept, so later lists reach the same grid
    // through the hub instead of making a new one.
    if (!postsGrid) {
      postsGrid = new FlowVideoTileGrid(shown.id, postsHub.stream(), posts);
      posts->addWidget(postsGrid);
    }
    posts->setCurrentWidget(postsGrid);
    return;
  }
  // postsState starts as the loading state, which is no QLabel, so the cast fails the first time
  // and the line is made. On later calls it finds that label and uses it again.
  auto *none = qobject_cast<QLabel *>(postsState);
  if (!none) {
    none = businessPageMuted(shown.businessName + u" has not posted anything yet."_s, posts);
    none->setContentsMargins(16, 8, 16, 8);
    none->setWordWrap(true);
    posts->addWidget(none);
    // Removing a page from a stacked widget does not delete it, so the loading state is deleted
    // separately. postsState is then pointed at the label, so it never keeps the old address.
    posts->removeWidget(postsState);
    postsState->deleteLater();
    postsState = none;
  }
  posts->setCurrentWidget(none);
}

BusinessPageScreen::~BusinessPageScreen() = default;

QString BusinessPageScreen::title() const { return header->title(); }
QString BusinessPageScreen::statusLine() const { return status->text(); }
QString BusinessPageScreen::peopleHeading() const { return peopleTitle->text(); }

// A role other than owner or manager, "staff" and unknown words included, reads as "Team member".
QString BusinessPageScreen::roleLine(const QString &role) {
  if (role == u"owner"_s) return u"Owner"_s;
  if (role == u"manager"_s) return u"Manager"_s;
  return u"Team member"_s;
}

// Reads the team document leniently, skipping entries that are not maps or have a blank uid. From
// the members {uid "a", role "manager"}, {uid " "} and a bare string, one person is left: "a",
// shown as "Manager". The list keeps the document's order and is never empty.
QList<BusinessPageScreen::Person> BusinessPageScreen::peopleOf(const std::optional<kit::Map> &doc, const QString &businessId) {
  QList<Person> out;
  if (doc) {
    const kit::Value members = doc->value(u"members"_s);
    if (members.isList())
      for (const kit::Value &entry : members.asList()) {
        if (!entry.isMap()) continue;
        const kit::Map m = entry.asMap();
        const QString uid = m.value(u"uid"_s).asString().trimmed();
        if (uid.isEmpty()) continue;
        const kit::Value role = m.value(u"role"_s);
        // An entry without a role counts as staff and so gets the lowest title, not a higher one
        // by default.
        out.push_back({uid, roleLine(role.isNull() ? u"staff"_s : role.asString())});
      }
  }
  // The business's id is also its owner's uid, so the owner can be named even when the document
  // gives nobody.
  if (out.isEmpty()) out.push_back({businessId, roleLine(u"owner"_s)});
  return out;
}

// Lists the people behind the business, leaving the rows alone when nothing changed. Each new row
// starts its own listener and shows a placeholder first, so rebuilding at each snapshot would make
// the names flicker.
void BusinessPageScreen::showPeople(const QList<Person> &people) {
  const auto same = [](const QList<Person> &a, const QList<Person> &b) {
    if (a.size() != b.size()) return false;
    // Position counts: the same two people in another order are a different list and are drawn
    // again.
    for (qsizetype i = 0; i < a.size(); ++i)
      if (a[i].uid != b[i].uid || a[i].roleLine != b[i].roleLine) return false;
    return true;
  };
  if (!listed.isEmpty() && same(listed, people)) return;
  listed = people;
  peopleTitle->setText((people.size() == 1 ? u"The person behind "_s : u"The people behind "_s) + shown.businessName);
  // Taking an item out of a layout deletes neither the item nor its widget, so both are dealt with
  // here. The loop ends when takeAt finds nothing left and returns null.
  while (QLayoutItem *item = peopleRows->takeAt(0)) {
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
  for (const Person &person : people) peopleRows->addWidget(new BusinessPersonRow(person.uid, person.roleLine, this));
}

namespace {
// Registers the page at program start, through the constant's initialiser, so that other screens
// can open it by destination with just a PayableBusiness.
[[maybe_unused]] const bool businessPageScreenDestination = Destinations::add<PayableBusiness>(
    destination::businessPage, [](const PayableBusiness &business) { return new BusinessPageScreen(business); });
}  // namespace
