/*
 * Builds the strip from two live sources: the list of statuses and the user documents of the
 * people in it. Either one updates its store (`statuses` or `people`) and calls refresh, which
 * recomputes `shown` and then replaces the item widgets. Building the items can itself start new
 * watches, so refresh guards against being entered again while it works. Taps travel from an
 * item's click through tap(key) to the hooks, which open the viewer or the composer. The last list
 * is kept per account outside the trays, to fill a new one before its stream answers.
 */
#include "app/stories/status_tray.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "app/common/app_cloud.h"
#include "app/chat/chat_service.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/media/app_network_image.h"
#include "app/common/text/display_text.h"
#include "app/stories/status_avatar.h"
#include "app/stories/story_service.h"
#include "kit/clock.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

// Hands the viewer the whole list along with the id of the status to start on. Without a navigator
// around `context`, or with nothing to show, it does nothing.
void openStoriesByDefault(QWidget *context, const QList<StoryRecord> &statuses, int start, const QString &author) {
  kit::Navigator *nav = kit::Navigator::of(context);
  if (!nav || statuses.isEmpty()) return;
  auto route = Destinations::routeOrRecord(u"StatusTray._openStories"_s, destination::stories,
                                           destination::StoriesPage{author, statuses.value(start).id, statuses});
  if (route) kit::detach(nav->push(std::move(route)), "StatusTray._openStories");
}

void openComposerByDefault(QWidget *context) {
  kit::Navigator *nav = kit::Navigator::of(context);
  if (!nav) return;
  auto route = Destinations::routeOrRecord(u"StatusTray._openComposer"_s, destination::storyComposer);
  if (route) kit::detach(nav->push(std::move(route)), "StatusTray._openComposer");
}

StatusTray::Hooks &trayGivenHooks() {
  static StatusTray::Hooks hooks;
  return hooks;
}

// Fills the empty hooks only, so a test can replace one opener and keep the other defaults.
StatusTray::Hooks trayWithDefaults(StatusTray::Hooks hooks) {
  if (!hooks.watchActiveStories) hooks.watchActiveStories = [] { return StoryService().watchActiveStories(); };
  if (!hooks.openStories) hooks.openStories = openStoriesByDefault;
  if (!hooks.openComposer) hooks.openComposer = openComposerByDefault;
  return hooks;
}

StatusTray::Hooks &trayHooks() {
  static StatusTray::Hooks hooks = trayWithDefaults({});
  return hooks;
}

// The last list any tray received, per account, so that a new tray shows it at once and never shows
// one person what another was shown.
QHash<QString, QList<StoryRecord>> &lastStatuses() {
  static QHash<QString, QList<StoryRecord>> last;
  return last;
}

const QColor trayAccent(0xFF006D9C);

}  // namespace

StoryTrayItem::StoryTrayItem(Look look, std::function<void()> onAdd, QWidget *parent)
    : QAbstractButton(parent), shown(std::move(look)) {
  setObjectName(u"statusItem:"_s + shown.photoKey);
  setFixedWidth(78);
  setCursor(Qt::PointingHandCursor);
  setToolTip(shown.label);
  setAccessibleName(shown.label);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(4);
  QWidget *picture = nullptr;
  const QString url = shown.photoUrl.trimmed();
  if (!url.isEmpty()) {
    // Copied into the builder, which is then independent of this item.
    const Look fallbackLook = shown;
    AppNetworkImageOptions options;
    options.fit = ImageFit::cover;
    options.width = 52;
    options.height = 52;
    options.placeholder = [fallbackLook](QWidget *p) { return StoryTrayItem::fallback(fallbackLook, p); };
    options.errorBuilder = options.placeholder;
    auto *image = new AppNetworkImage(url, options);
    image->setObjectName(u"status-photo:"_s + shown.photoKey + u":"_s + url);
    picture = image;
  } else {
    picture = fallback(shown, nullptr);
  }
  // Lets presses on the picture fall through to the avatar, whose events this item filters.
  picture->setAttribute(Qt::WA_TransparentForMouseEvents);
  avatar = new StatusAvatar(picture, 52, shown.hasStatuses, shown.allSeen, shown.isMine, std::move(onAdd), this);
  // The ring takes the item's taps; only its add badge answers on its own.
  avatar->installEventFilter(this);
  column->addWidget(avatar, 0, Qt::AlignHCenter);
  caption = new QLabel(this);
  caption->setAlignment(Qt::AlignHCenter);
  caption->setTextFormat(Qt::PlainText);
  QFont small = caption->font();
  small.setPixelSize(12);
  caption->setFont(small);
  // Shortened to 74 of the item's 78 pixels; the tooltip and the accessible name keep the full
  // label.
  caption->setText(QFontMetrics(small).elidedText(shown.label, Qt::ElideRight, 74));
  caption->setAttribute(Qt::WA_TransparentForMouseEvents);
  column->addWidget(caption);
}

QString StoryTrayItem::labelText() const { return caption->text(); }

bool StoryTrayItem::eventFilter(QObject *watched, QEvent *event) {
  // A left release inside the avatar counts as a click on the item. One that was dragged off the
  // avatar is left to the normal handling.
  if (watched == avatar && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && avatar->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
    click();
    return true;
  }
  return QAbstractButton::eventFilter(watched, event);
}

QWidget *StoryTrayItem::fallback(const Look &look, QWidget *parent) {
  auto *face = new QLabel(parent);
  face->setObjectName(u"statusFallback"_s);
  face->setAlignment(Qt::AlignCenter);
  face->setFixedSize(52, 52);
  // Colours are read once, when the face is made; the label then keeps them in its own palette.
  const kit::ThemeData &theme = kit::theme();
  face->setAutoFillBackground(true);
  QPalette pal = face->palette();
  pal.setColor(QPalette::Window, theme.colors.primaryContainer);
  pal.setColor(QPalette::WindowText, theme.colors.onPrimaryContainer);
  face->setPalette(pal);
  // An icon wins over the initial; the user's own item passes "add" here and so shows a plus until
  // there is a photo.
  if (!look.fallbackIcon.isEmpty()) {
    face->setPixmap(kit::Icons::icon(look.fallbackIcon, theme.colors.onPrimaryContainer, 24).pixmap(24, 24));
    face->setProperty("fallbackIcon", look.fallbackIcon);
  } else {
    QFont f = face->font();
    f.setPixelSize(20);
    f.setWeight(QFont::Bold);
    face->setFont(f);
    face->setText(initialOf(look.label, u"S"_s));
  }
  return face;
}

void StoryTrayItem::paintEvent(QPaintEvent *) {
  // Paints nothing but a faint tint while hovered or focused; the picture and the caption are
  // child widgets and draw themselves on top.
  if (!underMouse() && !hasFocus()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor hover = trayAccent;
  hover.setAlphaF(0.08);
  p.setPen(Qt::NoPen);
  p.setBrush(hover);
  p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
}

// Openers are looked up at each tap, so a change reaches existing trays. The stream is asked for
// once in the constructor, so that hook has to be set before a tray is made.
void StatusTray::setHooks(Hooks hooks) {
  trayGivenHooks() = hooks;
  trayHooks() = trayWithDefaults(std::move(hooks));
}
const StatusTray::Hooks &StatusTray::hooks() { return trayHooks(); }
void StatusTray::resetLastStatuses() { lastStatuses().clear(); }

StoryTrayItem *StatusTray::itemWidget(const QString &key) const {
  // Finds the item by object name, which works only because refreshOnce detaches old items before
  // it adds new ones with the same names.
  return findChild<StoryTrayItem *>(u"statusItem:"_s + key);
}

QHash<QString, QList<StoryRecord>> StatusTray::storiesByOwner(const QList<StoryRecord> &list) {
  QHash<QString, QList<StoryRecord>> out;
  // A status without an owner is keyed by its own id, so two such statuses become two items
  // instead of being merged under an empty key.
  for (const StoryRecord &s : list) out[s.ownerId.isEmpty() ? s.id : s.ownerId].append(s);
  // After this sort last() is the newest status, which refreshOnce relies on. Being stable, it
  // leaves statuses of the same time in the order they came.
  for (auto &owned : out)
    std::stable_sort(owned.begin(), owned.end(),
                     [](const StoryRecord &a, const StoryRecord &b) { return kit::isoEarlier(a.createdAt, b.createdAt); });
  return out;
}

StatusTray::StatusTray(QWidget *parent) : QWidget(parent) {
  setObjectName(u"StatusTray"_s);
  setFixedHeight(108);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *strip = new QWidget;
  row = new QHBoxLayout(strip);
  row->setContentsMargins(8, 4, 8, 4);
  scroll->setWidget(strip);
  outer->addWidget(scroll);
  auto *line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  outer->addWidget(line);
  // Set before listening, like `row` above: onStatuses files each list under this account and
  // refreshes the strip, and a stream may deliver during listen().
  account = AppCloud::currentUid();
  statuses = lastStatuses().value(account);
  kit::Stream<QList<StoryRecord>> source = trayHooks().watchActiveStories();
  statusSub = source.listen(
      this, [this](const QList<StoryRecord> &list) { onStatuses(list); },
      [this](std::exception_ptr) { onStatuses({}); });  // an error shows "My status" alone
  watch(AppCloud::currentUid());
  refresh();
}

void StatusTray::onStatuses(const QList<StoryRecord> &list) {
  // Filed under the account the tray was made for, not the one signed in now. A stream error
  // arrives here as an empty list and so empties the remembered one too.
  lastStatuses().insert(account, list);
  statuses = list;
  refresh();
}

void StatusTray::watch(const QString &uid) {
  // One watch per person, however often refreshOnce asks for it; the entry also stops a second
  // subscription while the first is still being set up.
  if (uid.isEmpty() || watches.count(uid)) return;
  watches.emplace(uid, kit::Subscription());  // before listening: a replayed value arrives at once
  ChatService chats;
  kit::Subscription sub = chats.watchUser(uid).listen(this, [this, uid](const std::optional<UserModel> &user) {
    // A missing document is stored as an empty optional, and the label then falls back to the name
    // on the status.
    people.insert(uid, user);
    refresh();
  });
  watches[uid] = std::move(sub);
}

void StatusTray::tap(const QString &key) {
  const auto &hooks = trayHooks();
  for (const Item &item : shown) {
    if (item.key != key) continue;
    // The user's own item without statuses has nothing to play, so tapping it starts a new one.
    if (item.isMine && item.statuses.isEmpty()) {
      hooks.openComposer(this);
      return;
    }
    // Starts at the first status not yet viewed: seen, seen, unseen starts at 2. When all were
    // seen it stays 0 and the run plays from its oldest.
    int start = 0;
    for (int i = 0; i < item.statuses.size(); ++i)
      if (!item.statuses[i].viewedByMe) {
        start = i;
        break;
      }
    const QString author = item.statuses.value(0).ownerId;
    hooks.openStories(this, item.statuses, start, author);
    return;
  }
}

// Lets a single pass run at a time. A nested pass would change `shown` and `row` under the loops
// of the outer one, so a call made meanwhile only sets refreshAgain, and several such calls cost
// one extra pass.
void StatusTray::refresh() {
  // A watched person's document can arrive while the strip is being built: build once more after.
  if (refreshing) {
    refreshAgain = true;
    return;
  }
  refreshing = true;
  do {
    refreshAgain = false;
    refreshOnce();
  } while (refreshAgain);
  refreshing = false;
}

// Works in two halves: first the data in `shown`, then the widgets made from it. The widgets are
// all replaced, never updated in place.
void StatusTray::refreshOnce() {
  const QString uid = AppCloud::currentUid();
  QHash<QString, QList<StoryRecord>> byOwner = storiesByOwner(statuses);
  // Taken out of the map, not just read, so that the user does not turn up again among the others.
  const QList<StoryRecord> mine = byOwner.take(uid);
  QList<QList<StoryRecord>> others = byOwner.values();
  // The arguments are swapped to put the newest first. last() is valid because storiesByOwner
  // creates a list only to append to it.
  std::sort(others.begin(), others.end(), [](const QList<StoryRecord> &a, const QList<StoryRecord> &b) {
    return kit::isoEarlier(b.last().createdAt, a.last().createdAt);
  });
  shown.clear();
  const std::optional<UserModel> me = people.value(uid);
  // This item is present even without statuses. Its allSeen is false, so the user's own statuses
  // keep the full blue ring.
  shown.append(Item{uid, u"My status"_s, me && me->photoURL ? me->photoURL->trimmed() : QString(), !mine.isEmpty(), false,
                true, mine});
  for (const QList<StoryRecord> &owned : others) {
    const StoryRecord &newest = owned.last();
    // Asked for before `people` is read, so that a document delivered at once already counts in
    // this pass.
    watch(newest.ownerId);
    const std::optional<UserModel> person = people.value(newest.ownerId);
    // Never an address: a phone account's synthetic name or an e-mail address reads as no name.
    QString label = person ? StoryService::presentableName(person->displayName) : QString();
    if (label.isEmpty()) label = StoryService::presentableName(newest.ownerName);
    if (label.isEmpty()) label = u"Status"_s;
    // The photo in the person's document comes first; a missing or blank one gives way to the
    // address stored with the newest status.
    const QString photo = person && person->photoURL && !person->photoURL->trimmed().isEmpty()
                              ? person->photoURL->trimmed()
                              : newest.ownerPhotoUrl;
    const bool allSeen = std::all_of(owned.begin(), owned.end(), [](const StoryRecord &s) { return s.viewedByMe; });
    shown.append(Item{newest.ownerId.isEmpty() ? newest.id : newest.ownerId, label, photo, true, allSeen, false, owned});
  }
  // takeAt hands over the layout item, which must be deleted here, while its widget waits for the
  // event loop in case it is still handling an event.
  while (QLayoutItem *item = row->takeAt(0)) {
    if (QWidget *w = item->widget()) {
      // Out of the strip at once, so that nothing finds the old item before it is deleted.
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
  for (const Item &item : shown) {
    StoryTrayItem::Look look{item.label, item.isMine ? u"add"_s : QString(), item.photoUrl, item.key,
                             item.hasStatuses, item.allSeen, item.isMine};
    // The badge opens the composer even when the user has statuses, where a tap on the item itself
    // would play them. The guard covers a tray deleted before the click.
    QPointer<StatusTray> self(this);
    auto *widget = new StoryTrayItem(std::move(look), item.isMine ? std::function<void()>([self] {
      if (self) trayHooks().openComposer(self);
    })
                                                                  : std::function<void()>());
    // The click carries the key and not the item, since `shown` is rebuilt by each refresh.
    const QString key = item.key;
    connect(widget, &QAbstractButton::clicked, this, [this, key] { tap(key); });
    row->addWidget(widget);
  }
  // Takes up the spare width, so that a few items stay together at the left.
  row->addStretch(1);
}
