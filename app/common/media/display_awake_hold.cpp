/*
 * Keeps the set of current holders and, after each change to it, tells the platform's display
 * facility whether one is left.
 */
#include "app/common/media/display_awake_hold.h"

#include <QHash>
#include <QObject>

#include "app/common/app_cloud.h"
#include "kit/media.h"
#include "kit/platform.h"

using namespace Qt::StringLiterals;

namespace {

// Each holder with the connection that lets it go when it is destroyed.
QHash<const QObject *, QMetaObject::Connection> &holders() {
  static QHash<const QObject *, QMetaObject::Connection> map;
  return map;
}

void apply() {
  kit::VideoPlaybackFacility *video = AppCloud::platform().videoPlayback.get();
  kit::DisplayAwakeFacility *display = video ? video->displayAwake() : nullptr;
  // Without a facility nothing is requested, yet held() still reports the holders.
  if (display) display->setAwake(!holders().isEmpty(), u"Playing a video"_s);
}

}  // namespace

void DisplayAwakeHold::set(const QObject *owner, bool awake) {
  // Repeating the current state does nothing, so an owner never has two connections.
  if (!owner || holders().contains(owner) == awake) return;
  if (awake) {
    holders().insert(owner, QObject::connect(owner, &QObject::destroyed, [owner] {
      if (holders().remove(owner)) apply();
    }));
  } else {
    // The connection goes with the entry; otherwise each on and off would leave another handler on
    // a living owner.
    QObject::disconnect(holders().take(owner));
  }
  apply();
}

bool DisplayAwakeHold::held() { return !holders().isEmpty(); }
