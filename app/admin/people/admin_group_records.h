#pragma once
// The console's records of group chats, their members as the server reports them, and the requests to
// join them.

#include <QList>
#include <QString>

#include "kit/value.h"

// A group of at least this many members counts as large.
inline constexpr qint64 largeGroupThreshold = 25;

struct AdminGroupRecord {
  QString id;
  QString groupName;
  QString groupDescription;
  QString createdBy;
  QString lastMessage;
  QString lastMessageTime;
  QString inviteCode;
  QString inviteCreatedAt;
  bool inviteEnabled = false;
  qint64 memberCount = 0;  // the size of `participants` when it is a list
  qint64 adminCount = 0;   // the size of `admins` when it is a list

  static AdminGroupRecord fromDoc(const QString &id, const kit::Map &data);
  // id, name, description, creator and invite code, lower-cased, for the search box.
  QString searchableText() const;
  bool isLarge() const { return memberCount >= largeGroupThreshold; }
};

struct AdminGroupMember {
  QString uid;
  QString displayName;
  QString username;
  bool isAdmin = false;
  bool callAllowed = false;
  QString accountStatus = QStringLiteral("active");

  static AdminGroupMember fromMap(const kit::Map &data);
};

struct AdminGroupMembers {
  QString groupName;
  bool inviteEnabled = true;  // on unless the server says false
  QString createdBy;
  QList<AdminGroupMember> members;

  static AdminGroupMembers fromMap(const kit::Map &data);
};

struct AdminGroupJoinRequestRecord {
  QString id;
  QString chatId;
  QString inviteCode;
  QString userId;
  QString status;
  QString createdAt;

  static AdminGroupJoinRequestRecord fromDoc(const QString &id, const kit::Map &data);
};
