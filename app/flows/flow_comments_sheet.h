#pragma once
// The comments of one Flow video in a bottom sheet: read live, written, answered one level deep with a
// "Replying to" line, and taken back by their author.

#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

#include "app/flows/explore_service.h"
#include "app/flows/explore_video_record.h"
#include "kit/stream.h"
#include "kit/task.h"

class BusyButton;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class FlowFace;

// One comment as the sheet lists it.
class FlowCommentRow : public QWidget {
  Q_OBJECT
 public:
  // `mine`: the signed-in user wrote it, so it can be deleted.
  FlowCommentRow(FlowComment comment, bool mine, QWidget *parent = nullptr);

  const FlowComment &comment() const { return shown; }
  QString shownName() const;
  bool indented() const { return shown.isReply(); }
  // The "Replying to …" line, null for a comment that answers nobody.
  QLabel *replyingLine() const { return replyingTo; }
  QPushButton *nameButton() const { return name; }
  QPushButton *replyButton() const { return reply; }
  QToolButton *deleteButton() const { return remove; }  // null unless it is the user's own
  FlowFace *avatar() const { return face; }

 signals:
  void replyRequested(const FlowComment &comment);
  void deleteRequested(const FlowComment &comment);
  void authorRequested(const QString &uid);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  FlowComment shown;
  FlowFace *face = nullptr;
  QLabel *replyingTo = nullptr;
  QPushButton *name = nullptr;
  QLabel *text = nullptr;
  QPushButton *reply = nullptr;
  QToolButton *remove = nullptr;
};

class FlowCommentsSheet : public QWidget {
  Q_OBJECT
 public:
  static constexpr int maxLength = 500;

  FlowCommentsSheet(ExploreService service, ExploreVideoRecord record, QWidget *parent = nullptr);
  ~FlowCommentsSheet() override;

  // Opens the sheet over the navigator of `context`; completes when it closes.
  static kit::Task<void> show(QWidget *context, ExploreService service, ExploreVideoRecord record);

  // The delivered comments (newest first) in the order the sheet lists them: each top-level comment,
  // newest first, followed by its replies, oldest first. A reply whose comment is not listed as a
  // top-level one stands on its own, in the delivered order.
  static QList<FlowComment> threaded(const QList<FlowComment> &delivered);

  void startReply(const FlowComment &comment);
  void cancelReply();
  // Writes the typed comment (a reply to the target, when one is set). Also the keyboard's submit.
  kit::Task<void> send();
  kit::Task<void> deleteComment(FlowComment comment);

  // What the screen shows, for the tests and the page that opens it.
  QString headingText() const;
  QString countText() const;  // empty when no count is shown
  QList<FlowCommentRow *> rows() const { return commentRows; }
  QPlainTextEdit *input() const { return field; }
  BusyButton *sendButton() const { return sendControl; }
  bool isSending() const { return sending; }
  std::optional<FlowComment> replyTarget() const { return target; }
  QWidget *replyBanner() const { return banner; }
  QLabel *replyBannerTitle() const { return bannerTitle; }
  QToolButton *stopReplyingButton() const { return stopReplying; }
  // "No comments yet. …", or none while loading or while comments are listed.
  QString emptyText() const;
  bool isLoading() const;
  QScrollArea *list() const { return scroller; }

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void render();
  void refreshComposer();
  void scrollToTop();

  ExploreService service;
  ExploreVideoRecord record;
  QString uid;  // who is signed in as the sheet opens, fixed for its life
  bool sending = false;
  std::optional<FlowComment> target;
  std::optional<QList<FlowComment>> delivered;
  QSet<QString> deleting;  // a row tapped twice before the list drops it is deleted once
  kit::Subscription comments;

  QLabel *heading = nullptr;
  QLabel *count = nullptr;
  QScrollArea *scroller = nullptr;
  QWidget *listHolder = nullptr;
  QVBoxLayout *listBox = nullptr;
  QLabel *state = nullptr;
  QWidget *banner = nullptr;
  QLabel *bannerTitle = nullptr;
  QLabel *bannerText = nullptr;
  QToolButton *stopReplying = nullptr;
  QPlainTextEdit *field = nullptr;
  BusyButton *sendControl = nullptr;
  QList<FlowCommentRow *> commentRows;
};
