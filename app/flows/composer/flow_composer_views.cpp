/*
 * Draws the widgets of the video composer: the preview, a strip of filter tiles, a draggable title
 * chip, colour swatches and a row of "Post as" chips. The page pushes values in through setState
 * or setChosen, each widget repaints from them, and user input goes back out as a signal; a
 * selection shows only once the page pushes it back in. The preview and the filter tiles run
 * pixels through the same previewColorFilterFor, so a tile matches what the playing video will
 * look like. Painting and hit testing share the same rectangle helpers, which keeps clicks lined
 * up with what is drawn.
 */
#include "app/flows/composer/flow_composer_views.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include <algorithm>
#include <cmath>

#include "app/common/media/fitted_video.h"
#include "app/flows/explore_video_record.h"
#include "cloud/media/flow_filters.h"
#include "app/common/text/text_lines.h"
#include "kit/ui/progress_ring.h"

using namespace Qt::StringLiterals;

namespace {

const QColor composerAccent(0xFF00A6D6);
// The strip's fixed height, size hint, tile places, labels and click areas are all computed from
// these three sizes. One tile step is 64 + 12 = 76 pixels.
constexpr int stripTileSide = 64;
constexpr int stripTileGap = 12;
constexpr int stripLabelHeight = 20;
constexpr int swatchSide = 34;

// A stand-in picture for the tiles while there is no frame.
QImage stripGradientFrame() {
  // The new image starts with undefined pixels; the opaque gradient covers its whole rectangle, so
  // none of them show.
  QImage image(stripTileSide, stripTileSide, QImage::Format_ARGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, stripTileSide, stripTileSide);
  g.setColorAt(0, QColor(0xFF3A7BD5));
  g.setColorAt(0.5, QColor(0xFFE96443));
  g.setColorAt(1, QColor(0xFF2E8B57));
  p.fillRect(image.rect(), g);
  return image;
}

// Fits the picture inside the area at its own aspect ratio and centres it. A 9x16 shape in a
// 300x400 area becomes 225x400, moved 37 pixels right. An empty size has no ratio to keep, so the
// whole area is returned.
QRect composerFittedRect(const QSize &picture, const QRect &area) {
  if (picture.isEmpty()) return area;
  const QSize scaled = picture.scaled(area.size(), Qt::KeepAspectRatio);
  return QRect(area.x() + (area.width() - scaled.width()) / 2, area.y() + (area.height() - scaled.height()) / 2,
               scaled.width(), scaled.height());
}

// A square crop of the frame filling the tile.
QImage stripTileOf(const QImage &frame) {
  const QImage source = frame.isNull() ? stripGradientFrame() : frame;
  // The square is cut from the middle of the longer side: a 1920x1080 frame gives a 1080 square
  // starting at x = 420, y = 0.
  const int side = std::min(source.width(), source.height());
  const QImage square = source.copy((source.width() - side) / 2, (source.height() - side) / 2, side, side);
  // Twice the tile side (128 pixels), so the picture still has detail to spare on a screen with a
  // device pixel ratio of 2.
  return square.scaled(stripTileSide * 2, stripTileSide * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

QImage previewColorFilterFor(const QImage &frame, const QString &filterId) {
  const std::optional<cloud::flow::ColorMatrix> matrix = cloud::flow::flowFilterMatrix(filterId);
  if (!matrix || frame.isNull()) return frame;
  // The loop below reads and writes whole QRgb values, which needs this 32-bit layout with alpha
  // not multiplied in. The conversion may share the caller's pixels, but the non-const scanLine()
  // detaches first, so the given frame stays unchanged.
  QImage out = frame.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      const QRgb c = row[x];
      const auto v = cloud::flow::applyColorMatrix(*matrix, qRed(c), qGreen(c), qBlue(c), qAlpha(c));
      row[x] = qRgba(v[0], v[1], v[2], v[3]);
    }
  }
  return out;
}

// The order here is the swatch order: TitleColorPicker uses the list index for both drawing and
// clicks. The list is built once, and the returned reference stays valid for the life of the
// program.
const QStringList &flowTitleColors() {
  static const QStringList colors{u"#FFFFFF"_s, u"#00A6D6"_s, u"#FFC107"_s, u"#FF6B6B"_s, u"#4CD964"_s};
  return colors;
}

// ---- preview ----

FlowComposerPreview::FlowComposerPreview(QWidget *parent) : QWidget(parent) {
  setObjectName(u"flowComposerPreview"_s);
  auto *ring = new kit::ProgressRing(this);
  ring->setDiameter(32);
  ring->setColor(Qt::white);
  spinner = ring;
}

void FlowComposerPreview::setState(QWidget *view, bool failed, QSize videoSize, const QString &filter) {
  // The previous view is only hidden, not deleted. The member is a QPointer, so a view destroyed
  // elsewhere reads as null here.
  if (video && video != view) video->hide();
  video = view;
  // A view wins over a failure: the placard appears only when loading failed and there is nothing
  // to show. With neither a view nor a placard, the spinner runs.
  placard = failed && !view;
  shape = videoSize;
  filterId = filter;
  if (video) {
    video->setParent(this);
    video->setGeometry(pictureRect());
    // The video plays on through the chosen filter.
    if (auto *picture = qobject_cast<VideoPicture *>(video.data())) {
      // The look is called for later frames, long after this call has returned, so it holds its
      // own copy of the id instead of reading the member.
      const QString id = filterId;
      if (cloud::flow::flowFilterMatrix(id))
        picture->setLook([id](const QImage &f) { return previewColorFilterFor(f, id); });
      else
        picture->setLook({});
    }
    // setParent() hides a widget, so it has to be shown again after the move. Lowering it then
    // keeps the spinner and other sibling widgets above the picture.
    video->setVisible(true);
    video->lower();
  }
  spinner->setVisible(!video && !placard);
  // Called directly to place the spinner and the video again although the widget's size has not
  // changed. The handler must therefore never read its event, which is null here.
  resizeEvent(nullptr);
  update();
}

QRect FlowComposerPreview::pictureRect() const {
  if (!video) return rect();
  // Until the video's size is known, an upright 9:16 shape is assumed: a 360x480 view gives a
  // 270x480 picture at x = 45.
  return composerFittedRect(shape.isEmpty() ? QSize(9, 16) : shape, rect());
}

void FlowComposerPreview::resizeEvent(QResizeEvent *) {
  if (video) video->setGeometry(pictureRect());
  spinner->move((width() - spinner->width()) / 2, (height() - spinner->height()) / 2);
}

void FlowComposerPreview::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (placard) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 30));
    // The disc's centre lies 20 pixels above the middle of the view, leaving room for the caption
    // below it.
    const QRectF disc(width() / 2.0 - 32, height() / 2.0 - 52, 64, 64);
    p.drawEllipse(disc);
    QPainterPath arrow;
    // The triangle reaches further right than left, so that its centre of mass, at (-9 + 15 - 9) /
    // 3 = -1, falls almost on the disc's centre.
    arrow.moveTo(disc.center() + QPointF(-9, -14));
    arrow.lineTo(disc.center() + QPointF(15, 0));
    arrow.lineTo(disc.center() + QPointF(-9, 14));
    arrow.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(arrow);
    p.setPen(Qt::white);
    p.drawText(QRect(0, int(disc.bottom()) + 10, width(), 24), Qt::AlignHCenter, u"Video ready to post"_s);
    return;
  }
}

// ---- filmstrip ----

FlowFilterFilmstrip::FlowFilterFilmstrip(QWidget *parent) : QWidget(parent) {
  setObjectName(u"flowFilterFilmstrip"_s);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(stripTileSide + stripLabelHeight + 16);
  setState(nullptr, u"none"_s);
}

void FlowFilterFilmstrip::setState(kit::VideoPlayer *shown, const QString &filter) {
  chosen = filter;
  if (shown != player) {
    // The old player must be cut off first. Otherwise its frames would keep marking the tiles
    // stale, and its later destruction would clear the pointer to the new player.
    if (frameSource) disconnect(frameSource, nullptr, this, nullptr);
    player = shown;
    frameSource = shown ? &shown->frames() : nullptr;
    // The page's one player feeds the tiles: each new picture is cut and filtered once it is drawn.
    if (shown) {
      connect(&shown->frames(), &kit::ChangeNotifier::changed, this, [this] {
        stale = true;
        update();
      });
      // The player is held as a raw pointer, so the end of its notifier is the cue to drop it. The
      // next paint then falls back to the gradient, and a new player that happens to get the same
      // address is still seen as a change.
      connect(&shown->frames(), &QObject::destroyed, this, [this] {
        player = nullptr;
        stale = true;
        update();
      });
    }
    stale = true;
  }
  update();
}

QSize FlowFilterFilmstrip::sizeHint() const {
  // With eight filters the strip is 8 * 76 + 12 = 620 pixels wide and 64 + 20 + 16 = 100 high.
  const int n = int(cloud::flow::flowVideoFilters().size());
  return {n * (stripTileSide + stripTileGap) + stripTileGap, stripTileSide + stripLabelHeight + 16};
}

QRect FlowFilterFilmstrip::tileRect(int index) const {
  return QRect(stripTileGap + index * (stripTileSide + stripTileGap), 6, stripTileSide, stripTileSide);
}

void FlowFilterFilmstrip::paintEvent(QPaintEvent *) {
  // Several frames arriving between two paints cost only one rebuild, because they just set the
  // flag. The frame is cropped and shrunk once, and each filter then works on that small square
  // instead of the full picture.
  if (stale || tiles.isEmpty()) {
    stale = false;
    tiles.clear();
    const QImage base = stripTileOf(player && player->isInitialized() ? player->frame() : QImage());
    for (const cloud::flow::FlowVideoFilter &f : cloud::flow::flowVideoFilters()) tiles << previewColorFilterFor(base, f.id);
  }
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  const auto &filters = cloud::flow::flowVideoFilters();
  for (int i = 0; i < filters.size(); ++i) {
    const bool selected = filters[i].id == chosen;
    QRectF tile = tileRect(i);
    if (!selected) {
      // An unselected tile loses 2.56 pixels on each side and is drawn 58.88 wide; the selected
      // one keeps its full 64.
      const double inset = tile.width() * 0.04;  // 92 %
      tile = tile.adjusted(inset, inset, -inset, -inset);
    }
    QPainterPath shape;
    shape.addRoundedRect(tile, 14, 14);
    // The clip rounds the picture's corners. It is undone before the outline is drawn, since half
    // of the pen's width lies outside the shape and would be cut away.
    p.save();
    p.setClipPath(shape);
    p.drawImage(tile, tiles.value(i));
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(selected ? QPen(composerAccent, 2.5) : QPen(QColor(255, 255, 255, 40), 1));
    p.drawPath(shape);
    if (selected) {
      const QRectF badge(tile.right() - 18, tile.bottom() - 18, 16, 16);
      p.setPen(Qt::NoPen);
      p.setBrush(composerAccent);
      p.drawEllipse(badge);
      p.setPen(QPen(Qt::white, 2));
      p.drawPolyline(QPolygonF{badge.center() + QPointF(-4, 0), badge.center() + QPointF(-1, 3),
                               badge.center() + QPointF(4, -3)});
    }
    QFont f = font();
    // pointSizeF() is -1 for a font set in pixels; the lower bound of 6 keeps the size valid then
    // too.
    f.setPointSizeF(std::max(6.0, f.pointSizeF() - 2));
    f.setWeight(selected ? QFont::ExtraBold : QFont::Medium);
    p.setFont(f);
    p.setPen(selected ? QColor(Qt::white) : QColor(255, 255, 255, 150));
    const QRect tileArea = tileRect(i);
    p.drawText(QRect(tileArea.x() - stripTileGap / 2, tileArea.bottom() + 4, tileArea.width() + stripTileGap, stripLabelHeight),
               Qt::AlignHCenter | Qt::AlignTop, filters[i].label.toUpper());
  }
}

void FlowFilterFilmstrip::mouseReleaseEvent(QMouseEvent *event) {
  const auto &filters = cloud::flow::flowVideoFilters();
  for (int i = 0; i < filters.size(); ++i) {
    // Each click area takes half the gap on both sides and the label below. Tile 0 covers x from 6
    // to 81 and tile 1 starts at 82, so there is no dead strip between neighbours.
    const QRect hit = tileRect(i).adjusted(-stripTileGap / 2, 0, stripTileGap / 2, stripLabelHeight + 4);
    if (hit.contains(event->position().toPoint())) {
      emit filterChosen(filters[i].id);
      return;
    }
  }
}

// ---- draggable title ----

DraggableTitleOverlay::DraggableTitleOverlay(QWidget *parent) : QWidget(parent) {
  setObjectName(u"flowComposerTitleOverlay"_s);
  setAttribute(Qt::WA_TranslucentBackground);
}

void DraggableTitleOverlay::setState(const QString &text, const QString &colorText, double top) {
  title = text;
  // Text that does not parse as a colour gives a white title.
  color = parseHexColor(colorText).value_or(QColor(Qt::white));
  position = top;
  update();
}

QStringList DraggableTitleOverlay::lines() const {
  QFont f = font();
  f.setWeight(QFont::DemiBold);
  // What is left for text after the left margin (16), the space kept free on the right (72), the
  // text padding (20) and the drag handle (22). A width of 360 leaves 230. chipRect() subtracts
  // the same numbers, so change them together.
  const int w = std::max(0, width() - 16 - 72 - 20 - 22);
  return elidedLines(title, f, w, 3);
}

// Measures with the same DemiBold font as lines() and paintEvent(); a different weight in one of
// them would make the text and its chip disagree. The chip shrinks to its widest line: at a width
// of 360 it is at most 272, which is 230 of text plus 42 of padding and handle.
QRect DraggableTitleOverlay::chipRect() const {
  QFont f = font();
  f.setWeight(QFont::DemiBold);
  const QFontMetrics m(f);
  const QStringList shown = lines();
  int textWidth = 0;
  for (const QString &l : shown) textWidth = std::max(textWidth, m.horizontalAdvance(l));
  const int h = int(shown.size()) * m.height() + 12;
  const int w = std::min(width() - 16 - 72, textWidth + 20 + 22);
  // Kept within the picture; above its top when the picture is lower than the chip.
  const int top = std::clamp(int(std::lround(position * height())), 0, std::max(0, height() - 48));
  return QRect(16, top, std::max(0, w), h);
}

void DraggableTitleOverlay::paintEvent(QPaintEvent *) {
  if (title.isEmpty()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect chip = chipRect();
  p.setPen(QPen(QColor(255, 255, 255, 36), 1));
  p.setBrush(QColor(0, 0, 0, 117));
  p.drawRoundedRect(QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  QFont f = font();
  f.setWeight(QFont::DemiBold);
  p.setFont(f);
  p.setPen(color);
  const QFontMetrics m(f);
  int y = chip.top() + 6;
  for (const QString &l : lines()) {
    p.drawText(QRect(chip.left() + 10, y, chip.width() - 32, m.height()), Qt::AlignLeft | Qt::AlignVCenter, l);
    y += m.height();
  }
  // The drag handle.
  p.setPen(QPen(QColor(255, 255, 255, 170), 1.5));
  const int hx = chip.right() - 14, hy = chip.center().y();
  for (int d : {-4, 0, 4}) p.drawLine(hx - 4, hy + d, hx + 4, hy + d);
}

void DraggableTitleOverlay::mousePressEvent(QMouseEvent *event) {
  // Only a press on the chip starts a drag. Any other press is ignored, so Qt offers it to the
  // parent widget.
  if (chipRect().contains(event->position().toPoint())) dragFromY = int(event->position().y());
  else event->ignore();
}

void DraggableTitleOverlay::mouseMoveEvent(QMouseEvent *event) {
  if (!dragFromY || height() <= 0) return;
  const int y = int(event->position().y());
  // Moves by the distance since the last event, as a fraction of the height: 40 pixels down in an
  // 800 high overlay takes 0.06 to 0.11. The limits keep a dragged title between 0.04 and 0.72.
  const double next = std::clamp(position + double(y - *dragFromY) / height(), 0.04, 0.72);
  // The anchor follows the pointer even when the position is held at a limit, so the title moves
  // as soon as the drag turns back.
  dragFromY = y;
  if (next != position) {
    // Stored at once so that the next move builds on it, whether or not the page has answered the
    // signal. The repaint comes from setState().
    position = next;
    emit positionChanged(next);
  }
}

void DraggableTitleOverlay::mouseReleaseEvent(QMouseEvent *) { dragFromY.reset(); }

// ---- colour swatches ----

TitleColorPicker::TitleColorPicker(QWidget *parent) : QWidget(parent) {
  setObjectName(u"flowTitleColorPicker"_s);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(swatchSide + 8);
}

void TitleColorPicker::setChosen(const QString &colorText) {
  chosen = colorText;
  update();
}

QSize TitleColorPicker::sizeHint() const { return {int(flowTitleColors().size()) * (swatchSide + 12), swatchSide + 8}; }

QRect TitleColorPicker::swatchRect(int index) const { return QRect(4 + index * (swatchSide + 12), 4, swatchSide, swatchSide); }

QColor TitleColorPicker::checkColorOn(const QColor &c) {
  // Relative luminance of the sRGB colour.
  const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  // Light swatches get a black check and dark ones a white one. #FFC107 comes to about 0.59 and
  // gets black; #00A6D6 comes to about 0.32 and gets white.
  const double l = 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
  return l > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
}

void TitleColorPicker::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QStringList &colors = flowTitleColors();
  for (int i = 0; i < colors.size(); ++i) {
    const QColor c = parseHexColor(colors[i]).value_or(QColor(Qt::white));
    const QRectF r = swatchRect(i);
    // Compared as text, so the chosen colour must be spelled exactly as in flowTitleColors(),
    // including upper-case digits.
    const bool selected = colors[i] == chosen;
    p.setBrush(c);
    p.setPen(selected ? QPen(Qt::white, 2.5) : QPen(QColor(255, 255, 255, 50), 1));
    p.drawEllipse(r.adjusted(1.5, 1.5, -1.5, -1.5));
    if (selected) {
      p.setPen(QPen(checkColorOn(c), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      const QPointF m = r.center();
      p.drawPolyline(QPolygonF{m + QPointF(-6, 0), m + QPointF(-2, 4), m + QPointF(6, -5)});
    }
  }
}

void TitleColorPicker::mouseReleaseEvent(QMouseEvent *event) {
  // The swatches lie 12 pixels apart, so a click matches one at most, and a click in a gap reports
  // nothing.
  const QStringList &colors = flowTitleColors();
  for (int i = 0; i < colors.size(); ++i)
    if (swatchRect(i).contains(event->position().toPoint())) emit colorChosen(colors[i]);
}

// ---- post as ----

PostAsBusinessPicker::PostAsBusinessPicker(QWidget *parent) : QWidget(parent) {
  setObjectName(u"flowPostAsPicker"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto *heading = new QLabel(u"Post as"_s, this);
  heading->setStyleSheet(u"QLabel { color: rgba(255, 255, 255, 0.7); font-weight: 600; }"_s);
  column->addWidget(heading);
  auto *row = new QHBoxLayout;
  row->setSpacing(8);
  // setState() finds this row as the column's item 1, after the heading. It starts without chips
  // until the first setState().
  column->addLayout(row);
}

QString PostAsBusinessPicker::labelOf(const BusinessMember &member) {
  const QString name = member.businessName.trimmed();
  return name.isEmpty() ? u"My business"_s : name;
}

void PostAsBusinessPicker::setState(const QList<BusinessMember> &memberships, const std::optional<BusinessMember> &chosen) {
  auto *row = qobject_cast<QHBoxLayout *>(layout()->itemAt(1)->layout());
  // The chips are rebuilt only when an id, a name or the order changes. The sizes are compared
  // first because std::equal reads as many entries from the second list as the first one has.
  const bool same = memberships.size() == members.size() &&
                    std::equal(memberships.begin(), memberships.end(), members.begin(), [](const auto &a, const auto &b) {
                      return a.businessId == b.businessId && a.businessName == b.businessName;
                    });
  if (!same || buttons.isEmpty()) {
    // A chip's own click can lead back here through businessChosen, so the buttons are deleted
    // later, once their signal handling has finished. Taking the items out of the row frees only
    // the layout entries and the stretch, not the buttons.
    for (QPushButton *b : buttons) b->deleteLater();
    buttons.clear();
    while (row->count() > 0) delete row->takeAt(0);
    members = memberships;
    const auto chip = [this, row](const QString &label, std::optional<BusinessMember> member) {
      auto *b = new QPushButton(label, this);
      b->setCheckable(true);
      b->setCursor(Qt::PointingHandCursor);
      b->setAccessibleName(label);
      b->setStyleSheet(
          u"QPushButton { color: rgba(255,255,255,0.7); background: rgba(255,255,255,0.08); border: 1px solid "
          "rgba(255,255,255,0.12); border-radius: 16px; padding: 6px 14px; }"
          "QPushButton:checked { color: white; background: rgba(0,166,214,0.35); border-color: #00A6D6; }"_s);
      // The membership is captured by value, so the chip does not depend on the list it was made
      // from.
      connect(b, &QPushButton::clicked, this, [this, member] { emit businessChosen(member); });
      row->addWidget(b);
      buttons << b;
    };
    chip(u"Myself"_s, std::nullopt);
    for (const BusinessMember &m : members) chip(labelOf(m), m);
    row->addStretch();
  }
  // A click toggles a checkable button by itself, so every chip is set again from the given
  // choice. "Myself" is button 0 and business i is button i + 1; a chosen business that is not in
  // the list leaves every chip unchecked.
  buttons.first()->setChecked(!chosen);
  for (int i = 0; i < members.size(); ++i)
    buttons[i + 1]->setChecked(chosen && chosen->businessId == members[i].businessId);
}
