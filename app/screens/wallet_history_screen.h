#pragma once
// The full wallet ledger of the signed-in user.

#include <QWidget>

class PageHeader;

class WalletHistoryScreen : public QWidget {
  Q_OBJECT
 public:
  explicit WalletHistoryScreen(QWidget *parent = nullptr);
  QString title() const;

 private:
  PageHeader *header;
};
