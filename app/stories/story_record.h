#pragma once
// One status (userStories/{id}) as every screen of the stories feature reads it, one person of an
// owner's audience, and the presets that decide how a text status looks.
//
// Counters, the end of a status and who may see it are the backend's; the record only reads them.

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>

#include <functional>
#include <optional>

#include "kit/value.h"

namespace cloud {
class DocumentSnapshot;
}

struct StoryRecord {
  QString id{};
  QString ownerId{};
  QString ownerName{};
  QString ownerPhotoUrl{};
  QString text{};  // the words of a text status, or the caption of a photo or video
  QString mediaUrl{};
  QString mediaPath{};
  QString mediaContentType{};
  QString mediaPreviewBase64{};
  QString backgroundColor = QStringLiteral("#075E54");
  QString backgroundColor2{};  // "" for a flat colour
  QString createdAt{};         // ISO-8601 text: UTC with "Z", or local time without a zone in older statuses
  qint64 viewCount = 0;
  bool viewedByMe = false;  // the signed-in user has a views document on it
  QString textAlign = QStringLiteral("center");
  QString fontStyle = QStringLiteral("classic");
  bool allowRepost = false;
  qint64 repostCount = 0;
  QString repostOfStoryId{};
  QString repostOfOwnerName{};

  // Reads every field tolerantly (absent or null takes the default, other values their text form);
  // throws kit::FormatError when a count is not a number or `reactionCounts` is not a map of numbers.
  static StoryRecord fromDoc(const cloud::DocumentSnapshot &doc, bool viewedByMe);
  static StoryRecord fromMap(const QString &id, const kit::Map &data, bool viewedByMe);

  bool isImage() const;
  bool isVideo() const;
  // A photo or video with something to show: its address or its inline preview.
  bool hasMedia() const;
  bool isRepost() const { return !repostOfStoryId.isEmpty(); }
  // createdAt as a local time; now when it cannot be read.
  QDateTime createdDate() const;

  bool operator==(const StoryRecord &) const = default;
};

// One person in the owner's audience list: who viewed or reacted, newest first.
struct StoryAudienceEntry {
  QString uid{};
  QString name{};  // never empty
  QString photoUrl{};
  std::optional<QString> reactionType{};
  QString at{};  // the view time, or the reaction time without a view
  bool reacted() const { return reactionType && !reactionType->isEmpty(); }
  bool operator==(const StoryAudienceEntry &) const = default;
};

// ---- Presets of text statuses ----

struct StoryBackgroundPreset {
  QColor first;
  QColor second;
};
// The twelve colour pairs the composer offers, its default first.
const QList<StoryBackgroundPreset> &storyBackgroundPresets();
// How a colour is stored: "#" and six lower-case hexadecimal digits.
QString storyColorKey(const QColor &color);

// A text style a font preset gives for a base size and colour.
struct StoryTextStyle {
  double fontSize = 0;
  int weight = 400;  // 100 ... 900
  bool italic = false;
  double letterSpacing = 0;
  double lineHeight = 1;  // times the font size
  QString family;         // empty: the theme's
  QColor color;
  QColor shadowColor;
  QPointF shadowOffset;
  double shadowBlur = 0;
  QFont font() const;
};

struct StoryFontPreset {
  QString id;  // the stored fontStyle
  QString label;
  std::function<StoryTextStyle(double baseSize, const QColor &color)> style;
};
const QList<StoryFontPreset> &storyFontPresets();
// The preset of exactly that id, else "classic".
const StoryFontPreset &storyFontPresetById(const QString &id);

// "left", "center" or "right"; any other alignment is "center".
QString storyTextAlignToKey(Qt::Alignment alignment);
Qt::Alignment storyTextAlignFromKey(const QString &key);

// Size and heaviest weight of a text status's words, by its length in user-perceived characters.
double statusFontSizeFor(const QString &text, double baseSize);
int statusFontWeightCapFor(const QString &text);
// The style of a status's words: its preset at the size and heaviest weight its length allows.
StoryTextStyle statusTextStyle(const QString &fontStyle, const QString &text, double baseSize, const QColor &color);

namespace story {
// The lighter of two weights of the scale 100 ... 900.
int capWeight(int weight, int cap);
// More than 220 user-perceived characters.
bool isLongStatus(const QString &text);
// A stored colour as a colour is story::parseColor of story_page_layout.h.
// The bytes of a base64 text; none when it is empty or not base64.
std::optional<QByteArray> decodePreview(const QString &value);
}  // namespace story
