#pragma once
// A scrolling list of painted record cards, centred at a maximum width, 12 pixels apart; cards are
// measured and painted only as they scroll into view. Each detail's value can be copied.

#include <QAbstractListModel>

#include "app/admin/console/admin_copyable_list.h"
#include "app/admin/console/admin_record_card.h"

class AdminCardModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  void setCards(QList<AdminCardSpec> next);
  const QList<AdminCardSpec> &cards() const { return list; }
  int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(list.size()); }
  // Display: the card's words (AdminCardSpec::plainText).
  QVariant data(const QModelIndex &index, int role) const override;

 private:
  QList<AdminCardSpec> list;
};

class AdminCardList : public AdminCopyableList {
  Q_OBJECT
 public:
  explicit AdminCardList(int maxWidth, QWidget *parent = nullptr);
  void setCards(QList<AdminCardSpec> cards) { cardModel->setCards(std::move(cards)); }
  const QList<AdminCardSpec> &cards() const { return cardModel->cards(); }
  // A card's rectangle in the viewport at this width (centred, at most the maximum width).
  QRect cardRect(const QRect &row) const;
  // The card of `row` as painted, in the viewport.
  QRect paintedCardRect(int row) const;
  QList<Value> valuesOf(int row) const override;
  QList<QRect> valueRects(int row) const override;

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  AdminCardModel *cardModel;
  int maxWidth;
};
