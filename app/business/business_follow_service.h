#pragma once
// Following a business: one follow stored twice, under businessProfiles/{businessId}/followers/{uid}
// and users/{uid}/followingBusinesses/{businessId}, both written together by the follower. Keeps no
// state; any view may make its own.

#include <QString>

#include "kit/stream.h"
#include "kit/task.h"

class BusinessFollowService {
 public:
  // An empty id does nothing; following a business already followed writes nothing.
  kit::Task<void> setFollowing(QString businessId, bool follow) const;
  // Whether the signed-in user follows the business; false when signed out or for an empty id.
  kit::Stream<bool> watchFollowing(const QString &businessId) const;
};
