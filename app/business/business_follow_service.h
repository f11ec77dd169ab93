#pragma once
// Following a business: one follow stored twice, under businessProfiles/{businessId}/followers/{uid}
// and users/{uid}/followingBusinesses/{businessId}, both written together by the follower. Keeps no
// state; any view may make its own.

#include <QString>
#include <QStringList>

#include "kit/stream.h"
#include "kit/task.h"

class BusinessFollowService {
 public:
  // Signed out fails with the sign-in sentence; an empty id then does nothing. Following a business
  // already followed writes nothing, so the follow keeps its first time and its owner hears of it once.
  kit::Task<void> setFollowing(QString businessId, bool follow) const;
  // Whether the signed-in user follows the business; false when signed out or for an empty id.
  kit::Stream<bool> watchFollowing(const QString &businessId) const;
  // The business's followers as the server counts them; 0 for an empty id and on any failure.
  kit::Task<qint64> followerCount(QString businessId) const;
  // The ids of the businesses the signed-in user follows, by id; the empty list when signed out.
  kit::Stream<QStringList> watchFollowedBusinessIds() const;
};
