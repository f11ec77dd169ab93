#pragma once
// The feed's long list: a list model of the shown posts (a leading row of the screen's own cards, one
// row per post, and "Show older posts" while more may follow) and the delegate that paints each post
// through FeedPostCardLayout. Cards are painted, never built as widgets, except a card whose replies
// are open, which is a FeedPostCard over its row.

#include <QCache>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QImage>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <optional>

#include "app/feed/feed_post.h"
#include "app/feed/cards/feed_post_card.h"
#include "kit/ui/live_list_model.h"

class FeedListModel : public kit::ui::LiveListModel {
  Q_OBJECT
 public:
  static inline const QString leadingKey = QStringLiteral("__leading__");
  static inline const QString olderKey = QStringLiteral("__older__");
  static inline const QString emptyKey = QStringLiteral("__empty__");
  static QString keyOf(const QString &postId) { return QStringLiteral("feedPosts/") + postId; }

  explicit FeedListModel(QObject *parent = nullptr);
  // `leading`: a first row for the screen's own cards; `more`: the older-posts row; `empty`: a row for
  // the empty notice when there are no posts.
  void setPosts(QList<FeedPost> posts, bool leading, bool more, bool empty);
  const FeedPost *postAt(int row) const;
  int rowOfPost(const QString &postId) const { return rowOf(keyOf(postId)); }
  bool isPostRow(int row) const { return postAt(row) != nullptr; }
  const QList<FeedPost> &posts() const { return shown; }

 private:
  QList<FeedPost> shown;
  QHash<QString, qsizetype> byKey;
};

class FeedCardDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using InputsOf = std::function<FeedPostCardInputs(const FeedPost &)>;
  FeedCardDelegate(InputsOf inputsOf, QObject *parent = nullptr);

  FeedCardActions *actions() const { return hooks; }
  // The card of a row as laid out for `width` (cached while its inputs and width stay the same).
  std::shared_ptr<const FeedPostCardLayout> layoutFor(const FeedPost &post, int width) const;
  void forget(const QString &postId);
  void clear();
  // How many cards have been painted afresh rather than copied from their kept painting.
  int cardsPainted() const { return painted; }
  static constexpr int gap = 8;  // between cards

  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

 protected:
  bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

 private:
  InputsOf inputsOf;
  FeedCardActions *hooks;
  struct Cached {
    size_t fingerprint = 0;
    int width = 0;
    quint64 serial = 0;  // which layout this is, for the painting kept of it
    // Its last painting showed stand-ins: painted straight onto the view until something comes in.
    std::optional<quint64> waitingSince;
    std::shared_ptr<const FeedPostCardLayout> layout;
  };
  // A card's painting as a frame shows it, copied on the next frames while its layout, its hover and
  // every asynchronous part it showed stay the same.
  struct Snapshot {
    quint64 serial = 0;
    int spinnerFrame = 0;  // of a card whose translation ring turns; 0 for every other card
    bool hovered = false;
    qreal ratio = 1;
    quint64 answers = 0;
    QImage pixels;
  };
  mutable QHash<QString, Cached> layouts;
  mutable QCache<QString, Snapshot> snapshots;
  mutable quint64 serials = 0;
  mutable int painted = 0;
  mutable QPointer<QAbstractItemView> paintedFor;  // the view the cards were last painted for
};

class FeedListView : public QListView {
  Q_OBJECT
 public:
  explicit FeedListView(QWidget *parent = nullptr);
  // The distance of the view's bottom from the list's end, in pixels.
  int distanceFromEnd();
  // Measures every row again (a row widget or the cards' inputs changed).
  void relayout() { scheduleDelayedItemsLayout(); }
  // Rows at least partly visible.
  QList<int> visibleRows() const;

 signals:
  void scrolled();
  void geometriesUpdated();
  // The list was pulled down past its top (the wheel or a trackpad, two notches' worth): refresh.
  void pulledPastTop();

 protected:
  void updateGeometries() override;
  void scrollContentsBy(int dx, int dy) override;
  // A row widget whose size hint changed (replies arriving under an open card) is measured again.
  bool viewportEvent(QEvent *event) override;
  void wheelEvent(QWheelEvent *event) override;

 private:
  int pull = 0;  // how far the list was pulled past its top, in wheel units
};

// What a card's inputs hold that changes how it looks.
size_t feedCardFingerprint(const FeedPostCardInputs &inputs);
