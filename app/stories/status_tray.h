#pragma once
// The strip of statuses at the top of the inbox: "My status" first, then one item per person with
// statuses the user may see, the newest first. The stories feature supplies the statuses and the pages
// the items open; until it does, the strip shows "My status" alone.

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

#include "app/people/user_model.h"
#include "kit/stream.h"

class QHBoxLayout;

// One status as the tray reads it.
struct StoryRecord {
  QString id;
  QString ownerId;
  QString ownerName;
  QString ownerPhotoUrl;
  QString createdAt;  // ISO-8601 text, compared as text
  bool viewed = false;
};

class StatusTray : public QWidget {
  Q_OBJECT
 public:
  // What the stories feature plugs in.
  struct Hooks {
    std::function<kit::Stream<QList<StoryRecord>>()> watchActiveStories;
    // The viewer on one owner's statuses from `start`, and the composer.
    std::function<void(QWidget *context, QList<StoryRecord> statuses, int start, QString authorId)> openStories;
    std::function<void(QWidget *context)> openComposer;
  };
  static void setHooks(Hooks hooks);
  static const Hooks &hooks();
  static void resetLastStatuses();  // tests start each from an empty strip

  // One item of the strip as it shows.
  struct Item {
    QString key;  // the owner id ("" for nobody signed in)
    QString label;
    QString photoUrl;
    bool hasStatuses = false;
    bool allSeen = false;
    bool isMine = false;
    QList<StoryRecord> statuses;
  };

  explicit StatusTray(QWidget *parent = nullptr);

  const QList<Item> &items() const { return shown; }
  // Taps the item of `key` as the user would.
  void tap(const QString &key);

  // Statuses by owner (ownerId, else the status id), each list oldest first.
  static QHash<QString, QList<StoryRecord>> storiesByOwner(const QList<StoryRecord> &statuses);

 private:
  void onStatuses(const QList<StoryRecord> &list);
  void refresh();
  void refreshOnce();
  void watch(const QString &uid);

  QList<StoryRecord> statuses;
  QHash<QString, std::optional<UserModel>> people;
  std::map<QString, kit::Subscription> watches;
  kit::Subscription statusSub;
  QList<Item> shown;
  QHBoxLayout *row;
  bool refreshing = false, refreshAgain = false;
};
