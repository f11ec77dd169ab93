#pragma once
// The driver's screen of ride hailing.

#include <QWidget>

class PageHeader;

class DriverModeScreen : public QWidget {
  Q_OBJECT
 public:
  explicit DriverModeScreen(QWidget *parent = nullptr);
  QString title() const;

 private:
  PageHeader *header;
};
