#pragma once
// The small views the dashboard's panels share: the card frame, the count tile, the status pill, a
// painted share bar and the tappable row of the health signals and the queue.

#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>

#include <functional>

class QGridLayout;
class QAbstractButton;

class QLabel;
class QVBoxLayout;

namespace admin_console {

// The console's status colours.
inline const QColor green{0x1F, 0x9D, 0x55};
inline const QColor amber{0xF5, 0x9E, 0x0B};
inline const QColor red{0xDC, 0x26, 0x26};
inline const QColor blue{0x25, 0x63, 0xEB};
inline const QColor brandBlue{0x00, 0x6D, 0x9C};

QColor themeColor(const char *role);  // "primary", "error", "outline", "secondary", "tertiary", "onSurfaceVariant"

// A rounded card with a title, a muted subtitle and a body.
class AdminPanel : public QFrame {
  Q_OBJECT
 public:
  AdminPanel(const QString &title, const QString &subtitle, QWidget *parent = nullptr);
  QVBoxLayout *body() const { return bodyLayout; }
  // Replaces whatever the body holds.
  void setBody(QWidget *content);
  QString title() const;

 private:
  QLabel *titleLabel;
  QVBoxLayout *bodyLayout;
};

// A tinted box: a round badge with the icon, the value in large digits above the label.
class MetricTile : public QFrame {
  Q_OBJECT
 public:
  MetricTile(const QString &label, qint64 value, const QString &icon, const QColor &colour, QWidget *parent = nullptr);
  QString label() const { return name; }
  QString valueText() const;

 private:
  QString name;
  QLabel *valueLabel;
};

// A fully rounded bold label over its colour at 12 %.
class StatusChip : public QLabel {
  Q_OBJECT
 public:
  StatusChip(const QString &label, const QColor &colour, QWidget *parent = nullptr);
  QColor colour() const { return tint; }

 private:
  QColor tint;
};

// A fully rounded bar filled to a fraction over a faint track.
class ShareBar : public QWidget {
  Q_OBJECT
 public:
  explicit ShareBar(double fraction, const QColor &colour, QWidget *parent = nullptr);
  double fraction() const { return share; }
  QSize sizeHint() const override { return {120, 8}; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  double share;
  QColor fill;
};

// A row: a round badge with the icon in the status colour, the title over the subtitle, the status
// pill and a chevron; the whole row is tappable.
class SignalRow : public QFrame {
  Q_OBJECT
 public:
  SignalRow(const QString &icon, const QString &title, const QString &subtitle, const QString &status,
            const QColor &colour, std::function<void()> onTap, QWidget *parent = nullptr);
  QString title() const { return heading; }
  QString subtitle() const;
  QString status() const;
  QColor statusColour() const;
  void tap();

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override;

 private:
  QString heading;
  QLabel *subtitleLabel;
  StatusChip *chip;
  std::function<void()> action;
};

// Tiles in two columns from `breakpoint` pixels of the grid's own width, in one below it.
class TileGrid : public QWidget {
  Q_OBJECT
 public:
  TileGrid(QList<QWidget *> tiles, int breakpoint, QWidget *parent = nullptr);
  int columns() const { return cols; }

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void place();
  QList<QWidget *> items;
  int from;
  int cols = 0;
  QGridLayout *grid;
};

QLabel *mutedText(const QString &text, int pointSize = 9, QWidget *parent = nullptr);
// A decision's two sides told apart at a glance: the approval filled in the primary colour, the
// refusal outlined in the error colour.
void markApproval(QAbstractButton *button);
void markRefusal(QAbstractButton *button);
QLabel *headingText(const QString &text, QWidget *parent = nullptr);
QFrame *divider(QWidget *parent = nullptr);

}  // namespace admin_console
