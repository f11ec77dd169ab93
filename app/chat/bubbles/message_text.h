#pragma once
// The text of a chat message as its bubble draws it: web links, "www." addresses and group invite links
// are tappable, phone and account numbers open a copy (and call) sheet, and long texts fold behind
// "Read more". The message list paints rows, so these are painters that lay the text out once, paint it
// and say what a click at a point lands on.

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <optional>

#include "app/chat/message_numbers.h"

class QPainter;
class QWidget;

// One link as the text pattern found it: `label` is what shows as the link, `url` what opening it uses
// (empty when the match is no usable link), `trailing` the punctuation cut off its end.
struct ParsedMessageUrl {
  QString raw;
  QString label;
  QString url;
  QString trailing;

  static ParsedMessageUrl from(const QString &match);
};

// A run of the shown text: plain, a link or a number. Offsets are UTF-16 units of that text.
struct MessageTextSpan {
  enum class Kind { plain, link, number };
  Kind kind = Kind::plain;
  qsizetype start = 0;
  qsizetype length = 0;
  QString url;           // links
  MessageNumber number;  // numbers
};

// The runs of `text`, in order and covering it whole.
QList<MessageTextSpan> messageTextSpans(const QString &text);

// What a click on a message text lands on.
struct MessageTextHit {
  enum class Kind { none, text, link, number, toggle };
  Kind kind = Kind::none;
  QString url;
  MessageNumber number;
};

struct MessageTextStyle {
  QFont font;
  QFont linkFont;  // bold and underlined
  QFont toggleFont;
  QColor linkColor;
};

// The linked text laid out for one width.
class LinkedMessageText {
 public:
  LinkedMessageText(const QString &text, const MessageTextStyle &style, qreal width);

  const QString &text() const { return shown; }
  QSizeF size() const { return extent; }  // the natural width (at most the given one) and the height
  const QList<MessageTextSpan> &spans() const { return runs; }
  Qt::LayoutDirection direction() const { return dir; }

  // Plain text takes the painter's pen; links and numbers the style's link colour.
  void paint(QPainter &painter, const QPointF &topLeft) const;
  // `point` relative to the text's top-left corner.
  MessageTextHit hitTest(const QPointF &point) const;

 private:
  QString shown;
  QList<MessageTextSpan> runs;
  Qt::LayoutDirection dir = Qt::LeftToRight;
  std::unique_ptr<QTextLayout> layout;
  QSizeF extent;
};

// Texts above 600 user-perceived characters fold to their first 450 followed by "..." with a
// "Read more" / "Show less" line under them.
class CollapsibleMessageText {
 public:
  static constexpr int foldAbove = 600;
  static constexpr int foldedLength = 450;

  static bool folds(const QString &text);
  static QString shownText(const QString &text, bool expanded);
  static QString toggleLabel(bool expanded) {
    return expanded ? QStringLiteral("Show less") : QStringLiteral("Read more");
  }
  static QString toggleAccessibleLabel(bool expanded) {
    return expanded ? QStringLiteral("Show less of this message") : QStringLiteral("Read the full message");
  }

  CollapsibleMessageText(const QString &text, bool expanded, const MessageTextStyle &style, qreal width);

  bool folding() const { return hasToggle; }
  bool expanded() const { return open; }
  const LinkedMessageText &linked() const { return body; }
  QSizeF size() const;
  // The toggle line takes `toggleColor`; the text as LinkedMessageText::paint.
  void paint(QPainter &painter, const QPointF &topLeft, const QColor &toggleColor) const;
  MessageTextHit hitTest(const QPointF &point) const;

 private:
  static constexpr qreal toggleGap = 4;
  LinkedMessageText body;
  bool hasToggle = false;
  bool open = false;
  QFont toggleFont;
  QSizeF toggleSize;
};

// What a tap on a link or number does. An invite link goes to `openInvite` with its code (the join
// flow); any other link with a scheme opens in the browser.
void openMessageUrl(const QString &url, const std::function<void(const QString &code)> &openInvite);
// The bottom sheet of a number: copy it, and for a phone number call it.
void showMessageNumberActions(QWidget *context, const MessageNumber &number);
// The sheet's content, for hosts that show it themselves; `close` ends the sheet.
QWidget *buildMessageNumberSheet(QWidget *context, const MessageNumber &number, std::function<void()> close);
