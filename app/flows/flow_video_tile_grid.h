#pragma once
// A person's or a business's Flow videos as a profile section: a header with how many there are and
// their total views, over a three-column grid of portrait tiles (preview, view count, price chip). A
// tap opens the viewer on that video with the whole list. Without videos it takes no room at all.

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

#include "app/flows/explore_video_record.h"
#include "kit/stream.h"

class QLabel;
class FlowVideoTiles;

// What one tile shows, beside its picture.
struct FlowVideoTileFace {
  QString views;         // the compact view count after the play arrow; empty for no views
  QString price;         // the price chip; empty when the video has no price
  bool hasPreview = false;
  QString missingTitle;  // over the brand fill when there is no preview; empty: the camera icon
};

class FlowVideoTileGrid : public QWidget {
  Q_OBJECT
 public:
  // Shows `videos` when given, otherwise the owner's own active videos.
  explicit FlowVideoTileGrid(QString ownerId, std::optional<kit::Stream<QList<ExploreVideoRecord>>> videos = std::nullopt,
                             QWidget *parent = nullptr);

  // 999, 1.0K, 12K, 1000K, 2.5M.
  static QString compactViews(qint64 n);
  static FlowVideoTileFace faceOf(const ExploreVideoRecord &record);

  const QList<ExploreVideoRecord> &videos() const { return shown; }
  QString summary() const;  // "3 · 1.2K views"
  QWidget *tilesView() const;
  QRect tileRect(int index) const;  // in tilesView()
  // What a tap on tile `index` does.
  void open(int index);

 private:
  void present(QList<ExploreVideoRecord> list);

  QString owner;
  QList<ExploreVideoRecord> shown;
  kit::Subscription live;
  QWidget *header = nullptr;
  QLabel *summaryLabel = nullptr;
  FlowVideoTiles *tiles = nullptr;
};
