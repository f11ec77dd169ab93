#pragma once
// The small views of the feed screens: the Everyone / Following switch, the loading skeleton, the empty
// notices and the saved-posts empty view.

#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QVariantAnimation;

class FeedViewSwitch : public QWidget {
  Q_OBJECT
 public:
  explicit FeedViewSwitch(bool following, std::function<void(bool following)> onChanged, QWidget *parent = nullptr);
  void setFollowing(bool following);
  bool following() const { return chosen; }
  QPushButton *everyoneTab() const { return everyone; }
  QPushButton *followingTab() const { return followingButton; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  void restyle();
  bool chosen;
  std::function<void(bool)> changed;
  QPushButton *everyone;
  QPushButton *followingButton;
  qreal bar = 0;  // 0 under Everyone, 1 under Following
  QVariantAnimation *slide;
};

// Three placeholder cards, the second with a picture block; the shade eases once over 850 ms towards a
// stronger tone, and stays faint when motion is off.
class FeedSkeleton : public QWidget {
  Q_OBJECT
 public:
  explicit FeedSkeleton(QWidget *parent = nullptr);
  static constexpr int cards = 3;
  double shade() const { return level; }  // 0: the faint tone, 1: the strong one
  bool animating() const;
  // The placeholder bars of card `index`: widths as fractions of the text column.
  static QList<double> barsOf(int index);
  static bool hasPicture(int index) { return index == 1; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  double level = 0;
  QVariantAnimation *ease = nullptr;
};

// "Nothing here yet" with the given message, else the default one.
class FeedEmptyState : public QWidget {
  Q_OBJECT
 public:
  static inline const QString defaultMessage =
      QStringLiteral("Post what you are working on, selling or looking for. Anyone on Talvik can reply.");
  explicit FeedEmptyState(std::optional<QString> message = std::nullopt, QWidget *parent = nullptr);
  QString message() const { return text; }

 private:
  QString text;
};

class FeedFollowingEmptyState : public QWidget {
  Q_OBJECT
 public:
  explicit FeedFollowingEmptyState(QWidget *parent = nullptr);
};
