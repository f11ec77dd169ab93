#pragma once
// Reads of the messaging data that features outside the conversation screens need: the user's
// conversations and the people in them.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

#include "app/models/chat_model.h"
#include "app/models/user_model.h"
#include "kit/stream.h"
#include "kit/task.h"

class ChatService {
 public:
  ChatService() = default;
  // None when users/{uid} does not exist; read failures are thrown.
  kit::Task<std::optional<UserModel>> getUser(QString uid) const;
  // The signed-in user's chats, newest first, live; one empty list when nobody is signed in.
  kit::Stream<QList<ChatModel>> getUserChats() const;
  // users/{uid} as a model, live; none while the document is missing, and at once for an empty id.
  kit::Stream<std::optional<UserModel>> watchUser(const QString &uid) const;
  // users/{uid} of several people in one live query (up to 30 ids): the documents' data with "uid" set,
  // and none for an id whose document is missing. For the batched row lookups of long lists.
  kit::Stream<QHash<QString, std::optional<kit::Map>>> watchUsers(const QStringList &uids) const;
  // The signed-in user's unread messages over all chats, live.
  kit::Stream<int> watchTotalUnread() const;
};
