#include "app/stories/status_tray.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/common/app_cloud.h"
#include "app/chat/chat_service.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/text/display_text.h"
#include "kit/ui/navigator.h"

using namespace Qt::StringLiterals;

namespace {

StatusTray::Hooks &trayHooks() {
  static StatusTray::Hooks hooks;
  return hooks;
}

// The last list any tray received, so that a new tray shows it at once.
QList<StoryRecord> &lastStatuses() {
  static QList<StoryRecord> last;
  return last;
}

void openStoriesByDefault(QWidget *context, const QList<StoryRecord> &statuses, int start, const QString &author) {
  kit::Navigator *nav = kit::Navigator::of(context);
  if (!nav || statuses.isEmpty()) return;
  auto route = Destinations::routeOrRecord(u"StatusTray._openStories"_s, destination::stories,
                                           destination::StoriesPage{author, statuses.value(start).id});
  if (route) kit::detach(nav->push(std::move(route)), "StatusTray._openStories");
}

void openComposerByDefault(QWidget *context) {
  kit::Navigator *nav = kit::Navigator::of(context);
  if (!nav || !Destinations::has(u"storyComposer"_s)) return;
  auto route = Destinations::routeOrRecord(u"StatusTray._openComposer"_s, u"storyComposer"_s);
  if (route) kit::detach(nav->push(std::move(route)), "StatusTray._openComposer");
}

}  // namespace

void StatusTray::setHooks(Hooks hooks) { trayHooks() = std::move(hooks); }
const StatusTray::Hooks &StatusTray::hooks() { return trayHooks(); }
void StatusTray::resetLastStatuses() { lastStatuses().clear(); }

QHash<QString, QList<StoryRecord>> StatusTray::storiesByOwner(const QList<StoryRecord> &list) {
  QHash<QString, QList<StoryRecord>> out;
  for (const StoryRecord &s : list) out[s.ownerId.isEmpty() ? s.id : s.ownerId].append(s);
  for (auto &owned : out)
    std::stable_sort(owned.begin(), owned.end(),
                     [](const StoryRecord &a, const StoryRecord &b) { return a.createdAt < b.createdAt; });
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
  statuses = lastStatuses();
  const auto &hooks = trayHooks();
  kit::Stream<QList<StoryRecord>> source =
      hooks.watchActiveStories ? hooks.watchActiveStories() : kit::Stream<QList<StoryRecord>>::value({});
  statusSub = source.listen(
      this, [this](const QList<StoryRecord> &list) { onStatuses(list); },
      [this](std::exception_ptr) { onStatuses({}); });  // an error shows "My status" alone
  watch(AppCloud::currentUid());
  refresh();
}

void StatusTray::onStatuses(const QList<StoryRecord> &list) {
  lastStatuses() = list;
  statuses = list;
  refresh();
}

void StatusTray::watch(const QString &uid) {
  if (uid.isEmpty() || watches.count(uid)) return;
  watches.emplace(uid, kit::Subscription());  // before listening: a replayed value arrives at once
  ChatService chats;
  kit::Subscription sub = chats.watchUser(uid).listen(this, [this, uid](const std::optional<UserModel> &user) {
    people.insert(uid, user);
    refresh();
  });
  watches[uid] = std::move(sub);
}

void StatusTray::tap(const QString &key) {
  const auto &hooks = trayHooks();
  for (const Item &item : shown) {
    if (item.key != key) continue;
    if (item.isMine && item.statuses.isEmpty()) {
      if (hooks.openComposer)
        hooks.openComposer(this);
      else
        openComposerByDefault(this);
      return;
    }
    int start = 0;
    for (int i = 0; i < item.statuses.size(); ++i)
      if (!item.statuses[i].viewed) {
        start = i;
        break;
      }
    const QString author = item.statuses.value(0).ownerId;
    if (hooks.openStories)
      hooks.openStories(this, item.statuses, start, author);
    else
      openStoriesByDefault(this, item.statuses, start, author);
    return;
  }
}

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

void StatusTray::refreshOnce() {
  const QString uid = AppCloud::currentUid();
  QHash<QString, QList<StoryRecord>> byOwner = storiesByOwner(statuses);
  const QList<StoryRecord> mine = byOwner.take(uid);
  QList<QList<StoryRecord>> others = byOwner.values();
  std::sort(others.begin(), others.end(), [](const QList<StoryRecord> &a, const QList<StoryRecord> &b) {
    return a.last().createdAt > b.last().createdAt;
  });
  shown.clear();
  const std::optional<UserModel> me = people.value(uid);
  shown.append(Item{uid, u"My status"_s, me && me->photoURL ? me->photoURL->trimmed() : QString(), !mine.isEmpty(), false,
                true, mine});
  for (const QList<StoryRecord> &owned : others) {
    const StoryRecord &newest = owned.last();
    watch(newest.ownerId);
    const std::optional<UserModel> person = people.value(newest.ownerId);
    QString label = person && !person->displayName.trimmed().isEmpty() ? person->displayName : newest.ownerName;
    if (label.isEmpty()) label = u"Status"_s;
    const QString photo = person && person->photoURL && !person->photoURL->trimmed().isEmpty()
                              ? person->photoURL->trimmed()
                              : newest.ownerPhotoUrl;
    const bool allSeen = std::all_of(owned.begin(), owned.end(), [](const StoryRecord &s) { return s.viewed; });
    shown.append(Item{newest.ownerId.isEmpty() ? newest.id : newest.ownerId, label, photo, true, allSeen, false, owned});
  }
  while (QLayoutItem *item = row->takeAt(0)) {
    if (QWidget *w = item->widget()) w->deleteLater();
    delete item;
  }
  for (const Item &item : shown) {
    auto *button = new QToolButton;
    button->setObjectName(u"statusItem:"_s + item.key);
    button->setFixedWidth(78);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The row draws no photos: the own item offers to add one, whether or not the person has a photo
    // (its label's initial would read "M").
    const QString face = item.isMine ? u"+"_s : initialOf(item.label, u"S"_s);
    button->setText(face + u"\n"_s + item.label);
    button->setToolTip(item.label);
    // The ring: none without statuses, strong while some are unseen, faded once all are seen.
    const QString ring = !item.hasStatuses ? u"none"_s : item.allSeen ? u"faded"_s : u"strong"_s;
    button->setProperty("ring", ring);
    button->setStyleSheet(ring == u"strong"_s  ? u"QToolButton { border: 2px solid #0EA5E9; border-radius: 12px; }"_s
                          : ring == u"faded"_s ? u"QToolButton { border: 2px solid #CBD5E1; border-radius: 12px; }"_s
                                               : u"QToolButton { border: 1px solid palette(mid); border-radius: 12px; }"_s);
    const QString key = item.key;
    connect(button, &QToolButton::clicked, this, [this, key] { tap(key); });
    row->addWidget(button);
  }
  row->addStretch(1);
}
