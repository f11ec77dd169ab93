#pragma once
// The line over a reply field while an answer to one reply is being written: a reply icon, "Replying to "
// and that reply's author on one line, and a button that cancels the answer. Hidden while there is none.

#include <QWidget>

#include <optional>

#include "app/feed/feed_post.h"

class QLabel;
class QToolButton;

class FeedReplyTarget : public QWidget {
  Q_OBJECT
 public:
  explicit FeedReplyTarget(QWidget *parent = nullptr);

  // Shows the line for `target`, or hides it for none.
  void setTarget(const std::optional<FeedComment> &target);
  // The whole line, also when the label shows it cut short.
  QString text() const { return full; }
  QToolButton *cancelButton() const { return cancel; }

 signals:
  void cancelled();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void elide();

  QString full;
  QLabel *label;
  QToolButton *cancel;
};
