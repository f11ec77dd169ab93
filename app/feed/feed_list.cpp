#include "app/feed/feed_list.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

#include "app/feed/feed_layout.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

size_t feedCardFingerprint(const FeedPostCardInputs &in) {
  const FeedPost &p = in.post;
  size_t h = qHashMulti(0, p.id, p.authorName, p.authorPhotoUrl, p.businessName, p.text, p.quote, p.createdAt,
                        p.editedAt, p.likeCount, p.commentCount, p.repostCount);
  h = qHashMulti(h, p.imageUrls, p.videoId, p.priceKobo, p.threadCount, p.threadIndex, p.repostOfBusinessId,
                 p.latestReply ? p.latestReply->text + p.latestReply->authorName : QString(),
                 p.linkPreview ? p.linkPreview->url + p.linkPreview->title : QString());
  const int flags = (in.businessVerified << 0) | (in.liked << 1) | (in.saved << 2) | (in.isMine << 3) |
                    (in.detail << 4) | (in.repliesOpen << 5) | (in.canOpen << 6) | (in.canToggleReplies << 7) |
                    (in.canViewBusiness << 8) | (in.canBuy << 9) | (in.wide << 10) |
                    (in.originalIsVerifiedBusiness() << 11);
  return qHashMulti(h, flags, in.businessName);
}

// ---- model ----

FeedListModel::FeedListModel(QObject *parent) : kit::ui::LiveListModel(parent) {}

void FeedListModel::setPosts(QList<FeedPost> posts, bool leading, bool more, bool empty) {
  std::vector<kit::ui::ListRow> rows;
  rows.reserve(size_t(posts.size()) + 3);
  QHash<QString, qsizetype> index;
  if (leading) rows.push_back({leadingKey, {}});
  for (qsizetype i = 0; i < posts.size(); ++i) {
    const QString key = keyOf(posts[i].id);
    if (index.contains(key)) continue;
    index.insert(key, i);
    // The data names what changes a row's look, so an unchanged post keeps its row untouched.
    rows.push_back({key, {{u"v"_s, qint64(qHashMulti(0, posts[i].text, posts[i].likeCount, posts[i].commentCount,
                                                      posts[i].repostCount, posts[i].editedAt, posts[i].quote))}}});
  }
  if (posts.isEmpty() && empty) rows.push_back({emptyKey, {}});
  if (more) rows.push_back({olderKey, {}});
  // Rows on their way out are still read while the view lets go of them: keep both lists until then.
  shown = std::move(posts);
  byKey = std::move(index);
  setRows(rows);
}

const FeedPost *FeedListModel::postAt(int row) const {
  if (row < 0 || row >= rowCount()) return nullptr;
  const auto it = byKey.constFind(keyAt(row));
  if (it == byKey.cend() || *it >= shown.size()) return nullptr;
  return &shown[*it];
}

// ---- delegate ----

FeedCardDelegate::FeedCardDelegate(InputsOf of, QObject *parent)
    : QStyledItemDelegate(parent), inputsOf(std::move(of)), hooks(new FeedCardActions(this)),
      snapshots(48 * 1024) {  // KiB: the cards of a few screens
  // The frame's colours come from the theme at painting time: kept paintings go with it, and so do the
  // laid-out texts, whose colours are set when they are laid out.
  connect(kit::ThemeHost::instance(), &kit::ThemeHost::themeChanged, this, [this] {
    layouts.clear();
    snapshots.clear();
  });
  // A translation line that opens or closes changes its card's height; a change of the Adlam setting or
  // of automatic translation can change every card's.
  connect(hooks->translations(), &FeedCardTranslations::changed, this, [this] { emit sizeHintChanged({}); });
  connect(hooks->translations(), &FeedCardTranslations::settingsChanged, this, [this] {
    layouts.clear();
    emit sizeHintChanged({});
  });
  // A turning ring repaints its own card alone; every other card is still copied from its painting.
  connect(hooks->translations(), &FeedCardTranslations::spinnerTurned, this, [this](const QString &postId) {
    QAbstractItemView *view = paintedFor;
    const auto *model = view ? qobject_cast<const FeedListModel *>(view->model()) : nullptr;
    const int row = model ? model->rowOfPost(postId) : -1;
    if (row >= 0) view->update(model->index(row, 0));
  });
}

std::shared_ptr<const FeedPostCardLayout> FeedCardDelegate::layoutFor(const FeedPost &post, int width) const {
  const FeedPostCardInputs in = hooks->shown(inputsOf(post));
  const FeedTranslationView line = hooks->translations()->view(post.id, in.shownText());
  const size_t print = qHashMulti(feedCardFingerprint(in), hooks->pages(post.id), hooks->likePulsing(post.id),
                                  line.revision, hooks->translations()->generation());
  Cached &c = layouts[post.id];
  if (!c.layout || c.fingerprint != print || c.width != width) {
    c.layout = std::make_shared<FeedPostCardLayout>(in, width, hooks->pages(post.id), 0, line);
    c.fingerprint = print;
    c.width = width;
    c.serial = ++serials;
    c.waitingSince.reset();
  }
  return c.layout;
}

void FeedCardDelegate::forget(const QString &postId) {
  layouts.remove(postId);
  snapshots.remove(postId);
}

void FeedCardDelegate::clear() {
  layouts.clear();
  snapshots.clear();
}

void FeedCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
  const auto *model = qobject_cast<const FeedListModel *>(index.model());
  const FeedPost *post = model ? model->postAt(index.row()) : nullptr;
  if (!post) return;  // the other rows are the screen's widgets
  const QAbstractItemView *view = qobject_cast<const QAbstractItemView *>(option.widget);
  if (view && view->indexWidget(index)) return;
  if (view) paintedFor = const_cast<QAbstractItemView *>(view);
  const auto layout = layoutFor(*post, option.rect.width());
  const int spin = layout->translating() ? hooks->translations()->spinnerFrame() : 0;
  Cached &cached = layouts[post->id];
  const quint64 serial = cached.serial;
  const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
  const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  const quint64 answers = FeedPostCardLayout::lookupAnswers();
  hooks->translations()->painted(post->id);
  // Painting a card costs far more than copying it (its antialiased frame, its text runs, its icons):
  // scrolling copies the painting kept from the card's first frame.
  if (const Snapshot *kept = snapshots.object(post->id);
      kept && kept->serial == serial && kept->spinnerFrame == spin && kept->hovered == hovered && kept->ratio == ratio &&
      kept->answers == answers) {
    painter->drawImage(option.rect.topLeft(), kept->pixels);
    return;
  }
  ++painted;
  if (cached.waitingSince && *cached.waitingSince == FeedPostCardLayout::arrivals()) {
    // Nothing it waits for is in yet: painting only what the frame shows of it is cheaper than the whole.
    layout->paint(*painter, option.rect.topLeft(), hovered, view ? view->viewport() : nullptr, hooks->likePulsing(post->id),
                  spin);
    return;
  }
  // In the format of the surface it is copied onto, on the feed's ground as the list shows it: text is
  // drawn exactly as it would be there, and copying needs no conversion.
  QImage::Format format = QImage::Format_RGB32;
  if (const QPaintEngine *engine = painter->paintEngine();
      engine && engine->paintDevice() && engine->paintDevice()->devType() == QInternal::Image)
    format = static_cast<const QImage *>(engine->paintDevice())->format();
  QImage pixels(QSize(int(std::ceil(layout->width() * ratio)), int(std::ceil(layout->height() * ratio))), format);
  pixels.setDevicePixelRatio(ratio);
  pixels.fill(FeedLayout::ground(kit::theme().isDark()));
  const quint64 gaps = FeedPostCardLayout::paintGaps();
  {
    QPainter p(&pixels);
    layout->paint(p, {0, 0}, hovered, view ? view->viewport() : nullptr, hooks->likePulsing(post->id), spin);
  }
  painter->drawImage(option.rect.topLeft(), pixels);
  // A painting that showed a stand-in (a picture still on its way) is made again on the next frame.
  if (FeedPostCardLayout::paintGaps() != gaps) {
    snapshots.remove(post->id);
    cached.waitingSince = FeedPostCardLayout::arrivals();
    return;
  }
  cached.waitingSince.reset();
  const int cost = std::max(1, int(pixels.sizeInBytes() / 1024));
  snapshots.insert(post->id, new Snapshot{serial, spin, hovered, ratio, answers, std::move(pixels)}, cost);
}

QSize FeedCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
  const auto *model = qobject_cast<const FeedListModel *>(index.model());
  const QAbstractItemView *view = qobject_cast<const QAbstractItemView *>(option.widget);
  const int width = view ? view->viewport()->width() : option.rect.width();
  if (view) {
    if (QWidget *w = view->indexWidget(index)) {
      const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
      return {width, h + gap};
    }
  }
  const FeedPost *post = model ? model->postAt(index.row()) : nullptr;
  if (!post) return {width, 1};
  return {width, layoutFor(*post, std::max(width, 120))->height() + gap};
}

bool FeedCardDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                   const QModelIndex &index) {
  if (event->type() != QEvent::MouseButtonRelease) return QStyledItemDelegate::editorEvent(event, model, option, index);
  auto *mouse = static_cast<QMouseEvent *>(event);
  if (mouse->button() != Qt::LeftButton) return false;
  const auto *feed = qobject_cast<const FeedListModel *>(model);
  const FeedPost *post = feed ? feed->postAt(index.row()) : nullptr;
  if (!post) return false;
  const auto layout = layoutFor(*post, option.rect.width());
  const QPointF local = mouse->position() - QPointF(option.rect.topLeft());
  const FeedCardHit hit = layout->hitTest(local);
  if (hit.kind == FeedCardHit::Kind::none) return false;
  auto *view = qobject_cast<QAbstractItemView *>(const_cast<QWidget *>(option.widget));
  QWidget *anchor = view ? view->viewport() : nullptr;
  const FeedPostCardInputs in = inputsOf(*post);
  hooks->handle(hit, in, anchor, hit.rect.translated(option.rect.topLeft()).toRect());
  return true;
}

// ---- view ----

FeedListView::FeedListView(QWidget *parent) : QListView(parent) {
  setObjectName(u"FeedList"_s);
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::NoSelection);
  setMouseTracking(true);
  viewport()->setAttribute(Qt::WA_Hover);
  setResizeMode(QListView::Adjust);
  setSpacing(0);
  setUniformItemSizes(false);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  setStyleSheet(u"QListView { background: transparent; }"_s);
  verticalScrollBar()->setSingleStep(24);
}

int FeedListView::distanceFromEnd() {
  // Rows that came in since the last layout count: a layout still waiting for its timer would measure
  // the list as it was, as short as before the page arrived, and load the next page unasked.
  executeDelayedItemsLayout();
  const QScrollBar *bar = verticalScrollBar();
  return bar->maximum() - bar->value();
}

QList<int> FeedListView::visibleRows() const {
  QList<int> rows;
  if (!model()) return rows;
  const QRect area = viewport()->rect();
  const QModelIndex first = indexAt(QPoint(1, area.top()));
  if (!first.isValid()) return rows;
  for (int r = first.row(); r < model()->rowCount(); ++r) {
    if (!visualRect(model()->index(r, 0)).intersects(area)) break;
    rows << r;
  }
  return rows;
}

void FeedListView::updateGeometries() {
  QListView::updateGeometries();
  emit geometriesUpdated();
}

void FeedListView::scrollContentsBy(int dx, int dy) {
  QListView::scrollContentsBy(dx, dy);
  emit scrolled();
}

bool FeedListView::viewportEvent(QEvent *event) {
  if (event->type() == QEvent::LayoutRequest) relayout();
  return QListView::viewportEvent(event);
}

void FeedListView::wheelEvent(QWheelEvent *event) {
  const int dy = event->angleDelta().y();
  if (dy > 0 && verticalScrollBar()->value() <= verticalScrollBar()->minimum()) {
    pull += dy;
    if (pull >= 2 * QWheelEvent::DefaultDeltasPerStep) {
      pull = 0;
      emit pulledPastTop();
    }
    event->accept();
    return;
  }
  pull = 0;
  QListView::wheelEvent(event);
}
