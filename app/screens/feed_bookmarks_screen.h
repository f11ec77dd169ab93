#pragma once
// The posts the user saved.

#include <QWidget>

class PageHeader;

class FeedBookmarksScreen : public QWidget {
  Q_OBJECT
 public:
  explicit FeedBookmarksScreen(QWidget *parent = nullptr);
  QString title() const;

 private:
  PageHeader *header;
};
