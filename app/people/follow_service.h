#pragma once
// The follow graph: one follow stored twice, under users/{follower}/following/{followed} and
// users/{followed}/followers/{follower}, both written together by the follower. Keeps no state; any
// view may make its own.

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "cloud/firestore/firestore.h"
#include "kit/stream.h"
#include "kit/task.h"

struct FollowState {
  bool following = false;
  bool notify = false;
  bool operator==(const FollowState &) const = default;
  static const FollowState notFollowing;
};

struct FollowCounts {
  qint64 followers = 0;
  qint64 following = 0;
  bool operator==(const FollowCounts &) const = default;
};

struct FollowEntry {
  QString uid;
  QString displayName;
  QString photoURL;
  QString about;
  std::optional<QString> createdAt;
};

struct FollowPage {
  QList<FollowEntry> entries;
  std::optional<cloud::DocumentSnapshot> last;  // the cursor of the next page
  bool hasMore = false;
};

class FollowService {
 public:
  static constexpr int pageSize = 30;

  // Follows or unfollows in one batch; a first follow also asks the backend to tell the other person
  // (only when the follower has a name). Following someone already followed writes nothing.
  kit::Task<void> setFollowing(QString otherUid, bool follow);
  kit::Task<void> setNotify(QString otherUid, bool notify);
  kit::Stream<FollowState> watchFollowState(QString otherUid) const;
  kit::Stream<QSet<QString>> watchFollowingIds() const;
  kit::Task<FollowCounts> counts(QString uid) const;
  // Newest first.
  kit::Task<FollowPage> followers(QString uid, std::optional<cloud::DocumentSnapshot> after = std::nullopt,
                                  int limit = pageSize) const;
  kit::Task<FollowPage> following(QString uid, std::optional<cloud::DocumentSnapshot> after = std::nullopt) const;

 private:
  kit::Task<FollowPage> page(QString uid, QString edges, QString idField, std::optional<cloud::DocumentSnapshot> after,
                             int limit) const;
};
