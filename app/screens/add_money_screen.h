#pragma once
// How to put money into the personal wallet.

#include <QWidget>

class PageHeader;

class AddMoneyScreen : public QWidget {
  Q_OBJECT
 public:
  explicit AddMoneyScreen(QWidget *parent = nullptr);
  QString title() const;

 private:
  PageHeader *header;
};
