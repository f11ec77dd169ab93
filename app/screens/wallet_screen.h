#pragma once
// The home of the user's personal wallet.

#include <QWidget>

class PageHeader;

class WalletScreen : public QWidget {
  Q_OBJECT
 public:
  explicit WalletScreen(QWidget *parent = nullptr);
  QString title() const;

 private:
  PageHeader *header;
};
