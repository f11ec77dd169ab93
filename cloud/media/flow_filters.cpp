/*
 * Turns each named filter into a 4 by 5 matrix and applies one in two ways: by arithmetic on a
 * single pixel, or as the text of an ffmpeg filter. Both read a row's factors and offset at the
 * same positions, so a change of layout must reach both as well as the builders.
 */
#include "cloud/media/flow_filters.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace cloud::flow {

namespace {

ColorMatrix perChannel(double rf, double ro, double gf, double go, double bf, double bo) {
  return {rf, 0, 0, 0, ro,  //
          0, gf, 0, 0, go,  //
          0, 0, bf, 0, bo,  //
          0, 0, 0, 1, 0};
}

// A number as ffmpeg's expressions read it: plain decimal, no exponent.
QString num(double v) { return QString::number(v, 'f', 6); }

}  // namespace

ColorMatrix saturationContrastMatrix(double c, double s, double brightnessOffset) {
  // The luminance weights of the SVG saturate operation.
  const double sr = 0.213 * (1 - s), sg = 0.715 * (1 - s), sb = 0.072 * (1 - s);
  // The first term keeps middle grey in place: with c = 1.1 it is -12.8, and 1.1 * 128 - 12.8
  // gives 128 again.
  const double t = (1 - c) * 128 + brightnessOffset;
  // Leaving c aside, each colour row adds up to 1, because sr + sg + sb = 1 - s, so greys stay
  // neutral. With s = 0 the three rows are equal and the picture turns grey.
  return {c * (sr + s), c * sg,       c * sb,       0, t,  //
          c * sr,       c * (sg + s), c * sb,       0, t,  //
          c * sr,       c * sg,       c * (sb + s), 0, t,  //
          0,            0,            0,            1, 0};
}

const QList<FlowVideoFilter> &flowVideoFilters() {
  static const QList<FlowVideoFilter> filters{
      {u"none"_s, u"Original"_s, std::nullopt},
      {u"vivid"_s, u"Vivid"_s, saturationContrastMatrix(1.1, 1.4)},
      {u"warm"_s, u"Warm"_s, perChannel(1.12, 10, 1.02, 2, 0.88, -10)},
      {u"cool"_s, u"Cool"_s, perChannel(0.9, -8, 1, 0, 1.14, 10)},
      {u"bw"_s, u"B&W"_s, saturationContrastMatrix(1.15, 0)},
      {u"vintage"_s, u"Vintage"_s,
       ColorMatrix{0.85, 0.1, 0.05, 0, 12,  //
                   0.05, 0.8, 0.05, 0, 6,   //
                   0.05, 0.1, 0.65, 0, -8,  //
                   0, 0, 0, 1, 0}},
      {u"dramatic"_s, u"Dramatic"_s, saturationContrastMatrix(1.35, 0.85, -10)},
      {u"soft"_s, u"Soft"_s, saturationContrastMatrix(0.9, 1.05, 12)},
  };
  return filters;
}

std::optional<ColorMatrix> flowFilterMatrix(const QString &id) {
  for (const FlowVideoFilter &f : flowVideoFilters())
    if (f.id == id) return f.matrix;
  return std::nullopt;
}

std::array<int, 4> applyColorMatrix(const ColorMatrix &m, int r, int g, int b, int a) {
  std::array<int, 4> out{};
  for (int row = 0; row < 4; ++row) {
    const double *k = m.data() + row * 5;
    const double v = k[0] * r + k[1] * g + k[2] * b + k[3] * a + k[4];
    out[size_t(row)] = std::clamp(int(std::lround(v)), 0, 255);
  }
  return out;
}

QString ffmpegColorFilter(const ColorMatrix &m) {
  // geq works on planar RGB when given r, g and b expressions; each output is clipped as drawing does.
  const auto channel = [&m](int row) {
    const double *k = m.data() + row * 5;
    // k[3] is left out, so this agrees with applyColorMatrix as long as the colour rows have an
    // alpha factor of 0, as in the table. The single quotes keep ffmpeg from reading the commas
    // inside clip() as separators between filters.
    return u"'clip(%1*r(X,Y)+%2*g(X,Y)+%3*b(X,Y)+%4,0,255)'"_s.arg(num(k[0]), num(k[1]), num(k[2]), num(k[4]));
  };
  return u"geq=r=%1:g=%2:b=%3"_s.arg(channel(0), channel(1), channel(2));
}

}  // namespace cloud::flow
