#pragma once
// The feed's own light markup: line prefixes ("# ", "## ", "- ", "* ", "1. ", "> ") and inline
// "**bold**", "_italic_", "~~strike~~", "==highlight==" and "[label](address)". A parse is lossless: the
// run texts joined give the input back, markers being runs of their own, so an editor can colour the raw
// text in place and a reader can simply skip the markers.

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>

enum class FeedBlock { none, heading, subheading, bullet, numbered, quote };

enum class FeedFormat { bold, italic, strike, highlight, link, heading, subheading, bullet, numbered, quote };

inline size_t qHash(FeedFormat f, size_t seed = 0) noexcept { return ::qHash(int(f), seed); }

struct FeedRun {
  QString text{};
  bool bold = false;
  bool italic = false;
  bool highlight = false;
  bool strike = false;
  FeedBlock block = FeedBlock::none;
  QString link{};
  bool isMarker = false;
  bool isPrefix = false;

  bool operator==(const FeedRun &) const = default;
};

// A text style as the markup changes it. A size of 0 or less means "none" (the markup then assumes 15).
struct FeedTextStyle {
  qreal size = 0;
  int weight = 400;
  qreal lineHeight = 0;  // multiple of the size; 0: the font's own
  QColor color{};        // invalid: none
  bool italic = false;
  bool lineThrough = false;
  bool underline = false;
  QColor underlineColor{};
  QColor background{};  // invalid: transparent

  bool operator==(const FeedTextStyle &) const = default;
};

// The text and selection of a markup field. A negative start or end is no selection.
struct FeedEditValue {
  QString text{};
  int start = -1;
  int end = -1;

  bool operator==(const FeedEditValue &) const = default;
};

class FeedMarkup {
 public:
  FeedMarkup() = delete;

  static QList<FeedRun> parse(const QString &text);
  static QString plain(const QString &text);
  static FeedBlock blockOfPrefix(const QString &prefix);
  static FeedTextStyle styleFor(const FeedRun &run, const FeedTextStyle &base, bool dark);
  // The first position at or after `from` where an underscore could close an italic span, or -1.
  static int closingItalicAfter(const QString &text, int from);

  // Editing: each takes the field's value and answers the new text and selection.
  static FeedEditValue toggle(const FeedEditValue &value, const QString &marker);
  static FeedEditValue toggleBlock(const FeedEditValue &value, FeedBlock block);
  static FeedEditValue insertLink(const FeedEditValue &value, const QString &address, const QString &label);
  // Where a text of more than `limit` words is cut: the part that stays and the part that moves on.
  static std::optional<std::pair<QString, QString>> splitAtLimit(const QString &text, int limit);
  static QSet<FeedFormat> activeFormats(const QString &text, int selectionStart, int selectionEnd);

  static int wordCount(const QString &text);
  static QString prefixOf(FeedBlock block);
  static QColor accent(bool dark) { return dark ? QColor(0xFF00A6D6) : QColor(0xFF006D9C); }
};
