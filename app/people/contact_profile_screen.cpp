/*
 * Shows one person's profile: photo with status ring, name, presence, action buttons, follow
 * control, businesses, certificates, details and videos. ContactProfileScreen rebuilds the upper
 * part and the details in render() whenever the watched user changes, while the action row, follow
 * control and sections are made once and kept. ProfileActionsRow opens chats, calls and the shop,
 * and ProfileFollowControl mirrors a live follow state. Their requests run as detached tasks that
 * hold a QPointer to the widget, because the screen may close before a reply comes. At the end the
 * screen registers itself as a navigation destination.
 */
#include "app/people/contact_profile_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "app/business/profile_businesses_section.h"
#include "app/learning/profile_certificates_section.h"
#include "app/common/text/scaled_font.h"
#include "app/common/app_cloud.h"
#include "app/business/business_directory_service.h"
#include "app/calls/call_service.h"
#include "app/chat/chat_service.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/navigation_service.h"
#include "app/shell/navigation/route_actions.h"
#include "app/common/media/app_network_image.h"
#include "app/flows/flow_video_tile_grid.h"
#include "app/people/follow_counts_bar.h"
#include "app/common/page_header.h"
#include "app/stories/status_avatar.h"
#include "app/common/talvik_verified_badge.h"
#include "app/people/user_avatar.h"
#include "app/people/user_presence.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

QColor contactBrand(const kit::ThemeData &t) { return t.isDark() ? QColor(0xFF007AAE) : QColor(0xFF006D9C); }

// With now at 10:00 on 5 March 2024, 08:30 that day gives "today at 08:30", the evening before
// gives "yesterday", and 3 March gives "3/3/2024", day first and without leading zeros. Both times
// are compared in local time.
QString contactLastSeen(const QDateTime &seen, const QDateTime &now) {
  const QDateTime local = seen.toLocalTime();
  const QDate day = local.date();
  if (day == now.toLocalTime().date()) return u"today at "_s + local.toString(u"HH:mm"_s);
  if (day == now.toLocalTime().addSecs(-86400).date()) return u"yesterday"_s;
  return u"%1/%2/%3"_s.arg(day.day()).arg(day.month()).arg(day.year());
}

// A service's refusal (a block, a call already running, signed out) is its own sentence; anything else
// shows the action's.
QString contactRefusal(const QString &fallback) {
  // Rethrows the exception being handled in order to sort it by type, so this may be called only
  // from inside a catch block; elsewhere `throw;` ends the program.
  try {
    throw;
  } catch (const kit::UserError &refused) {
    return refused.sentence();
  } catch (...) {
    return fallback;
  }
}

QLabel *contactInfo(QWidget *parent, QVBoxLayout *into, const QString &title, const QString &value) {
  auto *card = new QFrame(parent);
  card->setObjectName(u"infoSection"_s);
  auto *column = new QVBoxLayout(card);
  column->setContentsMargins(16, 10, 16, 10);
  auto *label = new QLabel(title, card);
  label->setObjectName(u"infoTitle"_s);
  QFont bold = label->font();
  bold.setBold(true);
  bold = scaledFont(bold, 0.85);
  label->setFont(bold);
  auto *text = new QLabel(value, card);
  // The value comes from the person's profile, so it is shown literally and not read as markup.
  text->setTextFormat(Qt::PlainText);
  text->setWordWrap(true);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(label);
  column->addWidget(text);
  into->addWidget(card);
  // The title label is handed back so that infoLabels() can report which cards are shown.
  return label;
}

// The person's photo, whole, on black; the preview or a sentence when there is none.
class ContactPhotoViewer : public QWidget {
 public:
  ContactPhotoViewer(const UserModel &user, const QString &name) {
    setObjectName(u"ContactPhotoViewer"_s);
    // Without this the widget would not paint its palette's black background itself.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new PageHeader(name, this));
    const QString url = user.photoURL.value_or(QString()).trimmed();
    // One builder serves three cases: no photo address, a photo still loading and a photo that
    // failed. It holds its own copy of the user, as the image widget may call it after this
    // constructor has returned.
    auto fallback = [user](QWidget *parent) -> QWidget * {
      auto *label = new QLabel(parent);
      label->setAlignment(Qt::AlignCenter);
      // Malformed base64 yields an empty array instead of partly decoded bytes, which leads to the
      // sentence below.
      const QByteArray bytes = QByteArray::fromBase64(user.photoPreviewBase64.value_or(QString()).toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
      QImage preview;
      if (!bytes.isEmpty() && preview.loadFromData(bytes)) {
        // Scaled to fit 320 by 320 with its proportions kept: a 40 by 20 preview becomes 320 by
        // 160.
        label->setPixmap(QPixmap::fromImage(preview).scaled(320, 320, Qt::KeepAspectRatio, Qt::SmoothTransformation));
      } else {
        label->setText(u"Profile photo is not available."_s);
        label->setStyleSheet(u"color: rgba(255,255,255,0.7);"_s);
      }
      label->setObjectName(u"photoFallback"_s);
      return label;
    };
    if (url.isEmpty()) {
      column->addWidget(fallback(this), 1);
    } else {
      AppNetworkImageOptions o;
      o.fit = ImageFit::contain;
      o.placeholder = fallback;
      o.errorBuilder = fallback;
      column->addWidget(new AppNetworkImage(url, o, this), 1);
    }
  }
};

}  // namespace

// ---- ProfileActionsRow ----

ProfileActionsRow::ProfileActionsRow(UserModel person, QString chat, QWidget *parent)
    : QWidget(parent), user(std::move(person)), chatId(std::move(chat)) {
  setObjectName(u"profileActions"_s);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(18);
  row->addStretch(1);
  // Builds a button, places it in the row and records it in `buttons`, through which setBusy() and
  // action() reach it.
  auto add = [&](const QString &label, const QString &icon) {
    auto *b = new QPushButton(label, this);
    b->setObjectName(u"profileAction"_s + label);
    b->setAccessibleName(label);
    kit::Icons::showThemed(b, {icon, contactBrand, 22});
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    row->addWidget(b);
    buttons << b;
    return b;
  };
  QPushButton *message = add(u"Message"_s, u"chat_bubble_outline"_s);
  shop = add(u"Shop"_s, u"storefront"_s);
  // Stays hidden until the lookup below finds a business, so the row does not offer an empty shop.
  shop->hide();
  QPushButton *audio = add(u"Audio"_s, u"call"_s);
  QPushButton *video = add(u"Video"_s, u"videocam"_s);
  row->addStretch(1);
  connect(message, &QPushButton::clicked, this, [this] { openChat(); });
  connect(audio, &QPushButton::clicked, this, [this] { startCall(false); });
  connect(video, &QPushButton::clicked, this, [this] { startCall(true); });
  connect(shop, &QPushButton::clicked, this, [this] {
    // Does nothing without a business, during another action, or when no business page is
    // registered.
    if (!business || busy || !Destinations::has(destination::businessPage)) return;
    if (kit::Navigator *nav = kit::Navigator::of(this))
      if (auto page = Destinations::routeOrRecord(u"ContactProfileScreen.shop"_s, destination::businessPage, *business))
        kit::detach(nav->push(std::move(page)), u"ContactProfileScreen.shop"_s);
  });
  // The person's verified business, looked up once.
  kit::detach(
      [](QPointer<ProfileActionsRow> self, QString uid) -> kit::Task<void> {
        // The lambda captures nothing and takes what it needs as parameters: those are copied into
        // the coroutine and outlive the temporary lambda, which captures would not. A failed
        // lookup is ignored and leaves Shop hidden.
        try {
          const BusinessDirectoryService directory;
          auto loading = directory.load(uid);
          std::optional<PayableBusiness> found = co_await loading;
          // The QPointer becomes null when the row is deleted, so it is tested after the wait and
          // before any use.
          if (!self || !found) co_return;
          self->business = found;
          self->shop->show();
        } catch (...) {
        }
      }(this, user.uid),
      u"ContactProfileScreen.business"_s);
}

// Matches the exact button text and passes over hidden buttons, so "Shop" gives null until a
// business is found. isVisible() is false as well while a parent is hidden.
QPushButton *ProfileActionsRow::action(const QString &label) const {
  for (QPushButton *b : buttons)
    if (b->text() == label && b->isVisible()) return b;
  return nullptr;
}

void ProfileActionsRow::setBusy(bool on) {
  busy = on;
  for (QPushButton *b : buttons) b->setEnabled(!on);
}

void ProfileActionsRow::openChat() {
  // A row that was given a chat closes its own route instead of opening a chat page.
  if (!chatId.isEmpty()) {
    closeRouteOf(this);
    return;
  }
  if (busy) return;
  // Set before the task starts, so a second tap cannot open a second chat. It stays set until the
  // pushed page is finished, because the task waits for that page too.
  setBusy(true);
  kit::detach(
      [](QPointer<ProfileActionsRow> self, UserModel other) -> kit::Task<void> {
        try {
          const ChatService chats;
          auto opening = chats.getOrCreateChat(other.uid);
          const QString id = co_await opening;
          if (!self) co_return;
          kit::Navigator *nav = kit::Navigator::of(self);
          auto page = Destinations::routeOrRecord(u"ContactProfileScreen.chat"_s, destination::chat,
                                                  destination::ChatPage{id, other, false, false, std::nullopt}, u"ChatScreen"_s);
          // Without a navigator or a registered chat page nothing is pushed, and the row becomes
          // usable again.
          if (nav && page) {
            auto shown = nav->push(std::move(page));
            co_await shown;
          }
        } catch (...) {
          // contactRefusal() is evaluated inside this handler, as its rethrow requires.
          if (self) ErrorHandler::show(self, std::current_exception(), {.message = contactRefusal(u"Could not open this chat."_s)});
        }
        // Runs after success and failure alike, so the buttons do not stay disabled.
        if (self) self->setBusy(false);
      }(this, user),
      u"ContactProfileScreen.openChat"_s);
}

void ProfileActionsRow::startCall(bool video) {
  if (busy) return;
  setBusy(true);
  kit::detach(
      [](QPointer<ProfileActionsRow> self, UserModel other, QString chat, bool video) -> kit::Task<void> {
        try {
          // A call belongs to a chat, so one is found or created first when the screen came
          // without an id.
          if (chat.isEmpty()) {
            const ChatService chats;
            auto opening = chats.getOrCreateChat(other.uid);
            chat = co_await opening;
          }
          const CallService calls;
          auto starting = calls.startDirectCall(chat, video, other.uid);
          const CallSession call = co_await starting;
          if (!self) co_return;
          kit::Navigator *nav = kit::Navigator::of(self);
          auto page = Destinations::routeOrRecord(
              u"ContactProfileScreen.call"_s, destination::call,
              destination::CallPage{call.callId, call.chatId.isEmpty() ? chat : call.chatId,
                                    safeDisplayNameOrFallback(other.displayName), video, false, call.pendingKeySetup, true},
              u"CallScreen"_s);
          if (nav && page) {
            auto shown = nav->push(std::move(page));
            co_await shown;
          }
        } catch (const CallCrossedException &crossed) {
          // The call crossed with another one, which is not an error to the user: the invite of
          // that call is opened instead. This handler has to stand before the general one, which
          // would otherwise show a failure.
          kit::detach(NavigationService::openCallInvite(crossed.callId()), u"ContactProfileScreen.crossed"_s);
        } catch (...) {
          if (self) ErrorHandler::show(self, std::current_exception(), {.message = contactRefusal(u"Could not start call."_s)});
        }
        if (self) self->setBusy(false);
      }(this, user, chatId, video),
      u"ContactProfileScreen.startCall"_s);
}

// ---- ProfileFollowControl ----

ProfileFollowControl::ProfileFollowControl(QString person, QWidget *parent) : QWidget(parent), uid(std::move(person)) {
  setObjectName(u"followControl"_s);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  follow = new QPushButton(this);
  follow->setObjectName(u"followPill"_s);
  notifyButton = new QPushButton(this);
  notifyButton->setObjectName(u"followBell"_s);
  notifyButton->setFlat(true);
  row->addWidget(follow);
  row->addWidget(notifyButton);
  row->addStretch(1);
  connect(follow, &QPushButton::clicked, this, [this] {
    // Read at the moment of the click and copied into the action, so the request reverses what the
    // user saw even if the live state changes meanwhile.
    const bool following = state.following;
    run([this, following]() { return service.setFollowing(uid, !following); },
        following ? u"Could not unfollow."_s : u"Could not follow."_s);
  });
  connect(notifyButton, &QPushButton::clicked, this, [this] {
    // Notifications belong to a follow, so without one the bell has nothing to change.
    if (!state.following) return;
    const bool on = state.notify;
    run([this, on]() { return service.setNotify(uid, !on); }, u"Could not change notifications."_s);
  });
  // `state` changes only here: a tap sends a request, and the pill changes when the watched state
  // does. An error from the watch is ignored and leaves the last state drawn.
  live = service.watchFollowState(uid).listen(
      this,
      [this](const FollowState &s) {
        state = s;
        render();
      },
      [](std::exception_ptr) {});
  // Gives the buttons their text and icons without waiting for the first event.
  render();
}

void ProfileFollowControl::render() {
  follow->setText(state.following ? u"Following"_s : u"Follow"_s);
  // Drawn on the pill's primary fill, like its label.
  kit::Icons::showThemed(follow, {state.following ? u"check"_s : u"person_add"_s, &kit::ColorScheme::onPrimary, 18});
  follow->setAccessibleName(state.following ? u"Unfollow this person"_s : u"Follow this person"_s);
  // The bell appears only beside an existing follow.
  notifyButton->setVisible(state.following);
  kit::Icons::showThemed(notifyButton, {state.notify ? u"notifications"_s : u"notifications_none"_s,
                                        state.notify ? kit::ThemeColor(&kit::ColorScheme::primary) : kit::ThemeColor(contactBrand), 20});
  notifyButton->setToolTip(state.notify ? u"Notifications on"_s : u"Notify me about new posts"_s);
  notifyButton->setAccessibleName(state.notify ? u"Turn off notifications for this person"_s
                                               : u"Notify me when this person posts"_s);
}

void ProfileFollowControl::run(std::function<kit::Task<void>()> action, QString failure) {
  // One flag covers both buttons, so follow and notify requests do not overlap. Taps made in the
  // meantime are dropped, not queued.
  if (busy) return;
  busy = true;
  kit::detach(
      [](QPointer<ProfileFollowControl> self, std::function<kit::Task<void>()> act, QString failed) -> kit::Task<void> {
        try {
          // `act` is a parameter of the coroutine, so the function object and its captures last
          // until the request has finished.
          auto running = act();
          co_await running;
        } catch (...) {
          if (self) ErrorHandler::show(self, std::current_exception(), {.message = contactRefusal(failed)});
        }
        if (self) self->busy = false;
      }(this, std::move(action), std::move(failure)),
      u"ContactProfileScreen.follow"_s);
}

// ---- ContactProfileScreen ----

ContactProfileScreen::ContactProfileScreen(UserModel user, QString chat, QWidget *parent)
    : QWidget(parent), person(std::move(user)), chatId(std::move(chat)) {
  setObjectName(u"ContactProfileScreen"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(new PageHeader(u"Contact info"_s, this));
  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *content = new QWidget(scroll);
  // The order in this column is kept by position: render() inserts its parts above the video grid,
  // which is added first and is pushed down by them.
  column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 24);
  column->setSpacing(10);
  scroll->setWidget(content);
  layout->addWidget(scroll, 1);
  // Made once, below everything render() places: it keeps its live list while the person changes.
  videos = new FlowVideoTileGrid(person.uid, std::nullopt, content);
  column->addWidget(videos);
  column->addStretch(1);
  // Builds the page from the person passed in, so it is filled before the first live update. It
  // also sets `ring`, which the story listener uses.
  render();

  const ChatService chats;
  userSub = chats.watchUser(person.uid).listen(this, [this](const std::optional<UserModel> &u) {
    // A document that went away keeps the last known person.
    if (!u) return;
    person = *u;
    render();
  });
  // The story hook may not be installed; the ring then simply shows no status.
  if (StatusTray::hooks().watchActiveStories) {
    storiesSub = StatusTray::hooks().watchActiveStories().listen(
        this,
        [this](const QList<StoryRecord> &all) {
          stories.clear();
          // The stream carries stories of several owners, so those of this person are picked out.
          for (const StoryRecord &s : all)
            if (s.ownerId == person.uid) stories << s;
          // Earliest first, the order in which startIndex() looks for the first unseen story.
          std::stable_sort(stories.begin(), stories.end(),
                           [](const StoryRecord &a, const StoryRecord &b) { return kit::isoEarlier(a.createdAt, b.createdAt); });
          if (ring) {
            // The emptiness test is needed because all_of is true for an empty list, which would
            // mark a person without stories as fully viewed.
            const bool all = !stories.isEmpty() && std::all_of(stories.begin(), stories.end(),
                                                               [](const StoryRecord &s) { return s.viewedByMe; });
            // A story change updates the ring in place, without a full render().
            ring->setStatus(!stories.isEmpty(), all);
            ring->setAccessibleName(stories.isEmpty() ? u"View full-size profile photo"_s
                                                      : u"View "_s + shownName() + u" status"_s);
          }
        },
        [](std::exception_ptr) {});
  }
}

QString ContactProfileScreen::shownName() const { return person.displayName.isEmpty() ? person.email : person.displayName; }

// Returns an empty string for a person who hides their presence, and render() then adds no line.
// `now` is passed in, so the result depends on the arguments alone.
QString ContactProfileScreen::presenceLabel(const UserModel &user, const QDateTime &now) {
  const UserPresence presence = UserPresence::of(user);
  if (presence.isHidden()) return {};
  if (presence.isOnline()) return u"Online"_s;
  return u"Last seen "_s + contactLastSeen(presence.lastSeen, now);
}

int ContactProfileScreen::startIndex(const QList<StoryRecord> &statuses) {
  // Viewed, viewed, new gives 2. When everything has been viewed, or the list is empty, the answer
  // is 0 and playback starts from the beginning.
  for (int i = 0; i < statuses.size(); ++i)
    if (!statuses[i].viewedByMe) return i;
  return 0;
}

QStringList ContactProfileScreen::infoLabels() const {
  QStringList out;
  for (QLabel *l : infoTitles)
    if (l) out << l->text();
  return out;
}

void ContactProfileScreen::tapPhoto() {
  // The photo has two meanings: with current stories and a viewer installed a tap plays them,
  // otherwise it opens the photo.
  if (!stories.isEmpty() && StatusTray::hooks().openStories) {
    StatusTray::hooks().openStories(this, stories, startIndex(stories), stories.front().ownerId);
    return;
  }
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) return;
  // Copies are captured because the page is built by the factory, and a live update may replace
  // `person` in the meantime.
  const UserModel who = person;
  const QString name = shownName();
  kit::detach(nav->push(std::make_unique<kit::PageRoute>([who, name] { return new ContactPhotoViewer(who, name); })),
              u"ContactProfileScreen.photo"_s);
}

// Runs at construction and at each update of the person. It replaces `body` and the details, but
// creates the action row, follow control and sections once and then only shows or hides them.
void ContactProfileScreen::render() {
  const bool wasBuilt = body != nullptr;
  // Deleted later, not at once; the new body goes in at index 0, above the old one, until then.
  if (body) body->deleteLater();
  body = new QWidget;
  auto *box = new QVBoxLayout(body);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(10);
  column->insertWidget(0, body);
  // These labels belong to the details being replaced.
  infoTitles.clear();
  Q_UNUSED(wasBuilt);

  auto *avatar = new UserAvatar(person, 64, u"?"_s);
  // A new ring is made each time, so the current story state has to be passed in again; the story
  // listener reports changes, not redraws.
  ring = new StatusAvatar(avatar, 128, !stories.isEmpty(),
                          !stories.isEmpty() && std::all_of(stories.begin(), stories.end(),
                                                            [](const StoryRecord &s) { return s.viewedByMe; }),
                          false, {}, body);
  ring->setObjectName(u"contactPhoto"_s);
  ring->setAccessibleName(stories.isEmpty() ? u"View full-size profile photo"_s : u"View "_s + shownName() + u" status"_s);
  ring->setCursor(Qt::PointingHandCursor);
  // Clicks on the ring arrive in eventFilter().
  ring->installEventFilter(this);
  box->addWidget(ring, 0, Qt::AlignHCenter);

  auto *nameRow = new QHBoxLayout;
  nameRow->addStretch(1);
  auto *name = new QLabel(shownName(), body);
  name->setObjectName(u"contactName"_s);
  // The name is the person's own text and is shown literally.
  name->setTextFormat(Qt::PlainText);
  name->setWordWrap(true);
  QFont big = name->font();
  big.setPixelSize(22);
  big.setBold(true);
  name->setFont(big);
  nameRow->addWidget(name);
  if (person.userVerified) nameRow->addWidget(new TalvikVerifiedSeal(22, body));
  nameRow->addStretch(1);
  box->addLayout(nameRow);
  if (person.userVerified)
    box->addWidget(new TalvikVerifiedRibbon(person.bvnVerified, shownName(), body), 0, Qt::AlignHCenter);

  // Both pointed into the old body. They are reset before the early return below, so neither is
  // left pointing at a widget about to be deleted.
  presenceText = nullptr;
  restricted = nullptr;
  const QString me = AppCloud::currentUid();
  // When nobody is signed in the id is empty, and no profile counts as one's own.
  const bool self = !me.isEmpty() && me == person.uid;
  // A restricted person gets the notice in place of presence, follow counts and details. The
  // action row and follow control are hidden, not deleted, since a later update may lift the
  // restriction and show them again.
  if (person.isRestricted()) {
    auto *card = new QFrame(body);
    card->setObjectName(u"restrictedNotice"_s);
    auto *inside = new QVBoxLayout(card);
    // A restricted account that is not banned is worded as suspended.
    const bool banned = person.accountStatus == u"banned"_s;
    auto *title = new QLabel(banned ? u"This account has been closed"_s : u"This account is suspended"_s, card);
    title->setObjectName(u"restrictedTitle"_s);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto *text = new QLabel(banned ? u"Talvik has closed this account. You cannot message, call or pay it."_s
                                   : u"Talvik has paused this account while it is reviewed. You cannot message, call "
                                     u"or pay it until then."_s,
                            card);
    text->setWordWrap(true);
    inside->addWidget(title);
    inside->addWidget(text);
    box->addWidget(card);
    restricted = card;
    if (actions) actions->hide();
    if (followBox) followBox->hide();
    if (businesses) businesses->hide();
    videos->hide();
    return;
  }
  videos->show();
  const QString presence = presenceLabel(person, kit::Clock::now());
  if (!presence.isEmpty()) {
    presenceText = new QLabel(presence, body);
    presenceText->setObjectName(u"contactPresence"_s);
    presenceText->setAlignment(Qt::AlignCenter);
    presenceText->setForegroundRole(QPalette::PlaceholderText);
    box->addWidget(presenceText);
  }
  box->addWidget(new FollowCountsBar(person.uid, person.displayName, body));
  if (!self) {
    // The two rows live as long as the screen: a call or a chat they opened keeps them busy.
    if (!actions) {
      // Created at the first render that needs them, never on one's own profile. Indexes 1 and 2
      // put them directly below the body at 0.
      actions = new ProfileActionsRow(person, chatId, this);
      column->insertWidget(1, actions);
      followBox = new ProfileFollowControl(person.uid, this);
      column->insertWidget(2, followBox);
    }
    // The row keeps its own copy of the user, so it is given the updated one.
    actions->setPerson(person);
    actions->show();
    followBox->show();
  }
  auto *info = new QWidget(body);
  auto *infoBox = new QVBoxLayout(info);
  infoBox->setContentsMargins(0, 0, 0, 0);
  const QString about = person.about.trimmed();
  if (!about.isEmpty()) infoTitles << contactInfo(info, infoBox, u"About"_s, about);
  const QString phone = person.phoneNumber.value_or(QString()).trimmed();
  // The phone needs both the person's permission and a number that is not blank; the email below
  // follows the same rule.
  if (person.privacyShowPhone && !phone.isEmpty()) infoTitles << contactInfo(info, infoBox, u"Phone"_s, phone);
  const QString email = person.email.trimmed();
  if (person.privacyShowEmail && !email.isEmpty()) infoTitles << contactInfo(info, infoBox, u"Email"_s, email);
  // Below the two rows: the person's businesses, then the information.
  if (!businesses) {
    businesses = new ProfileBusinessesSection(person.uid, false, this);
    // Found by position, as the rows above may be absent. On first building another person's
    // profile the order is body 0, actions 1, follow 2, businesses 3, certificates 4, details 5;
    // on one's own it is body 0, businesses 1, certificates 2, details 3.
    column->insertWidget(column->indexOf(followBox ? static_cast<QWidget *>(followBox) : body) + 1, businesses);
    certificates = new ProfileCertificatesSection(person.uid, this);
    column->insertWidget(column->indexOf(businesses) + 1, certificates);
  }
  column->insertWidget(column->indexOf(certificates) + 1, info);
  // Inserting `info` into the column made it a child of the scrolled content, so it no longer goes
  // away with the body. This link removes it when its body is destroyed; without it, old details
  // would pile up with each render.
  connect(body, &QObject::destroyed, info, [info] { info->deleteLater(); });
}

bool ContactProfileScreen::eventFilter(QObject *watched, QEvent *event) {
  // Compared with the current ring, so a release on one that render() has already replaced is not
  // taken as a tap. Returning true ends the event here.
  if (watched == ring && event->type() == QEvent::MouseButtonRelease) {
    tapPhoto();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

namespace {
// Initialising this constant is what registers the screen, so that other code can open it by
// destination without including this class. Nothing reads the value, hence the attribute.
[[maybe_unused]] const bool contactProfileScreenDestination = Destinations::add<destination::ContactProfilePage>(
    destination::contactProfile,
    [](const destination::ContactProfilePage &p) { return new ContactProfileScreen(p.user, p.chatId); });
}  // namespace
