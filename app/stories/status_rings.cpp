/*
 * Folds the live list of statuses into one entry per owner and notifies only when that summary
 * differs from the last. listen registers a view and calls watchFor, which subscribes for the
 * signed-in account; drop ends the subscription and forgets the rings once the last registered
 * view is destroyed.
 */
#include "app/stories/status_rings.h"

#include "app/common/app_cloud.h"
#include "app/stories/story_service.h"

StatusRings &StatusRings::instance() {
  static StatusRings *rings = new StatusRings;  // lives as long as the module
  return *rings;
}

std::optional<StatusRings::Ring> StatusRings::of(const QString &uid) const {
  // Rings gathered for another account are withheld until a listen call has renewed the watch.
  if (uid.isEmpty() || watchedUid != AppCloud::currentUid()) return std::nullopt;
  const auto it = rings.constFind(uid);
  if (it == rings.constEnd()) return std::nullopt;
  return *it;
}

void StatusRings::listen(QObject *context, std::function<void()> onChange) {
  if (!context) return;
  StatusRings &r = instance();
  connect(&r, &kit::ChangeNotifier::changed, context, std::move(onChange));
  if (!r.listeners.contains(context)) {
    r.listeners.insert(context);
    connect(context, &QObject::destroyed, &r, [&r, context] { r.drop(context); });
  }
  r.watchFor(AppCloud::currentUid());
}

void StatusRings::drop(QObject *context) {
  listeners.remove(context);
  if (!listeners.isEmpty()) return;
  live = {};
  watchedUid.clear();
  rings.clear();
}

void StatusRings::watchFor(const QString &uid) {
  // Further views of the same account share the running subscription.
  if (uid == watchedUid && live.isActive()) return;
  live = {};
  rings.clear();
  watchedUid = uid;
  if (uid.isEmpty()) return;
  live = StoryService().watchActiveStories().listen(
      this,
      [this](const QList<StoryRecord> &list) {
        QHash<QString, Ring> now;
        for (const StoryRecord &s : list) {
          if (s.ownerId.isEmpty()) continue;
          auto it = now.find(s.ownerId);
          if (it == now.end()) it = now.insert(s.ownerId, Ring{true});
          // One unseen status settles it: viewed, unseen, viewed gives false.
          it->allSeen = it->allSeen && s.viewedByMe;
        }
        // Equal sizes plus a match for each key of `now` prove both maps equal, so views are not
        // repainted for nothing.
        bool same = now.size() == rings.size();
        for (auto it = now.cbegin(); same && it != now.cend(); ++it)
          same = rings.contains(it.key()) && rings.value(it.key()).allSeen == it->allSeen;
        if (same) return;
        rings = std::move(now);
        notifyListeners();
      },
      [](std::exception_ptr) {
        // No rings while the list cannot be read; the tray says why.
      },
      {});
}
