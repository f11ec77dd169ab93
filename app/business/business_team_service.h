#pragma once
// The signed-in user's places in business teams: the businesses they help run decide whether a composer
// offers posting in a business's name.

#include <QList>
#include <QString>

#include "kit/stream.h"

struct BusinessMember {
  QString businessId;
  QString businessName;
  QString status;
};

class BusinessTeamService {
 public:
  BusinessTeamService() = default;

  // The user's last known active memberships; empty when they were learned for another user.
  QList<BusinessMember> cachedActiveMemberships() const;
  // Live: the roster entries with the user's id that are active (invited ones are left out); empty
  // when signed out.
  kit::Stream<QList<BusinessMember>> watchActiveMemberships() const;
};
