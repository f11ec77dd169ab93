/*
 * Builds the feed page with a top bar and a list layout, each with a slot for one widget supplied
 * through a setter.
 */
#include "app/screens/feed_screen.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/widgets/account_next_step_card.h"
#include "app/widgets/page_header.h"

FeedScreen::FeedScreen(Form form, QWidget *parent) : QWidget(parent), shownAs(form) {
  setObjectName(QStringLiteral("FeedScreen"));
  auto *header = new PageHeader(QStringLiteral("Feed"), this);
  header->setBackVisible(shownAs == Form::page);
  topBar = new QHBoxLayout;
  topBar->setContentsMargins(0, 0, 12, 0);
  topBar->addWidget(header, 1);
  list = new QVBoxLayout;
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(topBar);
  layout->addLayout(list);
  layout->addStretch(1);
  if (shownAs == Form::home) setLeadingEntry(new AccountNextStepCard);
}

void FeedScreen::setTopBarAction(QWidget *widget) {
  // Deleting the old widget also takes it out of the layout, so the slot holds one at most;
  // passing null just empties it.
  delete action;
  action = widget;
  if (action) topBar->addWidget(action);
}

void FeedScreen::setLeadingEntry(QWidget *entry) {
  // Replaced in the same way, but inserted at index 0 so that it stays above the list's other
  // entries.
  delete leading;
  leading = entry;
  if (leading) list->insertWidget(0, leading);
}
