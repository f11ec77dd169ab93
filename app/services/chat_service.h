#pragma once
// Reads of the messaging data that features outside the conversation screens need.

#include <QString>

#include <optional>

#include "app/models/user_model.h"
#include "kit/task.h"

class ChatService {
 public:
  ChatService() = default;
  // None when users/{uid} does not exist; read failures are thrown.
  kit::Task<std::optional<UserModel>> getUser(QString uid) const;
};
