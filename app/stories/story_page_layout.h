#pragma once
// The measures of one status page and its controls, kept apart from the views so that they can be
// checked without painting: where the text goes, how long a status stays, how far a page is turned.

#include <QColor>
#include <QMarginsF>
#include <QSizeF>
#include <QTransform>
#include <QString>

namespace story {

// Where the words of a status sit on a page of `page` size.
struct TextPlacement {
  bool compact = false;
  QMarginsF margin;   // the outer margin of the text block
  qreal padding = 0;  // inside the dark box; 0 without one
  bool boxed = false;  // on a rounded box of black at 44 %
  qreal maxWidth = 0;
  qreal maxHeight = 0;
  qreal fontSize = 28;  // the base size before the length rule
  bool atBottom = false;  // bottom centre under media, else the middle of the page
};
bool isCompactPage(const QSizeF &page);
TextPlacement textPlacement(const QSizeF &page, bool hasMedia, bool longText);

// How long a text or photo status stays on screen, from the characters of its text or caption.
int durationMsFor(const QString &text);

// How a page of the pager is turned while the pages move (`position` is the pager's position in pages).
struct PageTurn {
  qreal t = 0;  // -1..1, 0 for the page at rest
  qreal angle = 0;  // about the vertical axis, radians
  qreal depth = 0;
  bool pivotRight = false;  // the middle of the right edge, else of the left
  qreal washOpacity = 0;  // of #0B141A laid over the page
};
PageTurn pageTurn(qreal position, int index);
// Where a point of a page of `size` lands when the page is turned: the rotation and the perspective both
// about the middle of the pivot edge.
QTransform turnTransform(const PageTurn &turn, QSizeF size);

// The fill of segment `i` of a bar of segments, `active` filled to `progress`.
qreal segmentFill(int i, int active, qreal progress);

// Texts of the chips under a status.
QString viewCountText(qint64 views);

// A stored colour text ("#00405c") as a colour; #075E54 when it cannot be read.
QColor parseColor(const QString &value);
// "#" and the six lower-case hex digits of the colour, without its alpha.
QString colorToHex(const QColor &color);

// The file extension a picked video goes up with, from its file name.
QString extensionFromName(const QString &name);

}  // namespace story
