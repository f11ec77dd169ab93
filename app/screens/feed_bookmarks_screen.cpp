/*
 * Lays out a "Saved posts" header over empty stretch, and answers title() from that header rather
 * than from a string of its own.
 */
#include "app/screens/feed_bookmarks_screen.h"

#include <QVBoxLayout>

#include "app/widgets/page_header.h"

FeedBookmarksScreen::FeedBookmarksScreen(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FeedBookmarksScreen"));
  header = new PageHeader(QStringLiteral("Saved posts"), this);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  layout->addStretch(1);
}

QString FeedBookmarksScreen::title() const { return header->title(); }
