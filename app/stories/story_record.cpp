/*
 * Turns a stored status document into a StoryRecord and decides how a text status looks. Reading
 * forgives missing texts but throws on malformed counts, so a caller gets a whole record or none.
 * For the look, statusTextStyle joins three things: the size the text's length allows, the font
 * preset applied to that size, and a weight cap from the same length. The presets are shared lists
 * built on first use and handed out by reference.
 */
#include "app/stories/story_record.h"

#include <algorithm>

#include "cloud/firestore/firestore.h"
#include "kit/clock.h"
#include "kit/errors.h"
#include "kit/text.h"

using namespace Qt::StringLiterals;

namespace {

QString storyTextOf(const kit::Map &data, const QString &key, const QString &fallback = {}) {
  const kit::Value &v = data.value(key);
  return v.isNull() ? fallback : v.asString(fallback);
}

// A count the backend keeps: a number, truncated; absent is 0; anything else is a broken document.
qint64 storyCountOf(const kit::Map &data, const QString &key) {
  const kit::Value &v = data.value(key);
  if (v.isNull()) return 0;
  if (!v.isNumber()) throw kit::FormatError(u"Status field %1 is not a number."_s.arg(key));
  return v.isInt() ? v.toInt() : qint64(v.toDouble());
}

}  // namespace

StoryRecord StoryRecord::fromDoc(const cloud::DocumentSnapshot &doc, bool viewedByMe) {
  return fromMap(doc.id(), doc.data(), viewedByMe);
}

StoryRecord StoryRecord::fromMap(const QString &id, const kit::Map &data, bool viewedByMe) {
  // All the number checks throw kit::FormatError, so callers of fromDoc and fromMap must expect it
  // even for fields the record does not hold.
  storyCountOf(data, u"mediaSize"_s);  // not kept, but a broken one fails the read like the others
  const kit::Value &reactions = data.value(u"reactionCounts"_s);
  // An absent map is accepted, but one with a single non-numeric entry rejects the whole status.
  if (!reactions.isNull()) {
    if (!reactions.isMap()) throw kit::FormatError(u"Status field reactionCounts is not a map."_s);
    for (const auto &e : reactions.toMap())
      if (!e.value.isNumber()) throw kit::FormatError(u"Status field reactionCounts is not a map of numbers."_s);
  }
  StoryRecord r;
  r.id = id;
  r.ownerId = storyTextOf(data, u"ownerId"_s);
  r.ownerName = storyTextOf(data, u"ownerName"_s);
  r.ownerPhotoUrl = storyTextOf(data, u"ownerPhotoUrl"_s);
  r.text = storyTextOf(data, u"text"_s);
  r.mediaUrl = storyTextOf(data, u"mediaUrl"_s);
  r.mediaPath = storyTextOf(data, u"mediaPath"_s);
  r.mediaContentType = storyTextOf(data, u"mediaContentType"_s);
  r.mediaPreviewBase64 = storyTextOf(data, u"mediaPreviewBase64"_s);
  r.backgroundColor = storyTextOf(data, u"backgroundColor"_s, u"#075E54"_s);
  r.backgroundColor2 = storyTextOf(data, u"backgroundColor2"_s);
  r.createdAt = storyTextOf(data, u"createdAt"_s);
  r.viewCount = storyCountOf(data, u"viewCount"_s);
  r.viewedByMe = viewedByMe;
  r.textAlign = storyTextOf(data, u"textAlign"_s, u"center"_s);
  r.fontStyle = storyTextOf(data, u"fontStyle"_s, u"classic"_s);
  // Reposting needs an explicit true: a false value and an empty result both compare unequal, so
  // in doubt it stays off.
  r.allowRepost = data.value(u"allowRepost"_s).optBool() == std::optional<bool>(true);
  r.repostCount = storyCountOf(data, u"repostCount"_s);
  r.repostOfStoryId = storyTextOf(data, u"repostOfStoryId"_s);
  r.repostOfOwnerName = storyTextOf(data, u"repostOfOwnerName"_s);
  return r;
}

// Content types are case-insensitive, so "Image/JPEG" counts as an image too.
bool StoryRecord::isImage() const { return mediaContentType.toLower().startsWith(u"image/"_s); }
bool StoryRecord::isVideo() const { return mediaContentType.toLower().startsWith(u"video/"_s); }

bool StoryRecord::hasMedia() const {
  // An address of blanks counts as none, while an inline preview is enough by itself. Without an
  // image or video content type neither helps.
  return (isImage() || isVideo()) && (!mediaUrl.trimmed().isEmpty() || !mediaPreviewBase64.isEmpty());
}

QDateTime StoryRecord::createdDate() const {
  const std::optional<QDateTime> at = kit::parseIso(createdAt);
  // With an unreadable time each call returns the current moment, so two calls can differ; keep
  // the result where it must stay stable.
  return at && at->isValid() ? at->toLocalTime() : kit::Clock::now();
}

// ---- Presets ----

const QList<StoryBackgroundPreset> &storyBackgroundPresets() {
  static const QList<StoryBackgroundPreset> presets{
      {QColor(0x00405C), QColor(0x007AAE)}, {QColor(0x0B3C6B), QColor(0x2563A8)}, {QColor(0x14532D), QColor(0x277A4B)},
      {QColor(0x3B0764), QColor(0x7E22CE)}, {QColor(0x7C2D12), QColor(0xC2410C)}, {QColor(0x831843), QColor(0xBE185D)},
      {QColor(0x0F3D3E), QColor(0x0E7490)}, {QColor(0x1E1B4B), QColor(0x4338CA)}, {QColor(0x4A044E), QColor(0x9D174D)},
      {QColor(0x78350F), QColor(0xB45309)}, {QColor(0x0C4A6E), QColor(0x0369A1)}, {QColor(0x111827), QColor(0x374151)}};
  return presets;
}

QString storyColorKey(const QColor &color) { return color.name(QColor::HexRgb).toLower(); }

// A QFont carries no colour, line height or shadow, so whoever draws the words must apply those
// from the style separately.
QFont StoryTextStyle::font() const {
  QFont f;
  if (!family.isEmpty()) {
    f.setFamily(family);
    f.setStyleHint(QFont::Monospace);
  }
  // Pixel sizes are whole and must be above zero: 28 in the mono preset is 22.96 and becomes 23,
  // and a tiny size becomes 1.
  f.setPixelSize(std::max(1, qRound(fontSize)));
  f.setWeight(QFont::Weight(weight));
  f.setItalic(italic);
  if (letterSpacing != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
  return f;
}

namespace {

StoryTextStyle storyPresetStyle(double size, int weight, double lineHeight, const QColor &color) {
  StoryTextStyle s;
  s.fontSize = size;
  s.weight = weight;
  s.lineHeight = lineHeight;
  s.color = color;
  // The alpha 0x73 is 115 of 255, a shadow of about 45 % black. It is the same for each preset,
  // whatever the text colour.
  s.shadowColor = QColor(0, 0, 0, 0x73);
  s.shadowOffset = QPointF(0, 2);
  s.shadowBlur = 14;
  return s;
}

}  // namespace

const QList<StoryFontPreset> &storyFontPresets() {
  // "classic" must stay first, because storyFontPresetById falls back to the first entry. The ids
  // are compared with the stored fontStyle, so renaming one sends existing statuses to that
  // fallback.
  static const QList<StoryFontPreset> presets{
      {u"classic"_s, u"Classic"_s, [](double base, const QColor &c) { return storyPresetStyle(base, 800, 1.25, c); }},
      {u"bold"_s, u"Bold"_s,
       [](double base, const QColor &c) {
         StoryTextStyle s = storyPresetStyle(base * 1.05, 900, 1.15, c);
         s.letterSpacing = 0.2;
         return s;
       }},
      {u"elegant"_s, u"Elegant"_s,
       [](double base, const QColor &c) {
         StoryTextStyle s = storyPresetStyle(base * 0.95, 600, 1.35, c);
         s.italic = true;
         return s;
       }},
      {u"mono"_s, u"Mono"_s, [](double base, const QColor &c) {
         StoryTextStyle s = storyPresetStyle(base * 0.82, 700, 1.3, c);
         s.letterSpacing = -0.3;
         s.family = u"monospace"_s;
         return s;
       }}};
  return presets;
}

const StoryFontPreset &storyFontPresetById(const QString &id) {
  for (const StoryFontPreset &p : storyFontPresets())
    if (p.id == id) return p;
  return storyFontPresets().first();
}

QString storyTextAlignToKey(Qt::Alignment alignment) {
  // The mask drops vertical flags, so left combined with a vertical centring is still "left";
  // justified text is stored as "center".
  switch (alignment & Qt::AlignHorizontal_Mask) {
    case Qt::AlignLeft: return u"left"_s;
    case Qt::AlignRight: return u"right"_s;
    default: return u"center"_s;
  }
}

// The match is exact, so "Left" with a capital is centred like an unknown key.
Qt::Alignment storyTextAlignFromKey(const QString &key) {
  if (key == u"left"_s) return Qt::AlignLeft;
  if (key == u"right"_s) return Qt::AlignRight;
  return Qt::AlignHCenter;
}

double statusFontSizeFor(const QString &text, double base) {
  // Counting graphemes makes an emoji built from several code points one character. The limits are
  // inclusive: with base 28, 60 characters keep 28 and 61 drop to 22.96.
  const qsizetype n = kit::text::graphemeCount(text);
  if (n <= 60) return base;
  if (n <= 140) return base * 0.82;
  if (n <= 280) return base * 0.68;
  if (n <= 500) return base * 0.56;
  if (n <= 750) return base * 0.48;
  return base * 0.42;
}

// The steps at 280, 500 and 750 match those of statusFontSizeFor, so above 280 characters the
// words get lighter just where they get smaller.
int statusFontWeightCapFor(const QString &text) {
  const qsizetype n = kit::text::graphemeCount(text);
  if (n <= 280) return 900;
  if (n <= 500) return 800;
  if (n <= 750) return 700;
  return 600;
}

StoryTextStyle statusTextStyle(const QString &fontStyle, const QString &text, double baseSize, const QColor &color) {
  // The length factor comes before the preset's own: "bold" at base 28 with 300 characters is 28 *
  // 0.56 * 1.05 = 16.46, and its weight falls from 900 to the cap of 800. "elegant" at 600 is not
  // lightened at any length.
  StoryTextStyle s = storyFontPresetById(fontStyle).style(statusFontSizeFor(text, baseSize), color);
  s.weight = story::capWeight(s.weight, statusFontWeightCapFor(text));
  return s;
}

namespace story {

int capWeight(int weight, int cap) { return std::min(weight, cap); }

bool isLongStatus(const QString &text) { return kit::text::graphemeCount(text) > 220; }

std::optional<QByteArray> decodePreview(const QString &value) {
  if (value.isEmpty()) return std::nullopt;
  // Strict decoding fails on a foreign character, where the default would skip it and return
  // damaged bytes. Characters outside Latin-1 become "?", which is not in the base64 alphabet, so
  // they fail as well.
  const auto decoded = QByteArray::fromBase64Encoding(value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return *decoded;
}

}  // namespace story
