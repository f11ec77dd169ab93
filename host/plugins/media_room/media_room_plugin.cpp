// The call media facility: GStreamer's webrtcbin with the media server's VideoRoom.
#include "host/plugins/media_room/gst_media_room.h"
#include "host/plugins/plugins.h"
#include "kit/platform.h"

namespace host::plugins {

void RegisterMediaRoom(engine::PluginRegistrar &registrar) {
  registrar.facilities().platform().mediaRoom = media::makeMediaRoomFacility(media::MediaRoomSettings::fromEnvironment());
}

}  // namespace host::plugins
