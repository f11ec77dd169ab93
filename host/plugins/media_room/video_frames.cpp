#include "host/plugins/media_room/video_frames.h"

// GLib names a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#pragma pop_macro("signals")

#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace host::media {

FrameShape shapeCovering(QSize source, const QList<QSize> &views) {
  if (source.isEmpty()) return {};
  double scale = 0, cropWidth = 0, cropHeight = 0;
  for (const QSize &v : views) {
    if (v.isEmpty()) continue;
    const double s = std::max(double(v.width()) / source.width(), double(v.height()) / source.height());
    scale = std::max(scale, s);
    cropWidth = std::max(cropWidth, v.width() / s);
    cropHeight = std::max(cropHeight, v.height() / s);
  }
  if (scale <= 0) return {QRect(QPoint(0, 0), source), source};
  const int w = std::clamp(int(std::lround(cropWidth)), 1, source.width());
  const int h = std::clamp(int(std::lround(cropHeight)), 1, source.height());
  // Even offsets keep the crop on whole samples of subsampled chroma.
  const QRect crop(((source.width() - w) / 2) & ~1, ((source.height() - h) / 2) & ~1, w, h);
  return {crop, QSize(std::max(1, int(std::lround(cropWidth * scale))), std::max(1, int(std::lround(cropHeight * scale))))};
}

void VideoFrames::want(const void *view, QSize pixels) {
  QMutexLocker hold(&lock);
  wanted.insert(view, pixels);
}

void VideoFrames::forget(const void *view) {
  QMutexLocker hold(&lock);
  wanted.remove(view);
}

FrameShape VideoFrames::shapeFor(QSize source) const {
  QList<QSize> sizes;
  {
    QMutexLocker hold(&lock);
    sizes = wanted.values();
  }
  return shapeCovering(source, sizes);
}

QImage VideoFrames::buffer(QSize size) {
  QImage into;
  {
    QMutexLocker hold(&lock);
    into = std::exchange(spare, QImage());
  }
  // A buffer a view still paints from stays with it.
  if (into.size() != size || !into.isDetached()) into = QImage(size, QImage::Format_RGB32);
  return into;
}

void VideoFrames::push(QImage picture) {
  {
    QMutexLocker hold(&lock);
    spare = std::exchange(frame, std::move(picture));
  }
  if (!announced.exchange(true)) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          announced = false;
          Q_EMIT changed();
        },
        Qt::QueuedConnection);
  }
}

QImage VideoFrames::latest() const {
  QMutexLocker hold(&lock);
  return frame;
}

void VideoFrames::clear() {
  {
    QMutexLocker hold(&lock);
    frame = QImage();
    spare = QImage();
  }
  Q_EMIT changed();
}

namespace {

// What one appsink's streaming thread keeps between frames: the converter for the last source and shape.
struct FrameSink {
  std::shared_ptr<VideoFrames> frames;
  GstVideoConverter *converter = nullptr;
  GstVideoInfo source{};
  FrameShape shape;
  bool made = false;

  ~FrameSink() {
    if (converter) gst_video_converter_free(converter);
  }

  static GstVideoInfo infoOf(const QImage &picture) {
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_BGRx, guint(picture.width()), guint(picture.height()));
    info.stride[0] = gint(picture.bytesPerLine());
    info.size = gsize(picture.sizeInBytes());
    return info;
  }

  bool prepare(const GstVideoInfo &in, const FrameShape &wanted) {
    // (A converter that could not be made is not tried again for the same source and shape.)
    if (made && wanted == shape && gst_video_info_is_equal(&in, &source)) return converter != nullptr;
    if (converter) gst_video_converter_free(converter);
    GstVideoInfo out;
    gst_video_info_set_format(&out, GST_VIDEO_FORMAT_BGRx, guint(wanted.size.width()), guint(wanted.size.height()));
    // The converter changes neither the rate nor the interlacing.
    GST_VIDEO_INFO_FPS_N(&out) = GST_VIDEO_INFO_FPS_N(&in);
    GST_VIDEO_INFO_FPS_D(&out) = GST_VIDEO_INFO_FPS_D(&in);
    GST_VIDEO_INFO_INTERLACE_MODE(&out) = GST_VIDEO_INFO_INTERLACE_MODE(&in);
    // Bilinear, as Qt's smooth drawing was; cubic costs twice as much for no difference at a call's sizes.
    GstStructure *config = gst_structure_new(
        "GstVideoConverter", GST_VIDEO_CONVERTER_OPT_SRC_X, G_TYPE_INT, wanted.crop.x(), GST_VIDEO_CONVERTER_OPT_SRC_Y, G_TYPE_INT,
        wanted.crop.y(), GST_VIDEO_CONVERTER_OPT_SRC_WIDTH, G_TYPE_INT, wanted.crop.width(), GST_VIDEO_CONVERTER_OPT_SRC_HEIGHT,
        G_TYPE_INT, wanted.crop.height(), GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD,
        GST_VIDEO_RESAMPLER_METHOD_LINEAR, GST_VIDEO_CONVERTER_OPT_DITHER_METHOD, GST_TYPE_VIDEO_DITHER_METHOD, GST_VIDEO_DITHER_NONE,
        nullptr);
    converter = gst_video_converter_new(const_cast<GstVideoInfo *>(&in), &out, config);
    source = in;
    shape = wanted;
    made = true;
    return converter != nullptr;
  }

  void take(GstSample *sample) {
    GstVideoInfo in;
    if (!gst_video_info_from_caps(&in, gst_sample_get_caps(sample))) return;
    const FrameShape wanted = frames->shapeFor(QSize(GST_VIDEO_INFO_WIDTH(&in), GST_VIDEO_INFO_HEIGHT(&in)));
    if (wanted.size.isEmpty() || !prepare(in, wanted)) return;
    GstVideoFrame from;
    if (!gst_video_frame_map(&from, &in, gst_sample_get_buffer(sample), GST_MAP_READ)) return;
    QImage picture = frames->buffer(wanted.size);
    if (!picture.isNull()) {
      GstVideoInfo outInfo = infoOf(picture);
      // The converter writes straight into the picture's pixels.
      GstBuffer *wrapped = gst_buffer_new_wrapped_full(GstMemoryFlags(0), picture.bits(), gsize(picture.sizeInBytes()), 0,
                                                       gsize(picture.sizeInBytes()), nullptr, nullptr);
      GstVideoFrame to;
      const bool mapped = gst_video_frame_map(&to, &outInfo, wrapped, GST_MAP_WRITE);
      if (mapped) {
        gst_video_converter_frame(converter, &from, &to);
        gst_video_frame_unmap(&to);
      }
      gst_buffer_unref(wrapped);
      if (mapped) frames->push(std::move(picture));
    }
    gst_video_frame_unmap(&from);
  }
};

GstFlowReturn frameArrived(GstAppSink *appsink, gpointer data) {
  auto *sink = static_cast<FrameSink *>(data);
  GstSample *sample = gst_app_sink_pull_sample(appsink);
  if (!sample) return GST_FLOW_OK;
  if (sink->frames && sink->frames->viewers > 0) sink->take(sample);
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

void freeSink(gpointer data) { delete static_cast<FrameSink *>(data); }

// Draws `frame` over `area`, cropped to cover it.
void drawCovering(QPainter &painter, const QRectF &area, const QImage &frame) {
  const double scale = std::max(area.width() / frame.width(), area.height() / frame.height());
  const QSizeF shown(area.width() / scale, area.height() / scale);
  const QRectF source((frame.width() - shown.width()) / 2, (frame.height() - shown.height()) / 2, shown.width(), shown.height());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(area, frame, source);
}

}  // namespace

GstElement *makeFrameSink(std::shared_ptr<VideoFrames> frames) {
  GstElement *sink = gst_element_factory_make("appsink", nullptr);
  if (!sink) return nullptr;
  g_object_set(sink, "sync", FALSE, "max-buffers", 1, "drop", TRUE, "emit-signals", FALSE, nullptr);
  // The decoder's and the camera's own formats: the converter reads them as they come.
  GstCaps *caps = gst_caps_from_string("video/x-raw,format=(string){I420,YV12,NV12,NV21,Y42B,Y444,BGRx,BGRA,RGBx,RGBA,YUY2,UYVY}");
  g_object_set(sink, "caps", caps, nullptr);
  gst_caps_unref(caps);
  GstAppSinkCallbacks callbacks{};
  callbacks.new_sample = frameArrived;
  auto *state = new FrameSink;
  state->frames = std::move(frames);
  gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, state, freeSink);
  return sink;
}

RoomVideoView::RoomVideoView(std::shared_ptr<VideoFrames> f, QWidget *parent) : QWidget(parent), pictures(std::move(f)) {
  ++pictures->viewers;
  QObject::connect(pictures.get(), &VideoFrames::changed, this, [this] { frameChanged(); });
}

RoomVideoView::~RoomVideoView() {
  pictures->forget(this);
  --pictures->viewers;
}

QSize RoomVideoView::pixelSize() const { return (QSizeF(size()) * devicePixelRatioF()).toSize(); }

void RoomVideoView::tellSize() {
  told = pixelSize();
  pictures->want(this, told);
}

void RoomVideoView::paintEvent(QPaintEvent *event) {
  const QImage frame = pictures->latest();
  if (frame.isNull() || width() <= 0 || height() <= 0) return;
  QPainter painter(this);
  if (frame.size() == pixelSize()) {
    // Only the rows asked for, in bands of a few dozen device rows: a larger copy the raster engine
    // would share out over Qt's thread pool, whose wake-ups cost more than the copy.
    const double ratio = devicePixelRatioF();
    const QRect dirty = event->rect() & rect();
    const int band = std::max(1, int(40 / ratio));
    for (int top = dirty.top(); top <= dirty.bottom(); top += band) {
      const QRectF target(0, top, width(), std::min(band, dirty.bottom() + 1 - top));
      painter.drawImage(target, frame, QRectF(0, target.top() * ratio, frame.width(), target.height() * ratio));
    }
    return;
  }
  drawCovering(painter, QRectF(rect()), frame);
  if (told != pixelSize()) tellSize();  // the screen's pixel ratio changed
}

void RoomVideoView::resizeEvent(QResizeEvent *) {
  if (isVisible()) tellSize();
}

void RoomVideoView::showEvent(QShowEvent *) { tellSize(); }

void RoomVideoView::hideEvent(QHideEvent *) {
  pictures->forget(this);
  told = QSize();
}

void RoomVideoView::frameChanged() {
  // A picture covers the whole view: what lies under it need not be painted again for every frame.
  const bool covered = !pictures->latest().isNull();
  if (covered != testAttribute(Qt::WA_OpaquePaintEvent)) setAttribute(Qt::WA_OpaquePaintEvent, covered);
  update();
}

}  // namespace host::media
