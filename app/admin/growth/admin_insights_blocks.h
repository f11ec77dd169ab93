#pragma once
// The pieces every panel of the growth page is built from: the panel card, the tinted count tile, the
// label-and-value row, the collapsible list and the row of tiles that folds into a column when narrow.

#include <QFrame>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QGridLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace admin_insights {

// "12,345"
QString thousands(qint64 n);

// A card: the icon in a filled circle, the title over the subtitle, an optional trailing text, and
// the body below at the full width.
class InsightsPanel : public QFrame {
  Q_OBJECT
 public:
  InsightsPanel(const QString &icon, const QString &title, const QString &subtitle, QWidget *parent = nullptr);
  QVBoxLayout *body() const { return bodyLayout; }
  void setTrailing(const QString &text);
  QString title() const;
  QString subtitle() const;
  QString trailing() const;

 private:
  QLabel *titleLabel;
  QLabel *subtitleLabel;
  QLabel *trailingLabel;
  QVBoxLayout *bodyLayout;
};

// A rounded tile tinted with its accent: the icon, the value large, the label small on one line.
class StatCard : public QFrame {
  Q_OBJECT
 public:
  StatCard(const QString &label, qint64 value, const QString &icon, const QColor &accent,
           const std::optional<QString> &valueText = std::nullopt, QWidget *parent = nullptr);
  QString label() const { return name; }
  QString valueText() const;

 private:
  QString name;
  QLabel *valueLabel;
};

// Tiles in one row from 680 pixels wide, in `narrowColumns` columns when narrower; 12 pixels apart.
// With ratios, each tile's height follows its width (width to height).
class StatRow : public QWidget {
  Q_OBJECT
 public:
  explicit StatRow(QWidget *parent = nullptr, int narrowColumns = 1);
  void add(StatCard *card);
  void setTileRatios(double wide, double narrow);
  bool inOneRow() const { return wide; }
  int columns() const;

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  void place(bool oneRow);
  void fitHeights(int width);
  QGridLayout *grid;
  QList<StatCard *> cards;
  bool wide = false;
  int narrowColumns;
  double wideRatio = 0, narrowRatio = 0;
};

// Label at the left, value in bold at the right.
class DetailRow : public QWidget {
  Q_OBJECT
 public:
  DetailRow(const QString &label, const QString &value, QWidget *parent = nullptr);
  QString label() const;
  QString value() const;

 private:
  QLabel *labelText;
  QLabel *valueText;
};

// A titled section, closed at first; open, one row per item, or "No data recorded for this period.".
class ListSection : public QWidget {
  Q_OBJECT
 public:
  ListSection(const QString &title, const QList<std::pair<QString, QString>> &rows, bool open = false,
              const QString &emptyText = QStringLiteral("No data recorded for this period."), QWidget *parent = nullptr);
  QString title() const { return heading; }
  bool isOpen() const;
  void setOpen(bool open);
  QVBoxLayout *content() const { return contentLayout; }

 private:
  QString heading;
  QToolButton *toggle;
  QWidget *contentArea;
  QVBoxLayout *contentLayout;
};

// A loading, failed or filled place on the page, one at a time.
class PanelSlot : public QWidget {
  Q_OBJECT
 public:
  explicit PanelSlot(QWidget *parent = nullptr);
  void showLoading(const QString &text);
  // "Try again" only with a retry.
  void showError(const std::exception_ptr &error, const QString &title, std::function<void()> retry = {});
  void showPanel(QWidget *panel);
  void clear();
  // "loading", "error", "panel" or "none".
  QString state() const { return shown; }
  QWidget *current() const { return now; }

 private:
  void replace(QWidget *next, const QString &state);
  QVBoxLayout *layout;
  QWidget *now = nullptr;
  QString shown = QStringLiteral("none");
};

QLabel *smallText(const QString &text, QWidget *parent);
QFrame *thinDivider(QWidget *parent);

}  // namespace admin_insights
