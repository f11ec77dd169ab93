/*
 * Keeps widgets laid over the rows of a painted message list. Scrolling and geometry changes call
 * sync directly, while model changes go through scheduleSync, which gathers a burst into one pass.
 * Each pass works out which visible rows need a player and where their media sits, drops players
 * no longer wanted, then makes or moves the rest. The widgets are children of the list's viewport,
 * keyed by message id and held through QPointer. startedVideos decides which video rows qualify,
 * and startWhenShown carries a pending voice note to the pass that makes its player.
 */
#include "app/chat/media/chat_media_rows.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QToolButton>

#include "app/chat/conversation/chat_message_list.h"
#include "app/chat/bubbles/message_bubble.h"
#include "app/chat/bubbles/message_bubble_media.h"
#include "app/chat/media/stored_media.h"
#include "kit/ui/icons.h"
#include "kit/ui/theme.h"
#include "kit/ui/theme_color.h"

using namespace Qt::StringLiterals;

namespace {

// A started video with the round buttons over it; a tap elsewhere on it plays or pauses.
class ChatVideoRow : public QWidget {
 public:
  ChatVideoRow(const MessageModel &m, QWidget *parent) : QWidget(parent) {
    setObjectName(u"chatVideoRow"_s);
    setAttribute(Qt::WA_StyledBackground, false);
    video = new StorageChatVideo(m.mediaPath.value_or(QString()), m.mediaUrl.value_or(QString()),
                                 m.mediaThumbUrl.value_or(QString()), m.mediaDurationMs, this);
    // The 400 by 300 rectangle only satisfies the call: just the kind, tooltip and icon are taken
    // from the result, and resizeEvent places the buttons.
    for (const BubbleMedia::OverlayButton &b : BubbleMedia::overlayButtons(m, QRectF(0, 0, 400, 300))) {
      auto *button = new QToolButton(this);
      button->setObjectName(b.kind == MessageBubbleHit::Kind::mediaOpen ? u"videoFullScreen"_s : u"videoDownload"_s);
      button->setToolTip(b.tooltip);
      button->setAccessibleName(b.tooltip);
      button->setIcon(kit::Icons::icon(b.icon, Qt::white, 18));
      button->setFixedSize(int(BubbleMedia::buttonSize), int(BubbleMedia::buttonSize));
      button->setStyleSheet(u"QToolButton { background: rgba(0,0,0,110); border: none; border-radius: %1px; }"_s.arg(
          int(BubbleMedia::buttonSize / 2)));
      buttons << std::make_pair(b.kind, button);
    }
  }

  StorageChatVideo *video = nullptr;
  QList<std::pair<MessageBubbleHit::Kind, QToolButton *>> buttons;

 protected:
  void resizeEvent(QResizeEvent *) override {
    video->setGeometry(rect());
    qreal right = width() - BubbleMedia::buttonInset;
    // Walks the list backwards from the right edge, so the last button sits outermost and the
    // order on screen matches the list. A button 36 pixels wide would move the next right edge 42
    // pixels to the left.
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
      QToolButton *b = it->second;
      b->move(int(right - b->width()), int(BubbleMedia::buttonInset));
      // The video is a sibling filling the whole row, so the buttons have to stay above it to be
      // seen and clicked.
      b->raise();
      right -= b->width() + 6;
    }
  }
  void mousePressEvent(QMouseEvent *event) override {
    if (event->button() == Qt::LeftButton) video->tap();
  }
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), BubbleMedia::cornerRadius, BubbleMedia::cornerRadius);
    p.fillPath(clip, Qt::black);
  }
};

}  // namespace

ChatMediaRows::ChatMediaRows(ChatMessageListView *view, ChatMessageListModel *model, ChatMessageDelegate *delegate)
    : QObject(view), list(view), rows(model), painter(delegate) {
  connect(list, &ChatMessageListView::scrolled, this, &ChatMediaRows::sync);
  connect(list, &ChatMessageListView::geometriesUpdated, this, &ChatMediaRows::sync);
  connect(rows, &ChatMessageListModel::applied, this, &ChatMediaRows::scheduleSync);
  connect(rows, &QAbstractItemModel::dataChanged, this, &ChatMediaRows::scheduleSync);
  connect(&StorageChatAudio::voiceNotePlayNext(), &kit::ChangeNotifier::changed, this, &ChatMediaRows::onPlayNext);
}

ChatMediaRows::~ChatMediaRows() {
  // The players belong to the viewport, not to this object, and would otherwise stay on it. If the
  // viewport went first, the QPointers are null and deleting null does nothing.
  for (const QPointer<QWidget> &w : std::as_const(players)) delete w.data();
}

// Queued, so the pass runs after the current model signal has reached its other receivers. Further
// calls until then are absorbed by the flag.
void ChatMediaRows::scheduleSync() {
  if (syncScheduled) return;
  syncScheduled = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // Reset before sync(), so a model change caused by the pass itself can schedule another
        // one.
        syncScheduled = false;
        sync();
      },
      Qt::QueuedConnection);
}

StorageChatAudio *ChatMediaRows::audioOf(const QString &messageId) const {
  QWidget *w = players.value(messageId);
  return qobject_cast<StorageChatAudio *>(w);
}

StorageChatVideo *ChatMediaRows::videoOf(const QString &messageId) const {
  // ChatVideoRow has no Q_OBJECT macro, so qobject_cast cannot be used on it; dynamic_cast also
  // gives null for an audio player or an unknown id.
  auto *row = dynamic_cast<ChatVideoRow *>(players.value(messageId).data());
  return row ? row->video : nullptr;
}

QStringList ChatMediaRows::playerIds() const {
  QStringList ids;
  for (auto it = players.cbegin(); it != players.cend(); ++it)
    if (it.value()) ids << it.key();
  ids.sort();
  return ids;
}

void ChatMediaRows::playVideo(const QString &messageId) {
  // Must come before sync(), which makes video players only for ids in this set. An id whose row
  // is off screen stays in the set, and its video starts when the row comes into view.
  startedVideos.insert(messageId);
  sync();
  // sync() already taps a video it has just made. Tapping again would toggle it, so this tap is
  // only for a player that has not asked for its file yet.
  if (StorageChatVideo *video = videoOf(messageId); video && !video->loadRequested()) video->tap();
}

QWidget *ChatMediaRows::makeAudio(const QString &messageId) {
  const MessageModel *m = rows->messageAt(rows->rowOfMessage(messageId));
  if (!m) return nullptr;
  const bool mine = rows->factsAt(rows->rowOfMessage(messageId)).isMe;
  auto *audio = new StorageChatAudio(m->mediaPath.value_or(QString()), m->mediaUrl.value_or(QString()), mine, m->text,
                                     m->id, list->viewport());
  // Over the painted row: the player draws on the bubble's own colour.
  audio->setAutoFillBackground(true);
  kit::setThemedPalette(audio, QPalette::Window,
                        [mine](const kit::ThemeData &t) { return ChatBubbleColors::of(t.isDark(), mine).bubble; });
  return audio;
}

QWidget *ChatMediaRows::makeVideo(const QString &messageId) {
  const MessageModel *m = rows->messageAt(rows->rowOfMessage(messageId));
  if (!m) return nullptr;
  auto *row = new ChatVideoRow(*m, list->viewport());
  // The handlers hold the id rather than the message, whose pointer belongs to the model and may
  // not outlive this call.
  const QString id = messageId;
  for (const auto &[kind, button] : row->buttons) {
    if (kind == MessageBubbleHit::Kind::mediaOpen)
      connect(button, &QToolButton::clicked, this, [this, id] { emit openFullScreen(id); });
    else
      connect(button, &QToolButton::clicked, this, [this, id] { emit downloadRequested(id); });
  }
  return row;
}

void ChatMediaRows::sync() {
  // While the list is hidden, existing players are left as they are, neither dropped nor moved.
  if (!list->model() || !list->isVisible()) return;
  // The rows on screen that need a player, and where their media sits.
  QHash<QString, QRect> wanted;
  const QRect area = list->viewport()->rect();
  // Starts at the row under the top edge, to avoid walking a long chat from its beginning. When no
  // row lies at that point it starts at row 0, and rows above the area are skipped below.
  const QModelIndex first = list->indexAt(QPoint(1, area.top()));
  for (int row = first.isValid() ? first.row() : 0; row < rows->rowCount(); ++row) {
    const QModelIndex index = rows->index(row, 0);
    const QRect rect = list->visualRect(index);
    // Rows are laid out downwards in model order, so the first one below the area ends the search.
    if (rect.top() > area.bottom()) break;
    if (rect.bottom() < area.top()) continue;
    const MessageModel *m = rows->messageAt(row);
    if (!m) continue;
    const BubbleKind kind = bubbleKindOf(*m);
    const bool audio = kind == BubbleKind::audio;
    const bool video = kind == BubbleKind::media && m->type == MessageType::video && startedVideos.contains(m->id);
    if (!audio && !video) continue;
    const QRect media = painter->parts(index, rect).media;
    // A tall row can still be on screen while its media part has scrolled out; such a row counts
    // as gone and loses its player.
    if (media.isEmpty() || !media.intersects(area)) continue;
    wanted.insert(m->id, media);
  }
  // Players of rows that left the screen go, with their state.
  for (auto it = players.begin(); it != players.end();) {
    if (!it.value() || !wanted.contains(it.key())) {
      if (QWidget *w = it.value()) {
        // Hidden at once because deleteLater() waits for the event loop, and the old player would
        // stay painted over other rows until then.
        w->hide();
        w->deleteLater();
      }
      // A video that scrolled away must be tapped again; coming back into view does not restart
      // it.
      startedVideos.remove(it.key());
      it = players.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
    // The lookup adds a null entry for a new id. If no widget can be made the entry stays null,
    // playerIds() leaves it out, and the next pass erases it.
    QPointer<QWidget> &w = players[it.key()];
    if (!w) {
      const MessageModel *m = rows->messageAt(rows->rowOfMessage(it.key()));
      w = m && m->type == MessageType::audio ? makeAudio(it.key()) : makeVideo(it.key());
      if (!w) continue;
      if (auto *audio = qobject_cast<StorageChatAudio *>(w.data()); audio && startWhenShown == it.key()) {
        // Cleared before starting, so the request is used once and scrolling the note away and
        // back does not play it again.
        startWhenShown.clear();
        audio->startWhenReady();
      }
      if (auto *row = dynamic_cast<ChatVideoRow *>(w.data())) {
        // Sized before the tap, so the video starts loading with its real geometry.
        row->setGeometry(it.value());
        row->video->tap();
      }
    }
    if (auto *audio = qobject_cast<StorageChatAudio *>(w.data()))
      if (const MessageModel *m = rows->messageAt(rows->rowOfMessage(it.key())))
        audio->setMedia(m->mediaPath.value_or(QString()), m->mediaUrl.value_or(QString()));
    if (w->geometry() != it.value()) w->setGeometry(it.value());
    if (!w->isVisible()) w->show();
  }
}

void ChatMediaRows::onPlayNext() {
  const QString next = StorageChatAudio::voiceNotePlayNext().value();
  // A note that already has a player is left alone here, with the request still standing in the
  // shared value.
  if (next.isEmpty() || audioOf(next)) return;
  // The next voice note has no player yet: bring its row into view and start it once it can play.
  const int row = rows->rowOfMessage(next);
  if (row < 0) return;
  // Taking the request empties the shared value; if that change calls this method again, it stops
  // at the empty check above.
  StorageChatAudio::voiceNotePlayNext().setValue(QString());
  // Set before scrolling, since a scroll can run sync() and make the player right there. The call
  // to sync() below covers a row that was already in view.
  startWhenShown = next;
  list->scrollTo(rows->index(row, 0), QAbstractItemView::EnsureVisible);
  sync();
}
