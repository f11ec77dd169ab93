#pragma once
// The list of the user's past calls.

#include <QWidget>

class PageHeader;

class CallHistoryScreen : public QWidget {
  Q_OBJECT
 public:
  explicit CallHistoryScreen(QWidget *parent = nullptr);
  QString title() const;

 private:
  PageHeader *header;
};
