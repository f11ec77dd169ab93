#pragma once
// The in-call screen. While it is open, openCallId() holds its call id.

#include <QWidget>

#include <optional>

#include "kit/stream.h"
#include "kit/value.h"

class QLabel;

class CallScreen : public QWidget {
  Q_OBJECT
 public:
  // `outgoing`: this side started the call (false when answering).
  CallScreen(QString callId, QString chatId, QString title, bool isVideo, bool isGroup,
             std::optional<kit::Map> pendingKeySetup, bool outgoing, QWidget *parent = nullptr);
  ~CallScreen() override;

  // The call id of the call screen currently open; none while none is.
  static std::optional<QString> openCallId();

  const QString &callId() const { return call; }
  const QString &chatId() const { return chat; }
  const QString &title() const { return heading; }
  bool isVideo() const { return video; }
  bool isGroup() const { return group; }
  bool isOutgoing() const { return outgoing; }
  const std::optional<kit::Map> &pendingKeySetup() const { return keySetup; }
  QString statusText() const;

  // Ends the call (or leaves the group call) and closes the screen.
  kit::Task<void> hangUp();

 private:
  void showStatus(const QString &status);
  QString call;
  QString chat;
  QString heading;
  bool video;
  bool group;
  bool outgoing;
  std::optional<kit::Map> keySetup;
  QLabel *status;
  kit::Subscription watch;
  bool hangingUp = false;
};
