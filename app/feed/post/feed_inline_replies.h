#pragma once
// The replies that open under a post card in a list: the newest six live, a like and an answer on
// each, and a reply bar to write one without leaving the list.

#include <QSet>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

#include "app/feed/feed_post.h"
#include "kit/stream.h"

class AdlamInput;
class FeedReplyTarget;
class MentionSuggestions;
class PasteAssist;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// One reply: the avatar, a tinted bubble with the name, "replying to", the text and its translation
// line, and under it the time, the heart with the count and "Reply".
class ReplyRow : public QWidget {
  Q_OBJECT
 public:
  ReplyRow(FeedComment comment, bool liked, QWidget *parent = nullptr);
  const FeedComment &comment() const { return reply; }
  QPushButton *likeButton() const { return heart; }
  QPushButton *replyButton() const { return answer; }
  QPushButton *authorButton() const { return author; }
  bool showsAssistant() const { return assistant; }

 signals:
  void like();
  void replyTo();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  FeedComment reply;
  QPushButton *heart;
  QPushButton *answer;
  QPushButton *author;
  bool assistant = false;
};

class FeedInlineReplies : public QWidget {
  Q_OBJECT
 public:
  // `onViewAll` opens the whole post, `onHide` closes the replies; either may be empty.
  FeedInlineReplies(FeedPost post, std::function<void()> onViewAll, std::function<void()> onHide,
                    QWidget *parent = nullptr);

  // What shows now, for tests: the rows oldest first, the "View all" button, the notice line.
  QList<ReplyRow *> rows() const { return replyRows; }
  QPushButton *viewAllButton() const { return viewAll; }
  QPushButton *hideButton() const { return hide; }
  QString notice() const;
  QPlainTextEdit *field() const { return input; }
  QPushButton *sendButton() const { return send; }
  QToolButton *cancelButton() const;
  FeedReplyTarget *targetLine() const { return targetRow; }
  MentionSuggestions *mentions() const { return suggestions; }
  AdlamInput *adlamInput() const { return adlam; }
  PasteAssist *pasteAssist() const { return paste; }
  const std::optional<FeedComment> &replyingTo() const { return target; }
  bool sendEnabled() const;

  void sendReply();

  // The view the post cards of lists open under themselves.
  static void install();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  bool event(QEvent *event) override;

 private:
  void render();
  void refreshBar();

  FeedPost post;
  std::function<void()> onViewAll;
  std::function<void()> onHide;
  kit::Subscription commentsSub;
  kit::Subscription likedSub;
  std::optional<QList<FeedComment>> comments;
  std::exception_ptr failure;
  QSet<QString> likedIds;
  std::optional<FeedComment> target;

  QPushButton *hide = nullptr;
  QVBoxLayout *listBox;
  QList<ReplyRow *> replyRows;
  QPushButton *viewAll = nullptr;
  QLabel *noticeLabel = nullptr;
  FeedReplyTarget *targetRow;
  QPlainTextEdit *input;
  AdlamInput *adlam;
  PasteAssist *paste;
  QPushButton *send;
  MentionSuggestions *suggestions;
};
