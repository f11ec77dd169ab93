#pragma once
// The players laid over the painted message rows: a voice note's player over each voice-note row on
// screen, and a video's player over a video row once it was tapped. They are made when their row comes
// into view and dropped when it leaves, so a long chat holds only the players of its visible rows.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

class QWidget;
class ChatMessageDelegate;
class ChatMessageListModel;
class ChatMessageListView;
class StorageChatAudio;
class StorageChatVideo;

class ChatMediaRows : public QObject {
  Q_OBJECT
 public:
  ChatMediaRows(ChatMessageListView *view, ChatMessageListModel *model, ChatMessageDelegate *delegate);
  ~ChatMediaRows() override;

  // The video's tap target was tapped: its player loads over the row and plays.
  void playVideo(const QString &messageId);

  StorageChatAudio *audioOf(const QString &messageId) const;
  StorageChatVideo *videoOf(const QString &messageId) const;
  // Message ids of the rows that have a player now.
  QStringList playerIds() const;

  // Lays the players over the rows on screen (made for rows that came into view, dropped for rows
  // that left); the view calls it when its geometry changes or it scrolls.
  void sync();

 signals:
  void openFullScreen(const QString &messageId);
  void downloadRequested(const QString &messageId);

 private:
  void scheduleSync();
  void onPlayNext();
  QWidget *makeAudio(const QString &messageId);
  QWidget *makeVideo(const QString &messageId);

  ChatMessageListView *list;
  ChatMessageListModel *rows;
  ChatMessageDelegate *painter;
  QHash<QString, QPointer<QWidget>> players;  // message id -> the player over its row
  QSet<QString> startedVideos;
  QString startWhenShown;  // a voice note to start once its player exists
  bool syncScheduled = false;
};
