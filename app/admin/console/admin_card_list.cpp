/*
 * Holds the cards in a list model and paints them through a delegate. The delegate takes a card's
 * width from `cardRect` and its height from `AdminRecordCard`, and stores the gap between cards as
 * extra height at the bottom of each row. `paintedCardRect` takes that gap off again, so clicks
 * are tested against the same rectangles that were painted. The focused card and value come from
 * `AdminCopyableList`.
 */
#include "app/admin/console/admin_card_list.h"

#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>

#include <algorithm>

using namespace Qt::StringLiterals;

void AdminCardModel::setCards(QList<AdminCardSpec> next) {
  beginResetModel();
  list = std::move(next);
  endResetModel();
}

QVariant AdminCardModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() >= list.size()) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return list.at(index.row()).plainText();
  return {};
}

namespace {

constexpr int spacing = 12;
constexpr int sidePad = 16;

class CardDelegate : public QStyledItemDelegate {
 public:
  CardDelegate(AdminCardList *list, AdminCardModel *model) : QStyledItemDelegate(list), list(list), model(model) {}

  // The width comes from the viewport, not from `option`, because the card's height depends on how
  // wide it will be painted. `spacing` is added here and removed in `paint`; the two must stay in
  // step.
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const QRect row(0, 0, list->viewport()->width(), 0);
    const int w = list->cardRect(row).width();
    return {row.width(), AdminRecordCard::height(model->cards().at(index.row()), w, option.font) + spacing};
  }

  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    QRect r = list->cardRect(option.rect);
    r.setHeight(option.rect.height() - spacing);
    const AdminCardSpec &card = model->cards().at(index.row());
    AdminRecordCard::paint(*p, r, card, option.font);
    if (!list->isFocusedCard(index.row())) return;
    AdminCopyableList::paintFocusRing(*p, r, 14);
    const int value = list->paintedFocusValue(index.row());
    // -1 means the card itself has the focus and none of its values, so the outer ring is enough.
    if (value < 0) return;
    const QList<QRect> tiles = AdminRecordCard::detailRects(card, r, option.font);
    if (value < tiles.size()) AdminCopyableList::paintFocusRing(*p, tiles[value], 10);
  }

 private:
  AdminCardList *list;
  AdminCardModel *model;
};

}  // namespace

AdminCardList::AdminCardList(int maxWidth, QWidget *parent) : AdminCopyableList(parent), maxWidth(maxWidth) {
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setUniformItemSizes(false);
  // The gap is already part of each row's height, so the view must add none of its own.
  setSpacing(0);
  cardModel = new AdminCardModel(this);
  setModel(cardModel);
  setItemDelegate(new CardDelegate(this, cardModel));
}

QRect AdminCardList::cardRect(const QRect &row) const {
  // With a maximum of 720, a row 1000 wide gives min(720, 968) = 720 and a left offset of 140. A
  // row 210 wide gives 178, raised to 200, with an offset of 5. Below 200 the offset stays 0 and
  // the card runs past the right edge.
  const int w = std::max(200, std::min(maxWidth, row.width() - 2 * sidePad));
  return {row.left() + std::max(0, (row.width() - w) / 2), row.top(), w, row.height()};
}

QRect AdminCardList::paintedCardRect(int row) const {
  const QRect rowRect = visualRect(cardModel->index(row));
  QRect r = cardRect(rowRect);
  // The `::` is needed because `QListView::spacing()` hides the file's constant inside this class.
  r.setHeight(rowRect.height() - ::spacing);
  return r;
}

// The values keep the order of `details`, empty ones included, so that an index here means the
// same detail in `valueRects`.
QList<AdminCopyableList::Value> AdminCardList::valuesOf(int row) const {
  QList<Value> values;
  if (row < 0 || row >= cardModel->cards().size()) return values;
  for (const AdminDetailItem &d : cardModel->cards().at(row).details) values.append({d.label, d.value});
  return values;
}

QList<QRect> AdminCardList::valueRects(int row) const {
  if (row < 0 || row >= cardModel->cards().size()) return {};
  return AdminRecordCard::detailRects(cardModel->cards().at(row), paintedCardRect(row), font());
}

void AdminCardList::resizeEvent(QResizeEvent *event) {
  AdminCopyableList::resizeEvent(event);
  if (event->oldSize().width() != event->size().width()) scheduleDelayedItemsLayout();  // heights follow the width
}
