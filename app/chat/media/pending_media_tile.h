#pragma once
// Unsent pictures and videos of a conversation: one tile per item (its picture under a dark layer, a
// progress ring, or Retry and Remove after a failed upload), in a strip at the newest end of the list.
// The strip follows the process-wide queue, so it shows the same items whichever screen queued them.

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "app/chat/media/pending_media_queue.h"

class QHBoxLayout;
class QPushButton;
class QScrollArea;
namespace kit {
class ProgressRing;
}

// A picture item's picture scaled to cover `size`, decoded once per item and size.
QImage pendingMediaThumbnail(const PendingMedia &item, QSize size);

class PendingMediaTile : public QWidget {
  Q_OBJECT
 public:
  explicit PendingMediaTile(PendingMediaQueue::Item item, QWidget *parent = nullptr);
  const PendingMediaQueue::Item &item() const { return pending; }
  QPushButton *retryButton() const { return retry; }
  QPushButton *removeButton() const { return remove; }
  // "spinning", "progress" or "failed"
  QString state() const;
  QSize sizeHint() const override { return {120, 120}; }

 protected:
  void paintEvent(QPaintEvent *event) override;

 private:
  void follow();
  PendingMediaQueue::Item pending;
  QPushButton *retry;
  QPushButton *remove;
  kit::ProgressRing *spinner;
};

class PendingMediaStrip : public QWidget {
  Q_OBJECT
 public:
  explicit PendingMediaStrip(QString chatId, QWidget *parent = nullptr);
  QList<PendingMediaTile *> tiles() const { return shown; }
  PendingMediaTile *tileFor(const QString &clientId) const;

 private:
  void sync();
  QString chat;
  QScrollArea *scroll;
  QWidget *row;
  QHBoxLayout *rowLayout;
  QList<PendingMediaTile *> shown;
};
