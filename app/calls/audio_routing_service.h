#pragma once
// Gives the audio output back to playback once no call is active any more. Only platforms with a native
// audio routing are asked (over the "com.talvik.app/audio_session" channel); this desktop has none, so
// there every restore answers false at once.

#include "kit/task.h"

namespace engine {
class BinaryMessenger;
}

class AudioRoutingService {
 public:
  AudioRoutingService() = delete;
  static inline const char *channelName = "com.talvik.app/audio_session";

  // Follows MediaFocusService::callActive from now on; later calls do nothing.
  static void startListening();
  // True when the platform routed audio for playback.
  static kit::Task<bool> restoreForPlayback(bool afterCall = false);

  // The channel to the native side, and whether this platform has native audio routing (it does not on
  // this desktop).
  static void attach(engine::BinaryMessenger *messenger, bool nativeRouting);
  static void reset();  // tests
};
