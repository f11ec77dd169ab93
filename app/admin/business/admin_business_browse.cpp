/*
 * Builds the shared search line and the split view of list and detail, and keeps the split's
 * layout in step with its width. The split view holds two blocks, the list with its detail and the
 * no-match state, and showMatches() swaps them. A resize runs applyWidth(), which picks the
 * direction and the list's width. Rows and details are not made here: list() and detailHolder()
 * are where a page puts them.
 */
#include "app/admin/business/admin_business_browse.h"

#include <QBoxLayout>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QResizeEvent>

#include "app/admin/people/admin_group_views.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace admin_business_browse {

namespace {
constexpr int sideBySide = 820;
constexpr int listWidth = 380;
}  // namespace

QLabel *mutedText(const QString &text, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setWordWrap(true);
  kit::setThemedColor(l, &kit::ColorScheme::onSurfaceVariant, u"font-size:12px;"_s);
  return l;
}

// The widgets belong to `panel`, but the returned row is in no layout yet: the caller must add it
// to one. The count starts empty, and the field takes the spare width.
SearchLine searchLine(const QString &fieldName, const QString &placeholder, const QString &countName, bool described,
                      QWidget *panel) {
  auto *row = new QHBoxLayout;
  auto *field = new QLineEdit(panel);
  field->setObjectName(fieldName);
  field->setPlaceholderText(placeholder);
  if (described) {
    field->setAccessibleName(placeholder);
    auto *lens = field->addAction(QIcon(), QLineEdit::LeadingPosition);
    kit::Icons::showThemed(lens, kit::ThemedIcon(u"search"_s, &kit::ColorScheme::onSurfaceVariant, 20));
  }
  row->addWidget(field, 1);
  QLabel *count = mutedText({}, panel);
  count->setObjectName(countName);
  row->addWidget(count);
  return {row, field, count};
}

}  // namespace admin_business_browse

AdminBusinessSplit::AdminBusinessSplit(const QString &listName, const QString &listBoxName, const AppEmptyStateOptions &noMatch,
                                       const QString &noMatchName, QWidget *parent)
    : QWidget(parent) {
  auto *stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  rows = new QWidget(this);
  split = new QBoxLayout(QBoxLayout::LeftToRight, rows);
  split->setContentsMargins(0, 0, 0, 0);
  split->setSpacing(16);
  box = new QFrame(rows);
  if (!listBoxName.isEmpty()) box->setObjectName(listBoxName);
  box->setFrameShape(QFrame::StyledPanel);
  auto *lv = new QVBoxLayout(box);
  lv->setContentsMargins(0, 0, 0, 0);
  rowList = new admin_groups::RowList(64, box);
  rowList->setObjectName(listName);
  lv->addWidget(rowList);
  split->addWidget(box, 0, Qt::AlignTop);
  auto *detailBox = new QWidget(rows);
  holder = new QVBoxLayout(detailBox);
  holder->setContentsMargins(0, 0, 0, 0);
  // The detail takes what the list leaves: at a width of 820 that is 820 - 380 - 16 = 424. Both
  // are aligned to the top, so the shorter one is not stretched.
  split->addWidget(detailBox, 1, Qt::AlignTop);
  stack->addWidget(rows);
  none = new AppEmptyState(noMatch, this);
  if (!noMatchName.isEmpty()) none->setObjectName(noMatchName);
  stack->addWidget(none);
}

// The constructor hides neither block, so this must run before the view is shown, or both appear.
void AdminBusinessSplit::showMatches(bool any) {
  rows->setVisible(any);
  none->setVisible(!any);
}

void AdminBusinessSplit::applyWidth() {
  const bool wide = width() >= admin_business_browse::sideBySide;
  split->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  if (wide) {
    box->setFixedWidth(admin_business_browse::listWidth);
  } else {
    // setFixedWidth() sets both limits to 380; both must be lifted, or the stacked list would stay
    // that narrow.
    box->setMinimumWidth(0);
    box->setMaximumWidth(QWIDGETSIZE_MAX);
  }
}

void AdminBusinessSplit::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  applyWidth();
}
