#pragma once
// The only writer of statuses: posting (media first), reposting, withdrawing, the signed-in user's view
// and reaction records, replies into the one-to-one chat with the owner, and the owner's audience. And
// the one live list of the statuses the user is shown.
//
// The backend keeps every counter and each status's end, and decides who is shown which status: the
// service writes the status and its records only, and lists what the backend answers. Keeps no state
// of its own beyond the statuses each account is known to have seen; any screen may make one.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

#include "app/stories/story_record.h"
#include "kit/stream.h"
#include "kit/task.h"

// What a new status is made of.
struct StoryDraft {
  bool allowRepost = false;
  QString backgroundColor = QStringLiteral("#00405c");
  QString backgroundColor2 = QStringLiteral("#007aae");
  QString fontStyle = QStringLiteral("classic");
  std::optional<QByteArray> imageBytes{};  // wins over a video when both are given
  std::function<void(const QString &sentence)> onProgress{};  // "Compressing video…", "Uploading…"
  QString text{};
  QString textAlign = QStringLiteral("center");
  std::optional<QByteArray> videoBytes{};
  QString videoContentType{};
  QString videoExtension{};
};

class StoryService {
 public:
  static constexpr int listLimit = 200;
  static constexpr int audienceLimit = 200;

  // Every failure the user should read is a kit::UserError with the sentence; database and storage
  // failures pass on unchanged.
  kit::Task<void> createStory(StoryDraft draft) const;
  kit::Task<void> repostStory(StoryRecord story) const;
  // Withdraws it: the document, its records and its file stay until the backend sweeps them.
  kit::Task<void> deleteStory(QString storyId) const;
  // Records the first view by someone other than the owner; fails when the status is gone.
  kit::Task<void> markViewed(StoryRecord story) const;
  // Sets the user's reaction; the same type again, or none, takes it back.
  kit::Task<void> setReaction(StoryRecord story, std::optional<QString> typeId) const;
  // None when there is none or it cannot be read.
  kit::Task<std::optional<QString>> myReaction(StoryRecord story) const;
  // Sends the trimmed text into the one-to-one chat with the owner, quoting the status; completes once
  // the message is stored by the backend. Blank text does nothing.
  kit::Task<void> replyToStory(StoryRecord story, QString text) const;
  // Who viewed and who reacted, newest first, one entry a person.
  kit::Task<QList<StoryAudienceEntry>> loadAudience(QString storyId) const;

  // The line that stands for a status in a reply's quote.
  static QString storyQuoteText(const StoryRecord &story);
  // A name fit to show for a person, trimmed; empty when it is blank, an e-mail address or the
  // synthetic address or name of a phone-number account.
  static QString presentableName(const QString &name);

  // The live list of active, unended statuses the backend shows the signed-in user, newest first, each
  // with viewedByMe. One empty list when signed out. Each snapshot gives a list at once and a second
  // one once the user's view records have been read. A status that cannot be read is left out (and
  // recorded once).
  kit::Stream<QList<StoryRecord>> watchActiveStories() const;

  // Statuses the account is known to have viewed.
  static bool knownSeen(const QString &uid, const QString &storyId);
  static void markSeen(const QString &uid, const QString &storyId);
  static void forgetSeen();  // tests
};

// ---- The viewer's page order ----

// Each owner's statuses oldest first, the owners by their newest status (newest first), `firstOwner`
// (when it has statuses) in front.
QList<StoryRecord> storiesGroupedByOwner(const QList<StoryRecord> &stories,
                                         const std::optional<QString> &firstOwner = std::nullopt);
struct OwnerRun {
  int count = 0;
  int start = 0;
  bool operator==(const OwnerRun &) const = default;
};
// The run of one owner's consecutive statuses around `index`; (0, 0) outside the list.
OwnerRun ownerRunAt(const QList<StoryRecord> &stories, int index);
// The first status of the owner; 0 when there is none or no owner is given.
int firstIndexForOwner(const QList<StoryRecord> &stories, const std::optional<QString> &ownerId);
// Where the status at `index` of `previous` is in `next`; none when it left or the index is outside.
std::optional<int> indexKeepingStory(const QList<StoryRecord> &previous, const QList<StoryRecord> &next, int index);
