#pragma once
// The views the single-post screen is built from: a reply row, the reply bar at the bottom, the spine
// between the parts of a thread and the notice of a post that was taken down.

#include <QWidget>

#include <optional>

#include "app/feed/feed_post.h"

class AdlamInput;
class AppEmptyState;
class FeedReplyTarget;
class MentionSuggestions;
class PasteAssist;
class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// One reply: author, time, "Replying to", the text, its translation line and the Like and Reply pills;
// with `canDelete` a "More" menu holding "Delete reply". A tap elsewhere on the row answers it.
class CommentRow : public QWidget {
  Q_OBJECT
 public:
  CommentRow(FeedComment comment, bool canDelete, bool liked, QWidget *parent = nullptr);

  const FeedComment &comment() const { return entry; }
  QPushButton *likeButton() const { return likePill; }
  QPushButton *replyButton() const { return replyPill; }
  QToolButton *menuButton() const { return more; }  // null unless it may be deleted
  QAction *deleteAction() const { return deleteEntry; }
  QLabel *replyingTo() const { return target; }      // null unless it answers a named reply
  // "Like" below one like, else the count.
  static QString likeLabel(qint64 count);

 signals:
  void like();
  void reply();
  void remove();

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override;
  void enterEvent(QEnterEvent *event) override;
  void leaveEvent(QEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  FeedComment entry;
  QPushButton *likePill = nullptr;
  QPushButton *replyPill = nullptr;
  QToolButton *more = nullptr;
  QAction *deleteEntry = nullptr;
  QLabel *target = nullptr;
  bool hovered = false;
};

// The reply bar: the line of the reply being answered with its cancel button, the user's avatar, the
// field (with Adlam input and the paste chip) and the round send button, which is on only for a
// non-blank text while nothing is being sent.
class PostReplyComposer : public QWidget {
  Q_OBJECT
 public:
  explicit PostReplyComposer(QWidget *parent = nullptr);

  void setReplyTo(const std::optional<FeedComment> &target);
  void setSending(bool on);
  QString text() const;
  void clear();
  void focusField();

  QPlainTextEdit *field() const { return input; }
  QPushButton *sendButton() const { return send; }
  QToolButton *cancelButton() const;
  FeedReplyTarget *replyingTo() const { return target; }
  MentionSuggestions *mentions() const { return suggestions; }
  AdlamInput *adlamInput() const { return adlam; }
  PasteAssist *pasteAssist() const { return paste; }
  bool isSending() const { return busy; }

 signals:
  void sendRequested();
  void cancelReply();

 private:
  void refresh();

  QPlainTextEdit *input;
  QPushButton *send;
  FeedReplyTarget *target;
  MentionSuggestions *suggestions;
  AdlamInput *adlam;
  PasteAssist *paste;
  bool busy = false;
};

// A short faint bar in the accent colour under the avatars' column, between two parts of a thread.
class ThreadSpine : public QWidget {
  Q_OBJECT
 public:
  explicit ThreadSpine(QWidget *parent = nullptr);

 protected:
  void paintEvent(QPaintEvent *event) override;
};

// "This post is no longer available" / "The person who wrote it has taken it down."
AppEmptyState *makePostRemoved(QWidget *parent = nullptr);
