#pragma once
// @handles in feed texts: recognising them, the handle being typed at the caret, people to suggest for
// it, and the user a handle names (cached for the whole process; a failed lookup is not cached).

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <optional>
#include <utility>

#include "app/people/user_model.h"
#include "kit/task.h"

class MentionService {
 public:
  MentionService() = delete;

  // "@" + 2..30 of A-Z a-z 0-9 _ . not glued to a word before or after; the handle is group 1.
  static const QRegularExpression &handlePattern();
  // The position of the "@" and the handle typed so far when the text before the caret ends in one.
  static std::optional<std::pair<int, QString>> inProgressAt(const QString &text, int caret);
  // At most 6 people with a username; those whose username starts with the query first.
  static kit::Task<QList<UserModel>> suggest(QString query);
  static kit::Task<std::optional<QString>> uidForHandle(QString handle);

  // Tests start from an empty cache.
  static void clearCacheForTests();
};
