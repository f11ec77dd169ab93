/*
 * Shows a post's pictures as a full-screen page of the navigator. Opening pushes a route that
 * builds the viewer, whose pager holds one page per picture, each tied to a zoom controller kept
 * by page number. A page change brings the index, the title and the swipe's zoom in step, and the
 * sheet reads that index to know which picture to act on. A sheet action can outlast the viewer,
 * so it carries copies and a guarded pointer.
 */
#include "app/feed/cards/feed_image_viewer.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/chat/media/viewer_image.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/common/files/talvik_downloads.h"
#include "app/feed/cards/feed_post_card.h"
#include "app/common/media/swipe_to_dismiss.h"
#include "app/common/media/water_sheet.h"
#include "app/common/media/zoom_controller.h"
#include "kit/platform.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/page_view.h"

using namespace Qt::StringLiterals;

namespace {

// A picture page whose long press (the context menu on the desktop) opens the viewer's sheet.
class FeedViewerPage : public ViewerImage {
 public:
  FeedViewerPage(MediaViewerItem item, ZoomController *zoom, std::function<void()> onHold)
      : ViewerImage(std::move(item), zoom), hold(std::move(onHold)) {}

 protected:
  void contextMenuEvent(QContextMenuEvent *event) override {
    if (hold) hold();
    // Accepting the event keeps it from going on to the parent widgets.
    event->accept();
  }

 private:
  std::function<void()> hold;
};

}  // namespace

// The start index is forced into the list: 9 for three pictures becomes 2, and an empty list gives
// 0, for which currentUrl() returns an empty string.
FeedImageViewer::FeedImageViewer(QStringList imageUrls, int initialIndex, QString post, std::function<void()> report,
                                 QWidget *parent)
    : QWidget(parent), urls(std::move(imageUrls)), index(std::clamp(initialIndex, 0, std::max(0, int(urls.size()) - 1))),
      postId(std::move(post)), onReport(std::move(report)) {
  setObjectName(u"FeedImageViewer"_s);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto *bar = new QWidget(this);
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(4, 4, 4, 4);
  auto *back = new QToolButton(bar);
  back->setObjectName(u"viewerBack"_s);
  back->setAutoRaise(true);
  back->setIcon(kit::Icons::icon(u"arrow_back"_s, Qt::white, 24));
  back->setToolTip(u"Back"_s);
  connect(back, &QToolButton::clicked, this, [this] {
    if (auto *nav = kit::Navigator::of(this)) nav->maybePop();
  });
  title = new QLabel(bar);
  title->setObjectName(u"viewerTitle"_s);
  title->setStyleSheet(u"color: white; font-weight: 600;"_s);
  more = new QToolButton(bar);
  more->setObjectName(u"viewerMore"_s);
  more->setAutoRaise(true);
  more->setToolTip(u"More"_s);
  more->setIcon(kit::Icons::icon(u"more_vert"_s, Qt::white, 24));
  connect(more, &QToolButton::clicked, this, [this] { showActions(); });
  row->addWidget(back);
  row->addWidget(title, 1);
  row->addWidget(more);
  column->addWidget(bar);

  pager = new kit::PageView(Qt::Horizontal);
  for (int i = 0; i < urls.size(); ++i) {
    MediaViewerItem item;
    item.url = urls[i];
    // The page gets the same controller that zoomFor() later hands to the swipe, so both work on
    // one zoom state.
    pager->addPage(new FeedViewerPage(item, zoomFor(i), [this] { showActions(); }));
  }
  pager->jumpToPage(index);
  swiper = new SwipeToDismiss(pager, zoomFor(index), this);
  column->addWidget(swiper, 1);
  connect(pager, &kit::PageView::pageChanged, this, [this](int page) { pageChanged(page); });
  // The signal was connected after the jump to the first page, so the title is filled in by this
  // direct call.
  pageChanged(index);
}

// Without a context, a navigator or a picture nothing opens. The route's builder keeps its own
// copies, so the caller's list and callback need not live on.
void FeedImageViewer::open(QWidget *context, QStringList imageUrls, int initialIndex, QString postId,
                           std::function<void()> onReport) {
  kit::Navigator *nav = context ? kit::Navigator::of(context) : nullptr;
  if (!nav || imageUrls.isEmpty()) return;
  auto route = std::make_unique<kit::PageRoute>(
      [imageUrls, initialIndex, postId, onReport] { return new FeedImageViewer(imageUrls, initialIndex, postId, onReport); },
      u"FeedImageViewer"_s);
  kit::detach(nav->push(std::move(route)), u"FeedImageViewer.open"_s);
}

QString FeedImageViewer::titleText() const {
  // A single picture has no count and an empty title; index 1 of five reads "2 of 5".
  return urls.size() >= 2 ? QString::number(index + 1) + u" of "_s + QString::number(urls.size()) : QString();
}

ZoomController *FeedImageViewer::zoomFor(int page) {
  // A page without an entry yields null, so its controller is made below and kept. Later calls
  // must return the same one, or the page and the swipe would no longer share a zoom.
  if (ZoomController *z = zooms.value(page)) return z;
  auto *z = new ZoomController(this);
  zooms.insert(page, z);
  return z;
}

void FeedImageViewer::pageChanged(int page) {
  index = std::clamp(page, 0, std::max(0, int(urls.size()) - 1));
  title->setText(titleText());
  // The swipe has to follow the zoom of the picture in view; with another page's controller it
  // would go by the wrong picture.
  if (swiper) swiper->setZoomController(zoomFor(index));
}

QString FeedImageViewer::shareText() const {
  return postId.isEmpty() ? u"From Talvik"_s : u"From Talvik\n"_s + feedPostPublicUrl(postId);
}

// Repeats the conditions and the order of actionsFor(), which builds the real entries; a change to
// one needs the same change in the other.
QStringList FeedImageViewer::actionLabels() const {
  QStringList labels{u"Save photo"_s, u"Share"_s};
  if (!postId.isEmpty()) labels << u"Copy link"_s;
  if (onReport) labels << u"Report photo"_s;
  return labels;
}

std::vector<WaterAction> FeedImageViewer::actionsFor(const QString &url) {
  // A save or share may still be running when the viewer closes. The actions therefore keep the
  // url by value and look at this pointer before they show a message.
  QPointer<FeedImageViewer> self(this);
  const QColor white(Qt::white);
  std::vector<WaterAction> actions;
  actions.push_back({kit::Icons::icon(u"download"_s, white, 22), u"Save photo"_s, [self, url]() -> kit::Task<void> {
                       try {
                         auto saving = savePhotoFromUrl(url);
                         co_await saving;
                         if (self) ErrorHandler::saved(self, u"Saved to your photos."_s);
                       } catch (...) {
                         if (self) ErrorHandler::show(self, std::current_exception(), {.message = u"Could not save the photo."_s});
                       }
                     }});
  const QString text = shareText();
  actions.push_back({kit::Icons::icon(u"share"_s, white, 22), u"Share"_s, [self, url, text]() -> kit::Task<void> {
                       try {
                         auto sharing = sharePhotoFromUrl(url, text);
                         co_await sharing;
                       } catch (...) {
                         if (self) ErrorHandler::show(self, std::current_exception(), {.message = u"Could not share the photo."_s});
                       }
                     }});
  if (!postId.isEmpty()) {
    const QString link = feedPostPublicUrl(postId);
    actions.push_back({kit::Icons::icon(u"link"_s, white, 22), u"Copy link"_s, [self, link]() -> kit::Task<void> {
                         if (const auto &clipboard = AppCloud::platform().clipboard) clipboard->setText(link);
                         if (self) ErrorHandler::success(self, u"Link copied. Paste it anywhere."_s);
                         co_return;
                       }});
  }
  if (onReport) {
    // Copied out of the member, so that the action does not reach back into a viewer that may be
    // gone.
    auto report = onReport;
    actions.push_back({kit::Icons::icon(u"flag"_s, QColor(0xFFDC2626), 22), u"Report photo"_s,
                       [report]() -> kit::Task<void> {
                         report();
                         co_return;
                       },
                       true});
  }
  return actions;
}

void FeedImageViewer::showActions() {
  // The picture in view when the sheet opens is the one acted on.
  kit::detach(showWaterActionSheet(this, actionsFor(currentUrl())), u"FeedImageViewer.actions"_s);
}
