/*
 * Turns one author's stream of posts into a flat list of pictures and shows it as a grid, or shows
 * a loading, empty or error view in its place. Each delivery from the subscription, list or error,
 * is stored in a member and followed by render(), which swaps the single body widget. The cells
 * carry their position as a property, and the event filter reads it back to open the viewer on the
 * same list that render() last stored.
 */
#include "app/feed/profile_pictures_grid.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/feed/feed_service.h"
#include "app/common/app_loading_states.h"
#include "app/common/media/app_network_image.h"
#include "app/feed/cards/feed_image_viewer.h"
#include "app/feed/feed_layout.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "kit/ui/theme_color.h"

using namespace Qt::StringLiterals;

// A post with two addresses, " a " and "", yields the one picture "a"; a post that names an
// original is skipped whole, pictures included.
QList<ProfilePicture> picturesFromPosts(const QList<FeedPost> &posts) {
  QList<ProfilePicture> out;
  for (const FeedPost &p : posts) {
    if (!p.repostOfPostId.isEmpty()) continue;
    for (const QString &url : p.imageUrls) {
      const QString t = url.trimmed();
      if (!t.isEmpty()) out << ProfilePicture{t};
    }
  }
  return out;
}

namespace {

// A square cell whose height follows its width.
class ProfileSquare : public QWidget {
 public:
  using QWidget::QWidget;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return w; }
  QSize sizeHint() const override { return {120, 120}; }
};

}  // namespace

ProfilePicturesGrid::ProfilePicturesGrid(QString authorId, QWidget *parent) : QWidget(parent), author(std::move(authorId)) {
  setObjectName(u"ProfilePicturesGrid"_s);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  const FeedService feed;
  postsSub = feed.watchPostsByAuthor(author, 200).listen(
      this,
      [this](const QList<FeedPost> &list) {
        posts = list;
        // A list that arrives after an error clears it, so the grid can return; an error leaves
        // the last posts in place but wins in render().
        failure = nullptr;
        render();
      },
      [this](std::exception_ptr e) {
        failure = e;
        render();
      });
  render();
}

void ProfilePicturesGrid::render() {
  const QList<ProfilePicture> now = posts ? picturesFromPosts(*posts) : QList<ProfilePicture>{};
  // Skips the rebuild when a new list holds the same pictures, so loaded images stay. After an
  // error the list can be equal too, but the error pass emptied cellWidgets, and that forces the
  // grid to be built again.
  if (body && posts && !failure && now == shown && !cellWidgets.isEmpty()) return;
  // Deferred deletion lets an event still being handled in the old body finish first.
  if (body) body->deleteLater();
  body = nullptr;
  cellWidgets.clear();
  shown = now;
  noticeText.clear();
  auto *layout = static_cast<QVBoxLayout *>(this->layout());
  if (failure) {
    noticeText = u"Could not load the pictures"_s;
    body = AppErrorState::fromError(failure, {.title = noticeText});
    body->setContentsMargins(24, 24, 24, 24);
  } else if (!posts) {
    noticeText = u"Loading pictures..."_s;
    body = new AppLoadingState(noticeText);
    body->setContentsMargins(24, 24, 24, 24);
  } else if (shown.isEmpty()) {
    noticeText = u"No pictures yet"_s;
    AppEmptyStateOptions o;
    o.icon = kit::Icons::icon(u"photo_library"_s, FeedTones::current().muted, 44);
    o.title = noticeText;
    o.message = u"Pictures from posts show up here."_s;
    body = new AppEmptyState(std::move(o));
    body->setContentsMargins(24, 48, 24, 48);
  } else {
    body = new QWidget;
    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);
    for (int i = 0; i < shown.size(); ++i) {
      auto *cell = new ProfileSquare(body);
      cell->setObjectName(u"pictureCell"_s);
      cell->setAutoFillBackground(true);
      kit::setThemedPalette(cell, QPalette::Window, &kit::ColorScheme::surfaceVariant);
      cell->setAccessibleName(u"Picture %1 of %2"_s.arg(i + 1).arg(shown.size()));
      cell->setCursor(Qt::PointingHandCursor);
      // This property is what eventFilter() knows a cell by; its value must match the position in
      // shown.
      cell->setProperty("index", i);
      cell->installEventFilter(this);
      auto *fill = new QVBoxLayout(cell);
      fill->setContentsMargins(0, 0, 0, 0);
      AppNetworkImageOptions o;
      o.fit = ImageFit::cover;
      o.errorBuilder = [](QWidget *parent) {
        auto *broken = new QLabel(parent);
        kit::Icons::show(broken, u"broken_image"_s, FeedTones::current().muted, 28);
        return broken;
      };
      auto *image = new AppNetworkImage(shown[i].url, o, cell);
      // The image covers the whole cell, so it has to let the mouse through for the release to
      // reach the cell and its filter.
      image->setAttribute(Qt::WA_TransparentForMouseEvents);
      fill->addWidget(image);
      // Fills row by row: picture 7 lands in row 2, column 1.
      grid->addWidget(cell, i / 3, i % 3);
      cellWidgets << cell;
    }
    // Equal stretch keeps three columns even when there are only one or two pictures.
    for (int c = 0; c < 3; ++c) grid->setColumnStretch(c, 1);
  }
  layout->addWidget(body);
}

void ProfilePicturesGrid::open(int index) {
  QStringList urls;
  for (const ProfilePicture &p : shown) urls << p.url;
  // No post id and no report: the viewer offers saving and sharing the picture only.
  FeedImageViewer::open(this, urls, index, QString(), {});
}

bool ProfilePicturesGrid::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::MouseButtonRelease && watched->property("index").isValid()) {
    open(watched->property("index").toInt());
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
