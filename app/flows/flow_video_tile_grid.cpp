/*
 * Shows a user's videos as a three-column grid of thumbnails under a heading with their number and
 * total views. Each list from the stream goes to present, which stores it, refreshes the heading
 * and hands it to the FlowVideoTiles widget. That widget decodes the thumbnails, paints the tiles
 * and turns a click into a call of open, which pushes the viewer. It reads the records from the
 * grid but keeps its own count and images, so the two are updated together in present.
 */
#include "app/flows/flow_video_tile_grid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

#include "app/flows/flow_video_viewer_screen.h"
#include "app/flows/explore_service.h"
#include "app/theme/talvik_blues.h"
#include "app/common/text/format_kobo.h"
#include "app/common/text/text_lines.h"
#include "kit/task.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int tileColumns = 3;
constexpr int tileGap = 2;
const QColor flowBrandBlue(0xFF00A6D6);

}  // namespace

// The tiles, painted in one widget: the grid sits inside the profile's own scrolling page and takes the
// height of all its rows.
class FlowVideoTiles : public QWidget {
 public:
  explicit FlowVideoTiles(FlowVideoTileGrid *grid) : QWidget(grid), grid(grid) {
    setObjectName(u"flowVideoTiles"_s);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask heightForWidth only when the size policy carries this flag.
    p.setHeightForWidth(true);
    setSizePolicy(p);
  }

  // Images are carried over by video id, so an update decodes just the thumbnails it has no image
  // for. Replacing the map drops those of videos no longer listed. Bytes that do not decode are
  // kept as a null image, which saves trying again and paints as a missing preview.
  void setVideos(const QList<ExploreVideoRecord> &list) {
    count = int(list.size());
    QHash<QString, QImage> kept;
    for (const ExploreVideoRecord &r : list) {
      if (images.contains(r.videoId)) kept.insert(r.videoId, images.value(r.videoId));
      else if (auto bytes = r.thumbnailBytes()) kept.insert(r.videoId, QImage::fromData(*bytes));
    }
    images = std::move(kept);
    updateGeometry();
    update();
  }

  // Tiles are 9:16 portrait: a grid 360 px wide has tiles of (360 - 4) / 3 = 118.67 px, so 211 px
  // high.
  static int tileHeight(qreal tileWidth) { return int(std::lround(tileWidth * 16.0 / 9.0)); }
  qreal tileWidth(int width) const { return std::max(0.0, (width - tileGap * (tileColumns - 1)) / qreal(tileColumns)); }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    // With no rows the formula below would give -2, one gap less than nothing.
    if (count == 0) return 0;
    // Rounds up to whole rows: 7 videos take (7 + 2) / 3 = 3 rows, at 360 px wide 3 * 211 + 2 * 2
    // = 637 px.
    const int rows = (count + tileColumns - 1) / tileColumns;
    return rows * tileHeight(tileWidth(width)) + (rows - 1) * tileGap;
  }
  QSize sizeHint() const override { return {360, heightForWidth(360)}; }
  // The zero width lets the page get narrower; 360 stands in until the widget has a width.
  QSize minimumSizeHint() const override { return {0, heightForWidth(width() > 0 ? width() : 360)}; }

  // Both edges are rounded from the exact column position, so rounding errors do not add up. At
  // 360 px the columns span 0 to 119, 121 to 239 and 241 to 360: widths of 119, 118 and 119 with
  // gaps of exactly 2.
  QRect rectOf(int index) const {
    const qreal w = tileWidth(width());
    const int h = tileHeight(w);
    const int row = index / tileColumns, column = index % tileColumns;
    const int left = int(std::lround(column * (w + tileGap)));
    const int right = int(std::lround(column * (w + tileGap) + w));
    return QRect(left, row * (h + tileGap), right - left, h);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QList<ExploreVideoRecord> &list = grid->videos();
    // Both limits are tested because the list belongs to the grid and the count to this widget.
    for (int i = 0; i < list.size() && i < count; ++i) paintTile(painter, rectOf(i), list[i]);
  }

  void mouseReleaseEvent(QMouseEvent *event) override {
    if (event->button() != Qt::LeftButton) return;
    // Uses the same rectangles as the painting, so a click in a gap opens nothing.
    for (int i = 0; i < count; ++i)
      if (rectOf(i).contains(event->position().toPoint())) {
        grid->open(i);
        return;
      }
  }

 private:
  void paintTile(QPainter &painter, const QRect &box, const ExploreVideoRecord &record) {
    const FlowVideoTileFace face = FlowVideoTileGrid::faceOf(record);
    painter.save();
    // A covering picture is larger than its tile in one direction; the clip keeps it off the
    // neighbours until restore.
    painter.setClipRect(box);
    const QImage image = images.value(record.videoId);
    if (!image.isNull()) {
      // Cover: scale to fill, crop what overflows.
      const QSizeF scaled = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
      // A square picture in a 119 by 211 tile is scaled to 211 by 211 and loses 46 px at each
      // side. QRect::center rounds to a whole pixel, 59 for a box 119 wide from 0, so the half
      // pixel brings it to the true middle.
      const QRectF target(box.center().x() - scaled.width() / 2 + 0.5, box.center().y() - scaled.height() / 2 + 0.5,
                          scaled.width(), scaled.height());
      painter.drawImage(target, image);
    } else {
      painter.fillRect(box, TalvikBlues::litFill(flowBrandBlue).over(box));
      // faceOf gives a title only when the record has no thumbnail bytes, so bytes that fail to
      // decode lead to the camera icon, as a blank title does.
      if (!face.missingTitle.isEmpty()) {
        QFont f = font();
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        painter.setFont(f);
        painter.setPen(Qt::white);
        const QRect inner = box.adjusted(8, 8, -8, -8);
        const QFontMetrics m(f);
        const QStringList lines = elidedLines(face.missingTitle, f, inner.width(), 3);
        const int lineHeight = m.height();
        int y = inner.center().y() - lineHeight * int(lines.size()) / 2;
        for (const QString &line : lines) {
          painter.drawText(QRect(inner.left(), y, inner.width(), lineHeight), Qt::AlignCenter, line);
          y += lineHeight;
        }
      } else {
        const QPixmap camera = kit::Icons::icon(u"videocam"_s, Qt::white, 28).pixmap(28, 28);
        painter.drawPixmap(box.center().x() - 14, box.center().y() - 14, camera);
      }
    }
    // The shade under the marks.
    const QRect shade(box.left(), box.bottom() - box.height() / 3, box.width(), box.height() / 3 + 1);
    // Painted after the picture and before the marks, so the white icon and view count stay
    // readable on a bright thumbnail.
    QLinearGradient fade(shade.topLeft(), shade.bottomLeft());
    fade.setColorAt(0, QColor(0, 0, 0, 0));
    fade.setColorAt(1, QColor(0, 0, 0, 150));
    painter.fillRect(shade, fade);

    QFont small = font();
    small.setPixelSize(12);
    small.setWeight(QFont::DemiBold);
    painter.setFont(small);
    const QPixmap play = kit::Icons::icon(u"play_arrow"_s, Qt::white, 18).pixmap(18, 18);
    const int markTop = box.bottom() - 6 - 18;
    painter.drawPixmap(box.left() + 4, markTop, play);
    if (!face.views.isEmpty()) {
      painter.setPen(Qt::white);
      painter.drawText(QRect(box.left() + 24, markTop, box.width() - 28, 18), Qt::AlignVCenter | Qt::AlignLeft, face.views);
    }
    if (!face.price.isEmpty()) {
      const QFontMetrics m(small);
      // The chip is placed from the tile's right edge, so a longer price grows to the left; a
      // radius of half the height makes it a pill.
      const int w = m.horizontalAdvance(face.price) + 12, h = m.height() + 4;
      const QRectF chip(box.right() - 5 - w, box.top() + 6, w, h);
      QPainterPath path;
      path.addRoundedRect(chip, h / 2.0, h / 2.0);
      painter.fillPath(path, TalvikBlues::litFill(flowBrandBlue).over(chip));
      painter.setPen(Qt::white);
      painter.drawText(chip, Qt::AlignCenter, face.price);
    }
    painter.restore();
  }

  FlowVideoTileGrid *grid;
  int count = 0;
  QHash<QString, QImage> images;
};

FlowVideoTileGrid::FlowVideoTileGrid(QString ownerId, std::optional<kit::Stream<QList<ExploreVideoRecord>>> videos,
                                     QWidget *parent)
    : QWidget(parent), owner(std::move(ownerId)) {
  setObjectName(u"FlowVideoTileGrid"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);

  header = new QWidget(this);
  auto *row = new QHBoxLayout(header);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  auto *icon = new QLabel(header);
  kit::Icons::showThemed(icon, u"play_circle_outline"_s, &kit::ColorScheme::onSurface, 20);
  auto *title = new QLabel(u"Flow videos"_s, header);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  summaryLabel = new QLabel(header);
  summaryLabel->setObjectName(u"flowVideoSummary"_s);
  summaryLabel->setForegroundRole(QPalette::PlaceholderText);
  row->addWidget(icon);
  row->addWidget(title);
  row->addWidget(summaryLabel);
  row->addStretch(1);
  column->addWidget(header);

  tiles = new FlowVideoTiles(this);
  column->addWidget(tiles);
  // Both stay hidden until a list with videos arrives, so an owner without any shows no empty
  // heading.
  header->hide();
  tiles->hide();

  kit::Stream<QList<ExploreVideoRecord>> source =
      videos ? *videos : ExploreService().watchUserExploreVideos(owner);
  // A stream error is shown as an empty list, which hides the heading and the tiles.
  live = source.listen(
      this, [this](const QList<ExploreVideoRecord> &list) { present(list); },
      [this](std::exception_ptr) { present({}); });
}

// One decimal below ten units, whole units from there: 999 stays "999", 1500 gives "1.5K", 12345
// gives "12K" and 2500000 gives "2.5M".
QString FlowVideoTileGrid::compactViews(qint64 n) {
  if (n < 1000) return QString::number(n);
  const bool millions = n >= 1'000'000;
  const double x = double(n) / (millions ? 1'000'000.0 : 1000.0);
  const QString unit = millions ? u"M"_s : u"K"_s;
  if (x < 10) return QString::number(x, 'f', 1) + unit;
  return QString::number(qint64(std::round(x))) + unit;
}

// Empty strings tell paintTile to leave a mark out, so a video without views or a price shows
// neither "0" nor a price chip.
FlowVideoTileFace FlowVideoTileGrid::faceOf(const ExploreVideoRecord &record) {
  FlowVideoTileFace face;
  if (record.viewCount > 0) face.views = compactViews(record.viewCount);
  if (record.priceKobo > 0) face.price = formatKobo(record.priceKobo);
  face.hasPreview = record.thumbnailBytes().has_value();
  if (!face.hasPreview) face.missingTitle = record.title.trimmed();
  return face;
}

QString FlowVideoTileGrid::summary() const {
  if (shown.isEmpty()) return {};
  qint64 views = 0;
  for (const ExploreVideoRecord &r : shown) views += r.viewCount;
  return QString::number(shown.size()) + u" · "_s + compactViews(views) + u" views"_s;
}

QWidget *FlowVideoTileGrid::tilesView() const { return tiles; }

QRect FlowVideoTileGrid::tileRect(int index) const { return tiles->rectOf(index); }

void FlowVideoTileGrid::present(QList<ExploreVideoRecord> list) {
  // Stored first, because summary, the visibility tests and the call to setVideos all read it.
  shown = std::move(list);
  summaryLabel->setText(summary());
  header->setVisible(!shown.isEmpty());
  tiles->setVisible(!shown.isEmpty());
  tiles->setVideos(shown);
  updateGeometry();
}

void FlowVideoTileGrid::open(int index) {
  if (index < 0 || index >= shown.size()) return;
  kit::Navigator *nav = kit::Navigator::of(this);
  if (!nav) return;
  // The route keeps its own copy, so a later update of the stream cannot shift the index away from
  // the tapped video.
  const QList<ExploreVideoRecord> list = shown;
  auto route = std::make_unique<kit::PageRoute>([list, index] { return new FlowVideoViewerScreen(list, index); });
  kit::detach(nav->push(std::move(route)), u"FlowVideoTileGrid.open"_s);
}
