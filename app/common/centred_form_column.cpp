/*
 * Nests a width-capped form inside a resizable scroll area and hands back the form's layout for
 * the caller to fill.
 */
#include "app/common/centred_form_column.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

QVBoxLayout *addCentredFormColumn(QVBoxLayout *outer, int topMargin, int spacing) {
  auto *scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(scroll, 1);
  auto *holder = new QWidget;
  scroll->setWidget(holder);
  auto *centre = new QHBoxLayout(holder);
  auto *form = new QWidget;
  // Beyond this width the row layout centres the form; the side margins leave 372 pixels for
  // fields.
  form->setMaximumWidth(420);
  centre->addWidget(form);
  auto *column = new QVBoxLayout(form);
  column->setContentsMargins(24, topMargin, 24, 24);
  column->setSpacing(spacing);
  return column;
}
