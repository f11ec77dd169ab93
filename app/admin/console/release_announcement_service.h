#pragma once
// The release announcement that this user is shown at the top of the chat list: the first active one
// the server keeps, for this user's audience, unless it was dismissed on this device.

#include <QString>

#include <memory>
#include <optional>

#include "kit/stream.h"
#include "kit/task.h"
#include "kit/value.h"

namespace cloud {
class Firestore;
}

struct ReleaseAnnouncement {
  QString id;
  QString title;
  QString body;
  QString audience = QStringLiteral("all");

  static ReleaseAnnouncement fromData(const QString &id, const kit::Map &data);
  bool operator==(const ReleaseAnnouncement &) const = default;
};

class ReleaseAnnouncementService {
 public:
  // The device preference holding the one announcement dismissed last here.
  static inline const QString dismissedKey = QStringLiteral("dismissedReleaseAnnouncementId");

  ReleaseAnnouncementService();
  ~ReleaseAnnouncementService();
  ReleaseAnnouncementService(const ReleaseAnnouncementService &) = delete;
  ReleaseAnnouncementService &operator=(const ReleaseAnnouncementService &) = delete;

  // Empty at once, then the announcement to show after every change of the live collection, or empty.
  // The dismissed id is read once when the stream starts. Errors are only recorded. The stream is fed
  // for as long as this service lives.
  kit::Stream<std::optional<ReleaseAnnouncement>> watchCurrent();
  // Remembers the id on this device; never fails (a failure is recorded).
  static kit::Task<void> dismiss(QString id);

  struct Watch;

 private:
  cloud::Firestore *db;
  std::shared_ptr<Watch> watching;
};
