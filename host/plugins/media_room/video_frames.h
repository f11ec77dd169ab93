#pragma once
// The pictures of one participant's camera, from the media pipeline to the views that show them.
//
// Each decoded frame is cropped, scaled and converted to the views' pixels on the pipeline's streaming
// thread, in one pass straight into the buffer a view paints from: a view that shows a picture of its
// own size only copies it. No GStreamer header comes through here.

#include <QHash>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QRect>
#include <QWidget>

#include <atomic>
#include <memory>

typedef struct _GstElement GstElement;

namespace host::media {

// The part of a source picture to take, and the size to scale it to.
struct FrameShape {
  QRect crop;
  QSize size;
  bool operator==(const FrameShape &) const = default;
};

// A picture that covers each of `views` (pixel sizes), cropped to cover and not stretched, at the scale
// of the one that needs most: a single view gets exactly its own picture; several views each find theirs
// in its centre, and all but the largest scale it down. Without views: the source as it is.
FrameShape shapeCovering(QSize source, const QList<QSize> &views);

class VideoFrames : public QObject {
  Q_OBJECT
 public:
  // UI thread: the pixel size a shown view paints at, and that it is hidden or gone.
  void want(const void *view, QSize pixels);
  void forget(const void *view);

  // Any thread.
  FrameShape shapeFor(QSize source) const;
  // A picture to fill: the buffer of the one before the latest when no view holds that any more (a new
  // buffer of a frame's size a frame costs page faults).
  QImage buffer(QSize size);
  void push(QImage picture);
  QImage latest() const;
  void clear();
  std::atomic<int> viewers{0};

 signals:
  void changed();

 private:
  mutable QMutex lock;
  QImage frame;
  QImage spare;
  QHash<const void *, QSize> wanted;
  std::atomic<bool> announced{false};
};

// An appsink that puts each raw picture it is given into `frames`, shaped for their views.
GstElement *makeFrameSink(std::shared_ptr<VideoFrames> frames);

// The picture of one participant's camera, cropped to cover the widget. A repaint copies the latest
// frame when it has the view's size; until the pipeline gives the size of a resized view, or beside a
// larger view of the same camera, Qt scales it.
class RoomVideoView : public QWidget {
 public:
  RoomVideoView(std::shared_ptr<VideoFrames> frames, QWidget *parent);
  ~RoomVideoView() override;
  const std::shared_ptr<VideoFrames> &frames() const { return pictures; }

 protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;
  void showEvent(QShowEvent *) override;
  void hideEvent(QHideEvent *) override;

 private:
  std::shared_ptr<VideoFrames> pictures;
  QSize told;  // the pixel size the frames know of this view

  QSize pixelSize() const;
  void tellSize();
  void frameChanged();
};

}  // namespace host::media
