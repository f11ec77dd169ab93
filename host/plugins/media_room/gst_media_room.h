#pragma once
// The media room facility over GStreamer's webrtcbin, with signalling to the media server's VideoRoom
// over a WebSocket: one publishing connection, one receiving connection per participant who publishes.

#include <QString>

#include <memory>

#include "kit/media_room.h"

namespace host::media {

struct MediaRoomSettings {
  // Test tone and moving pattern in place of the microphone and camera, and no sound out: what tests
  // and machines without devices use. TALVIK_CALL_MEDIA=test selects it.
  bool testSources = false;
  // With test sources: whether the computer has a microphone. Without one none is listed, and a call
  // sends silence, as on a computer that has no microphone.
  bool testMicrophone = true;
  static MediaRoomSettings fromEnvironment();
};

std::shared_ptr<kit::MediaRoomFacility> makeMediaRoomFacility(MediaRoomSettings settings);

}  // namespace host::media
