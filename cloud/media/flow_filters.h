#pragma once
// The colour filters of Flow videos, defined once: the composer draws its previews through these
// matrices and the cloud's processing job bakes the same ones into the posted file, so what was chosen
// is what everyone sees.

#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace cloud::flow {

// 4 rows (red, green, blue, alpha) by 5 columns (the factors of R, G, B, A and an offset), over channel
// values 0 to 255, row-major.
using ColorMatrix = std::array<double, 20>;

struct FlowVideoFilter {
  QString id;     // what a video stores as `filter`
  QString label;  // shown upper-cased under the filmstrip's tile
  std::optional<ColorMatrix> matrix;  // none: the picture as it is
};

// The filters in filmstrip order, "none" first.
const QList<FlowVideoFilter> &flowVideoFilters();
// The matrix of a filter id; none for "none" and for an id outside the table.
std::optional<ColorMatrix> flowFilterMatrix(const QString &id);

// A saturation change followed by a contrast change around the middle grey, plus a brightness offset.
ColorMatrix saturationContrastMatrix(double contrast, double saturation, double brightnessOffset = 0);

// One pixel through the matrix, each channel rounded and kept within 0..255.
std::array<int, 4> applyColorMatrix(const ColorMatrix &matrix, int red, int green, int blue, int alpha);

// The ffmpeg filter that applies the matrix to every frame (alpha is not carried by the videos).
QString ffmpegColorFilter(const ColorMatrix &matrix);

}  // namespace cloud::flow
