/*
 * Builds and paints what fills the body of the call screen from a BodyContent. fillBody makes a
 * fresh BodyLayout, adds the tiles for the content's kind and leaves a `place` function that sets
 * their geometry for a size; it runs at the end of fillBody and again on each resize. The tiles
 * derive from TileBase, which holds a copy of the CallTile. When only speaking states change,
 * updateSpeaking walks the existing tiles and repaints them without a rebuild. Photos are looked
 * up during painting, and a finished download asks the tile to paint again.
 */
#include "app/calls/call_screen_tiles.h"

#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "app/common/text/display_text.h"
#include "app/common/media/app_network_image.h"
#include "kit/media_room.h"
#include "kit/ui/icons.h"

using namespace Qt::StringLiterals;

namespace call_tiles {

namespace {

QColor whiteAt(double opacity) {
  QColor c(Qt::white);
  c.setAlphaF(opacity);
  return c;
}

QColor blackAt(double opacity) {
  QColor c(Qt::black);
  c.setAlphaF(opacity);
  return c;
}

// The picture of a participant in `area`: the network photo, else the preview, else none.
std::optional<QImage> pictureOf(const QString &url, const QString &preview, double side, QWidget *context) {
  // Runs during painting. While the photo is still being fetched, cachedOrFetch yields nothing and
  // the preview is drawn for now; the callback then calls update(), and the next paint asks the
  // cache again.
  if (!url.isEmpty()) {
    // The fetch may end after the tile is gone, because fillBody throws the old tiles away on a
    // rebuild. The QPointer is null by then and the callback does nothing.
    QPointer<QWidget> guard(context);
    if (auto cached = AppNetworkImage::cachedOrFetch(url, side, context, [guard] {
          if (guard) guard->update();
        }))
      return cached;
  }
  const QByteArray bytes = previewBytes(preview);
  if (bytes.isEmpty()) return std::nullopt;
  QImage image;
  if (!image.loadFromData(bytes)) return std::nullopt;
  return image;
}

// Fills `area` completely and keeps the image's proportions, cutting off evenly on both sides what
// sticks out. A 400 x 300 image in a 100 x 100 area is scaled to about 133 x 100 and starts about
// 16.7 to the left of the area.
void drawCover(QPainter &p, const QRectF &area, const QImage &image) {
  const QSizeF scaled = QSizeF(image.size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
  const QRectF target(area.center().x() - scaled.width() / 2, area.center().y() - scaled.height() / 2, scaled.width(), scaled.height());
  p.save();
  // IntersectClip keeps the round clip that paintRoundPhoto has set; replacing the clip would draw
  // a square photo.
  p.setClipRect(area, Qt::IntersectClip);
  p.drawImage(target, image);
  p.restore();
}

// A round photo of `diameter` in `disc`, or the name's initial on a blue disc.
void paintRoundPhoto(QPainter &p, const QRectF &disc, const CallTile &tile, QWidget *context) {
  QPainterPath round;
  round.addEllipse(disc);
  p.save();
  p.setClipPath(round);
  if (auto image = pictureOf(tile.photoUrl, tile.photoPreview, disc.width(), context)) {
    drawCover(p, disc, *image);
  } else {
    QColor fill = brandBlue;
    fill.setAlphaF(0.72);
    p.fillRect(disc, fill);
    QFont f = context->font();
    f.setPointSize(disc.width() >= 120 ? 52 : 30);
    f.setWeight(QFont::ExtraBold);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(disc, Qt::AlignCenter, initialOf(tile.label.trimmed()));
  }
  p.restore();
}

// Each tile keeps its own copy of the CallTile, so the list it was made from may go away. After
// construction only the speaking state changes; other changes reach the screen through a rebuild
// by fillBody.
class TileBase : public QWidget {
 public:
  TileBase(const CallTile &tile, QWidget *parent) : QWidget(parent), data(tile) {}
  const CallTile &tile() const { return data; }
  void setSpeaking(bool speaking) {
    if (data.speaking == speaking) return;
    data.speaking = speaking;
    speakingChanged();
    update();
  }

 protected:
  virtual void speakingChanged() {}
  CallTile data;
};

// A round avatar on a card, its name under it; lit while its owner speaks.
class AudioTile : public TileBase {
 public:
  AudioTile(const CallTile &tile, int maxAvatar, QWidget *parent) : TileBase(tile, parent), maxAvatar(maxAvatar) {
    setObjectName(u"callTile:"_s + (tile.local ? u"local"_s : tile.identity));
    name = new QLabel(tile.label, this);
    name->setObjectName(u"callTileLabel"_s);
    name->setAlignment(Qt::AlignHCenter);
    // Gives the label its first style. It has to come after `name` is created, and it can't move
    // into the TileBase constructor, where the virtual call would reach only the empty base
    // version.
    speakingChanged();
  }

 protected:
  void speakingChanged() override {
    name->setStyleSheet(u"color: %1; font-weight: 800; font-size: 13pt;"_s.arg(data.speaking ? speakingBlue.name() : u"white"_s));
  }
  int avatar() const {
    // The avatar's side for the present size: 34 px of height are kept for the gap and the name,
    // and the rest is held between 36 and maxAvatar. With maxAvatar 132, a tile 150 high gives 116
    // and one 300 high gives 132; if that second tile is only 90 wide, the width decides and gives
    // 90. The inner std::max keeps the clamp range valid for a maxAvatar below 36.
    int d = std::clamp(height() - 34, 36, std::max(36, maxAvatar));
    if (width() <= d) d = std::clamp(width(), 36, std::max(36, maxAvatar));
    return d;
  }
  void resizeEvent(QResizeEvent *) override {
    const int d = avatar();
    // Centres the avatar, an 8 px gap and the name as one block. paintEvent computes the same
    // `top` for the disc, so the two formulas must change together.
    const int top = (height() - d - 8 - name->sizeHint().height()) / 2;
    name->setGeometry(4, top + d + 8, width() - 8, name->sizeHint().height());
  }
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(data.speaking ? QPen(speakingBlue, 1.5) : Qt::NoPen);
    p.setBrush(whiteAt(0.04));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 20, 20);
    const int d = avatar();
    const int top = (height() - d - 8 - name->sizeHint().height()) / 2;
    const QRectF disc((width() - d) / 2.0, top, d, d);
    if (data.speaking) {
      p.setPen(QPen(speakingBlue, 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(disc.adjusted(-4, -4, 4, 4));
    }
    paintRoundPhoto(p, disc, data, this);
  }

 private:
  int maxAvatar;
  QLabel *name;
};

// The one other person of a voice call, filling the body, with the call's message over it.
class FullscreenPhoto : public TileBase {
 public:
  FullscreenPhoto(const CallTile &tile, const QString &text, QWidget *parent) : TileBase(tile, parent) {
    setObjectName(u"callTile:"_s + (tile.local ? u"local"_s : tile.identity));
    message = new QLabel(text, this);
    message->setObjectName(u"callMessage"_s);
    message->setAlignment(Qt::AlignHCenter);
    message->setWordWrap(true);
    message->setStyleSheet(u"color: white; font-size: 14pt;"_s);
  }

 protected:
  void resizeEvent(QResizeEvent *) override {
    const int h = message->heightForWidth(width() - 48);
    message->setGeometry(24, height() - 132 - h, width() - 48, h);
  }
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    const QRectF all(rect());
    if (auto image = pictureOf(data.photoUrl, data.photoPreview, std::max(width(), height()), this)) {
      drawCover(p, all, *image);
    } else {
      QLinearGradient g(all.topLeft(), all.bottomRight());
      QColor top = brandBlue;
      top.setAlphaF(0.85);
      g.setColorAt(0, top);
      g.setColorAt(1, pageBackground);
      p.fillRect(all, g);
      QFont f = font();
      f.setPointSize(96);
      f.setWeight(QFont::ExtraBold);
      p.setFont(f);
      p.setPen(Qt::white);
      p.drawText(all, Qt::AlignCenter, initialOf(data.label.trimmed()));
    }
    // Darkens the top and the lower part and leaves the picture clear at 55 % of the height, so
    // that white text stays readable over a bright photo. It is painted last to cover the photo
    // and the fallback gradient alike.
    QLinearGradient shade(all.topLeft(), all.bottomLeft());
    shade.setColorAt(0, blackAt(0.35));
    shade.setColorAt(0.55, blackAt(0));
    shade.setColorAt(1, blackAt(0.65));
    p.fillRect(all, shade);
  }

 private:
  QLabel *message;
};

enum class VideoTileForm { featured, thumbnail, floating };

// A participant's video, or their photo while they send none, with their name in a pill.
class VideoTile : public TileBase {
 public:
  VideoTile(const CallTile &tile, VideoTileForm form, kit::MediaRoom *room, std::function<void()> onTap, QWidget *parent)
      : TileBase(tile, parent), form(form), tap(std::move(onTap)) {
    const QString prefix = form == VideoTileForm::featured ? u"featured-"_s : form == VideoTileForm::thumbnail ? u"thumb-"_s : u"self-"_s;
    setObjectName(prefix + tile.identity);
    // Without a room or an identity no video view is made; `picture` then stays null and
    // paintEvent draws the round photo, even if hasVideo is set.
    if (tile.hasVideo && room && !tile.identity.isEmpty()) {
      picture = room->createVideoView(tile.identity, this);
      // Mouse events pass through the video to the tile, so a tap on a thumbnail's picture still
      // reaches mouseReleaseEvent below.
      picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    pill = new QLabel(this);
    pill->setObjectName(u"callTileLabel"_s);
    pill->setText(tile.label);
    pill->setStyleSheet(u"QLabel { color: white; font-weight: 700; background: rgba(0,0,0,122); border-radius: 11px; "
                        "padding: 2px 10px; }"_s);
    if (!tile.hasVideo) {
      camOff = new QLabel(this);
      kit::Icons::show(camOff, u"videocam_off"_s, Qt::white, 14);
    }
  }

 protected:
  void resizeEvent(QResizeEvent *) override {
    if (picture) picture->setGeometry(rect());
    const QSize hint = pill->sizeHint();
    int x = 12;
    if (camOff) {
      camOff->setGeometry(x, height() - 12 - hint.height(), 16, hint.height());
      x += 20;
    }
    pill->setGeometry(x, height() - 12 - hint.height(), std::min(hint.width(), width() - x - 12), hint.height());
  }
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF all = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    const double radius = form == VideoTileForm::featured ? 0 : 16;
    QPainterPath shape;
    shape.addRoundedRect(all, radius, radius);
    p.fillPath(shape, form == VideoTileForm::featured ? QColor(Qt::black) : whiteAt(0.08));
    if (!picture) {
      const double d = 82;
      paintRoundPhoto(p, QRectF(width() / 2.0 - d / 2, height() / 2.0 - d / 2, d, d), data, this);
    }
    if (form == VideoTileForm::featured) return;
    p.setBrush(Qt::NoBrush);
    if (form == VideoTileForm::thumbnail && data.speaking) p.setPen(QPen(speakingBlue, 3));
    else p.setPen(QPen(whiteAt(0.24), 1));
    p.drawPath(shape);
  }
  void mouseReleaseEvent(QMouseEvent *event) override {
    // Only a remote thumbnail acts on a tap. Other releases are ignored, so Qt hands them up
    // through BodyLayout and the body to CallScreenView, which treats them as a tap on the page.
    if (form == VideoTileForm::thumbnail && !data.local && tap) {
      tap();
      event->accept();
      return;
    }
    event->ignore();
  }

 private:
  VideoTileForm form;
  std::function<void()> tap;
  QWidget *picture = nullptr;
  QLabel *pill;
  QLabel *camOff = nullptr;
};

// The body's content: its pieces and how they are placed for a size.
class BodyLayout : public QWidget {
 public:
  explicit BodyLayout(QWidget *parent) : QWidget(parent) {
    setObjectName(u"callBodyContent"_s);
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
  }
  std::function<void(QSize)> place;

 protected:
  void resizeEvent(QResizeEvent *) override {
    if (place) place(size());
  }
  void mouseReleaseEvent(QMouseEvent *event) override { event->ignore(); }
};

QLabel *textLabel(const QString &name, const QString &text, const QString &style, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setObjectName(name);
  l->setAlignment(Qt::AlignHCenter);
  l->setWordWrap(true);
  l->setStyleSheet(style);
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}

// Columns and rows of the voice grid, and its cells' size within `area`.
QList<QRect> gridCells(int count, const QRect &area) {
  // Cells are filled row by row with 12 px gaps, and a part-filled last row stays at the left.
  // Five cells in a 1000 x 400 area give 3 columns and 2 rows, a row height of 194, a cell width
  // of about 325 and an aspect of about 1.68.
  QList<QRect> cells;
  if (count == 0) return cells;
  const int columns = count == 1 ? 1 : count <= 4 ? 2 : count <= 9 ? 3 : 4;
  const int rows = (count + columns - 1) / columns;
  const double rowHeight = (area.height() - (rows - 1) * 12.0) / rows;
  const double cellWidth = (area.width() - (columns - 1) * 12.0) / columns;
  // A ratio below 0.4 is raised to it, which makes the cells lower than their row. The 1.0 covers
  // an area with no height left, where the division has no useful result.
  const double aspect = rowHeight > 0 ? std::clamp(cellWidth / rowHeight, 0.4, 4.0) : 1.0;
  const double cellHeight = cellWidth / aspect;
  for (int i = 0; i < count; ++i) {
    const int r = i / columns, c = i % columns;
    cells << QRect(int(area.x() + c * (cellWidth + 12)), int(area.y() + r * (cellHeight + 12)), int(cellWidth), int(cellHeight));
  }
  return cells;
}

}  // namespace

CallParticipantProfile profileOf(const CallProfiles &profiles, const QString &uid) {
  for (const auto &entry : profiles)
    if (entry.first == uid) return entry.second;
  return {};
}

QString remoteLabel(const kit::MediaParticipant &p, const CallProfiles &profiles) {
  const QString profileName = profileOf(profiles, p.identity).name;
  if (!profileName.isEmpty()) return profileName;
  if (!p.name.trimmed().isEmpty()) return p.name.trimmed();
  return p.identity.trimmed().isEmpty() ? u"Participant"_s : p.identity;
}

QByteArray previewBytes(const QString &preview) {
  if (preview.trimmed().isEmpty()) return {};
  // With this option one invalid character makes the whole decoding fail instead of yielding part
  // of the bytes. Whether the bytes are a picture is not checked here; pictureOf finds that out on
  // loading.
  auto decoded = QByteArray::fromBase64Encoding(preview.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return {};
  return *decoded;
}

void updateSpeaking(QWidget *body, const QList<CallTile> &tiles) {
  for (auto *tile : body->findChildren<QWidget *>()) {
    auto *t = dynamic_cast<TileBase *>(tile);
    if (!t) continue;
    for (const CallTile &now : tiles)
      if (now.identity == t->tile().identity && now.local == t->tile().local) t->setSpeaking(now.speaking);
  }
}

void fillBody(QWidget *body, const BodyContent &content) {
  for (auto *old : body->findChildren<BodyLayout *>(QString(), Qt::FindDirectChildrenOnly)) {
    // The old content is hidden at once but deleted only from the event loop. A tap on a thumbnail
    // can lead back here while that thumbnail's mouseReleaseEvent is still running, and a direct
    // delete would destroy the tile in the middle of its own call.
    old->hide();
    old->deleteLater();
  }
  auto *root = new BodyLayout(body);
  const QList<CallTile> &tiles = content.tiles;
  std::function<void(QSize)> placeContent;

  if (content.kind == u"voice-photo"_s) {
    auto *photo = new FullscreenPhoto(tiles.front(), content.message, root);
    placeContent = [photo](QSize size) { photo->setGeometry(QRect(QPoint(0, 0), size)); };
  } else if (content.kind == u"voice-grid"_s || content.kind == u"voice-spotlight"_s) {
    auto *title = textLabel(u"callBodyTitle"_s, content.title, u"color: white; font-size: 18pt; font-weight: 700;"_s, root);
    auto *message = textLabel(u"callMessage"_s, content.message, u"color: rgba(255,255,255,200);"_s, root);
    const int top = content.topInset;
    if (content.kind == u"voice-spotlight"_s) {
      const auto first = std::find_if(tiles.begin(), tiles.end(), [](const CallTile &t) { return t.speaking; });
      // `first` must exist: this kind is meant for lists in which someone speaks, and refreshBody
      // picks it only then.
      auto *big = new AudioTile(*first, content.wide ? 220 : 160, root);
      QList<AudioTile *> others;
      for (const CallTile &t : tiles)
        if (&t != &*first) others << new AudioTile(t, content.wide ? 110 : 84, root);
      placeContent = [title, message, big, others, top](QSize size) {
        title->setGeometry(16, top + 8, size.width() - 32, title->sizeHint().height());
        message->setGeometry(16, title->geometry().bottom() + 4, size.width() - 32, message->sizeHint().height());
        // The area begins just under the message and ends 156 px above the bottom edge, which
        // leaves room for the controls bar. The speaker gets two thirds of its height: 492 px give
        // (492 - 12) * 2 / 3 = 320, then come the 12 px gap and 160 px for the others.
        const QRect area(16, message->geometry().bottom() + 16, size.width() - 32, size.height() - message->geometry().bottom() - 32 - 140);
        const int bigHeight = (area.height() - 12) * 2 / 3;
        big->setGeometry(area.x(), area.y(), area.width(), bigHeight);
        const int n = int(others.size());
        const double w = n ? (area.width() - (n - 1) * 12.0) / n : 0;
        for (int i = 0; i < n; ++i)
          others[i]->setGeometry(int(area.x() + i * (w + 12)), area.y() + bigHeight + 12, int(w), area.height() - bigHeight - 12);
      };
    } else {
      QList<AudioTile *> cells;
      for (const CallTile &t : tiles) cells << new AudioTile(t, content.wide ? 132 : 104, root);
      placeContent = [title, message, cells, top](QSize size) {
        title->setGeometry(16, top + 8, size.width() - 32, title->sizeHint().height());
        message->setGeometry(16, title->geometry().bottom() + 4, size.width() - 32, message->sizeHint().height());
        const QRect area(16, message->geometry().bottom() + 16, size.width() - 32, size.height() - message->geometry().bottom() - 32 - 140);
        const QList<QRect> rects = gridCells(int(cells.size()), area);
        for (int i = 0; i < cells.size(); ++i) cells[i]->setGeometry(rects[i]);
      };
    }
  } else if (content.kind == u"video-two"_s) {
    auto notLocal = std::find_if(tiles.begin(), tiles.end(), [](const CallTile &t) { return !t.local; });
    auto local = std::find_if(tiles.begin(), tiles.end(), [](const CallTile &t) { return t.local; });
    // Expects two tiles. The other person fills the body and the own picture floats over it; the
    // first and second tile stand in when the `local` flags don't tell the two apart.
    const CallTile &mainTile = notLocal != tiles.end() ? *notLocal : tiles.front();
    const CallTile &selfTile = local != tiles.end() ? *local : tiles.at(1);
    auto *main = new VideoTile(mainTile, VideoTileForm::featured, content.room, {}, root);
    auto *self = new VideoTile(selfTile, VideoTileForm::floating, content.room, {}, root);
    placeContent = [main, self](QSize size) {
      main->setGeometry(QRect(QPoint(0, 0), size));
      self->setGeometry(size.width() - 12 - 100, size.height() - 160 - 140, 100, 140);
      self->raise();
    };
  } else {  // the speaker stage
    const QString featuredId = content.featured.value_or(QString());
    auto featuredAt = std::find_if(tiles.begin(), tiles.end(), [&](const CallTile &t) { return t.identity == featuredId; });
    if (featuredAt == tiles.end()) featuredAt = tiles.begin();
    auto *featured = new VideoTile(*featuredAt, VideoTileForm::featured, content.room, {}, root);
    QList<CallTile> rest;
    for (auto it = tiles.begin(); it != tiles.end(); ++it)
      if (it != featuredAt) rest << *it;
    // Remote tiles come before the own one and speakers before the quiet, while equals keep their
    // order. [You, A quiet, B speaking] becomes [B, A, You], and B gets the place at the right
    // edge. The order then holds until the next fillBody, as updateSpeaking moves nothing.
    std::stable_sort(rest.begin(), rest.end(), [](const CallTile &a, const CallTile &b) {
      if (a.local != b.local) return !a.local;
      return a.speaking && !b.speaking;
    });
    QList<VideoTile *> thumbs;
    for (const CallTile &t : rest) {
      const QString id = t.identity;
      auto tap = content.onThumbnail;
      thumbs << new VideoTile(t, VideoTileForm::thumbnail, content.room, [tap, id] { if (tap) tap(id); }, root);
    }
    QLabel *chip = nullptr;
    if (content.pinned) {
      chip = new QLabel(root);
      chip->setObjectName(u"pinChip"_s);
      chip->setText(u"\U0001F4CC Pinned · tap their tile to unpin"_s);
      chip->setStyleSheet(u"QLabel { color: white; background: rgba(0,0,0,140); border-radius: 12px; padding: 4px 10px; }"_s);
    }
    const QSize thumbSize = content.wide ? QSize(168, 108) : QSize(112, 150);
    const int top = content.topInset;
    placeContent = [featured, thumbs, chip, thumbSize, top](QSize size) {
      // With thumbnails 150 high, 160 + 150 + 12 = 322 px stay free below the featured tile, so a
      // body 800 high gives it 478. Without thumbnails it takes the full height.
      const int bottom = thumbs.isEmpty() ? size.height() : size.height() - (160 + thumbSize.height() + 12);
      featured->setGeometry(0, 0, size.width(), bottom);
      // From the right edge, growing to the left.
      int x = size.width() - 12 - thumbSize.width();
      for (auto *t : thumbs) {
        t->setGeometry(x, size.height() - 160 - thumbSize.height(), thumbSize.width(), thumbSize.height());
        // Thumbnails that would cross the left margin are hidden. In a body 400 wide with 112 px
        // thumbnails, x runs through 276, 156, 36 and -84, so three are shown.
        t->setVisible(x >= 12);
        x -= thumbSize.width() + 8;
      }
      if (chip) chip->setGeometry(16, top + 16, chip->sizeHint().width(), chip->sizeHint().height());
    };
  }

  QList<QLabel *> banners;
  for (const QString &text : content.banners) {
    auto *banner = textLabel(u"callBanner"_s, text,
                             u"QLabel { background: rgba(0,0,0,184); color: white; border-radius: 12px; padding: 12px; }"_s, root);
    banner->setAlignment(Qt::AlignCenter);
    banners << banner;
  }
  const int top = content.topInset;
  root->place = [placeContent, banners, top](QSize size) {
    if (placeContent) placeContent(size);
    for (auto *b : banners) {
      const int h = b->heightForWidth(size.width() - 32);
      b->setGeometry(16, top + 16, size.width() - 32, std::max(h, b->sizeHint().height()));
      b->raise();  // a later banner lies over an earlier one
    }
  };
  root->setGeometry(body->rect());
  // Placed by hand the first time: `root` is still hidden, and Qt holds back the resize event of a
  // hidden widget until it is shown.
  root->place(root->size());
  root->show();
}

}  // namespace call_tiles
