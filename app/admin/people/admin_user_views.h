#pragma once
// Small views the user screens share: the status pill, the label-and-value grid, the avatar, and how a
// person and a wire word are named.

#include <QColor>
#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>

#include "app/admin/people/admin_users_records.h"

class QGridLayout;

namespace admin_users {

inline const QColor green{0xFF1F9D55};
inline const QColor amber{0xFFF59E0B};
inline const QColor red{0xFFDC2626};
inline const QColor blue{0xFF2563EB};

// The trimmed display name; else the e-mail before its "@"; else the uid.
QString displayName(const AdminUserProfile &profile);
// "in_review" -> "In Review"; empty stays empty.
QString titleCase(const QString &text);

// A rounded pill: the label in bold in `color` over the colour at 12 %.
class StatusChip : public QLabel {
  Q_OBJECT
 public:
  StatusChip(const QString &label, const QColor &color, QWidget *parent = nullptr);
  QColor color() const { return tone; }

 private:
  QColor tone;
};

struct DetailItem {
  QString label;
  QString value;
};

// Label-over-value tiles, two to a row from 560 wide, one below; an empty value reads "Unavailable".
class DetailGrid : public QWidget {
  Q_OBJECT
 public:
  explicit DetailGrid(QList<DetailItem> items, QWidget *parent = nullptr);
  // The value shown under `label`, or a null text when there is no such tile.
  QString valueOf(const QString &label) const;
  int columns() const { return twoColumns ? 2 : 1; }

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void arrange(bool two);
  QList<DetailItem> entries;
  QList<QWidget *> tiles;
  QGridLayout *grid;
  bool twoColumns = false;
};

// A round initial in the primary tint, with the inline preview drawn over it when it decodes.
class UserAvatar : public QWidget {
  Q_OBJECT
 public:
  UserAvatar(const AdminUserProfile &profile, int radius, QWidget *parent = nullptr);
  QSize sizeHint() const override { return QSize(2 * r, 2 * r); }
  bool showsPicture() const { return !picture.isNull(); }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  int r;
  QString initial;
  QImage picture;
};

// A small title over muted text, for the boxes of the detail card.
QWidget *sectionTitle(const QString &title, const QString &caption, QWidget *parent);

// A round badge (radius 18) in `colour` at 12 % holding the icon in `colour`.
QWidget *iconBadge(const QString &icon, const QColor &colour, int iconSize, QWidget *parent);

// Text cut to at most `lines` lines at its width, the last one ending in an ellipsis when cut; the
// whole text stays its tooltip.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  ElidedLabel(const QString &text, int lines, QWidget *parent = nullptr);
  QString fullText() const { return whole; }
  bool hasHeightForWidth() const override { return false; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void cut();
  QString whole;
  int most;
};

}  // namespace admin_users
