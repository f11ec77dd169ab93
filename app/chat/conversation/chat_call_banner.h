#pragma once
// The strip above a group's messages while a group call of that group is going on, with "Join".

#include <QFrame>

#include <functional>
#include <optional>

#include "app/calls/call_session.h"
#include "kit/stream.h"

class QLabel;
class QPushButton;

class ActiveGroupCallBanner : public QFrame {
  Q_OBJECT
 public:
  ActiveGroupCallBanner(kit::Stream<std::optional<CallSession>> calls, std::function<void(const CallSession &)> onJoin,
                        QWidget *parent = nullptr);
  const std::optional<CallSession> &call() const { return shown; }
  QString text() const;
  QPushButton *joinButton() const { return join; }
  // Business chats shown as groups have no group calls to join.
  void setOffered(bool offered);

 private:
  void show(const std::optional<CallSession> &call);
  std::optional<CallSession> shown;
  bool offered = true;
  QLabel *icon;
  QLabel *label;
  QPushButton *join;
  kit::Subscription watch;
};
