#pragma once
// The strip of statuses at the top of the inbox: "My status" first, then one item per person with
// statuses the user may see, the newest first, each picture inside the status ring. Statuses come from
// StoryService's live list; tests may plug in their own statuses and openers.

#include <QAbstractButton>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>

#include "app/people/user_model.h"
#include "app/stories/story_record.h"
#include "kit/stream.h"

class QHBoxLayout;
class QLabel;
class StatusAvatar;

// One item of the strip: the picture in its ring, the label below; tapped as a whole.
class StoryTrayItem : public QAbstractButton {
  Q_OBJECT
 public:
  struct Look {
    QString label;
    QString fallbackIcon;  // empty: the label's initial
    QString photoUrl;
    QString photoKey;  // a user id
    bool hasStatuses = false;
    bool allSeen = false;
    bool isMine = false;  // shows the add badge
  };
  StoryTrayItem(Look look, std::function<void()> onAdd, QWidget *parent = nullptr);
  const Look &look() const { return shown; }
  StatusAvatar *ring() const { return avatar; }
  QString labelText() const;
  // The picture without a photo, or while it loads or when it fails.
  static QWidget *fallback(const Look &look, QWidget *parent);

 protected:
  void paintEvent(QPaintEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  Look shown;
  StatusAvatar *avatar;
  QLabel *caption;
};

class StatusTray : public QWidget {
  Q_OBJECT
 public:
  // What tests plug in; each one not given is the stories feature's own.
  struct Hooks {
    std::function<kit::Stream<QList<StoryRecord>>()> watchActiveStories;
    // The viewer on one owner's statuses from `start`, and the composer.
    std::function<void(QWidget *context, QList<StoryRecord> statuses, int start, QString authorId)> openStories;
    std::function<void(QWidget *context)> openComposer;
  };
  static void setHooks(Hooks hooks);
  static const Hooks &hooks();
  static void resetLastStatuses();  // tests start each from an empty strip
  // The item of `key` as it is shown; null when there is none.
  StoryTrayItem *itemWidget(const QString &key) const;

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

  QString account;  // who was signed in when the tray was made
  QList<StoryRecord> statuses;
  QHash<QString, std::optional<UserModel>> people;
  std::map<QString, kit::Subscription> watches;
  kit::Subscription statusSub;
  QList<Item> shown;
  QHBoxLayout *row;
  bool refreshing = false, refreshAgain = false;
};
