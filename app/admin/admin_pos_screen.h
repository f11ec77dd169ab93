#pragma once
// The sales-terminal desk of the administration console.

#include <QWidget>

class PageHeader;

class AdminPosScreen : public QWidget {
  Q_OBJECT
 public:
  explicit AdminPosScreen(QWidget *parent = nullptr);
  QString title() const;

 private:
  PageHeader *header;
};
