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

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    const QRect row(0, 0, list->viewport()->width(), 0);
    const int w = list->cardRect(row).width();
    return {row.width(), AdminRecordCard::height(model->cards().at(index.row()), w, option.font) + spacing};
  }

  void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    QRect r = list->cardRect(option.rect);
    r.setHeight(option.rect.height() - spacing);
    AdminRecordCard::paint(*p, r, model->cards().at(index.row()), option.font);
  }

 private:
  AdminCardList *list;
  AdminCardModel *model;
};

}  // namespace

AdminCardList::AdminCardList(int maxWidth, QWidget *parent) : QListView(parent), maxWidth(maxWidth) {
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setSelectionMode(QAbstractItemView::NoSelection);
  setUniformItemSizes(false);
  setSpacing(0);
  cardModel = new AdminCardModel(this);
  setModel(cardModel);
  setItemDelegate(new CardDelegate(this, cardModel));
}

QRect AdminCardList::cardRect(const QRect &row) const {
  const int w = std::max(200, std::min(maxWidth, row.width() - 2 * sidePad));
  return {row.left() + std::max(0, (row.width() - w) / 2), row.top(), w, row.height()};
}

void AdminCardList::resizeEvent(QResizeEvent *event) {
  QListView::resizeEvent(event);
  if (event->oldSize().width() != event->size().width()) scheduleDelayedItemsLayout();  // heights follow the width
}
