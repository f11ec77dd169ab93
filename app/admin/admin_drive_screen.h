#pragma once
// The ride service administration screen.

#include <QWidget>

class PageHeader;

class AdminDriveScreen : public QWidget {
  Q_OBJECT
 public:
  explicit AdminDriveScreen(QWidget *parent = nullptr);
  QString title() const;

 private:
  PageHeader *header;
};
