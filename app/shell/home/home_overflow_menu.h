#pragma once
// The home "More options" menu in the feed's top bar.

#include <QStringList>
#include <QToolButton>

class QMenu;

class HomeOverflowMenu : public QToolButton {
  Q_OBJECT
 public:
  explicit HomeOverflowMenu(QWidget *parent = nullptr);
  // Only the entries with these values, in the menu's order.
  explicit HomeOverflowMenu(const QStringList &values, QWidget *parent = nullptr);
  QMenu *popup() const { return entries; }
  // Runs the entry with that value ("status", "discover", "groups", ...).
  void choose(const QString &value);

 private:
  QMenu *entries;
};
