#pragma once
// The page where a user finds people to follow.

#include <QWidget>

class PageHeader;

class DiscoverPeopleScreen : public QWidget {
  Q_OBJECT
 public:
  explicit DiscoverPeopleScreen(QWidget *parent = nullptr);
  QString title() const;

 private:
  PageHeader *header;
};
