#include "app/stories/story_page_layout.h"

#include <algorithm>
#include <cmath>

#include "kit/text.h"

using namespace Qt::StringLiterals;

namespace story {

bool isCompactPage(const QSizeF &page) { return page.width() < 380 || page.height() < 640; }

TextPlacement textPlacement(const QSizeF &page, bool hasMedia, bool longText) {
  TextPlacement p;
  p.compact = isCompactPage(page);
  const qreal side = p.compact ? 16 : 32;
  const qreal bottom = hasMedia ? (p.compact ? 78 : 92) : 32;
  p.margin = QMarginsF(side, 32, side, bottom);
  p.boxed = hasMedia || longText;
  p.padding = p.boxed ? (p.compact ? 12 : 16) : 0;
  p.maxWidth = page.width() - (p.compact ? 24 : 80);
  p.maxHeight = page.height() * (hasMedia ? 0.45 : 0.7);
  p.fontSize = hasMedia ? (p.compact ? 17 : 20) : 28;
  p.atBottom = hasMedia;
  return p;
}

int durationMsFor(const QString &text) {
  const qsizetype n = kit::text::graphemeCount(text);
  if (n <= 80) return 5000;
  const qsizetype seconds = (n + 44) / 45 + 5;
  return int(std::clamp<qsizetype>(seconds, 5, 20) * 1000);
}

PageTurn pageTurn(qreal position, int index) {
  PageTurn turn;
  turn.t = std::clamp(position - index, qreal(-1), qreal(1));
  if (turn.t == 0) return turn;
  turn.angle = 1.25 * turn.t;
  turn.depth = 90 * std::abs(turn.t);
  turn.pivotRight = turn.t > 0;
  turn.washOpacity = 0.5 * std::abs(turn.t);
  return turn;
}

qreal segmentFill(int i, int active, qreal progress) {
  if (i < active) return 1;
  if (i > active) return 0;
  return std::clamp(progress, qreal(0), qreal(1));
}

QString viewCountText(qint64 views) { return views == 1 ? u"1 view"_s : QString::number(views) + u" views"_s; }

namespace {
struct StoryPreset {
  QString id, label;
  qreal scale;
  int weight;
  bool italic;
  qreal lineHeight, letterSpacing;
  QString family;
};
const QList<StoryPreset> &storyPresets() {
  static const QList<StoryPreset> presets{
      {u"classic"_s, u"Classic"_s, 1.0, 800, false, 1.25, 0, {}},
      {u"bold"_s, u"Bold"_s, 1.05, 900, false, 1.15, 0.2, {}},
      {u"elegant"_s, u"Elegant"_s, 0.95, 600, true, 1.35, 0, {}},
      {u"mono"_s, u"Mono"_s, 0.82, 700, false, 1.3, -0.3, u"monospace"_s}};
  return presets;
}
const StoryPreset &storyPresetOf(const QString &id) {
  for (const StoryPreset &p : storyPresets())
    if (p.id == id) return p;
  return storyPresets().front();
}
qreal storyLengthScale(qsizetype n) {
  if (n <= 60) return 1;
  if (n <= 140) return 0.82;
  if (n <= 280) return 0.68;
  if (n <= 500) return 0.56;
  if (n <= 750) return 0.48;
  return 0.42;
}
int storyWeightCap(qsizetype n) {
  if (n <= 280) return 900;
  if (n <= 500) return 800;
  if (n <= 750) return 700;
  return 600;
}
}  // namespace

QFont TextLook::font() const {
  QFont f;
  if (!family.isEmpty()) {
    f.setFamily(family);
    f.setStyleHint(QFont::Monospace);
  }
  f.setPixelSize(std::max(1, int(std::lround(size))));
  f.setWeight(QFont::Weight(weight));
  f.setItalic(italic);
  if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return f;
}

TextLook textLook(const QString &fontStyle, qreal baseSize, const QString &text) {
  const StoryPreset &p = storyPresetOf(fontStyle);
  const qsizetype n = kit::text::graphemeCount(text);
  TextLook look;
  look.family = p.family;
  look.size = baseSize * storyLengthScale(n) * p.scale;
  look.weight = std::min(p.weight, storyWeightCap(n));
  look.italic = p.italic;
  look.lineHeight = p.lineHeight;
  look.letterSpacing = p.letterSpacing;
  return look;
}

QString fontLabel(const QString &fontStyle) { return storyPresetOf(fontStyle).label; }

const QStringList &fontIds() {
  static const QStringList ids = [] {
    QStringList out;
    for (const StoryPreset &p : storyPresets()) out << p.id;
    return out;
  }();
  return ids;
}

const QList<std::pair<QColor, QColor>> &backgrounds() {
  static const QList<std::pair<QColor, QColor>> pairs{
      {QColor(0xFF00405C), QColor(0xFF007AAE)}, {QColor(0xFF0B3C6B), QColor(0xFF2563A8)},
      {QColor(0xFF14532D), QColor(0xFF277A4B)}, {QColor(0xFF3B0764), QColor(0xFF7E22CE)},
      {QColor(0xFF7C2D12), QColor(0xFFC2410C)}, {QColor(0xFF831843), QColor(0xFFBE185D)},
      {QColor(0xFF0F3D3E), QColor(0xFF0E7490)}, {QColor(0xFF1E1B4B), QColor(0xFF4338CA)},
      {QColor(0xFF4A044E), QColor(0xFF9D174D)}, {QColor(0xFF78350F), QColor(0xFFB45309)},
      {QColor(0xFF0C4A6E), QColor(0xFF0369A1)}, {QColor(0xFF111827), QColor(0xFF374151)}};
  return pairs;
}

QString colorToHex(const QColor &color) {
  return u"#"_s + QString::asprintf("%02x%02x%02x", color.red(), color.green(), color.blue());
}

QString extensionFromName(const QString &name) {
  const QStringList parts = name.split(u'.');
  if (parts.size() < 2) return u"mp4"_s;
  QString ext;
  for (const QChar c : parts.last())
    if (c.unicode() < 128 && c.isLetterOrNumber()) ext += c;
  return ext.isEmpty() ? u"mp4"_s : ext;
}

}  // namespace story
