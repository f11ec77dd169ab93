#pragma once
// The messages the user starred in any chat, newest star first. Fetched once when the page opens and
// again on each refresh or retry; a row opens its chat.

#include <QList>
#include <QPushButton>
#include <QWidget>

#include "app/chat/chat_service.h"
#include "kit/task.h"

class PageHeader;
class QStackedWidget;
class QVBoxLayout;

// One row: the star badge, the preview, "<chat label> • <star time>" and a chevron; the label is looked
// up each time the row is made.
class StarredMessageTile : public QPushButton {
  Q_OBJECT
 public:
  StarredMessageTile(StarredMessageItem item, QString viewerUid, QWidget *parent = nullptr);
  static QString previewOf(const MessageModel &message);
  static QString starTime(const QDateTime &at);  // "MMM d, HH:mm"
  QString preview() const;
  QString subtitle() const;
  const StarredMessageItem &item() const { return row; }

 private:
  kit::Task<void> lookUpLabel();
  void setLabel(const QString &label);

  StarredMessageItem row;
  QString viewer;
  QString label;
  class QLabel *previewLabel;
  class QLabel *subtitleLabel;
};

class StarredMessagesScreen : public QWidget {
  Q_OBJECT
 public:
  explicit StarredMessagesScreen(QWidget *parent = nullptr);
  QString title() const;
  // Asks again (the pull to refresh and the error's retry).
  void refresh();
  QString state() const;  // "loading", "error", "empty", "list"
  QList<StarredMessageTile *> tiles() const;

 private:
  kit::Task<void> load();

  PageHeader *header;
  QStackedWidget *pages;
  QWidget *loadingPage;
  QWidget *errorPage = nullptr;
  QWidget *emptyPage;
  QWidget *listPage;
  QVBoxLayout *rows;
  int generation = 0;
};
