#pragma once
// What the call page shows: the top bar (title, status or duration, badges, people actions), the body
// with the participants' tiles and the speaker stage, and the controls bar. It keeps no state of its own
// but the speaker stage: every value comes from the CallScreen controller and every control calls one of
// its actions.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include "kit/clock.h"

class CallScreen;
class QLabel;
class QToolButton;

// One tile of the call body.
struct CallTile {
  QString label;
  QString identity;
  QString photoUrl;
  QString photoPreview;
  bool hasVideo = false;
  bool local = false;
  bool speaking = false;
};

// Who the speaker stage shows large: the pinned person, else someone who has spoken for a while, with
// hold times against flicker.
class SpeakerStageChoice {
 public:
  static constexpr qint64 speechMs = 700;
  static constexpr qint64 silentHoldMs = 900;
  static constexpr qint64 speakingHoldMs = 5400;

  std::optional<QString> choose(const QList<CallTile> &tiles, const QDateTime &now);
  // Pins a remote participant; the same identity again clears the pin.
  void togglePin(const QString &identity);
  const std::optional<QString> &featured() const { return current; }
  const std::optional<QString> &pinned() const { return pin; }
  bool anyoneSpeaking() const { return !speakingSince.isEmpty(); }

 private:
  std::optional<QString> current;
  std::optional<QString> pin;
  QDateTime lastSwitch = QDateTime::fromMSecsSinceEpoch(0);
  QHash<QString, QDateTime> speakingSince;
};

class CallScreenView : public QWidget {
  Q_OBJECT
 public:
  explicit CallScreenView(CallScreen *controller);
  ~CallScreenView() override;
  void refresh();
  // Only who speaks may have changed: the body's tiles, not the bars.
  void refreshSpeakers() { refreshBody(); }

  // The tile lists of the body.
  static QList<CallTile> voiceTiles(const CallScreen &page);
  static QList<CallTile> videoTiles(const CallScreen &page);

  // "voice-photo", "voice-grid", "voice-spotlight", "video-two" or "video-stage".
  QString layoutKind() const { return kind; }
  QList<CallTile> tiles() const { return shownTiles; }
  std::optional<QString> featured() const;  // on the speaker stage
  SpeakerStageChoice *stage() const { return speakerStage.get(); }
  // Taps a thumbnail of the speaker stage.
  void tapThumbnail(const QString &identity);
  QString topTitle() const;
  QString topStatus() const;            // the status text, or the running duration in the connected view
  QString encryptionBadgeText() const;  // empty while hidden
  QString qualityBadgeText() const;     // empty while hidden
  QStringList banners() const;          // the banners over the video, bottom first
  bool controlsShown() const;
  QToolButton *control(const QString &name) const;

 protected:
  void mouseReleaseEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

 private:
  void refreshTopBar();
  void refreshControls();
  void refreshBody();
  void placeBars();
  void buildBody(const QList<CallTile> &tiles, const QString &newKind);

  CallScreen *page;
  QWidget *topBar;
  QLabel *titleLabel;
  QLabel *statusLabel;
  QLabel *qualityBadge;
  QLabel *encryptionBadge;
  QLabel *microphoneBadge;
  QToolButton *flipButton;
  QToolButton *addPeople;
  QToolButton *managePeople;
  QWidget *controlsBar;
  QToolButton *videoButton;
  QToolButton *devicesButton;
  QToolButton *micButton;
  QToolButton *endButton;
  QLabel *videoCaption;
  QLabel *micCaption;
  QWidget *body;
  bool barsShown = true;
  QString kind;
  QString bodyKey;
  QList<CallTile> shownTiles;
  QStringList shownBanners;
  std::unique_ptr<SpeakerStageChoice> speakerStage;
  kit::Timer stageRefresh;
};
