#pragma once
// The media content of a painted message row: the picture or video area of a media bubble with its
// round buttons and placeholders, and the voice-note row under its player. Static
// looks are painted here; the players that need a widget (a started video, a voice note) are laid over
// the visible rows by ChatMediaRows.
//
// Pictures are fetched once per media key, decoded off the UI thread no larger than the area they are
// shown in, and kept in one bounded process-wide cache: a chat of many pictures costs the pictures on
// screen and a few screens around them, never the full-size files.

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QRectF>
#include <QSize>
#include <QString>

#include <deque>
#include <optional>

#include "app/chat/message_model.h"
#include "app/chat/bubbles/message_bubble.h"
#include "kit/task.h"

class QPainter;

// The media key: the storage path, else the URL, else the message id.
QString chatMediaKey(const MessageModel &message);

// The pictures of chat rows (full pictures and video thumbnails), by media key.
class ChatPictures : public QObject {
  Q_OBJECT
 public:
  static ChatPictures &instance();

  enum class State { loading, loaded, failed };
  struct Entry {
    State state = State::loading;
    int attempt = 0;
    QSize limit;  // the decoded size is at most this
    QString url, path;
  };

  // What a row shows for `key`; asks for the picture on first sight. `url` may be blank when `path`
  // is given. `limit`: the area in device pixels.
  Entry request(const QString &key, const QString &url, const QString &path, QSize limit);
  std::optional<Entry> entry(const QString &key) const;
  // The decoded picture, or null while it loads, after it failed, or once the cache let it go.
  QImage image(const QString &key) const;
  // A fresh download of a failed picture.
  void retry(const QString &key);

  // The decoded inline preview of a message (base64), cached by message id; null when it has none or
  // it does not decode.
  QImage preview(const MessageModel &message);

  // Drops every picture and state (tests; a signed-out profile).
  void clear();
  qint64 cachedBytes() const;
  int downloadsInFlight() const { return inFlight; }

  static constexpr int maxInFlight = 3;
  static constexpr qint64 budgetKilobytes = 48 * 1024;

 signals:
  void changed(const QString &key);

 private:
  ChatPictures();
  struct Job {
    QString key;
    QString url;
    QString path;
    QSize limit;
    int attempt = 0;
  };
  void pump();
  kit::Task<void> fetch(Job job);

  QHash<QString, Entry> entries;
  QHash<QString, Job> waiting;  // key -> job
  std::deque<QString> order;    // newest request first
  QCache<QString, QImage> pictures;
  QCache<QString, QImage> previews;
  int inFlight = 0;
};

// Painting and hit-testing of the media content inside a bubble; areas are in row coordinates.
namespace BubbleMedia {

constexpr qreal cornerRadius = 10;
constexpr qreal buttonSize = 30;  // a round overlay button
constexpr qreal buttonInset = 6;
constexpr qreal audioHeight = 52;
constexpr qreal audioWidth = 260;

// The media area's size inside a bubble whose content may be `innerWidth` wide.
QSizeF mediaAreaSize(const MessageModel &message, qreal innerWidth);
QSizeF audioAreaSize(qreal innerWidth);

// The overlay buttons over a media area, right to left order of the Part: for a video "Open full
// screen" first, then the download button.
struct OverlayButton {
  QRectF rect;
  QString icon;
  QString tooltip;
  MessageBubbleHit::Kind kind;
};
QList<OverlayButton> overlayButtons(const MessageModel &message, const QRectF &area);

void paintMediaArea(QPainter &p, const QRectF &area, const MessageModel &message);
void paintAudioRow(QPainter &p, const QRectF &area, const MessageModel &message, bool mine);

// What a point inside a bubble's media content lands on; none outside it.
std::optional<MessageBubbleHit> hitMediaArea(const QRectF &area, const QPointF &at, const MessageModel &message);

// What the area shows now, for tests and the accessibility tree: "Loading photo", "Photo unavailable",
// "Retry", "picture", "preview", a video's "1:05" / "Play".
QString mediaAreaState(const MessageModel &message);

}  // namespace BubbleMedia
