/*
 * Builds one parentless widget per call: a caption above its value in a column that takes the
 * spare width, with the optional trailing widget beside it.
 */
#include "app/common/account_detail_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

QWidget *accountDetailRow(const QString &label, const QString &value, bool emphasised, QWidget *trailing,
                          int verticalMargin) {
  auto *row = new QWidget;
  // Caption and value joined in one string: "Account" and "123" give "Account|123".
  row->setProperty("rowText", label + u'|' + value);
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, verticalMargin, 0, verticalMargin);
  auto *column = new QVBoxLayout;
  auto *caption = new QLabel(label);
  kit::setThemedColor(caption, &kit::ColorScheme::onSurfaceVariant, u"font-size: 12px;"_s);
  column->addWidget(caption);
  auto *text = new QLabel(value);
  text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  text->setStyleSheet(emphasised ? u"font-size: 22pt; font-weight: 800; letter-spacing: 1.2px;"_s
                                 : u"font-size: 15pt; font-weight: 600;"_s);
  column->addWidget(text);
  h->addLayout(column, 1);
  // Adding it to the layout makes the row its parent, so the row deletes it; with null the column
  // fills the line.
  if (trailing) h->addWidget(trailing);
  return row;
}
