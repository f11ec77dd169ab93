#pragma once
// The pictures of one author's own posts (not of reposts or quotes), newest post first, as a grid of
// three square columns; a tap opens the picture viewer there.

#include <QList>
#include <QString>
#include <QWidget>

#include <exception>
#include <optional>

#include "app/feed/feed_post.h"
#include "kit/stream.h"

class QGridLayout;
class QLabel;

struct ProfilePicture {
  QString url;
  bool operator==(const ProfilePicture &) const = default;
};

// Every trimmed, non-blank picture address of the posts that refer to no original, in order.
QList<ProfilePicture> picturesFromPosts(const QList<FeedPost> &posts);

class ProfilePicturesGrid : public QWidget {
  Q_OBJECT
 public:
  explicit ProfilePicturesGrid(QString authorId, QWidget *parent = nullptr);

  const QList<ProfilePicture> &pictures() const { return shown; }
  QList<QWidget *> cells() const { return cellWidgets; }
  QString notice() const { return noticeText; }
  // What a tap on cell `index` does.
  void open(int index);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void render();

  QString author;
  std::optional<QList<FeedPost>> posts;
  std::exception_ptr failure;
  QList<ProfilePicture> shown;
  kit::Subscription postsSub;
  QWidget *body = nullptr;
  QList<QWidget *> cellWidgets;
  QString noticeText;
};
