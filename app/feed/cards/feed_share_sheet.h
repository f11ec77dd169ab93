#pragma once
// The sheet a post's share action opens: send the post into a chat as a post card, copy its public
// link, or hand a short text with the link to the system's share facility.

#include <QPointer>
#include <QWidget>

#include "app/feed/feed_post.h"
#include "kit/task.h"

class QLabel;
class QPushButton;
struct PickedChat;

class FeedShareSheet : public QWidget {
  Q_OBJECT
 public:
  // `name` is the name the post is shown under; `opener` the view the sheet was opened from, which
  // shows the messages once the sheet is gone.
  FeedShareSheet(FeedPost post, QString name, QWidget *opener, QWidget *parent = nullptr);

  // The post's own words on one line: the quote of a quote, else the text, as stored; at most 140
  // units and "…".
  static QString snippetOf(const FeedPost &post);
  // The text that leaves the app: the snippet, the name and the link.
  static QString messageOf(const QString &name, const QString &snippet, const QString &url);

  QString message() const { return messageOf(shownName, snippet, url); }
  bool isSending() const { return sending; }

  void copyLink();
  void shareOutside();
  void sendInChat();
  kit::Task<void> sendTo(QString chatId, QString title);

 private:
  void close();

  FeedPost post;
  QString shownName;
  QString snippet;
  QString url;
  QPointer<QWidget> opener;
  bool sending = false;
};

// Opens the share sheet of `post` over `context`; completes when it closes.
kit::Task<void> showFeedShareSheet(QWidget *context, QString name, FeedPost post);
