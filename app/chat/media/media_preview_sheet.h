#pragma once
// The caption sheet shown before picked pictures and videos go out: a preview of the batch, one caption
// field and the send button.

#include <QWidget>

#include <optional>

#include "app/chat/media/pending_media_queue.h"
#include "kit/task.h"

class QPlainTextEdit;
class QPushButton;

class MediaPreviewSheet : public QWidget {
  Q_OBJECT
 public:
  // The trimmed caption (maybe empty), or none when the sheet was dismissed.
  static kit::Task<std::optional<QString>> show(QWidget *context, QList<PendingMediaQueue::Item> items);

  explicit MediaPreviewSheet(QList<PendingMediaQueue::Item> items, QWidget *parent = nullptr);
  QPlainTextEdit *captionField() const { return caption; }
  QPushButton *sendButton() const { return send; }

 private:
  QList<PendingMediaQueue::Item> batch;
  QPlainTextEdit *caption;
  QPushButton *send;
};
