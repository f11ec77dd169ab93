#pragma once
// The console's record cards, painted: a header with an icon disc, a title, the record's time and a
// status pill; the record's own text; a row of pills; and a grid of labelled details. One column of
// details below 640 pixels of grid, two from there.

#include <QColor>
#include <QList>
#include <QString>

class QFont;
class QPainter;
class QRect;

namespace admin_look {

// The console's status colours.
inline const QColor green{0xFF1F9D55};
inline const QColor amber{0xFFF59E0B};
inline const QColor red{0xFFDC2626};
inline const QColor blue{0xFF2563EB};

// The first 8 characters of a longer id.
QString shortId(const QString &id);
// "business_profile" -> "Business profile": the first character upper-cased, "_" as blanks.
QString titleCase(const QString &value);

}  // namespace admin_look

struct AdminDetailItem {
  QString label;
  QString value;    // empty shows "Unavailable"
  QString caption;  // a line under the value (a person's name and country); none when empty
};

struct AdminPill {
  QString label;
  QColor color;
};

struct AdminCardSpec {
  QString icon;
  QColor color;
  QString title;
  QString time;  // empty shows "Date unavailable"
  AdminPill status;
  QString text;
  QList<AdminPill> pills;
  QList<AdminDetailItem> details;

  // Every word the card shows, for reading it back.
  QString plainText() const;
};

class AdminRecordCard {
 public:
  static constexpr int twoColumnsFrom = 640;
  // The card's height at `width` (the card's own width).
  static int height(const AdminCardSpec &card, int width, const QFont &base);
  static void paint(QPainter &p, const QRect &rect, const AdminCardSpec &card, const QFont &base);
  // The detail tiles' rectangles when the card is painted in `rect`, in the details' order.
  static QList<QRect> detailRects(const AdminCardSpec &card, const QRect &rect, const QFont &base);
  // The grid's columns at a grid width.
  static int columnsAt(int gridWidth) { return gridWidth < twoColumnsFrom ? 1 : 2; }
};
