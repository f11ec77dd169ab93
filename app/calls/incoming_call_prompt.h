#pragma once
// The incoming-call prompt over the whole app: who calls, a looping ringtone, Decline and Accept. A fast
// vertical swipe shrinks it to a bar at the top so the app stays usable while it rings.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "kit/completer.h"
#include "kit/task.h"

class QLabel;
class QPushButton;
class QStackedLayout;
class QVariantAnimation;
namespace kit {
class AudioPlayer;
}

class IncomingCallPromptHandle {
 public:
  IncomingCallPromptHandle() = default;
  ~IncomingCallPromptHandle();

  // True for accept, false for decline or closed, none when the prompt could not be shown.
  kit::Task<std::optional<bool>> result();
  // Completes the result once and removes the prompt; later closes do nothing.
  void close(std::optional<bool> result);
  bool isClosed() const { return done; }
  QWidget *widget() const { return view; }

 private:
  friend std::shared_ptr<IncomingCallPromptHandle> showIncomingCallPrompt(
      const QString &, const QString &, const QString &, QWidget *, const QString &, bool, bool);
  bool done = false;
  // Resumed from the event loop: close() is called from timers and listeners that the waiter cancels.
  kit::Completer<std::optional<bool>> answer{kit::ResumeFrom::eventLoop};
  QPointer<QWidget> view;
};

// Shown over the overlay of the navigator holding `context` (its outermost one); without one the handle
// is closed at once with none.
std::shared_ptr<IncomingCallPromptHandle> showIncomingCallPrompt(const QString &callerName,
                                                                 const QString &photoPreview,
                                                                 const QString &photoUrl, QWidget *context,
                                                                 const QString &title, bool isGroup, bool isVideo);

class IncomingCallPrompt : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    QString callerName;
    QString title;
    QString photoUrl;
    QString photoPreview;
    bool isGroup = false;
    bool isVideo = false;
  };
  IncomingCallPrompt(Inputs inputs, std::function<void()> onDecline, std::function<void()> onAccept,
                     QWidget *parent = nullptr);
  ~IncomingCallPrompt() override;

  static constexpr double swipeSpeed = 250.0;  // logical pixels per second

  bool isCompact() const { return compact; }
  void setCompact(bool compact);
  // The end of a vertical drag at `pixelsPerSecond` (either way): a fast one shrinks the card to the bar.
  void dragEnded(double pixelsPerSecond);
  QString callType() const;
  QString subtitle() const;
  // What the avatar shows without a picture: the first letter of the title, else of the caller's name.
  QString initial() const;
  kit::AudioPlayer *ringtone() const { return player.get(); }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void mousePressEvent(QMouseEvent *event) override;
  void mouseReleaseEvent(QMouseEvent *event) override;
  void paintEvent(QPaintEvent *event) override;

 private:
  kit::Task<void> startRingtone();
  void stopAndRun(const std::function<void()> &action);
  QWidget *buildFull();
  QWidget *buildBar();

  Inputs in;
  std::function<void()> decline;
  std::function<void()> accept;
  bool compact = false;
  std::unique_ptr<kit::AudioPlayer> player;
  QStackedLayout *forms = nullptr;
  QVariantAnimation *ripple = nullptr;
  QPoint pressAt;
  qint64 pressMs = 0;
};
