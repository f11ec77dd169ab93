#pragma once
// The messages the user starred in any chat, newest star first.

#include <QWidget>

class PageHeader;

class StarredMessagesScreen : public QWidget {
  Q_OBJECT
 public:
  explicit StarredMessagesScreen(QWidget *parent = nullptr);
  QString title() const;

 private:
  PageHeader *header;
};
