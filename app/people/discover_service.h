#pragma once
// Two sources of people to follow: the suggestions the backend keeps in discover/activeUsers (people
// active this week), and the directory of everyone with a profile, read a page at a time. Reads only.

#include <QList>
#include <QString>

#include <optional>

#include "cloud/firestore/firestore.h"
#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

struct SuggestedUser {
  QString uid;
  QString displayName;
  QString photoURL;
  qint64 posts = 0;
  bool pinned = false;
  QString reason;

  // The reason, else how many posts this week.
  QString reasonText() const;
};

struct DirectoryPage {
  QList<SuggestedUser> users;
  std::optional<cloud::DocumentSnapshot> last;
  bool hasMore = false;
};

class DiscoverService {
 public:
  static constexpr int directoryPageSize = 30;

  kit::Stream<QList<SuggestedUser>> watchSuggestedUsers() const;
  static QList<SuggestedUser> parseSuggestions(const std::optional<kit::Map> &data, const QString &me);
  kit::Task<DirectoryPage> fetchDirectoryPage(std::optional<cloud::DocumentSnapshot> after = std::nullopt) const;
};
