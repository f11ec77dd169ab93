#pragma once
// How long a video took to start on a surface: from making its player to its first frame, the loading
// part of it, and the part the viewer felt after asking it to play. Reported once per player to the
// client error log ("video_start_timing").

#include <QDateTime>
#include <QMetaObject>
#include <QString>

#include <memory>
#include <optional>

namespace kit {
class VideoPlayer;
}

class VideoStartTiming {
 public:
  // Starts measuring `player` (made now) and listens to it until it shows its first frame. The timing
  // stays attached to the player until the player is gone; the player does not keep it from going.
  static std::shared_ptr<VideoStartTiming> begin(kit::VideoPlayer *player, const QString &source,
                                                 const QString &surface, const QString &mediaUrl);
  // Records that the player is loaded: the first call's moment, which later calls return.
  QDateTime initialized();
  // Records the moment the player was first asked to play, when a timing watches it.
  static void playRequested(kit::VideoPlayer *player);
  bool reported() const { return sent; }

 private:
  void check(kit::VideoPlayer *player);

  QString surface, source, host;
  QDateTime startedAt;
  std::optional<QDateTime> initializedAt, playRequestedAt;
  bool sent = false;
  QMetaObject::Connection watch;
};
