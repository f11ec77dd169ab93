#pragma once
// Who among the people the user is shown has active statuses, for the rings that avatars draw outside
// the status tray and the profiles (chat rows, feed cards, Flow's author bar). One live list for the
// whole app, watched while any view listens and dropped when the last one goes.

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include "kit/notifier.h"
#include "kit/stream.h"

class StatusRings : public kit::ChangeNotifier {
  Q_OBJECT
 public:
  struct Ring {
    bool allSeen = false;  // every status of that person was viewed by the user
  };
  static StatusRings &instance();
  // The ring of `uid`, none without active statuses.
  std::optional<Ring> of(const QString &uid) const;
  // `onChange` runs whenever the rings change, for as long as `context` lives.
  static void listen(QObject *context, std::function<void()> onChange);

 private:
  StatusRings() = default;
  void watchFor(const QString &uid);
  void drop(QObject *context);

  QSet<QObject *> listeners;
  QString watchedUid;
  kit::Subscription live;
  QHash<QString, Ring> rings;
};
