/*
 * A plain widget that keeps its header so the title has one source.
 */
#pragma once
// The administration dashboard.

#include <QWidget>

class PageHeader;

class AdminDashboardScreen : public QWidget {
  Q_OBJECT
 public:
  explicit AdminDashboardScreen(QWidget *parent = nullptr);
  QString title() const;

 private:
  // Child of this widget, which deletes it.
  PageHeader *header;
};
