#pragma once
// Sharing one product of a business: a for-sale post in the feed, a card in a chat or group, a flow
// that sells it, or a pay link for the item.

#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/business/product_records.h"
#include "kit/task.h"

class QLabel;
class QPushButton;
namespace kit {
class ProgressRing;
}

class ProductShareSheet : public QWidget {
  Q_OBJECT
 public:
  ProductShareSheet(QString businessId, QString businessName, ProductItem item, QWidget *opener, QWidget *parent = nullptr);

  // Opens the sheet over `context`; completes when it closes.
  static kit::Task<void> show(QWidget *context, QString businessId, QString businessName, ProductItem item);

  // The texts a share is made of.
  static QString payLink(const QString &site, const QString &businessId, const QString &itemId);
  static QString payLinkMessage(const QString &link, const QString &businessName, const ProductItem &item);
  static QString chatText(const QString &businessName, const ProductItem &item);
  static QString postText(const QString &businessName, const ProductItem &item);
  // "talvik.app/pay/… with ₦2,500.00 and the name filled in. Copied and shared."
  static QString payLinkLine(const QString &site, const ProductItem &item);

  bool isBusy() const { return busy; }
  QPushButton *entry(const QString &title) const;

 private:
  void setBusy(bool on);
  void close();
  kit::Task<void> postToFeed();
  kit::Task<void> pickChat();
  kit::Task<void> flowIt();
  kit::Task<void> shareLink();

  QString businessId;
  QString businessName;
  ProductItem item;
  QPointer<QWidget> opener;  // the screen the sheet was opened from: what comes next opens over it
  bool busy = false;
  QList<QPushButton *> entries;
  kit::ProgressRing *postRing;
};
