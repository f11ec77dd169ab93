#pragma once
// The cloud test bed installed as the app's clients (AppCloud), with fake desktop facilities, for tests
// of services and screens that reach the cloud through AppCloud. One at a time per process.

#include <memory>

#include "kit/platform.h"
#include "kit/geolocation_fake.h"
#include "kit/media_room_fake.h"
#include "kit/media_fakes.h"
#include "kit/platform_fakes.h"
#include "support/cloud_testbed.h"

namespace talvik::test {

class AppTestbed : public CloudTestbed {
 public:
  explicit AppTestbed(bool fakeClock = false);
  explicit AppTestbed(CloudTestbedOptions options);
  ~AppTestbed();

  kit::Platform &platform() { return facilities; }
  kit::fakes::FakeToasts &toasts() { return *toastFake; }
  kit::fakes::FakeUrlLauncher &urls() { return *urlFake; }
  kit::fakes::FakeConnectivity &connectivity() { return *connectivityFake; }
  kit::fakes::FakePermissions &permissions() { return *permissionFake; }
  kit::fakes::FakeFileDialogs &fileDialogs() { return *fileDialogFake; }
  kit::fakes::FakeClipboard &clipboard() { return *clipboardFake; }
  kit::fakes::FakeAudioRecording &audioRecording() { return *audioRecordingFake; }
  kit::fakes::FakeAudioPlayback &audioPlayback() { return *audioPlaybackFake; }
  kit::fakes::FakeVideoPlayback &videoPlayback() { return *videoPlaybackFake; }
  kit::fakes::FakeGeolocation &geolocation() { return *geolocationFake; }
  kit::fakes::FakeMediaRoomFacility &mediaRoom() { return *mediaRoomFake; }

  // As CloudTestbed::restartAuth, then the app follows the new clients.
  void restartAuth();

 private:
  void install();

  kit::Platform facilities;
  std::shared_ptr<kit::fakes::FakeToasts> toastFake;
  std::shared_ptr<kit::fakes::FakeUrlLauncher> urlFake;
  std::shared_ptr<kit::fakes::FakeConnectivity> connectivityFake;
  std::shared_ptr<kit::fakes::FakePermissions> permissionFake;
  std::shared_ptr<kit::fakes::FakeFileDialogs> fileDialogFake;
  std::shared_ptr<kit::fakes::FakeClipboard> clipboardFake;
  std::shared_ptr<kit::fakes::FakeAudioRecording> audioRecordingFake;
  std::shared_ptr<kit::fakes::FakeAudioPlayback> audioPlaybackFake;
  std::shared_ptr<kit::fakes::FakeVideoPlayback> videoPlaybackFake;
  std::shared_ptr<kit::fakes::FakeGeolocation> geolocationFake;
  std::shared_ptr<kit::fakes::FakeMediaRoomFacility> mediaRoomFake;
};

}  // namespace talvik::test
