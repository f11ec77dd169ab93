#pragma once
// The stored media inside a message bubble: a picture, a video (downloaded only once tapped), a voice
// note or audio file with its own player, and the "Sending…" line under an own message the server has
// not confirmed yet. Files are named by a download URL, a storage path or both.

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

#include "app/chat/message_model.h"
#include "kit/notifier.h"
#include "kit/stream.h"
#include "kit/task.h"

class QLabel;
class QSlider;
class QToolButton;
class AppNetworkImage;
class ChatAudioPlayerImpl;
class VideoPicture;
class VideoPlaybackControls;
namespace kit {
class Timer;
class VideoPlayer;
}  // namespace kit

// The download URL of a storage path; throws the store's error.
kit::Task<QString> storedMediaUrl(QString storagePath);

// "1:15" for 75 s; minutes are not capped at an hour.
QString formatAudioDuration(qint64 ms);
// A video's length for its tap target: "" below 1 ms, else minutes and rounded seconds ("1:05").
QString videoDurationLabel(std::optional<qint64> durationMs);

class StorageChatImage : public QWidget {
  Q_OBJECT
 public:
  StorageChatImage(QString storagePath, QString url, QString previewBase64, QString messageId, QWidget *parent = nullptr);
  // The bubble hands new media fields; a change loads again.
  void setMedia(QString storagePath, QString url, QString previewBase64);

  enum class Shown { loading, preview, picture, failed, failedWithPreview };
  Shown shown() const { return state; }
  int attempt() const { return attempts; }
  QString imageKey() const;  // "chat-image-<mediaKey>-<attempt>"
  AppNetworkImage *picture() const { return network; }
  void retry();

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  void requestLoad();
  kit::Task<void> resolve(int forAttempt);
  void showUrl(const QString &url);
  void setShown(Shown s);

  QString path, address, preview, message;
  QImage previewImage;
  bool loadRequested = false;
  int attempts = 0;
  Shown state = Shown::loading;
  AppNetworkImage *network = nullptr;
  QLabel *status = nullptr;
  QToolButton *retryChip = nullptr;
};

class StorageChatVideo : public QWidget {
  Q_OBJECT
 public:
  StorageChatVideo(QString storagePath, QString url, QString thumbUrl, std::optional<qint64> durationMs,
                   QWidget *parent = nullptr);
  ~StorageChatVideo() override;
  void setMedia(QString storagePath, QString url);

  bool loadRequested() const { return requested; }
  bool loading() const { return busy; }
  bool failed() const { return broken; }
  kit::VideoPlayer *player() const { return controller.get(); }
  QString tapLabel() const;
  QString statusText() const;
  void tap();  // the tap target, the video or the broken view's retry
  VideoPlaybackControls *playbackControls() const { return controls; }
  bool showsPausedLayer() const;

 protected:
  void resizeEvent(QResizeEvent *event) override;

 private:
  kit::Task<void> load();
  void togglePlayback();
  void claimFocus();
  void dropPlayer();
  void refresh();

  QString path, address, thumb;
  std::optional<qint64> length;
  std::unique_ptr<kit::VideoPlayer> controller;
  QObject focusToken;
  bool requested = false, busy = false, broken = false;
  int generation = 0;
  QLabel *label = nullptr;
  QWidget *overlay = nullptr;
  VideoPicture *picture = nullptr;
  QWidget *pausedLayer = nullptr;
  QWidget *strip = nullptr;
  VideoPlaybackControls *controls = nullptr;
};

class StorageChatAudio : public QWidget {
  Q_OBJECT
 public:
  StorageChatAudio(QString storagePath, QString url, bool isMine, QString label, QString messageId,
                   QWidget *parent = nullptr);
  ~StorageChatAudio() override;
  void setMedia(QString storagePath, QString url);

  // The voice note that should start now, and which voice note follows which; shared by every row.
  static kit::ValueNotifier<QString> &voiceNotePlayNext();
  static QHash<QString, QString> &nextVoiceNoteAfter();
  // Notes which voice note follows which; entries are added or overwritten, never removed.
  static void rememberVoiceNoteOrder(const QList<MessageModel> &newestFirst);

  bool loading() const { return isLoading; }
  bool failed() const { return isFailed; }
  bool playing() const { return isPlaying; }
  qint64 position() const { return pos; }
  qint64 duration() const { return length; }
  QString title() const;
  QString timeText() const;
  QString buttonTooltip() const;
  QSlider *slider() const { return bar; }
  ChatAudioPlayerImpl *audioPlayer() const { return player.get(); }

  void pressButton();
  void seekFraction(double fraction);
  // Plays as soon as the source is ready (at once when it already is).
  void startWhenReady();

 private:
  kit::Task<void> load();
  void toggle();
  void onPlaying(bool now);
  void refresh();

  QString path, address, name, messageId;
  bool mine;
  std::unique_ptr<ChatAudioPlayerImpl> player;
  kit::Subscription positionSub, durationSub, playingSub;
  bool isLoading = true, isFailed = false, isPlaying = false;
  bool startOnReady = false;
  qint64 pos = 0, length = 0;
  int generation = 0;
  QToolButton *button = nullptr;
  QLabel *titleLabel = nullptr;
  QLabel *timeLabel = nullptr;
  QSlider *bar = nullptr;
};

class PendingNote : public QWidget {
  Q_OBJECT
 public:
  PendingNote(std::optional<QDateTime> sentAt, QColor color, QWidget *parent = nullptr);
  ~PendingNote() override;
  void setSentAt(std::optional<QDateTime> sentAt);
  bool stuck() const;
  QString text() const;

 private:
  void schedule();
  void refresh();

  std::optional<QDateTime> sent;
  QColor colour;
  std::unique_ptr<kit::Timer> timer;
  QLabel *line = nullptr;
};
