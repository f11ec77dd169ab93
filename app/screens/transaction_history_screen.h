#pragma once
// The user's money movements, newest first.

#include <QWidget>

class PageHeader;

class TransactionHistoryScreen : public QWidget {
  Q_OBJECT
 public:
  explicit TransactionHistoryScreen(QWidget *parent = nullptr);
  QString title() const;

 private:
  PageHeader *header;
};
