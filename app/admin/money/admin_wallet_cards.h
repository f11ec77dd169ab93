#pragma once
// The wallet monitor's cards, spelt out from the stored records (times shown as stored), and the
// painted list that shows them with a "Resolve" button on the records that wait for a person.

#include <QAbstractListModel>
#include <QColor>
#include <QHash>
#include <QSet>
#include <QString>

class QVariantAnimation;

#include "app/admin/console/admin_copyable_list.h"
#include "app/admin/money/admin_wallet_records.h"

namespace wallet_monitor {

// "NGN 1,500.00": always two decimals, en_US groups; "NGN -1,500.00" below zero.
QString money(qint64 kobo);
// "bank_transfer" -> "Bank Transfer".
QString titleCase(const QString &text);
// The text, or "No timestamp" when it is blank.
QString dateOrFallback(const QString &text);
// The status pill of a stored status, compared exactly.
QString paymentStateLabel(const QString &status);
QColor paymentStateColor(const QString &status);

inline const QColor green{0x1F, 0x9D, 0x55};
inline const QColor red{0xDC, 0x26, 0x26};
inline const QColor blue{0x25, 0x63, 0xEB};
inline const QColor amber{0xF5, 0x9E, 0x0B};

struct Detail {
  QString label, value;
  QString uid;  // the person's name and country under the value
};

enum class Action { none, resolveWithdrawal, resolveBill };

struct Card {
  QString icon, title, time;
  QString statusLabel;
  QColor statusColor;
  QList<Detail> details;  // blank values already left out
  QString warning;
  Action action = Action::none;
  QString recordId;  // the withdrawal's or the bill's id when there is an action

  QString plainText() const;
};

Card fundingCard(const AdminWalletFundingRecord &r);
Card ledgerCard(const AdminWalletLedgerRecord &r);
Card withdrawalCard(const AdminWalletWithdrawalRecord &r);
Card billCard(const AdminBillReview &r);
Card paystackCard(const AdminPaystackWebhookEventRecord &r);
Card seerbitCard(const AdminSeerbitWebhookEventRecord &r);
// {key: value, ...}, nested maps and lists written out the same way.
QString mapText(const kit::Map &map);

// "Name · Country" by user id.
using Captions = QHash<QString, QString>;

}  // namespace wallet_monitor

class WalletCardModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  void setCards(QList<wallet_monitor::Card> next);
  const QList<wallet_monitor::Card> &cards() const { return list; }
  int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(list.size()); }
  QVariant data(const QModelIndex &index, int role) const override;
  wallet_monitor::Captions captions;
  QSet<QString> busy;  // record ids whose decision is under way
  qreal spinAngle = 0;  // the busy button's ring

 private:
  QList<wallet_monitor::Card> list;
};

// Cards centred at most 920 wide, 10 apart; a press on a card's "Resolve", or Enter on the focused
// card, asks for its decision.
class WalletCardList : public AdminCopyableList {
  Q_OBJECT
 public:
  explicit WalletCardList(QWidget *parent = nullptr);
  void setCards(QList<wallet_monitor::Card> cards);
  void setCaptions(const wallet_monitor::Captions &captions);
  void setBusy(const QString &recordId, bool busy);
  const QList<wallet_monitor::Card> &cards() const { return model->cards(); }
  // The "Resolve" button of row `row` in viewport coordinates; empty when the card has none.
  QRect actionRect(int row) const;
  QList<Value> valuesOf(int row) const override;
  QList<QRect> valueRects(int row) const override;

 signals:
  void actionPressed(int row);

 protected:
  bool activate(int row) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  WalletCardModel *model;
  QVariantAnimation *spin = nullptr;
};
