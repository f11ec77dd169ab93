#pragma once
// A set of pictures full screen: pages sideways, each zoomable and keeping its zoom, "2 of 5" in the
// bar, a vertical swipe closes it, and a sheet saves, shares, copies the post's link or reports the
// picture in view.

#include <QHash>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "kit/task.h"

class QLabel;
class QToolButton;
namespace kit {
class PageView;
}
class SwipeToDismiss;
class ZoomController;
struct WaterAction;

class FeedImageViewer : public QWidget {
  Q_OBJECT
 public:
  FeedImageViewer(QStringList imageUrls, int initialIndex, QString postId, std::function<void()> onReport,
                  QWidget *parent = nullptr);

  // Pushes the viewer as a page over the navigator of `context`.
  static void open(QWidget *context, QStringList imageUrls, int initialIndex, QString postId,
                   std::function<void()> onReport);

  int currentIndex() const { return index; }
  QString currentUrl() const { return urls.value(index); }
  QString titleText() const;
  // The sheet's entries for the picture in view, in order.
  QStringList actionLabels() const;
  // The page's zoom, made the first time it is asked for and kept while the viewer lives.
  ZoomController *zoomFor(int page);
  kit::PageView *pages() const { return pager; }
  SwipeToDismiss *swipe() const { return swiper; }
  void showActions();
  // The text shared with the picture: "From Talvik", and the post's link on a second line.
  QString shareText() const;

 private:
  std::vector<WaterAction> actionsFor(const QString &url);
  void pageChanged(int page);

  QStringList urls;
  int index;
  QString postId;
  std::function<void()> onReport;
  QHash<int, ZoomController *> zooms;
  QLabel *title = nullptr;
  QToolButton *more = nullptr;
  kit::PageView *pager = nullptr;
  SwipeToDismiss *swiper = nullptr;
};
