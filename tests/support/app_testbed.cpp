/*
 * Fills one platform with fake facilities and makes it, together with the bed's cloud clients,
 * what the app reaches through AppCloud. The constructor ends with install(), restartAuth()
 * repeats it for the new clients, and the destructor takes them out again.
 */
#include "support/app_testbed.h"

#include "app/common/app_cloud.h"
#include "kit/media.h"

namespace talvik::test {

AppTestbed::AppTestbed(bool fakeClock) : AppTestbed(CloudTestbedOptions{fakeClock, false, {}}) {}

AppTestbed::AppTestbed(CloudTestbedOptions options) : CloudTestbed(options) {
  // Each fake is held twice, by its own type for the test to drive and in `facilities` for the
  // app; both pointers share one object.
  toastFake = std::make_shared<kit::fakes::FakeToasts>();
  urlFake = std::make_shared<kit::fakes::FakeUrlLauncher>();
  connectivityFake = std::make_shared<kit::fakes::FakeConnectivity>();
  permissionFake = std::make_shared<kit::fakes::FakePermissions>();
  fileDialogFake = std::make_shared<kit::fakes::FakeFileDialogs>();
  clipboardFake = std::make_shared<kit::fakes::FakeClipboard>();
  facilities.toasts = toastFake;
  facilities.urlLauncher = urlFake;
  facilities.connectivity = connectivityFake;
  facilities.permissions = permissionFake;
  facilities.fileDialogs = fileDialogFake;
  facilities.clipboard = clipboardFake;
  audioRecordingFake = std::make_shared<kit::fakes::FakeAudioRecording>();
  audioPlaybackFake = std::make_shared<kit::fakes::FakeAudioPlayback>();
  videoPlaybackFake = std::make_shared<kit::fakes::FakeVideoPlayback>();
  facilities.audioRecording = audioRecordingFake;
  facilities.audioPlayback = audioPlaybackFake;
  facilities.videoPlayback = videoPlaybackFake;
  geolocationFake = std::make_shared<kit::fakes::FakeGeolocation>();
  facilities.geolocation = geolocationFake;
  mediaRoomFake = std::make_shared<kit::fakes::FakeMediaRoomFacility>();
  facilities.mediaRoom = mediaRoomFake;
  install();
}

// This body runs before the base class destroys the clients, so AppCloud is cleared while they
// still exist.
AppTestbed::~AppTestbed() { AppCloud::clear(); }

void AppTestbed::restartAuth() {
  CloudTestbed::restartAuth();
  // The restart replaced the Auth and Storage objects, so the addresses given to AppCloud before
  // are stale until they are installed anew.
  install();
}

void AppTestbed::install() {
  AppCloud::use({&firestore(), &auth(), &storage(), &api()});
  AppCloud::usePlatform(&facilities);
}

}  // namespace talvik::test
