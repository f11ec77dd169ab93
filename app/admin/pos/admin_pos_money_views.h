#pragma once
// What the desk's checks, notifications, report and access pages share: the desk's money and time
// texts, small labels, a card frame, a body that shows one state at a time, and a dialog with fields
// that closes with what was typed.

#include <QDateTime>
#include <QFrame>
#include <QStackedWidget>
#include <QString>

#include <optional>

#include "app/admin/pos/admin_pos_views.h"

class QLabel;
class QVBoxLayout;

namespace pos_money_views {

// The desk's one money and time texts.
using admin_pos::naira;
using admin_pos::when;

QLabel *muted(const QString &text, QWidget *parent, int px = 13);
QLabel *heading(const QString &text, QWidget *parent, int px = 16);
QLabel *bold(const QString &text, QWidget *parent, int px = 14);

// A rounded, outlined card with a column inside.
class Card : public QFrame {
  Q_OBJECT
 public:
  explicit Card(QWidget *parent = nullptr);
  QVBoxLayout *column() const { return inner; }

 private:
  QVBoxLayout *inner;
};

// Shows one page at a time; a new page replaces (and deletes) the one before.
class Body : public QStackedWidget {
  Q_OBJECT
 public:
  explicit Body(QWidget *parent = nullptr);
  void show(QWidget *page);
  QWidget *page() const { return currentWidget(); }
  // "loading", "error", "list" as the page's `state` property says.
  QString state() const;
};

// A row that answers a click anywhere on it.
class ClickRow : public QFrame {
  Q_OBJECT
 public:
  explicit ClickRow(QWidget *parent = nullptr);

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override;
};

// `page` inside a vertical scroll area that takes the body's width.
QWidget *scrolling(QWidget *page, QWidget *parent);

}  // namespace pos_money_views
