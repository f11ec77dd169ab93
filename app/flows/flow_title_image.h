#pragma once
// A Flow video's title drawn as a picture: the chip the video page shows over the video, rendered at three
// times its size, so that downloads and shares can carry the title in the file.

#include <QByteArray>
#include <QColor>
#include <QString>

#include <optional>

class FlowTitleImage {
 public:
  FlowTitleImage() = delete;

  static constexpr int maxTextWidth = 292;
  static constexpr int maxLines = 3;

  // PNG bytes of the title chip; none for a blank title.
  static std::optional<QByteArray> render(const QString &title, const QString &colorText);
  // The stored colour text read for the picture: the first "#" dropped, six digits made opaque, eight
  // keeping their alpha; white when it does not parse.
  static QColor color(const QString &colorText);
};
