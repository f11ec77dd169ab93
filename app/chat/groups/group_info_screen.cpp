/*
 * Shows one group's details and lets an admin change them. The constructor draws a first page and
 * starts five independent loads; each stores its result in the members and calls rebuild, which
 * throws the old body away and builds a new one from those members. The switches follow the same
 * path: set a busy flag, rebuild, await the service, then store the new value, clear the flag and
 * rebuild. The page may be closed during any wait, so a coroutine has to know that it still exists
 * before touching it again.
 */
#include "app/chat/groups/group_info_screen.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/chat/groups/group_avatar.h"
#include "app/common/app_cloud.h"
#include "app/common/media/app_network_image.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/storage_service.h"
#include "app/common/text/display_text.h"
#include "app/common/app_loading_states.h"
#include "app/common/page_header.h"
#include "app/people/user_avatar.h"
#include "app/common/verified_tick.h"
#include "kit/completer.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"
#include "kit/ui/progress_ring.h"

using namespace Qt::StringLiterals;

namespace {

// A full-width outlined card with rounded corners.
QFrame *groupInfoCard(const QString &objectName) {
  auto *card = new QFrame;
  card->setObjectName(objectName);
  card->setFrameShape(QFrame::StyledPanel);
  // QLabel is itself a QFrame, so a bare QFrame rule would draw this border round every label in
  // the card too; the object name keeps it to the card.
  card->setStyleSheet(u"QFrame#%1 { border: 1px solid palette(mid); border-radius: 14px; }"_s.arg(objectName));
  return card;
}

QLabel *heading(const QString &text) {
  auto *label = new QLabel(text);
  label->setStyleSheet(u"font-weight: 600;"_s);
  return label;
}

QLabel *groupMutedLabel(const QString &text) {
  auto *label = new QLabel(text);
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QCheckBox *switchBox(const QString &objectName, bool checked, bool enabled) {
  auto *box = new QCheckBox;
  box->setObjectName(objectName);
  // Set before any caller connects. The callers also listen to clicked, which setChecked does not
  // emit, so only the user's own press starts a write.
  box->setChecked(checked);
  box->setEnabled(enabled);
  return box;
}

// The wall: a rounded banner three times as wide as it is high, the picture covering it, else an
// invitation to add one; a dark veil with a spinner while a picture goes up.
class GroupWallBanner : public QToolButton {
 public:
  // address and busy are fixed for the banner's life; rebuild makes a new banner when either
  // changes on the page.
  GroupWallBanner(QString address, bool busy) : address(address.trimmed()), busy(busy) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMinimumHeight(80);
    if (busy) {
      spinner = new kit::ProgressRing(this);
      spinner->setDiameter(32);
      spinner->setColor(kit::ThemeColor(QColor(Qt::white)));
      spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
  }
  bool showsPicture() const { return drewPicture; }
  bool hasHeightForWidth() const override { return true; }
  // A third of the width, but at least 80: 600 wide gives 200, while 210 would give 70 and gets
  // 80.
  int heightForWidth(int w) const override { return std::max(80, w / 3); }
  QSize sizeHint() const override { return {600, 200}; }
  QSize minimumSizeHint() const override { return {120, 80}; }

 protected:
  void resizeEvent(QResizeEvent *event) override {
    QToolButton::resizeEvent(event);
    // Fixing the height sends another resize event; it ends there, because the wanted height
    // depends on the width alone and now matches.
    if (height() != heightForWidth(width())) setFixedHeight(heightForWidth(width()));
    if (spinner) spinner->move((width() - spinner->width()) / 2, (height() - spinner->height()) / 2);
  }
  void paintEvent(QPaintEvent *) override {
    const kit::ThemeData &t = kit::theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath rounded;
    rounded.addRoundedRect(box, 16, 16);
    p.setClipPath(rounded);
    QPointer<GroupWallBanner> self(this);
    // Runs on every painting: a picture not yet in gives nullopt now, and its arrival asks for
    // another painting. An empty address skips the request altogether.
    const std::optional<QImage> picture =
        address.isEmpty() ? std::nullopt
                          : AppNetworkImage::cachedOrFetchCover(address, QSizeF(size()), devicePixelRatioF(), this, [self] {
                              if (self) self->update();
                            });
    drewPicture = picture.has_value();
    if (picture) {
      p.drawImage(QRectF(rect()), *picture);
    } else {
      p.fillRect(rect(), t.colors.surfaceVariant);
      const int icon = 32;
      const QFont f = t.font(t.text.bodyMedium);
      // The invitation is only for a group with no wall. While a set picture is still loading, the
      // text height is 0 and the icon stands alone.
      const int textHeight = address.isEmpty() ? QFontMetrics(f).height() : 0;
      // Centres icon and text as one block: at height 200 with 18-pixel text, (200 - 32 - 24) / 2
      // puts the icon at 72 and the text at 72 + 32 + 6 = 110.
      const int top = (height() - icon - (textHeight ? textHeight + 6 : 0)) / 2;
      p.drawPixmap(QRect((width() - icon) / 2, top, icon, icon),
                   kit::Icons::pixmap(u"image"_s, t.colors.onSurfaceVariant, icon));
      if (address.isEmpty()) {
        p.setFont(f);
        p.setPen(t.colors.onSurfaceVariant);
        p.drawText(QRect(0, top + icon + 6, width(), textHeight), Qt::AlignCenter, u"Add a group wall picture"_s);
      }
    }
    // Drawn last so that it darkens picture and placeholder alike; the spinner is a child widget
    // and paints above it.
    if (busy) p.fillRect(rect(), QColor(0, 0, 0, 130));
  }

 private:
  QString address;
  bool busy;
  bool drewPicture = false;
  kit::ProgressRing *spinner = nullptr;
};

// The admin's camera mark at the round picture's lower right.
class GroupPictureBadge : public QWidget {
 public:
  explicit GroupPictureBadge(QWidget *parent) : QWidget(parent) {
    setFixedSize(30, 30);
    // The badge covers a corner of the picture button, so clicks on it have to pass through.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    const kit::ThemeData &t = kit::theme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.colors.surface, 2));
    p.setBrush(t.colors.primary);
    // The pen is 2 wide and reaches 1 pixel beyond the ellipse, so the inset of 1 keeps the ring
    // inside the 30-pixel square. The 16-pixel icon at 7 leaves 7 on the far side as well.
    p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    p.drawPixmap(QRect(7, 7, 16, 16), kit::Icons::pixmap(u"photo_camera"_s, t.colors.onPrimary, 16));
  }
};

}  // namespace

GroupInfoScreen::GroupInfoScreen(QString chatId, QString groupName, QString groupDescription, QStringList participants,
                                 QStringList admins, QWidget *parent)
    : QWidget(parent),
      chatId(std::move(chatId)),
      name(std::move(groupName)),
      description(std::move(groupDescription)),
      participants(std::move(participants)),
      admins(std::move(admins)) {
  setObjectName(u"GroupInfoScreen"_s);
  outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The header goes into outer once; rebuild replaces only the body below it.
  outer->addWidget(new PageHeader(u"Group Info"_s, this));
  // Needs outer to exist, and comes before the loads so that the page has a body while they wait.
  // The loads are separate tasks, and one that fails does not stop the others.
  rebuild();
  kit::detach(loadMembers(), "GroupInfoScreen._loadMembers");
  kit::detach(loadChat(), "GroupInfoScreen._loadGroupImages");
  kit::detach(loadInvite(), "GroupInfoScreen._loadInvite");
  kit::detach(loadJoinRequests(), "GroupInfoScreen._loadJoinRequests");
  kit::detach(loadMuted(), "GroupInfoScreen._loadMuted");
}

kit::Task<void> GroupInfoScreen::open(QWidget *context, QString chatId) {
  // The caller's widget may be closed while the chat is read; then no page is pushed. chatId is
  // taken by value because the coroutine still uses it after the wait, when a caller's string
  // could be gone.
  QPointer<QWidget> alive(context);
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) co_return;
  auto reading = db->collection(u"chats"_s).doc(chatId).get();
  const cloud::DocumentSnapshot snap = co_await reading;
  if (!alive) co_return;
  kit::Navigator *nav = kit::Navigator::of(context);
  if (!nav) co_return;
  const kit::Map data = snap.data();
  // Only a missing field becomes "Group". A stored empty name stays empty, and the round picture
  // then shows "G".
  const QString groupName = data.contains(u"groupName"_s) ? data.value(u"groupName"_s).asString() : u"Group"_s;
  const QString about = data.value(u"groupDescription"_s).asString();
  const QStringList people = data.value(u"participants"_s).asStringList();
  const QStringList adminIds = data.value(u"admins"_s).asStringList();
  // Captures by copy, so the route's builder does not rely on the locals of this function.
  auto pushing = nav->push(std::make_unique<kit::PageRoute>(
      [=] { return new GroupInfoScreen(chatId, groupName, about, people, adminIds); }, u"GroupInfoScreen"_s));
  co_await pushing;
}

bool GroupInfoScreen::viewerIsAdmin() const {
  const QString uid = AppCloud::currentUid();
  // Signed out, the uid is empty and never counts as an admin, whatever the list holds. admins is
  // the list handed to the constructor; the loads below do not refresh it.
  return !uid.isEmpty() && admins.contains(uid);
}

void GroupInfoScreen::fail(const std::exception_ptr &error, const QString &sentence) {
  // Passes this on, so callers first make sure that the page still exists.
  ErrorHandler::show(this, error, {.message = sentence});
}

// ---- Loads ----

kit::Task<void> GroupInfoScreen::loadMembers() {
  // The load goes on even when the page is closed, so alive is tested after the wait, before any
  // member is touched.
  kit::Alive alive(this);
  try {
    auto loading = service.getGroupMembers(chatId);
    QList<UserModel> found = co_await loading;
    if (!alive) co_return;
    members = std::move(found);
    membersError = nullptr;
  } catch (...) {
    if (!alive) co_return;
    // This load also runs after an approved request, with membersLoading still false: the old page
    // stays up meanwhile, and a failure then replaces it with the error state.
    membersError = std::current_exception();
    members.clear();
    ErrorHandler::recordError(membersError, QString(), u"GroupInfoScreen._loadMembers"_s);
  }
  membersLoading = false;
  rebuild();
}

kit::Task<void> GroupInfoScreen::loadChat() {
  kit::Alive alive(this);
  try {
    auto reading = service.getChat(chatId);
    const std::optional<ChatModel> chat = co_await reading;
    // Without a chat the page keeps what the constructor was given and shows no message.
    if (!alive || !chat) co_return;
    imageUrl = chat->groupImage;
    wallUrl = chat->groupWallImage;
    businessGroup = chat->isBusinessChat();
    callAllowed = chat->callAllowed;
    rebuild();
  } catch (...) {
    // Recorded without a message to the user: the page still works with an initial in place of the
    // picture. No member is used here, so alive need not be tested.
    ErrorHandler::recordError(std::current_exception(), QString(), u"GroupInfoScreen._loadGroupImages"_s);
  }
}

kit::Task<void> GroupInfoScreen::loadInvite() {
  kit::Alive alive(this);
  try {
    auto reading = service.getGroupInvite(chatId);
    const GroupInviteInfo info = co_await reading;
    if (!alive) co_return;
    inviteState = info;
    rebuild();
  } catch (...) {
    // The switch would show "off" for a link that may be on: say so, and offer the read again.
    if (!alive) co_return;
    // Only admins see the invite card, so anyone else is not told that its read failed.
    if (!viewerIsAdmin()) co_return;
    ErrorHandler::show(this, std::current_exception(),
                       {.message = u"Could not load the invite link."_s, .onAction = [page = QPointer<GroupInfoScreen>(this)] {
                          // The action holds a QPointer, so a press after the page has gone does
                          // nothing.
                          if (page) kit::detach(page->loadInvite(), "GroupInfoScreen._loadInvite");
                        }});
  }
}

kit::Task<void> GroupInfoScreen::loadJoinRequests() {
  kit::Alive alive(this);
  // No rebuild here: on opening, the member load's rebuild shows the "…" if this load is still
  // waiting, and the retry button rebuilds before calling.
  joinRequestsLoading = true;
  joinRequestsError = nullptr;
  try {
    auto reading = service.getPendingGroupJoinRequests(chatId);
    QList<GroupJoinRequest> found = co_await reading;
    if (!alive) co_return;
    joinRequests = std::move(found);
  } catch (...) {
    if (!alive) co_return;
    // Members may not read the requests and never see the card; an admin sees the failure.
    if (viewerIsAdmin()) {
      // Rows from an earlier successful load stay in joinRequests, so the card can show them
      // together with the error.
      joinRequestsError = std::current_exception();
      ErrorHandler::recordError(joinRequestsError, QString(), u"GroupInfoScreen._loadJoinRequests"_s);
    }
  }
  joinRequestsLoading = false;
  rebuild();
}

kit::Task<void> GroupInfoScreen::loadMuted() {
  kit::Alive alive(this);
  try {
    auto reading = service.isGroupNotificationsMuted(chatId);
    const bool isMuted = co_await reading;
    if (!alive) co_return;
    // Until this arrives, or if the read fails, the switch shows the value muted already had.
    muted = isMuted;
    rebuild();
  } catch (...) {
    if (!alive) co_return;
    ErrorHandler::show(this, std::current_exception(),
                       {.message = u"Could not load the notification setting."_s, .onAction = [page = QPointer<GroupInfoScreen>(this)] {
                          if (page) kit::detach(page->loadMuted(), "GroupInfoScreen._loadMuted");
                        }});
  }
}

// ---- The page ----

void GroupInfoScreen::rebuild() {
  // A rebuild can start from a click inside the old body, on a retry button for example. Deleting
  // the body at once would destroy the button while its click is still being handled. It is
  // therefore hidden now, which frees its space in the layout, and deleted once control is back in
  // the event loop.
  if (body) {
    body->hide();
    body->deleteLater();
  }
  // The whole page waits for the members alone. If the chat arrives first, its picture addresses
  // are stored, this branch draws the loading state again, and the member load's rebuild then
  // shows everything.
  if (membersLoading || membersError) {
    if (membersError) {
      auto *error = AppErrorState::fromError(membersError, {.title = u"Could not load this group"_s, .onRetry = [this] {
        // The error has to be cleared and the loading flag set before rebuild, or the error would
        // be drawn again.
        membersError = nullptr;
        membersLoading = true;
        rebuild();
        kit::detach(loadMembers(), "GroupInfoScreen._loadMembers");
      }});
      error->setObjectName(u"groupInfoError"_s);
      body = error;
    } else {
      body = new AppLoadingState(u"Loading group info..."_s);
    }
    outer->addWidget(body, 1);
    return;
  }
  auto *scroll = new QScrollArea;
  scroll->setObjectName(u"groupInfoScroll"_s);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *holder = new QWidget;
  auto *centre = new QHBoxLayout(holder);
  auto *columnBox = new QWidget;
  // Beyond 760 the column stops growing and the layout centres it: in a space of 1000 there are
  // 120 free on each side.
  columnBox->setMaximumWidth(760);
  auto *column = new QVBoxLayout(columnBox);
  column->setSpacing(12);
  centre->addWidget(columnBox);
  // A member sees the wall only when there is one; an admin also gets the empty banner, to add
  // one.
  if (!wallUrl.isEmpty() || viewerIsAdmin()) column->addWidget(buildWall());
  column->addWidget(buildHeader());
  column->addWidget(buildDescriptionCard());
  column->addWidget(buildMuteCard());
  if (viewerIsAdmin()) column->addWidget(buildInviteCard());
  // The card goes once nothing is waiting, loading or failed, for example after the last request
  // is decided.
  if (viewerIsAdmin() && (!joinRequests.isEmpty() || joinRequestsLoading || joinRequestsError))
    column->addWidget(buildJoinRequestsCard());
  column->addWidget(buildMembersCard());
  if (!businessGroup) {
    auto *leaveButton = new QPushButton(u"Leave Group"_s);
    leaveButton->setObjectName(u"leaveGroup"_s);
    // A red word on the page, not on a button's fill, where it could not be read.
    leaveButton->setFlat(true);
    kit::setThemedColor(leaveButton, &kit::ColorScheme::error);
    connect(leaveButton, &QPushButton::clicked, this, [this] { kit::detach(leave(), "GroupInfoScreen._leave"); });
    column->addWidget(leaveButton);
  }
  // Takes the spare height, so a short page keeps its cards together at the top.
  column->addStretch(1);
  scroll->setWidget(holder);
  body = scroll;
  outer->addWidget(body, 1);
}

QWidget *GroupInfoScreen::buildWall() {
  const bool admin = viewerIsAdmin();
  auto *wall = new GroupWallBanner(wallUrl, imageBusy);
  wall->setObjectName(u"groupWall"_s);
  wall->setAccessibleName(admin ? u"Change group wall picture"_s : u"Group wall picture"_s);
  wall->setCursor(admin ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // admin is fixed when the banner is built, while imageBusy is read at the click. For anyone but
  // an admin the click does nothing.
  connect(wall, &QToolButton::clicked, this, [this, admin] {
    if (admin && !imageBusy) kit::detach(pickGroupImage(true), "GroupInfoScreen._pickGroupImage");
  });
  return wall;
}

QWidget *GroupInfoScreen::buildHeader() {
  const bool admin = viewerIsAdmin();
  auto *header = new QWidget;
  header->setObjectName(u"groupHeader"_s);
  header->setAccessibleName(u"%1 group, %2 members"_s.arg(name).arg(members.size()));
  auto *v = new QVBoxLayout(header);
  v->setAlignment(Qt::AlignHCenter);
  auto *picture = new QToolButton;
  picture->setObjectName(u"groupPicture"_s);
  // 104 is twice the radius of 52, so the avatar fills the button; the 30-pixel badge, moved to
  // 104 - 30 = 74, ends flush with the lower right corner.
  picture->setFixedSize(104, 104);
  picture->setAutoRaise(true);
  picture->setStyleSheet(u"QToolButton { border: none; border-radius: 52px; padding: 0; }"_s);
  auto *face = new GroupAvatar(imageUrl, name, 52, GroupAvatar::Mark::initial, picture);
  face->setObjectName(u"groupPictureFace"_s);
  face->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (admin) {
    auto *badge = new GroupPictureBadge(picture);
    badge->setObjectName(u"groupPictureBadge"_s);
    badge->move(104 - badge->width(), 104 - badge->height());
  }
  picture->setAccessibleName(admin ? u"Change group picture"_s : u"%1 group picture"_s.arg(name));
  connect(picture, &QToolButton::clicked, this, [this, admin] {
    if (admin && !imageBusy) kit::detach(pickGroupImage(false), "GroupInfoScreen._pickGroupImage");
  });
  v->addWidget(picture, 0, Qt::AlignHCenter);
  auto *nameRow = new QHBoxLayout;
  auto *nameLabel = new QLabel(name);
  nameLabel->setObjectName(u"groupName"_s);
  nameLabel->setWordWrap(true);
  nameLabel->setAlignment(Qt::AlignCenter);
  nameLabel->setStyleSheet(u"font-size: 20px; font-weight: bold;"_s);
  nameRow->addStretch(1);
  nameRow->addWidget(nameLabel);
  if (admin) {
    auto *edit = new QToolButton;
    edit->setObjectName(u"editGroupName"_s);
    edit->setText(u"✎"_s);
    edit->setToolTip(u"Edit group name"_s);
    connect(edit, &QToolButton::clicked, this,
            [this] { kit::detach(showEditGroupNameDialog(), "GroupInfoScreen._showEditGroupNameDialog"); });
    nameRow->addWidget(edit);
  }
  nameRow->addStretch(1);
  v->addLayout(nameRow);
  // Counts the loaded profiles, not the participants list from the constructor, so the number
  // follows loadMembers.
  auto *count = groupMutedLabel(u"%1 members"_s.arg(members.size()));
  count->setObjectName(u"memberCount"_s);
  count->setAlignment(Qt::AlignCenter);
  v->addWidget(count);
  return header;
}

QWidget *GroupInfoScreen::buildDescriptionCard() {
  auto *card = groupInfoCard(u"descriptionCard"_s);
  auto *v = new QVBoxLayout(card);
  auto *top = new QHBoxLayout;
  auto *mark = new QLabel;
  kit::Icons::showThemed(mark, u"info_outline"_s, &kit::ColorScheme::onSurfaceVariant, 20);
  top->addWidget(mark);
  top->addWidget(heading(u"Description"_s), 1);
  if (viewerIsAdmin()) {
    auto *edit = new QToolButton;
    edit->setObjectName(u"editDescription"_s);
    edit->setText(u"✎"_s);
    edit->setToolTip(u"Edit description"_s);
    connect(edit, &QToolButton::clicked, this,
            [this] { kit::detach(showEditDescriptionDialog(), "GroupInfoScreen._showEditDescriptionDialog"); });
    top->addWidget(edit);
  }
  v->addLayout(top);
  const bool none = description.trimmed().isEmpty();
  auto *text = none ? groupMutedLabel(u"No description yet"_s) : new QLabel(description);
  text->setObjectName(u"descriptionText"_s);
  text->setWordWrap(true);
  if (none) text->setStyleSheet(u"font-style: italic;"_s);
  v->addWidget(text);
  return card;
}

QWidget *GroupInfoScreen::buildMuteCard() {
  auto *card = groupInfoCard(u"muteCard"_s);
  auto *h = new QHBoxLayout(card);
  h->addWidget(new QLabel(muted ? u"🔕"_s : u"🔔"_s));
  auto *texts = new QVBoxLayout;
  texts->addWidget(heading(u"Mute notifications"_s));
  texts->addWidget(groupMutedLabel(u"Stop new message alerts from this group."_s));
  h->addLayout(texts, 1);
  // Shows the last confirmed value, not the press: during a write the rebuilt box is back at the
  // old value and disabled, and a failure simply enables it again.
  auto *toggle = switchBox(u"muteSwitch"_s, muted, !muteBusy);
  connect(toggle, &QCheckBox::clicked, this,
          [this](bool on) { kit::detach(setNotificationsMuted(on), "GroupInfoScreen._setNotificationsMuted"); });
  h->addWidget(toggle);
  return card;
}

QWidget *GroupInfoScreen::buildInviteCard() {
  auto *card = groupInfoCard(u"inviteCard"_s);
  auto *v = new QVBoxLayout(card);
  auto *top = new QHBoxLayout;
  top->addWidget(new QLabel(u"🔗"_s));
  top->addWidget(heading(u"Invite link"_s), 1);
  // Both switches and both copy buttons share inviteBusy, so one invite change has to finish
  // before the next can start.
  auto *linkSwitch = switchBox(u"inviteSwitch"_s, inviteState.inviteEnabled, !inviteBusy);
  connect(linkSwitch, &QCheckBox::clicked, this, [this](bool on) {
    if (on)
      kit::detach(createOrEnableInvite(), "GroupInfoScreen._createOrEnableInvite");
    else
      kit::detach(disableInvite(), "GroupInfoScreen._disableInvite");
  });
  top->addWidget(linkSwitch);
  v->addLayout(top);

  auto *hideRow = new QHBoxLayout;
  auto *hideTexts = new QVBoxLayout;
  hideTexts->addWidget(new QLabel(u"Hide the group name"_s));
  auto *explain = groupMutedLabel(inviteState.groupNameHidden
                            ? u"People who are not in this group see \"Private group\" instead of the name, including on an invite link."_s
                            : u"Anyone holding an invite link can see what this group is called before they join."_s);
  explain->setObjectName(u"hideNameExplanation"_s);
  hideTexts->addWidget(explain);
  hideRow->addLayout(hideTexts, 1);
  auto *hideSwitch = switchBox(u"hideNameSwitch"_s, inviteState.groupNameHidden, !inviteBusy);
  connect(hideSwitch, &QCheckBox::clicked, this,
          [this](bool on) { kit::detach(setNameHidden(on), "GroupInfoScreen._setNameHidden"); });
  hideRow->addWidget(hideSwitch);
  v->addLayout(hideRow);

  // An enabled invite without a code has nothing to copy, so it shows the same prompt as a
  // disabled one.
  const bool showLink = inviteState.inviteEnabled && !inviteState.inviteCode.isEmpty();
  auto *link = showLink ? new QLabel(inviteState.link()) : groupMutedLabel(u"Create a link to let people join this group."_s);
  link->setObjectName(u"inviteLink"_s);
  link->setTextInteractionFlags(Qt::TextSelectableByMouse);
  v->addWidget(link);
  if (showLink) {
    auto *buttons = new QHBoxLayout;
    auto *copyLink = new QPushButton(u"Copy link"_s);
    copyLink->setObjectName(u"copyInviteLink"_s);
    auto *copyCode = new QPushButton(inviteState.inviteCode);
    copyCode->setObjectName(u"copyInviteCode"_s);
    for (QPushButton *b : {copyLink, copyCode}) {
      b->setEnabled(!inviteBusy);
      buttons->addWidget(b);
    }
    // Copied into the closures, so each button copies the text it was built with, even when
    // inviteState has changed since.
    const QString linkText = inviteState.link(), code = inviteState.inviteCode;
    connect(copyLink, &QPushButton::clicked, this, [this, linkText] { copyInvite(linkText); });
    connect(copyCode, &QPushButton::clicked, this, [this, code] { copyInvite(code); });
    v->addLayout(buttons);
  }
  return card;
}

QWidget *GroupInfoScreen::buildJoinRequestsCard() {
  auto *card = groupInfoCard(u"joinRequestsCard"_s);
  auto *v = new QVBoxLayout(card);
  auto *top = new QHBoxLayout;
  top->addWidget(heading(u"Join requests"_s), 1);
  if (joinRequestsLoading) {
    auto *spinner = new QLabel(u"…"_s);
    spinner->setAccessibleName(u"Loading join requests"_s);
    top->addWidget(spinner);
  }
  v->addLayout(top);
  // While a retry runs, the old error is hidden and the "…" stands in its place.
  if (joinRequestsError && !joinRequestsLoading) {
    auto *row = new QHBoxLayout;
    const TalvikErrorMessage said =
        ErrorHandler::describe(joinRequestsError, {.message = u"Could not load join requests."_s});
    auto *text = groupMutedLabel(said.message());
    text->setObjectName(u"joinRequestsError"_s);
    row->addWidget(text, 1);
    auto *retry = new QPushButton(u"Try again"_s);
    retry->setObjectName(u"retryJoinRequests"_s);
    connect(retry, &QPushButton::clicked, this, [this] {
      // Set here as well as in the load, because this rebuild comes first and must already find it
      // true.
      joinRequestsLoading = true;
      rebuild();
      kit::detach(loadJoinRequests(), "GroupInfoScreen._loadJoinRequests");
    });
    row->addWidget(retry);
    v->addLayout(row);
  }
  for (const GroupJoinRequest &request : joinRequests) {
    const QString who = request.user.safeDisplayName();
    auto *row = new QWidget;
    row->setObjectName(u"joinRequest:"_s + request.id);
    row->setAccessibleName(u"Join request from "_s + who);
    auto *h = new QHBoxLayout(row);
    h->addWidget(new UserAvatar(request.user, 20, u"?"_s));
    h->addWidget(new QLabel(who), 1);
    h->addWidget(new VerifiedTick(request.user.uid));
    auto *approve = new QToolButton;
    approve->setObjectName(u"approveRequest"_s);
    approve->setText(u"✓"_s);
    approve->setToolTip(u"Approve"_s);
    auto *decline = new QToolButton;
    decline->setObjectName(u"declineRequest"_s);
    decline->setText(u"✕"_s);
    decline->setToolTip(u"Decline"_s);
    // request is captured by copy: the loop's reference points into joinRequests, which a reload
    // or a decision changes.
    connect(approve, &QToolButton::clicked, this,
            [this, request] { kit::detach(decideRequest(request, true), "GroupInfoScreen._approveRequest"); });
    connect(decline, &QToolButton::clicked, this,
            [this, request] { kit::detach(decideRequest(request, false), "GroupInfoScreen._declineRequest"); });
    h->addWidget(approve);
    h->addWidget(decline);
    v->addWidget(row);
  }
  return card;
}

// ---- Writes ----

kit::Task<void> GroupInfoScreen::decideRequest(GroupJoinRequest request, bool approve) {
  kit::Alive alive(this);
  try {
    if (approve) {
      auto approving = service.approveGroupJoinRequest(request);
      co_await approving;
    } else {
      auto declining = service.declineGroupJoinRequest(request);
      co_await declining;
    }
    if (!alive) co_return;
    // Found by id, since the list may have been replaced during the wait and a position would no
    // longer fit.
    joinRequests.removeIf([&](const GroupJoinRequest &r) { return r.id == request.id; });
    ErrorHandler::success(this, approve ? u"Request approved"_s : u"Request declined"_s);
    // An approval changes the membership, so the members are read again, and that load's rebuild
    // drops the row and updates the count. A refusal changes only this list and is redrawn
    // straight away.
    if (approve)
      kit::detach(loadMembers(), "GroupInfoScreen._loadMembers");
    else
      rebuild();
  } catch (...) {
    if (alive) fail(std::current_exception(), approve ? u"Could not approve request."_s : u"Could not decline request."_s);
  }
}

kit::Task<void> GroupInfoScreen::createOrEnableInvite() {
  kit::Alive alive(this);
  // The rebuild disables the invite controls until the answer is in. Both outcomes below must
  // clear the flag before they rebuild, or the new controls would come out disabled too.
  inviteBusy = true;
  rebuild();
  try {
    auto enabling = service.createOrEnableGroupInvite(chatId);
    const GroupInviteInfo info = co_await enabling;
    if (!alive) co_return;
    inviteState = info;
    inviteBusy = false;
    rebuild();
    if (auto clipboard = AppCloud::platform().clipboard) clipboard->setText(info.link());
    ErrorHandler::success(this, u"Invite link copied"_s);
  } catch (...) {
    if (!alive) co_return;
    inviteBusy = false;
    rebuild();
    fail(std::current_exception(), u"Could not create invite link."_s);
  }
}

kit::Task<void> GroupInfoScreen::disableInvite() {
  kit::Alive alive(this);
  inviteBusy = true;
  rebuild();
  try {
    auto disabling = service.disableGroupInvite(chatId);
    co_await disabling;
    if (!alive) co_return;
    // The code stays in inviteState; the cleared flag alone hides the link and the copy buttons.
    inviteState.inviteEnabled = false;
    inviteBusy = false;
    rebuild();
    ErrorHandler::success(this, u"Invite link disabled"_s);
  } catch (...) {
    if (!alive) co_return;
    inviteBusy = false;
    rebuild();
    fail(std::current_exception(), u"Could not disable invite link."_s);
  }
}

kit::Task<void> GroupInfoScreen::setNameHidden(bool hidden) {
  kit::Alive alive(this);
  inviteBusy = true;
  rebuild();
  try {
    auto hiding = service.setGroupNameHidden(chatId, hidden);
    co_await hiding;
    if (!alive) co_return;
    // Stored only after the write succeeds, so a failure rebuilds the switch and its explanation
    // with the old value.
    inviteState.groupNameHidden = hidden;
    inviteBusy = false;
    rebuild();
    ErrorHandler::success(this, hidden ? u"Group name is now private"_s : u"Group name is visible again"_s);
  } catch (...) {
    if (!alive) co_return;
    inviteBusy = false;
    rebuild();
    fail(std::current_exception(), u"Could not change this."_s);
  }
}

void GroupInfoScreen::copyInvite(const QString &text) {
  if (auto clipboard = AppCloud::platform().clipboard) clipboard->setText(text);
  ErrorHandler::success(this, u"Copied"_s);
}

kit::Task<void> GroupInfoScreen::setNotificationsMuted(bool on) {
  kit::Alive alive(this);
  muteBusy = true;
  rebuild();
  try {
    auto writing = service.setGroupNotificationsMuted(chatId, on);
    co_await writing;
    if (!alive) co_return;
    muted = on;
    muteBusy = false;
    rebuild();
    ErrorHandler::success(this, on ? u"Group muted"_s : u"Group unmuted"_s);
  } catch (...) {
    if (!alive) co_return;
    muteBusy = false;
    rebuild();
    fail(std::current_exception(), u"Could not update notification setting."_s);
  }
}

namespace {

// The name and description dialogs: one field, "Cancel" and "Save"; Save runs `save` with the text and
// closes the dialog only when it succeeds.
QWidget *groupTextDialog(const QString &title, const QString &hint, const QString &text, int maxLength, bool multiLine,
                         std::function<kit::Task<bool>(QWidget *dialog, QString text)> save) {
  auto *dialog = new QWidget;
  dialog->setObjectName(u"groupTextDialog"_s);
  auto *v = new QVBoxLayout(dialog);
  auto *titleLabel = new QLabel(title);
  titleLabel->setStyleSheet(u"font-size: 18px; font-weight: bold;"_s);
  v->addWidget(titleLabel);
  // Hides which kind of field was made, so the Save handler reads both in the same way.
  std::function<QString()> read;
  if (multiLine) {
    auto *field = new QPlainTextEdit(text);
    field->setObjectName(u"groupTextField"_s);
    field->setPlaceholderText(hint);
    field->setMaximumHeight(field->fontMetrics().lineSpacing() * 4 + 16);
    QObject::connect(field, &QPlainTextEdit::textChanged, field, [field, maxLength] {
      if (field->toPlainText().size() > maxLength) {
        // QPlainTextEdit has no length limit of its own, so longer text is cut after the change:
        // 300 characters pasted into an empty description leave the first 240. Without the blocker
        // setPlainText would call this handler again. It also puts the cursor at the start, hence
        // the move to the end.
        QSignalBlocker block(field);
        field->setPlainText(field->toPlainText().left(maxLength));
        field->moveCursor(QTextCursor::End);
      }
    });
    v->addWidget(field);
    read = [field] { return field->toPlainText(); };
    field->setFocus();
  } else {
    auto *field = new QLineEdit(text);
    field->setObjectName(u"groupTextField"_s);
    field->setPlaceholderText(hint);
    field->setMaxLength(maxLength);
    v->addWidget(field);
    read = [field] { return field->text(); };
    field->setFocus();
  }
  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto *cancel = new QPushButton(u"Cancel"_s);
  auto *saveButton = new QPushButton(u"Save"_s);
  saveButton->setObjectName(u"groupTextSave"_s);
  buttons->addWidget(cancel);
  buttons->addWidget(saveButton);
  v->addLayout(buttons);
  QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] {
    if (auto *nav = kit::Navigator::of(dialog)) nav->pop();
  });
  QObject::connect(saveButton, &QPushButton::clicked, dialog, [dialog, read, save] {
    // The lambda is a coroutine and its closure is a temporary, so captured values would be gone
    // after a wait. Parameters are kept in the coroutine frame instead; that also keeps save, and
    // what it captured, alive if the dialog closes meanwhile.
    kit::detach([](QPointer<QWidget> dialog, QString text,
                   std::function<kit::Task<bool>(QWidget *, QString)> save) -> kit::Task<void> {
      auto saving = save(dialog, text);
      const bool saved = co_await saving;
      // A refused or failed save leaves the dialog open with the text in it. A dialog deleted
      // during the wait leaves a null pointer, and nothing is popped.
      if (saved && dialog)
        if (auto *nav = kit::Navigator::of(dialog)) nav->pop();
    }(dialog, read(), save), "GroupInfoScreen.saveText");
  });
  return dialog;
}

}  // namespace

kit::Task<void> GroupInfoScreen::showEditGroupNameDialog() {
  QPointer<GroupInfoScreen> self(this);
  auto save = [self](QWidget *dialog, QString text) -> kit::Task<bool> {
    const QString trimmed = text.trimmed();
    // The name is trimmed before the test, so spaces alone are refused and " Hiking " is stored as
    // "Hiking".
    if (trimmed.isEmpty()) {
      ErrorHandler::show(dialog, std::make_exception_ptr(kit::UserError(u"Group name cannot be empty."_s)),
                         {.message = u"Group name cannot be empty."_s});
      co_return false;
    }
    if (!self) co_return false;
    try {
      auto updating = self->service.updateGroupName(self->chatId, trimmed);
      co_await updating;
    } catch (...) {
      if (self) self->fail(std::current_exception(), u"Could not update group name."_s);
      co_return false;
    }
    // The write has gone through although the page is gone, so the answer is still true and the
    // dialog may close.
    if (!self) co_return true;
    self->name = trimmed;
    self->rebuild();
    ErrorHandler::success(self, u"Group name updated"_s);
    co_return true;
  };
  auto showing = kit::showDialog(this, [this, save] {
    return groupTextDialog(u"Group name"_s, u"Group name"_s, name, 100, false, save);
  }, {.name = u"groupNameDialog"_s});
  co_await showing;
}

kit::Task<void> GroupInfoScreen::showEditDescriptionDialog() {
  QPointer<GroupInfoScreen> self(this);
  auto save = [self](QWidget *, QString text) -> kit::Task<bool> {
    // Unlike the name, an empty description is accepted; the card then shows "No description yet".
    const QString trimmed = text.trimmed();
    if (!self) co_return false;
    try {
      auto updating = self->service.updateGroupDescription(self->chatId, trimmed);
      co_await updating;
    } catch (...) {
      if (self) self->fail(std::current_exception(), u"Could not update description."_s);
      co_return false;
    }
    if (!self) co_return true;
    self->description = trimmed;
    self->rebuild();
    ErrorHandler::success(self, u"Description updated"_s);
    co_return true;
  };
  auto showing = kit::showDialog(this, [this, save] {
    return groupTextDialog(u"Group description"_s, u"What is this group about?"_s, description, 240, true, save);
  }, {.name = u"groupDescriptionDialog"_s});
  co_await showing;
}

kit::Task<void> GroupInfoScreen::pickGroupImage(bool wall) {
  if (imageBusy) co_return;
  const auto &dialogs = AppCloud::platform().fileDialogs;
  if (!dialogs) co_return;
  kit::OpenFileOptions options;
  options.title = wall ? u"Choose a group wall picture"_s : u"Choose a group picture"_s;
  options.filters = {{u"Pictures"_s, {u"jpg"_s, u"jpeg"_s, u"png"_s, u"webp"_s, u"gif"_s}}};
  const QStringList picked = dialogs->openFiles(options);
  // Cancelling ends here, before the busy flag is set, so the page is not rebuilt.
  if (picked.isEmpty()) co_return;
  kit::Alive alive(this);
  imageBusy = true;
  rebuild();
  try {
    QFile file(picked.first());
    if (!file.open(QIODevice::ReadOnly)) throw kit::UserError(u"That picture could not be read."_s);
    const QByteArray bytes = file.readAll();
    StorageService storage(AppCloud::storage());
    auto uploading = storage.uploadWallBytes(bytes, u"group_media"_s, chatId);
    const WallUpload upload = co_await uploading;
    auto updating = wall ? service.updateGroupImages(chatId, std::nullopt, upload.url)
                         : service.updateGroupImages(chatId, upload.url, std::nullopt);
    co_await updating;
    if (alive) {
      (wall ? wallUrl : imageUrl) = upload.url;
      ErrorHandler::success(this, wall ? u"Group wall updated"_s : u"Group picture updated"_s);
    }
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), QString(), u"GroupInfoScreen._pickGroupImage"_s);
    if (alive) fail(std::current_exception(), u"Could not update the group picture."_s);
  }
  if (!alive) co_return;
  // Reached after success and failure alike; the rebuild removes the veil and shows the stored
  // address, new or unchanged.
  imageBusy = false;
  rebuild();
}

kit::Task<void> GroupInfoScreen::leave() {
  kit::Alive alive(this);
  try {
    auto leaving = service.leaveGroup(chatId);
    co_await leaving;
  } catch (...) {
    if (alive) fail(std::current_exception(), u"Could not leave group."_s);
    co_return;
  }
  if (!alive) co_return;
  // The group page and the conversation beneath it close in one go.
  if (kit::Navigator *nav = kit::Navigator::of(this)) {
    // nav is looked up before the first pop, which takes this page away. canPop is asked before
    // the second, so a page with nothing beneath it is not popped.
    nav->pop();
    if (nav->canPop()) nav->pop();
  }
}
