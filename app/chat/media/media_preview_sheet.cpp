/*
 * Builds the sheet that previews a batch of picked media and asks for one caption. A single item
 * gets a large uncropped preview, otherwise the items form a strip of cropped squares that scrolls
 * sideways. The send button closes the surrounding route with the trimmed caption, and the static
 * show method awaits that value and turns it into an optional string. PreviewBox paints each item
 * itself, using a thumbnail for pictures and a camera sign for videos.
 */
#include "app/chat/media/media_preview_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/chat/media/pending_media_tile.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace {
// One preview: the whole picture (`fill` false) or the picture cropped to fill (`fill` true); a video is
// a plain panel with a camera.
class PreviewBox : public QWidget {
 public:
  // The height is fixed in both modes, but the width only when filling; the single preview passes
  // width 0 and takes its width from the layout.
  PreviewBox(PendingMediaQueue::Item item, QSize size, bool fill, int iconPx, QWidget *parent)
      : QWidget(parent), pending(std::move(item)), cover(fill), iconSize(iconPx) {
    setObjectName(pending->isVideo ? u"previewVideo"_s : u"previewPicture"_s);
    setFixedHeight(size.height());
    if (fill) setFixedWidth(size.width());
    setAccessibleName(pending->isVideo ? u"Video"_s : u"Photo"_s);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 16, 16);
    p.setClipPath(box);
    p.fillRect(rect(), kit::theme().colors.surfaceVariant);
    // A video stops here, so no thumbnail is requested for it.
    if (pending->isVideo) {
      QFont f = font();
      f.setPixelSize(iconSize);
      p.setFont(f);
      p.drawText(rect(), Qt::AlignCenter, u"🎥"_s);
      return;
    }
    const QImage picture = pendingMediaThumbnail(*pending, QSize(640, 640));
    // Without a picture, the rounded panel painted above remains as the placeholder.
    if (picture.isNull()) return;
    // The scaled picture is centred in the box. Filling a 120 by 120 box with a 640 by 320 picture
    // gives 240 by 120 at x = -60, and the clip cuts 60 pixels from each side. Uncropped in a box
    // 400 by 280 it becomes 400 by 200 at y = 40.
    const QSizeF shown = QSizeF(picture.size()).scaled(QSizeF(size()), cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    p.drawImage(QRectF((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown.width(), shown.height()), picture);
  }

 private:
  PendingMediaQueue::Item pending;
  bool cover;
  int iconSize;
};
}  // namespace

MediaPreviewSheet::MediaPreviewSheet(QList<PendingMediaQueue::Item> items, QWidget *parent)
    : QWidget(parent), batch(std::move(items)) {
  setObjectName(u"mediaPreviewSheet"_s);
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(16, 4, 16, 16);
  column->setSpacing(12);
  const bool one = batch.size() == 1;
  if (one) {
    column->addWidget(new PreviewBox(batch.first(), QSize(0, 280), false, 64, this));
  } else {
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedHeight(120 + 14);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *strip = new QWidget(scroll);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (const PendingMediaQueue::Item &item : batch) row->addWidget(new PreviewBox(item, QSize(120, 120), true, 28, strip));
    row->addStretch();
    // Set after the row is filled, because the scroll area sizes a widget it is given from that
    // widget's size hint at this moment and is not told to resize it later.
    scroll->setWidget(strip);
    column->addWidget(scroll);
  }
  auto *captionRow = new QHBoxLayout;
  captionRow->addWidget(new QLabel(u"📝"_s, this), 0, Qt::AlignTop);
  caption = new QPlainTextEdit(this);
  caption->setObjectName(u"caption"_s);
  caption->setPlaceholderText(one ? u"Add a caption (optional)"_s : u"Caption for the first one (optional)"_s);
  // Tab moves on to the send button instead of typing a tab into the caption.
  caption->setTabChangesFocus(true);
  const QFontMetrics fm(caption->font());
  // The field may be between one and three text lines high: with a line spacing of 20 that is 36
  // to 76 pixels, and longer captions scroll inside it.
  caption->setMinimumHeight(fm.lineSpacing() + 16);
  caption->setMaximumHeight(3 * fm.lineSpacing() + 16);
  captionRow->addWidget(caption, 1);
  column->addLayout(captionRow);
  send = new QPushButton(one ? u"➤  Send"_s : u"➤  Send %1"_s.arg(batch.size()), this);
  send->setObjectName(u"sendMedia"_s);
  send->setAccessibleName(one ? u"Send"_s : u"Send %1"_s.arg(batch.size()));
  send->setDefault(true);
  connect(send, &QPushButton::clicked, this, [this] {
    // Closing the route is what delivers the answer to show(); a sheet placed outside any route
    // does nothing on a click.
    if (auto *route = kit::Route::of(this)) route->close(kit::Value(caption->toPlainText().trimmed()));
  });
  column->addWidget(send);
  caption->setFocus();
}

// An empty caption is still a string and means send without one, while a result that is not a
// string means the sheet was left. Callers must keep the two apart. The builder captures its own
// copy of the items.
kit::Task<std::optional<QString>> MediaPreviewSheet::show(QWidget *context, QList<PendingMediaQueue::Item> items) {
  auto shown = kit::showSheet(context, [items] { return new MediaPreviewSheet(items); }, {.name = u"MediaPreviewSheet"_s});
  const kit::Value value = co_await shown;
  if (!value.isString()) co_return std::nullopt;
  co_return value.asString();
}
