// A camera's pictures from a pipeline to the call's video views: each frame is cropped to cover the views
// and scaled to their size in the pipeline, and follows them as they are resized, shown and hidden.
#include <QTest>
#include <QWidget>

#include <memory>

#include "host/plugins/media_room/video_frames.h"
#include "support/test_main.h"
#include "support/wait.h"

// GLib names a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gst/gst.h>
#pragma pop_macro("signals")

using host::media::FrameShape;
using host::media::RoomVideoView;
using host::media::VideoFrames;

namespace {

// The colour bars' hues (75 % bars, from the left: grey, yellow, cyan, green, magenta, red, blue).
enum class BarHue { grey, cyan, green, magenta, blue, other };

BarHue hueOf(QRgb c) {
  const auto high = [](int v) { return v > 140; };
  const auto low = [](int v) { return v < 60; };
  const int r = qRed(c), g = qGreen(c), b = qBlue(c);
  if (high(r) && high(g) && high(b)) return BarHue::grey;
  if (low(r) && high(g) && high(b)) return BarHue::cyan;
  if (low(r) && high(g) && low(b)) return BarHue::green;
  if (high(r) && low(g) && high(b)) return BarHue::magenta;
  if (low(r) && low(g) && high(b)) return BarHue::blue;
  return BarHue::other;
}

// Left edge, middle and right edge of a picture, a little below its top (within the bars).
QList<BarHue> huesAcross(const QImage &picture) {
  const int y = picture.height() / 8;
  return {hueOf(picture.pixel(2, y)), hueOf(picture.pixel(picture.width() / 2, y)), hueOf(picture.pixel(picture.width() - 3, y))};
}

bool opaque(const QImage &picture) {
  for (int y = 0; y < picture.height(); y += 7) {
    const auto *line = reinterpret_cast<const quint32 *>(picture.constScanLine(y));
    for (int x = 0; x < picture.width(); x += 5)
      if ((line[x] >> 24) != 0xff) return false;
  }
  return true;
}

// Live colour bars of 640 by 360 into `frames`, through the facility's own sink.
class BarsPipeline {
 public:
  explicit BarsPipeline(std::shared_ptr<VideoFrames> frames) {
    gst_init(nullptr, nullptr);
    pipeline = gst_parse_launch(
        "videotestsrc is-live=true pattern=smpte ! video/x-raw,format=I420,width=640,height=360,framerate=30/1 ! "
        "capsfilter name=last",
        nullptr);
    GstElement *sink = host::media::makeFrameSink(std::move(frames));
    GstElement *last = gst_bin_get_by_name(GST_BIN(pipeline), "last");
    gst_bin_add(GST_BIN(pipeline), sink);
    gst_element_link(last, sink);
    gst_object_unref(last);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
  }
  ~BarsPipeline() {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }

 private:
  GstElement *pipeline = nullptr;
};

}  // namespace

class VideoFramesTest : public QObject {
  Q_OBJECT
 private slots:
  void aShapeCoversEveryView_data() {
    QTest::addColumn<QList<QSize>>("views");
    QTest::addColumn<QRect>("crop");
    QTest::addColumn<QSize>("size");
    const QSize full(640, 360);
    QTest::newRow("no view: the source as it is") << QList<QSize>{} << QRect(QPoint(0, 0), full) << full;
    QTest::newRow("a tall view: the middle, full height") << QList<QSize>{{480, 820}} << QRect(214, 0, 211, 360) << QSize(480, 820);
    QTest::newRow("a view wider than the source: the middle rows")
        << QList<QSize>{{320, 90}} << QRect(0, 90, 640, 180) << QSize(320, 90);
    QTest::newRow("smaller than the source, same shape") << QList<QSize>{{160, 90}} << QRect(QPoint(0, 0), full) << QSize(160, 90);
    QTest::newRow("two of one shape: the larger") << QList<QSize>{{100, 140}, {200, 280}} << QRect(190, 0, 257, 360)
                                                   << QSize(200, 280);
    QTest::newRow("a tall and a wide view: all of both, at the tall one's scale")
        << QList<QSize>{{480, 820}, {160, 45}} << QRect(QPoint(0, 0), full) << QSize(1458, 820);
  }
  void aShapeCoversEveryView() {
    QFETCH(QList<QSize>, views);
    QFETCH(QRect, crop);
    QFETCH(QSize, size);
    const FrameShape shape = host::media::shapeCovering(QSize(640, 360), views);
    QCOMPARE(shape.crop, crop);
    QCOMPARE(shape.size, size);
  }

  void viewsGetPicturesOfTheirSizeCroppedToCover() {
    auto frames = std::make_shared<VideoFrames>();
    RoomVideoView tall(frames, nullptr);
    tall.resize(90, 160);
    tall.show();
    BarsPipeline bars(frames);
    const auto pixels = [](QWidget &view) { return (QSizeF(view.size()) * view.devicePixelRatioF()).toSize(); };

    // The pipeline's picture is the view's: the middle bars, not all seven squeezed in.
    TRY_COMPARE(frames->latest().size(), pixels(tall));
    const QList<BarHue> middle{BarHue::cyan, BarHue::green, BarHue::magenta};
    QCOMPARE(huesAcross(frames->latest()), middle);
    QVERIFY(opaque(frames->latest()));
    QCOMPARE(huesAcross(tall.grab().toImage()), middle);

    // Resized wider than the source: the next pictures have the new size and show every bar.
    tall.resize(320, 90);
    TRY_COMPARE(frames->latest().size(), pixels(tall));
    const QList<BarHue> all{BarHue::grey, BarHue::green, BarHue::blue};
    QCOMPARE(huesAcross(frames->latest()), all);
    QCOMPARE(huesAcross(tall.grab().toImage()), all);

    // A second, smaller view of the same shape scales the larger one's picture down; once the larger is
    // hidden the pictures shrink to the smaller one's size.
    RoomVideoView small(frames, nullptr);
    small.resize(160, 45);
    small.show();
    QTest::qWait(200);
    QCOMPARE(frames->latest().size(), pixels(tall));
    QCOMPARE(huesAcross(small.grab().toImage()), all);
    tall.hide();
    TRY_COMPARE(frames->latest().size(), pixels(small));
    QCOMPARE(huesAcross(small.grab().toImage()), all);

    // A tall view beside the wide one: each still shows its own crop of the same pictures.
    RoomVideoView portrait(frames, nullptr);
    portrait.resize(90, 160);
    portrait.show();
    TRY_COMPARE(frames->latest().size(), host::media::shapeCovering({640, 360}, {pixels(portrait), pixels(small)}).size);
    QCOMPARE(huesAcross(portrait.grab().toImage()), middle);
    QCOMPARE(huesAcross(small.grab().toImage()), all);
  }
};

TALVIK_TEST(VideoFramesTest)
#include "tst_video_frames.moc"
