#pragma once
// What others are shown of a person's presence. Every view that shows it (the inbox row, the
// conversation's header, the profile) reads this one answer, so that no two of them disagree.

#include <QDateTime>

#include "app/people/user_model.h"

struct UserPresence {
  enum class State { hidden, online, lastSeen };
  State state = State::hidden;
  QDateTime lastSeen;  // local time, for lastSeen

  bool isOnline() const { return state == State::online; }
  bool isHidden() const { return state == State::hidden; }

  // Hidden when they turned presence off; else online, or last seen at their lastSeen.
  static UserPresence of(const UserModel &user) {
    if (!user.privacyShowPresence) return {};
    if (user.isOnline) return {State::online, {}};
    return {State::lastSeen, user.lastSeen.toLocalTime()};
  }
};
