/*
 * Shows the signed-in user's profile or account settings from a live user document, with the cloud
 * account as fallback. The constructor builds the widgets, then starts the document watch; its
 * change signal runs render(), which turns the map into ProfileValues and fills the widgets. A
 * second listener keeps the ids of running statuses, which decide what a tap on the photo opens.
 * Widgets of one view stay null in the other, and a signed-out screen builds almost none, so
 * methods test pointers first. Saving the name and opening the editor are coroutines that check
 * the screen still exists after waiting.
 */
#include "app/accounts/email_standing.h"
#include "app/accounts/settings/profile_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/accounts/settings/edit_profile_screen.h"
#include "app/accounts/settings/profile_settings_list.h"
#include "app/business/team/pending_team_invites.h"
#include "app/common/app_cloud.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/errors/error_handler.h"
#include "app/app_scope.h"
#include "app/accounts/auth_service.h"
#include "app/common/text/display_text.h"
#include "app/common/app_loading_states.h"
#include "app/common/media/app_network_image.h"
#include "app/people/follow_counts_bar.h"
#include "app/flows/flow_video_tile_grid.h"
#include "app/feed/profile_pictures_grid.h"
#include "app/feed/profile_posts_list.h"
#include "app/common/page_header.h"
#include "app/stories/status_avatar.h"
#include "app/common/talvik_verified_badge.h"
#include "kit/clock.h"
#include "kit/completer.h"
#include "kit/errors.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// A missing field has no bool and so counts as false, the same as a stored false.
bool isTrueField(const kit::Map &m, const char *key) { return m.value(QString::fromLatin1(key)).optBool() == std::optional<bool>(true); }

// Lets fields that may be stored as a number or as text be shown alike: the integer 8012345678 and
// the string "8012345678" give the same text, and null gives an empty one.
QString textForm(const kit::Value &v) {
  if (v.isNull()) return {};
  if (v.isString()) return v.toString();
  if (v.isInt()) return QString::number(v.asInt());
  if (v.isDouble()) return QString::number(v.asDouble());
  if (v.isBool()) return v.asBool() ? u"true"_s : u"false"_s;
  return v.asString();
}

// The photo inside the ring: the picture, its preview, or the initial on the primary container.
class ProfilePhoto : public QWidget {
 public:
  explicit ProfilePhoto(QWidget *parent = nullptr) : QWidget(parent) {
    setObjectName(u"profilePhoto"_s);
    setFixedSize(112, 112);
  }
  // Stores what to draw; the address is not looked up until the next paint. The old preview is
  // dropped first, and bytes that are not a readable image leave it null, so painting moves on to
  // the initial.
  void set(const QString &address, const std::optional<QByteArray> &preview, const QString &initial) {
    url = address;
    previewImage = QImage();
    if (preview) previewImage.loadFromData(*preview);
    text = initial;
    update();
  }
  QString initial() const { return text; }
  bool showsPreview() const { return !previewImage.isNull(); }
  const QString &address() const { return url; }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(rect()));
    p.setClipPath(circle);
    QPointer<QWidget> self(this);
    // Called on each paint. When no picture is returned, this paint makes do with the preview or
    // the initial, and the callback asks for another paint. The guarded pointer covers a callback
    // that comes after the widget is gone.
    std::optional<QImage> picture = AppNetworkImage::cachedOrFetch(url, width(), this, [self] {
      if (self) self->update();
    });
    if (!picture && !previewImage.isNull()) picture = previewImage;
    if (picture) {
      QSizeF drawn = picture->size();
      // The picture is enlarged until it covers the circle, and the clip cuts off the rest. One of
      // 200 by 100 becomes 224 by 112 in the 112 pixel square and is drawn from x = -56, which
      // keeps its middle in view.
      drawn.scale(size(), Qt::KeepAspectRatioByExpanding);
      p.drawImage(QRectF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2, drawn.width(), drawn.height()), *picture);
      return;
    }
    p.fillPath(circle, kit::theme().colors.primaryContainer);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(44);
    p.setFont(font);
    p.setPen(kit::theme().colors.onPrimaryContainer);
    p.drawText(rect(), Qt::AlignCenter, text);
  }

 private:
  QString url;
  QImage previewImage;
  QString text;
};

}  // namespace

std::optional<QByteArray> ProfileValues::decodePhotoPreview(const QString &text) {
  if (text.isEmpty()) return std::nullopt;
  // Decoding stops at the first invalid character instead of skipping it, so damaged text gives no
  // preview rather than wrong bytes. "aGk=" gives the two bytes of "hi"; "a*b" gives none.
  const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!result || result.decoded.isEmpty()) return std::nullopt;
  return result.decoded;
}

// Merges the document with the account into plain values for the page. It touches no widget and
// also accepts an empty map or no account, in which case the texts come out empty and the flags
// take their defaults.
ProfileValues ProfileValues::from(const kit::Map &d, const std::optional<cloud::User> &account) {
  ProfileValues v;
  const QString stored = d.value(u"displayName"_s).asString();
  // The name as stored, kept apart from the shown one, which may come from the account. render()
  // passes this one to the verified ribbon.
  v.storedName = stored;
  // A blank stored name falls back to the account's name. E-mail and photo below differ: they fall
  // back only when the key is absent, so an empty photoURL in the document means no photo even if
  // the account has one.
  v.shownName = !stored.trimmed().isEmpty() ? stored : (account ? account->displayName : QString());
  v.email = d.contains(u"email"_s) ? d.value(u"email"_s).asString() : (account ? account->email : QString());
  v.photoAddress = d.contains(u"photoURL"_s) ? d.value(u"photoURL"_s).asString().trimmed() : (account ? account->photoUrl : QString());
  v.wallPicture = d.value(u"wallPhotoURL"_s).asString().trimmed();
  const QString previewText = d.value(u"photoPreviewBase64"_s).asString().trimmed();
  v.photoPreview = decodePhotoPreview(previewText);
  v.about = textForm(d.value(u"about"_s)).trimmed();
  v.initial = v.shownName.isEmpty() ? u"?"_s : initialOf(v.shownName);
  v.verified = isTrueField(d, "userVerified");
  v.identityConfirmed = isTrueField(d, "bvnVerified");
  v.staff = isTrueField(d, "isAdmin");
  // Staff are left out on purpose of the flag: someone with both isAdmin and posOperator is marked
  // as staff and not as deskOperator.
  v.deskOperator = !v.staff && isTrueField(d, "posOperator");
  v.recoverable = isTrueField(d, "phoneVerified") || isTrueField(d, "emailVerified");
  // Filled for a confirmed number only. An unconfirmed one is not shown, yet it still counts
  // towards completedItems below.
  if (isTrueField(d, "phoneVerified")) v.verifiedPhone = textForm(d.value(u"phoneNumber"_s)).trimmed();
  v.accountEmailVerified = emailStandingOf(d, account).verified;
  v.twoStepPinOn = isTrueField(d, "twoStepPinEnabled");
  // Visible unless the document says false, which matches the switch on the privacy page being on
  // by default.
  v.presenceShown = d.value(u"privacyShowPresence"_s).optBool() != std::optional<bool>(false);
  v.username = d.value(u"username"_s).asString().trimmed();
  // Counts four things, from 0 to 4: name, phone, about and picture. A name, a phone number, no
  // about text and just a preview give 3. The preview counts by its text, even if it could not be
  // decoded.
  v.completedItems = int(!v.shownName.trimmed().isEmpty()) + int(!textForm(d.value(u"phoneNumber"_s)).trimmed().isEmpty()) +
                     int(!v.about.isEmpty()) + int(!v.photoAddress.isEmpty() || !previewText.isEmpty());
  return v;
}

// Reads the account once; uid then stays the same for the life of this screen, so another user
// needs a new screen.
ProfileScreen::ProfileScreen(ProfileView view, Form form, QWidget *parent)
    : QWidget(parent), ScreenContextAware(this), shown(view) {
  setObjectName(u"ProfileScreen"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  cloud::Auth *auth = AppCloud::auth();
  const auto account = auth ? auth->currentUser() : std::nullopt;
  if (!account) {
    AppEmptyStateOptions o;
    o.icon = kit::ThemedIcon(u"person_off"_s, &kit::ColorScheme::primary);
    o.title = u"Not signed in"_s;
    o.message = u"Sign in again to view and update your profile."_s;
    layout->addWidget(new AppEmptyState(o, this), 1);
    // Leaves header, stack and the form widgets unset. title(), render(), loadUserData() and
    // saveDisplayName() test for this.
    return;
  }
  uid = account->uid;
  header = new PageHeader(view == ProfileView::settings ? u"Account settings"_s : u"Profile"_s, this);
  header->setBackVisible(form == Form::page);
  if (view == ProfileView::profile) {
    auto *gear = new QToolButton(this);
    gear->setObjectName(u"settingsButton"_s);
    gear->setToolTip(u"Account settings"_s);
    gear->setAccessibleName(u"Account settings"_s);
    kit::Icons::showThemed(gear, {u"settings"_s, &kit::ColorScheme::onSurface});
    connect(gear, &QToolButton::clicked, this, [this] {
      if (auto *nav = kit::Navigator::of(this))
        kit::detach(nav->push(std::make_unique<kit::PageRoute>([] { return new ProfileScreen(ProfileView::settings); })),
                    u"ProfileScreen.openSettings"_s);
    });
    header->addAction(gear);
  }
  auto *edit = new QToolButton(this);
  edit->setObjectName(u"editButton"_s);
  edit->setToolTip(u"Edit profile"_s);
  edit->setAccessibleName(u"Edit profile"_s);
  kit::Icons::showThemed(edit, {u"edit"_s, &kit::ColorScheme::onSurface});
  connect(edit, &QToolButton::clicked, this, [this] { openEditor(); });
  header->addAction(edit);
  layout->addWidget(header);

  stack = new QStackedLayout;
  layout->addLayout(stack, 1);
  loadingPage = new AppLoadingState(u"Loading profile..."_s, this);
  stack->addWidget(loadingPage);
  errorPage = new AppErrorState(u"Could not load profile"_s, u"Check your connection and reopen Profile."_s,
                                [this] { document.retry(); render(); }, this);
  stack->addWidget(errorPage);
  auto *scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  contentPage = new QWidget(scroll);
  // The widgets have to exist before the watchers below start, as render() and the status listener
  // write to them without testing most of them.
  build(contentPage);
  scroll->setWidget(contentPage);
  stack->addWidget(scroll);

  // Runs before the first render(), which fills the name field only if it is empty. The account's
  // name therefore comes first and the document's name is the reserve.
  loadUserData();
  connect(&document, &LiveUserDocument::changed, this, [this] { render(); });
  document.watch(uid);
  watchStatuses();
  // Picks the page for the state the document has now, without relying on a signal having been
  // sent.
  render();
}

ProfileScreen::~ProfileScreen() = default;

// Empty when signed out, since that screen has no header.
QString ProfileScreen::title() const { return header ? header->title() : QString(); }

// Lays out one column for both views. The name editor and settings list are made for the settings
// view; the name labels and section tabs for the profile view.
void ProfileScreen::build(QWidget *content) {
  auto *outer = new QHBoxLayout(content);
  outer->setContentsMargins(shown == ProfileView::profile ? 24 : 24, 24, 24, 24);
  auto *column = new QVBoxLayout;
  auto *holder = new QWidget(content);
  holder->setMaximumWidth(560);
  holder->setLayout(column);
  // The column grows with the window up to 560 pixels, then the two stretches share what is left
  // and keep it centred. In 952 pixels of free width about 196 remain on each side.
  outer->addStretch(1);
  outer->addWidget(holder, 100);
  outer->addStretch(1);

  // The invitations to help run a business come first; they take no room when there are none.
  column->addWidget(new PendingTeamInvites(holder));

  // Hidden at first; render() puts a banner in it when the profile has a wall picture.
  wall = new QWidget(holder);
  wallBox = new QVBoxLayout(wall);
  wallBox->setContentsMargins(0, 0, 0, 16);
  wall->hide();
  column->addWidget(wall);

  auto *ph = new ProfilePhoto;
  photo = ph;
  // The callback opens the story composer, and does nothing if that destination is not registered
  // or the screen has no navigator.
  ring = new StatusAvatar(ph, 112, false, false, true, [this] {
    if (Destinations::has(u"storyComposer"_s))
      if (auto page = Destinations::routeOrRecord(u"ProfileScreen.openStatusComposer"_s, u"storyComposer"_s))
        if (auto *nav = kit::Navigator::of(this)) kit::detach(nav->push(std::move(page)), u"ProfileScreen.openStatusComposer"_s);
  }, holder);
  ring->setCursor(Qt::PointingHandCursor);
  // The photo lets mouse events through, so a tap on it lands on the ring, where the event filter
  // turns it into openPhoto(). Without that attribute the photo would be the target and the filter
  // would not see the tap first.
  ring->installEventFilter(this);
  ph->setAttribute(Qt::WA_TransparentForMouseEvents);
  column->addWidget(ring, 0, Qt::AlignHCenter);
  auto *hint = new QLabel(u"Tap your photo to view status · tap + to add"_s, holder);
  hint->setObjectName(u"statusHint"_s);
  hint->setAlignment(Qt::AlignCenter);
  column->addWidget(hint);

  if (shown == ProfileView::settings) {
    auto *row = new QHBoxLayout;
    name = new QLineEdit(holder);
    name->setObjectName(u"displayNameField"_s);
    name->setPlaceholderText(u"Display Name"_s);
    name->setAccessibleName(u"Display Name"_s);
    name->setMaxLength(AuthService::maxDisplayNameLength);
    row->addWidget(name, 1);
    saveName = new QToolButton(holder);
    saveName->setObjectName(u"saveDisplayName"_s);
    saveName->setToolTip(u"Save display name"_s);
    saveName->setAccessibleName(u"Save display name"_s);
    kit::Icons::showThemed(saveName, {u"save"_s, &kit::ColorScheme::primary});
    row->addWidget(saveName);
    column->addLayout(row);
    connect(name, &QLineEdit::returnPressed, this, [this] { saveDisplayName(); });
    connect(saveName, &QToolButton::clicked, this, [this] { saveDisplayName(); });
  }

  if (shown == ProfileView::profile) {
    nameLabel = new QLabel(holder);
    nameLabel->setObjectName(u"profileName"_s);
    nameLabel->setAlignment(Qt::AlignCenter);
    nameLabel->setWordWrap(true);
    kit::setThemedStyleSheet(nameLabel, [](const kit::ThemeData &t) {
      return u"font-size: %1px; font-weight: 700;"_s.arg(t.text.titleLarge.size);
    });
    column->addWidget(nameLabel);
    usernameLabel = new QLabel(holder);
    usernameLabel->setObjectName(u"profileUsername"_s);
    usernameLabel->setAlignment(Qt::AlignCenter);
    kit::setThemedColor(usernameLabel, &kit::ColorScheme::onSurfaceVariant);
    column->addWidget(usernameLabel);
  }
  emailLabel = new QLabel(holder);
  emailLabel->setObjectName(u"profileEmail"_s);
  emailLabel->setAlignment(Qt::AlignCenter);
  column->addWidget(emailLabel);
  // The confirmed number shows as well: a phone account has no e-mail to show.
  phoneLabel = new QLabel(holder);
  phoneLabel->setObjectName(u"profilePhone"_s);
  phoneLabel->setAlignment(Qt::AlignCenter);
  column->addWidget(phoneLabel);
  ribbonHolder = new QWidget(holder);
  new QHBoxLayout(ribbonHolder);
  ribbonHolder->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(ribbonHolder, 0, Qt::AlignHCenter);
  aboutLabel = new QLabel(holder);
  aboutLabel->setObjectName(u"profileAbout"_s);
  aboutLabel->setAlignment(Qt::AlignCenter);
  aboutLabel->setWordWrap(true);
  column->addWidget(aboutLabel);
  column->addSpacing(12);
  // Made with an empty name; render() supplies it through setUser() once the document is there.
  counts = new FollowCountsBar(uid, QString(), holder);
  column->addWidget(counts);
  column->addSpacing(24);

  if (shown == ProfileView::profile) {
    auto *tabs = new QHBoxLayout;
    for (const QString &label : {u"Videos"_s, u"Posts"_s, u"Pictures"_s}) {
      auto *tab = new QPushButton(label, holder);
      tab->setObjectName(u"section"_s + label);
      tab->setCheckable(true);
      tab->setFlat(true);
      // The tabs are added in the order videos, posts, pictures. selectSection() compares a tab's
      // position with the Section value, so this order and the enum must stay in step.
      const Section s = label == u"Videos"_s ? Section::videos : label == u"Posts"_s ? Section::posts : Section::pictures;
      connect(tab, &QPushButton::clicked, this, [this, s] { selectSection(s); });
      tabs->addWidget(tab, 1);
      sectionTabs << tab;
    }
    column->addLayout(tabs);
    sectionHolder = new QVBoxLayout;
    sectionHolder->setContentsMargins(0, 0, 0, 0);
    column->addLayout(sectionHolder);
    // Called last, when the tabs and the holder exist, so that the first section is filled and its
    // tab marked.
    selectSection(Section::videos);
  } else {
    settings = new ProfileSettingsList(uid, holder);
    column->addWidget(settings);
  }
  column->addStretch(1);
}

bool ProfileScreen::eventFilter(QObject *watched, QEvent *event) {
  // Acts on the release and ends the event there, so the ring does not handle it as well. Other
  // events take the normal way.
  if (watched == ring && event->type() == QEvent::MouseButtonRelease) {
    openPhoto();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void ProfileScreen::selectSection(Section s) {
  selected = s;
  // A section is made afresh each time it is chosen, so its live lists end when another is shown.
  if (sectionHolder) {
    delete sectionBody;
    sectionBody = nullptr;
    if (s == Section::videos) sectionBody = new FlowVideoTileGrid(uid);
    if (s == Section::posts) sectionBody = new ProfilePostsList(uid);
    if (s == Section::pictures) sectionBody = new ProfilePicturesGrid(uid);
    if (sectionBody) sectionHolder->addWidget(sectionBody);
  }
  // Clicking a checkable button flips it, so clicking the current tab would uncheck it; setting
  // each one again restores the mark. For posts the button at position 1 is checked and the other
  // two are not.
  for (int i = 0; i < sectionTabs.size(); ++i) {
    const bool on = i == int(s);
    sectionTabs[i]->setChecked(on);
    kit::setThemedStyleSheet(sectionTabs[i], [on](const kit::ThemeData &t) {
      // Flat tabs: the app's filled button background would hide a label in the primary colour.
      return on ? u"QPushButton { font-weight: 700; color: %1; background: transparent; border: none;"
                  " border-radius: 0; border-bottom: 2.5px solid %1; }"_s.arg(t.colors.primary.name())
                : u"QPushButton { color: %1; background: transparent; border: none; border-radius: 0;"
                  " border-bottom: 2.5px solid transparent; }"_s.arg(t.colors.onSurfaceVariant.name());
    });
  }
}

// Takes the name from the account, not from the document, and replaces whatever is in the field.
// In the profile view there is no field, so it returns at once.
void ProfileScreen::loadUserData() {
  if (!name) return;
  cloud::Auth *auth = AppCloud::auth();
  const auto account = auth ? auth->currentUser() : std::nullopt;
  name->setText(account ? account->displayName : QString());
}

// Safe to call again at any time is not assumed for child widgets: labels are simply set anew,
// while the banner is replaced only when its address changes.
void ProfileScreen::render() {
  if (!stack) return;
  switch (document.state()) {
    case LiveUserDocument::State::waiting: stack->setCurrentWidget(loadingPage); return;
    case LiveUserDocument::State::failed: stack->setCurrentWidget(errorPage); return;
    case LiveUserDocument::State::ready: break;
  }
  cloud::Auth *auth = AppCloud::auth();
  // A document that does not exist is treated as an empty map, so a new account still gets a page
  // built from its account data.
  current = ProfileValues::from(document.exists() ? document.data() : kit::Map{}, auth ? auth->currentUser() : std::nullopt);
  // Text in the field is left alone, so a document change does not wipe out a name being typed.
  if (name && name->text().isEmpty() && !current.shownName.isEmpty()) name->setText(current.shownName);
  // Comparing addresses keeps the banner in place through changes to other fields; otherwise it
  // would be torn down and made again each time.
  if (current.wallPicture != wallShown) {
    wallShown = current.wallPicture;
    // takeAt() hands over the layout item but does not delete the widget in it, so both are
    // deleted here.
    while (wallBox->count() > 0) {
      auto *item = wallBox->takeAt(0);
      delete item->widget();
      delete item;
    }
    if (!wallShown.isEmpty()) {
      AppNetworkImageOptions o;
      // A third of the column's greatest width of 560, about 187 pixels, which gives a banner of
      // three to one at full width.
      o.height = 560.0 / 3;
      auto *banner = new AppNetworkImage(wallShown, o, wall);
      banner->setObjectName(u"wallPicture"_s);
      wallBox->addWidget(banner);
    }
    wall->setVisible(!wallShown.isEmpty());
  }
  // build() stores a ProfilePhoto in this pointer, which is what makes the cast valid.
  static_cast<ProfilePhoto *>(photo)->set(current.photoAddress, current.photoPreview, current.initial);
  // Set here and in the status listener, because either the document or the statuses may arrive
  // first.
  ring->setAccessibleName(statuses.isEmpty() ? u"Add a status update"_s : u"View my current status"_s);
  if (nameLabel) {
    nameLabel->setText(current.shownName);
    nameLabel->setVisible(!current.shownName.trimmed().isEmpty());
    usernameLabel->setText(current.username.isEmpty() ? QString() : u"@"_s + current.username);
    usernameLabel->setVisible(!current.username.isEmpty());
  }
  emailLabel->setText(current.email);
  phoneLabel->setText(current.verifiedPhone.isEmpty() ? QString() : current.verifiedPhone + u" \u00b7 verified"_s);
  phoneLabel->setVisible(!current.verifiedPhone.isEmpty());
  QLayout *ribbonBox = ribbonHolder->layout();
  while (ribbonBox->count() > 0) {
    auto *item = ribbonBox->takeAt(0);
    delete item->widget();
    delete item;
  }
  if (current.verified) ribbonBox->addWidget(new TalvikVerifiedRibbon(current.identityConfirmed, current.storedName, ribbonHolder));
  ribbonHolder->setVisible(current.verified);
  aboutLabel->setText(current.about);
  aboutLabel->setVisible(!current.about.isEmpty());
  counts->setUser(uid, current.shownName);
  if (settings) settings->setValues(current);
  // The scroll area is not kept in a member. setWidget() moved the content into the viewport, so
  // the content's grandparent is the scroll area, the widget that was added to the stack.
  stack->setCurrentWidget(contentPage->parentWidget()->parentWidget());
}

// Keeps the list of statuses that can be opened. The listener may fire after the screen is gone,
// hence the guarded pointer.
void ProfileScreen::watchStatuses() {
  cloud::Firestore *db = AppCloud::firestore();
  if (!db) return;
  QPointer<ProfileScreen> self(this);
  statusListener = db->collection(u"userStories"_s)
                       .whereEqualTo(u"ownerId"_s, uid)
                       .whereEqualTo(u"active"_s, true)
                       .addSnapshotListener(
                           [self](const cloud::QuerySnapshot &snap) {
                             if (!self) return;
                             const kit::Timestamp now = kit::Clock::nowTimestamp();
                             QList<QPair<QString, QString>> live;
                             for (const auto &doc : snap.docs()) {
                               const auto ends = doc.get(u"expiresAt"_s).asTimestamp();
                               // The query asks for active statuses, and this drops those whose
                               // end has passed. One without an end time is kept. The check runs
                               // when a snapshot arrives, so a status that ends in between stays
                               // listed until the next one.
                               if (ends && *ends < now) continue;
                               live << qMakePair(doc.get(u"createdAt"_s).asString(), doc.id());
                             }
                             // Pairs sort by createdAt as text and then by document id, which
                             // gives equal times a fixed order. openPhoto() starts with the first.
                             std::sort(live.begin(), live.end());
                             self->statuses.clear();
                             for (const auto &s : live) self->statuses << s.second;
                             self->ring->setStatus(!self->statuses.isEmpty(), false);
                             self->ring->setAccessibleName(self->statuses.isEmpty() ? u"Add a status update"_s : u"View my current status"_s);
                           },
                           [](const cloud::FirestoreError &) {});
}

void ProfileScreen::openPhoto() {
  auto *nav = kit::Navigator::of(this);
  if (!nav) return;
  if (statuses.isEmpty()) {
    // With nothing to view, the tap is passed to the ring's add badge, if it has one.
    if (auto *badge = ring->addBadge()) badge->click();
    return;
  }
  if (auto page = Destinations::routeOrRecord(u"ProfileScreen.openStories"_s, destination::stories,
                                              destination::StoriesPage{uid, statuses.first()}, u"StoriesScreen"_s))
    kit::detach(nav->push(std::move(page)), u"ProfileScreen.openStories"_s);
}

void ProfileScreen::openEditor() { kit::detach(editProfile(), u"ProfileScreen.openEditor"_s); }

// Waits for the pushed editor page, then reloads the name field whatever the outcome. The rest of
// the page needs no reload, as it follows the document.
kit::Task<void> ProfileScreen::editProfile() {
  auto *nav = kit::Navigator::of(this);
  if (!nav) co_return;
  kit::Alive alive(this);
  auto pushed = nav->push(std::make_unique<kit::PageRoute>([] { return new EditProfileScreen; }));
  co_await pushed;
  if (alive) loadUserData();
}

void ProfileScreen::saveDisplayName() {
  // Enter and the button both come here, so a second press during a save is ignored by the saving
  // flag. A blank name is not sent.
  if (!name || saving || name->text().trimmed().isEmpty()) return;
  kit::detach(saveNameSteps(), u"ProfileScreen.saveName"_s);
}

kit::Task<void> ProfileScreen::saveNameSteps() {
  kit::Alive alive(this);
  // Read before the wait, so what is typed during the save does not change the name being written.
  const QString text = name->text().trimmed();
  saving = true;
  saveName->setEnabled(false);
  try {
    AuthService *service = AppScope::authService(this);
    // Handled by the catch below like a failed write, so the button is enabled again in this case
    // too. The typed text stays for another try.
    if (!service) throw kit::UserError(u"Sign in again to continue."_s);
    auto writing = service->updateDisplayName(text);
    co_await writing;
    if (alive) ErrorHandler::success(this, u"Name updated!"_s);
  } catch (...) {
    if (alive) {
      ShowOptions o;
      o.message = u"Could not update your name."_s;
      ErrorHandler::show(this, std::current_exception(), o);
    }
  }
  // The screen may have been closed during the wait, and the members below would then be gone.
  if (!alive) co_return;
  saving = false;
  saveName->setEnabled(true);
}

namespace {
// The constants exist for their initialisers, which register the pages at program start. Each
// lambda builds a new screen whenever the destination is opened.
[[maybe_unused]] const bool editProfileDestination =
    Destinations::add(destination::editProfile, [] { return new EditProfileScreen; });
[[maybe_unused]] const bool profileScreenDestination = Destinations::add(
    destination::profile, [] { return new ProfileScreen(ProfileView::profile, ProfileScreen::Form::page); });
[[maybe_unused]] const bool profileSettingsDestination = Destinations::add(
    destination::profileSettings, [] { return new ProfileScreen(ProfileView::settings, ProfileScreen::Form::page); });
}  // namespace
