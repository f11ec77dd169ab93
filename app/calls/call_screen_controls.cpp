// What the call page's controls do: microphone, devices, camera (on, off, upgrade, switch), hiding the
// bars, the chat list during the call, the leave confirmation, moderation and inviting people.
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/people/user_model.h"
#include "app/common/text/scaled_font.h"
#include "app/calls/call_invite_sheet.h"
#include "app/calls/call_screen.h"
#include "app/common/app_cloud.h"
#include "app/calls/call_service.h"
#include "app/calls/call_telemetry.h"
#include "app/chat/chat_service.h"
#include "app/common/errors/error_handler.h"
#include "app/calls/livekit_service.h"
#include "app/common/text/display_text.h"
#include "app/shell/navigation/destinations.h"
#include "kit/errors.h"
#include "kit/platform.h"
#include "kit/ui/dialogs.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/snack_bars.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace call_controls {

const QColor radioBlue(0x00, 0x6D, 0x9C);

// The pointer is borrowed from the platform object, which keeps ownership, so nothing here deletes
// it. It can be null, and callers check it before use.
kit::MediaRoomFacility *mediaFacility() { return AppCloud::platform().mediaRoom.get(); }

// Throws when there is no media facility, so an empty list means that the facility answered and
// found no device. Callers run this inside a try block and choose their own fallback.
QList<kit::MediaDevice> listDevices(kit::MediaDeviceKind kind) {
  auto *media = mediaFacility();
  if (!media) throw kit::MediaRoomError("No media devices on this computer");
  return media->devices(kind);
}

// Lowercases just the label, so the words passed in must already be lowercase or they can't match.
// An empty label matches none of the words used here.
bool labelHasAny(const kit::MediaDevice &d, std::initializer_list<const char *> words) {
  const QString lower = d.label.toLower();
  return std::any_of(words.begin(), words.end(), [&](const char *w) { return lower.contains(QLatin1String(w)); });
}

// Does nothing when no snack bar host is found for the context, so a caller can't rely on the text
// having been seen.
void callSnack(QWidget *context, const QString &text, std::chrono::milliseconds shown = 4s) {
  if (auto *bars = kit::SnackBars::of(context)) bars->show({.text = text, .duration = shown});
}

// The text is escaped because the label renders rich text; without that, a character such as "<"
// in the heading would be read as markup. The icon is merely stored as a property here, not drawn.
QLabel *callSheetHeading(const QString &icon, const QString &text, QWidget *parent) {
  auto *label = new QLabel(parent);
  label->setTextFormat(Qt::RichText);
  label->setText(u"<b>"_s + text.toHtmlEscaped() + u"</b>"_s);
  label->setObjectName(u"sheetHeading"_s);
  label->setProperty("icon", icon);
  return label;
}

// A sheet that draws its content anew from a function, whenever asked.
class RedrawnSheet : public QWidget {
 public:
  using Fill = std::function<void(RedrawnSheet *sheet, QVBoxLayout *column)>;
  // The column must exist before redraw() runs, since redraw() empties it and hands it to the fill
  // function. The first drawing therefore happens inside the constructor, and the fill must not
  // expect the sheet to be shown yet.
  RedrawnSheet(const QString &name, Fill fill) : fill(std::move(fill)) {
    setObjectName(name);
    column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    redraw();
  }
  // Rebuilds the whole content instead of updating rows, so a fill function has one path for the
  // first drawing and for later ones.
  void redraw() {
    while (QLayoutItem *item = column->takeAt(0)) {
      // A redraw can start from the click handler of a button that is being removed, as moderate()
      // does. Deleting that button at once would destroy it while its signal is still running, so
      // the widget goes with deleteLater() and just the layout item is deleted directly.
      if (QWidget *w = item->widget()) w->deleteLater();
      delete item;
    }
    fill(this, column);
  }

 private:
  Fill fill;
  QVBoxLayout *column;
};

}  // namespace call_controls

using namespace call_controls;

// ---- cameras ----

kit::CameraCaptureOptions CallScreen::preferredCaptureOptions(const QString &deviceId) {
  // Used when a camera is started without an explicit switch. It asks for less than
  // switchedCaptureOptions(), for example 640 by 360 against 1280 by 720, and passes an empty
  // deviceId through unchanged.
  return {640, 360, 20, 450'000, deviceId, true};
}

kit::CameraCaptureOptions CallScreen::switchedCaptureOptions(const QString &deviceId) {
  return {1280, 720, 30, 1'700'000, deviceId, true};
}

// The front words are tested first, so a label holding both kinds scores 0: "Rear webcam" gives 0,
// "Rear camera" gives 2, and "USB camera" or an empty label gives 1.
int CallScreen::cameraPreferenceScore(const kit::MediaDevice &camera) {
  if (labelHasAny(camera, {"front", "user", "integrated", "webcam"})) return 0;
  return isRearCamera(camera) ? 2 : 1;
}

bool CallScreen::isRearCamera(const kit::MediaDevice &camera) {
  return labelHasAny(camera, {"back", "rear", "environment", "world"});
}

// The sort is stable, so cameras with equal scores keep the order in which they were listed. With
// scores 2, 1, 1 the second camera wins. A rear camera is returned when nothing better exists, so
// callers that want a front camera must check the score themselves.
std::optional<kit::MediaDevice> CallScreen::preferredCameraDevice(const QList<kit::MediaDevice> &cameras) {
  if (cameras.isEmpty()) return std::nullopt;
  QList<kit::MediaDevice> sorted = cameras;
  std::stable_sort(sorted.begin(), sorted.end(), [](const kit::MediaDevice &a, const kit::MediaDevice &b) {
    return cameraPreferenceScore(a) < cameraPreferenceScore(b);
  });
  return sorted.front();
}

// The list must not be empty, because the last line divides by its size; switchCamera() checks
// this first. A single camera is returned even if it is already the current one.
kit::MediaDevice CallScreen::nextCameraDevice(const QList<kit::MediaDevice> &cameras, const QString &currentId) {
  if (cameras.size() == 1) return cameras.front();
  int index = -1;
  for (int i = 0; i < cameras.size(); ++i)
    if (cameras.at(i).id == currentId) index = i;
  // Looks for a camera facing the other way. When the current id is empty or no longer listed,
  // index stays -1 and a rear camera is wanted.
  const bool wantRear = index < 0 ? true : !isRearCamera(cameras.at(index));
  for (const auto &c : cameras)
    if (c.id != currentId && isRearCamera(c) == wantRear) return c;
  // Reached when no camera faces the wanted way; it steps through the list and wraps round. With
  // two front cameras and the second current, (1 + 1) % 2 gives the first. With an unknown current
  // camera, (-1 + 1) gives index 0.
  return cameras.at((index + 1) % int(cameras.size()));
}

// A camera chosen earlier, by a switch or by a previous call of this method, wins over a new
// search. Failure to list devices is recorded but not passed on, so the caller still gets options
// to start with.
kit::Task<kit::CameraCaptureOptions> CallScreen::preferredCameraOptions() {
  if (!s.cameraDeviceId.isEmpty()) co_return preferredCaptureOptions(s.cameraDeviceId);
  try {
    const auto best = preferredCameraDevice(listDevices(kit::MediaDeviceKind::camera));
    // Just a camera with a front-type label is remembered. For an unknown or rear camera the id
    // stays empty, so the options name no device and the search is repeated next time.
    if (best && cameraPreferenceScore(*best) == 0) {
      s.cameraDeviceId = best->id;
      co_return preferredCaptureOptions(best->id);
    }
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, u"CallScreen.preferredCameraCaptureOptions"_s);
  }
  co_return preferredCaptureOptions();
}

// Starts the camera without user action, so a failure is recorded but no message is shown. It does
// nothing without a room or while the user has the camera off.
kit::Task<void> CallScreen::enableCameraNow() {
  if (!mediaRoom || s.cameraOff) co_return;
  QPointer<CallScreen> alive(this);
  try {
    auto options = preferredCameraOptions();
    const kit::CameraCaptureOptions capture = co_await options;
    // The page may have been destroyed or its room dropped during the wait, so both are checked
    // again before the room is used.
    if (!alive || !mediaRoom) co_return;
    auto camera = mediaRoom->setCameraEnabled(true, capture);
    co_await camera;
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, u"CallScreen._enableCameraNow"_s);
  }
}

// ---- microphone and devices ----

kit::Task<void> CallScreen::toggleAudio() {
  if (s.noMicrophone) {
    const QString text = u"No microphone was found on this computer. Connect one, and it works from your next call."_s;
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(text)), {.message = text});
    co_return;
  }
  if (s.mutedByAdmin) {
    const QString text = u"A group admin muted you. Only an admin can allow your microphone again."_s;
    ErrorHandler::show(this, std::make_exception_ptr(kit::UserError(text)), {.message = text});
    co_return;
  }
  const bool muted = !s.micMuted;
  s.micMuted = muted;
  rebuild();
  if (!mediaRoom) co_return;  // the next join applies it
  QPointer<CallScreen> alive(this);
  try {
    auto change = mediaRoom->setMicrophoneEnabled(!muted);
    co_await change;
  } catch (...) {
    if (!alive) co_return;
    // Restores the value from before this click: if the click asked for muted, micMuted returns to
    // false.
    s.micMuted = !muted;
    rebuild();
    ErrorHandler::recordError(std::current_exception(), {}, u"CallScreen.toggleAudio"_s);
    ErrorHandler::show(this, std::current_exception(), {.message = u"Could not change microphone. Check call permissions."_s});
  }
}

// The device lists are read once, before the sheet opens, and copied into its fill function. A
// redraw refreshes which device is marked as selected, but a device plugged in meanwhile appears
// after the sheet is opened again. If listing fails, the sheet still opens and a list that could
// not be read shows its "not found" text.
kit::Task<void> CallScreen::showAudioDevices() {
  QList<kit::MediaDevice> inputs, outputs;
  try {
    inputs = listDevices(kit::MediaDeviceKind::audioInput);
    outputs = listDevices(kit::MediaDeviceKind::audioOutput);
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, u"CallScreen.audioDevices"_s);
  }
  QPointer<CallScreen> page(this);
  // Kept as an identity to compare with the page's current room. A reconnect may replace the room
  // while the sheet is open, so this pointer must not be used before the comparison succeeds.
  kit::MediaRoom *openedWith = mediaRoom;
  // The room the sheet acts on: the one it opened with while the page still holds it.
  auto roomNow = [page, openedWith]() -> kit::MediaRoom * {
    return page && openedWith && page->room() == openedWith ? openedWith : nullptr;
  };
  // Asks the room first, as that is where a switch during the call is made, and falls back to the
  // media facility when there is no matching room. With neither, the id is an empty string.
  auto selectedOf = [roomNow](kit::MediaDeviceKind kind) {
    if (auto *room = roomNow()) return room->selectedDevice(kind);
    auto *media = mediaFacility();
    return media ? media->selectedDevice(kind) : QString();
  };
  auto fill = [inputs, outputs, selectedOf, page, openedWith](RedrawnSheet *sheet, QVBoxLayout *col) {
    auto section = [&](const QString &icon, const QString &title, const QList<kit::MediaDevice> &devices,
                       kit::MediaDeviceKind kind, const QString &none, const QString &unnamed) {
      col->addWidget(callSheetHeading(icon, title, sheet));
      if (devices.isEmpty()) {
        auto *empty = new QLabel(none, sheet);
        empty->setObjectName(u"noDevice"_s);
        col->addWidget(empty);
        return;
      }
      const QString selected = selectedOf(kind);
      for (const auto &d : devices) {
        auto *row = new QPushButton(sheet);
        row->setObjectName(u"deviceRow"_s);
        row->setFlat(true);
        const bool chosen = d.id == selected;
        row->setCheckable(true);
        row->setChecked(chosen);
        row->setIcon(kit::Icons::icon(chosen ? u"radio_button_checked"_s : u"radio_button_unchecked"_s,
                                      chosen ? radioBlue : QColor(Qt::gray), 20));
        row->setText(d.label.isEmpty() ? unnamed : d.label);
        row->setProperty("deviceId", d.id);
        // The sheet is the context object, so the connection ends with it. The page is tracked
        // separately because it may be gone by the time a row is clicked.
        QObject::connect(row, &QPushButton::clicked, sheet, [page, openedWith, d, sheet] {
          if (page) kit::detach(page->pickAudioDevice(openedWith, d, QPointer<QWidget>(sheet)), u"CallScreen.pickAudioDevice"_s);
        });
        col->addWidget(row);
      }
    };
    section(u"mic"_s, u"Microphone"_s, inputs, kit::MediaDeviceKind::audioInput, u"No microphone found on this computer."_s,
            u"Microphone"_s);
    auto *line = new QFrame(sheet);
    line->setFrameShape(QFrame::HLine);
    col->addWidget(line);
    section(u"volume_up"_s, u"Speaker"_s, outputs, kit::MediaDeviceKind::audioOutput, u"No speaker found on this computer."_s,
            u"Speaker"_s);
    auto *hint = new QLabel(u"Nobody can hear you, or you hear nothing? Choose the microphone and speaker you are actually "
                            "using - a headset that is switched off is a common cause."_s,
                            sheet);
    hint->setWordWrap(true);
    QFont small = hint->font();
    small = scaledFont(small, 0.85);
    hint->setFont(small);
    col->addWidget(hint);
  };
  auto showing = kit::showSheet(
      this, [fill] { return new RedrawnSheet(u"callAudioDevicesSheet"_s, fill); }, {.name = u"callAudioDevicesSheet"_s});
  co_await showing;
}

// The device is taken by value because the coroutine can outlive the row and the lambda that
// started it; a reference could dangle after the first wait.
kit::Task<void> CallScreen::pickAudioDevice(kit::MediaRoom *openedWith, kit::MediaDevice device, QPointer<QWidget> sheet) {
  QPointer<CallScreen> alive(this);
  try {
    // When the sheet's room is still the page's room, the switch goes to the running call.
    // Otherwise the choice is made on the media facility, and the old room pointer is never
    // dereferenced.
    if (openedWith && mediaRoom == openedWith) {
      auto switching = openedWith->switchDevice(device.kind, device.id);
      co_await switching;
    } else if (auto *media = mediaFacility()) {
      media->selectDevice(device.kind, device.id);
    }
    // Redraws after the switch so that the mark moves to the device now reported as selected. The
    // sheet is checked on its own, since it may have been closed while the page lives on. The cast
    // relies on callers passing a RedrawnSheet.
    if (auto *redrawn = static_cast<RedrawnSheet *>(sheet.data())) redrawn->redraw();
    if (alive) recordAudioDevices(u"device_change"_s);
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, u"CallScreen.pickAudioDevice"_s);
    if (alive) ErrorHandler::show(this, std::current_exception(), {.message = u"Could not switch to that device."_s});
  }
}

// ---- camera ----

kit::Task<void> CallScreen::toggleVideo() {
  QPointer<CallScreen> alive(this);
  if (s.videoMode) {
    const bool off = !s.cameraOff;
    s.cameraOff = off;
    rebuild();
    try {
      auto options = preferredCameraOptions();
      const kit::CameraCaptureOptions capture = co_await options;
      // Without a room the new cameraOff value simply stays in the state, where enableCameraNow()
      // reads it.
      if (alive && mediaRoom) {
        auto change = mediaRoom->setCameraEnabled(!off, capture);
        co_await change;
      }
    } catch (...) {
      if (!alive) co_return;
      s.cameraOff = !off;
      rebuild();
      ErrorHandler::recordError(std::current_exception(), {}, u"CallScreen.toggleVideo"_s);
      ErrorHandler::show(this, std::current_exception(), {.message = u"Could not change camera. Check camera permission."_s});
    }
    co_return;
  }
  s.videoMode = true;
  s.cameraOff = false;
  rebuild();
  try {
    // The upgrade is awaited before the camera is touched, so a failed upgrade goes straight to
    // the catch block and no camera is started.
    auto upgrade = CallService().upgradeCallToVideo(call);
    co_await upgrade;
    if (!alive) co_return;
    auto options = preferredCameraOptions();
    const kit::CameraCaptureOptions capture = co_await options;
    if (alive && mediaRoom) {
      auto camera = mediaRoom->setCameraEnabled(true, capture);
      co_await camera;
    }
  } catch (...) {
    if (!alive) co_return;
    // Falls back to the kind of call the page was constructed with, which undoes the early change
    // for a page opened as a voice call.
    s.videoMode = video;
    rebuild();
    ErrorHandler::recordError(std::current_exception(), {}, u"CallScreen.upgradeCallToVideo"_s);
    ErrorHandler::show(this, std::current_exception(), {.message = u"Could not start camera. Check camera permission."_s});
  }
}

kit::Task<void> CallScreen::switchCamera() {
  // Blocks a second switch while one is running. Nothing is awaited between this check and the
  // line that sets the flag, so two clicks can't both pass.
  if (s.switchingCamera) co_return;
  QPointer<CallScreen> alive(this);
  QList<kit::MediaDevice> cameras;
  try {
    cameras = listDevices(kit::MediaDeviceKind::camera);
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, u"CallScreen.loadCameras"_s);
    ErrorHandler::show(this, std::current_exception(), {.message = u"Could not load cameras on this PC."_s});
    co_return;
  }
  if (cameras.isEmpty()) {
    callSnack(this, u"No camera was found on this PC."_s);
    co_return;
  }
  // Finds the current camera from the page's own choice, then the room, then the media facility.
  // If all are empty, nextCameraDevice() treats the current camera as unknown.
  QString current = s.cameraDeviceId;
  if (current.isEmpty() && mediaRoom) current = mediaRoom->selectedDevice(kit::MediaDeviceKind::camera);
  if (current.isEmpty() && mediaFacility()) current = mediaFacility()->selectedDevice(kit::MediaDeviceKind::camera);
  const kit::MediaDevice next = nextCameraDevice(cameras, current);
  s.switchingCamera = true;
  rebuild();
  try {
    // Choosing a camera implies wanting to be seen: a voice call is first upgraded to video, and a
    // camera that was off is marked as on.
    if (!s.videoMode) {
      s.videoMode = true;
      s.cameraOff = false;
      rebuild();
      auto upgrade = CallService().upgradeCallToVideo(call);
      co_await upgrade;
      if (!alive) co_return;
    } else if (s.cameraOff) {
      s.cameraOff = false;
    }
    // Stored before the room is touched, so that with no room the choice is still there for
    // preferredCameraOptions() when a camera is next started.
    s.cameraDeviceId = next.id;
    if (mediaRoom) {
      kit::MediaRoom *room = mediaRoom;
      auto choosing = room->switchDevice(kit::MediaDeviceKind::camera, next.id);
      co_await choosing;
      if (!alive) co_return;
      // A reconnect may have replaced the room while the device was switching, in which case the
      // camera is not enabled on the old one.
      if (mediaRoom == room) {
        auto camera = room->setCameraEnabled(true, switchedCaptureOptions(next.id));
        co_await camera;
        if (!alive) co_return;
      }
    }
    callSnack(this, isRearCamera(next) ? u"Camera switched to rear."_s : u"Camera switched to front."_s);
  } catch (...) {
    if (alive) {
      ErrorHandler::recordError(std::current_exception(), {}, u"CallScreen.switchCamera"_s);
      ErrorHandler::show(this, std::current_exception(), {.message = u"Could not switch camera on this PC."_s});
    }
  }
  if (!alive) co_return;
  // Success and failure both arrive here, because the catch block doesn't return. Leaving the flag
  // set would block every later switch.
  s.switchingCamera = false;
  rebuild();
}

// ---- the bars ----

void CallScreen::setControlsVisible(bool visible) {
  // Returns early when nothing changes, which spares a rebuild on repeated calls.
  if (visible == s.controlsVisible) return;
  s.controlsVisible = visible;
  rebuild();
}

// Stopping the timer first gives the bars a fresh four seconds on each call. In a voice call, or
// before the call is connected, no timer is started and the bars stay visible.
void CallScreen::showControlsAndScheduleHide() {
  setControlsVisible(true);
  controlsTimer.stop();
  if (s.videoMode && s.connected) controlsTimer.start(4s);
}

// Taps matter just in video mode, where they flip the bars. Hiding them also stops the timer,
// since there is nothing left for it to hide.
void CallScreen::handleBodyTap() {
  if (!s.videoMode) return;
  if (s.controlsVisible) {
    controlsTimer.stop();
    setControlsVisible(false);
  } else {
    showControlsAndScheduleHide();
  }
}

// ---- leaving the page ----

void CallScreen::openChatWhileCalling() {
  // The chat list is pushed on top of the call page, so the call goes on beneath it. The push is
  // detached rather than awaited. A missing navigator is thrown as an error so that it ends in the
  // same message as other failures.
  try {
    auto *nav = kit::Navigator::of(this);
    if (!nav) throw std::runtime_error("no navigator");
    kit::detach(nav->push(Destinations::route(destination::chatsDuringCall, {}, u"chatsDuringCall"_s)),
                u"CallScreen.openChatWhileCalling"_s);
  } catch (...) {
    ErrorHandler::recordError(std::current_exception(), {}, u"CallScreen.openChatWhileCalling"_s);
    callSnack(this, u"Could not open chat during the call."_s);
  }
}

kit::Task<void> CallScreen::confirmLeaveCall() {
  // Checked before asking, as there is nothing left to confirm once the call has ended.
  if (s.ended) co_return;
  QPointer<CallScreen> alive(this);
  auto asking = kit::showSheet(
      this,
      [] {
        auto *sheet = new QWidget;
        sheet->setObjectName(u"leaveCallSheet"_s);
        sheet->setAttribute(Qt::WA_StyledBackground);
        sheet->setStyleSheet(u"#leaveCallSheet { background: #0B141A; }"_s);
        auto *col = new QVBoxLayout(sheet);
        col->setContentsMargins(20, 12, 20, 20);
        auto *title = new QLabel(u"End this call?"_s, sheet);
        title->setStyleSheet(u"color: white; font-size: 18pt; font-weight: 700;"_s);
        col->addWidget(title);
        auto *stay = new QPushButton(u"Stay on call"_s, sheet);
        stay->setObjectName(u"stayOnCall"_s);
        stay->setStyleSheet(u"background: #006D9C; color: white; border-radius: 20px; padding: 10px;"_s);
        auto *end = new QPushButton(u"End call"_s, sheet);
        end->setObjectName(u"endCallConfirm"_s);
        end->setFlat(true);
        end->setStyleSheet(u"color: #DC2626;"_s);
        QObject::connect(stay, &QPushButton::clicked, sheet, [sheet] {
          if (auto *route = kit::Route::of(sheet)) route->close(kit::Value(false));
        });
        QObject::connect(end, &QPushButton::clicked, sheet, [sheet] {
          if (auto *route = kit::Route::of(sheet)) route->close(kit::Value(true));
        });
        col->addWidget(stay);
        col->addWidget(end);
        return sheet;
      },
      {.name = u"leaveCallSheet"_s});
  const kit::Value answer = co_await asking;
  // Just an explicit true ends the call; a false answer or one without a boolean leaves it
  // running. The page may also have closed while the question was open, so it is checked first.
  if (alive && answer.optBool() == std::optional<bool>(true)) endCall();
}

// ---- moderation ----

kit::Task<void> CallScreen::showModerationSheet() {
  if (!mediaRoom) co_return;
  QPointer<CallScreen> page(this);
  kit::MediaRoom *openedWith = mediaRoom;
  auto fill = [page, openedWith](RedrawnSheet *sheet, QVBoxLayout *col) {
    auto *title = new QLabel(u"<b>People on this call</b>"_s, sheet);
    col->addWidget(title);
    auto *line = new QLabel(u"As a group admin you can mute someone, let them speak again, or remove them from the call."_s, sheet);
    line->setWordWrap(true);
    col->addWidget(line);
    QList<kit::MediaParticipant> remotes;
    // The room is read just while the page still holds the one the sheet opened with. After a
    // reconnect to another room the list stays empty and the sheet says that nobody has joined.
    if (page && page->room() == openedWith) remotes = openedWith->remoteParticipants();
    // Sorting by identity keeps each person's row in a predictable place across redraws, whatever
    // order the room reports.
    std::sort(remotes.begin(), remotes.end(),
              [](const kit::MediaParticipant &a, const kit::MediaParticipant &b) { return a.identity < b.identity; });
    if (remotes.isEmpty()) {
      auto *none = new QLabel(u"Nobody else has joined yet."_s, sheet);
      none->setObjectName(u"nobodyJoined"_s);
      col->addWidget(none);
    }
    const bool busy = page && page->state().moderationBusy;
    for (const auto &p : remotes) {
      // The name comes from the loaded profile, then from the room, then from a generic word, so a
      // row is never blank.
      QString name = page ? page->profileName(p.identity) : QString();
      if (name.isEmpty()) name = p.name.trimmed();
      if (name.isEmpty()) name = u"Participant"_s;
      auto *row = new QWidget(sheet);
      row->setObjectName(u"moderationRow:"_s + p.identity);
      auto *h = new QHBoxLayout(row);
      h->setContentsMargins(0, 4, 0, 4);
      auto *avatar = new QLabel(initialOf(name), row);
      avatar->setFixedSize(36, 36);
      avatar->setAlignment(Qt::AlignCenter);
      avatar->setStyleSheet(u"background: #006D9C; color: white; border-radius: 18px; font-weight: 800;"_s);
      h->addWidget(avatar);
      auto *texts = new QVBoxLayout;
      auto *nameLabel = new QLabel(name, row);
      nameLabel->setObjectName(u"moderationName"_s);
      texts->addWidget(nameLabel);
      auto *state = new QLabel(p.canPublish ? u"Can speak"_s : u"Muted by an admin"_s, row);
      state->setObjectName(u"moderationState"_s);
      texts->addWidget(state);
      h->addLayout(texts, 1);
      auto *mic = new QToolButton(row);
      mic->setObjectName(u"moderateMic"_s);
      mic->setIcon(kit::Icons::icon(p.canPublish ? u"mic"_s : u"mic_off"_s, QColor(Qt::darkGray), 22));
      mic->setToolTip(p.canPublish ? u"Mute"_s : u"Allow to speak"_s);
      mic->setEnabled(!busy);
      auto *remove = new QToolButton(row);
      remove->setObjectName(u"moderateRemove"_s);
      remove->setIcon(kit::Icons::icon(u"person_remove"_s, QColor(0xB3, 0x26, 0x1E), 22));
      remove->setToolTip(u"Remove from call"_s);
      remove->setEnabled(!busy);
      // The action is the opposite of the state drawn: someone who can publish gets "mute",
      // someone who can't gets "unmute". It is copied into the handler, so a click does what the
      // visible button said even if the state has changed since.
      const QString action = p.canPublish ? u"mute"_s : u"unmute"_s;
      const QString identity = p.identity;
      QObject::connect(mic, &QToolButton::clicked, sheet, [page, action, identity, sheet] {
        if (page) kit::detach(page->moderate(action, identity, QPointer<QWidget>(sheet)), u"CallScreen.moderate"_s);
      });
      QObject::connect(remove, &QToolButton::clicked, sheet, [page, identity, sheet] {
        if (page) kit::detach(page->moderate(u"remove"_s, identity, QPointer<QWidget>(sheet)), u"CallScreen.moderate"_s);
      });
      h->addWidget(mic);
      h->addWidget(remove);
      col->addWidget(row);
    }
    col->addSpacing(12);
  };
  auto showing = kit::showSheet(
      this, [fill] { return new RedrawnSheet(u"callModerationSheet"_s, fill); }, {.name = u"callModerationSheet"_s});
  co_await showing;
}

// One action runs at a time for the whole page, not per person. The strings are taken by value
// because the redraw and the waits below can outlive the button and handler they came from.
kit::Task<void> CallScreen::moderate(QString action, QString identity, QPointer<QWidget> sheet) {
  if (s.moderationBusy) co_return;
  QPointer<CallScreen> alive(this);
  s.moderationBusy = true;
  // Redrawn right after the flag is set so that the buttons are disabled while the request is out.
  if (auto *redrawn = static_cast<RedrawnSheet *>(sheet.data())) redrawn->redraw();
  try {
    LiveKitService service;
    auto sending = service.moderateParticipant(action, call, identity);
    co_await sending;
    if (alive) {
      QString name = profileName(identity);
      if (name.isEmpty()) name = u"Them"_s;
      const QString done = action == u"remove"_s ? name + u" was removed from the call."_s
                           : action == u"mute"_s ? name + u" is muted."_s
                                                 : name + u" can speak again."_s;
      ErrorHandler::success(this, done);
      // Removal closes the sheet, while muting and unmuting leave it open for further changes.
      if (action == u"remove"_s && sheet) {
        if (auto *route = kit::Route::of(sheet)) route->close();
      }
    }
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception(), {.message = u"Could not update that participant."_s});
  }
  // The flag has to be cleared before the redraw, which reads it; in the other order the buttons
  // would be drawn disabled and stay so. This also runs after a failure, so the action can be
  // tried again.
  if (alive) s.moderationBusy = false;
  if (auto *redrawn = static_cast<RedrawnSheet *>(sheet.data())) redrawn->redraw();
}

// ---- inviting ----

kit::Task<void> CallScreen::inviteParticipants() {
  if (s.inviting) co_return;
  QPointer<CallScreen> alive(this);
  // Lives in the coroutine's frame until the method ends, which keeps the pointer given to the
  // picker valid while the picker is open.
  ChatService chats;
  auto picking = CallInviteSheet::pick(this, &chats, s.participants);
  const std::optional<QList<UserModel>> picked = co_await picking;
  // A cancelled picker and an empty selection are treated alike: nothing is sent and no message
  // appears.
  if (!alive || !picked || picked->isEmpty()) co_return;
  s.inviting = true;
  rebuild();
  try {
    QStringList ids;
    for (const UserModel &u : *picked) ids << u.uid;
    auto inviting = CallService().inviteParticipantsToCall(call, ids, roomKey);
    co_await inviting;
    if (!alive) co_return;
    // Set after the invitation succeeds, so a failed one leaves the page's idea of the call
    // unchanged.
    s.groupCall = true;
    // One person is named, or called "1 person" when the trimmed name is empty; three people give
    // "3 people".
    const QString who = picked->size() == 1
                            ? (picked->front().displayName.trimmed().isEmpty() ? u"1 person"_s : picked->front().displayName.trimmed())
                            : u"%1 people"_s.arg(picked->size());
    callSnack(this, u"Invited "_s + who + u" to this call."_s);
  } catch (...) {
    if (alive) {
      ErrorHandler::recordError(std::current_exception(), {}, u"CallScreen.inviteParticipants"_s);
      ErrorHandler::show(this, std::current_exception(), {.message = u"Could not invite people to this call."_s});
    }
  }
  if (!alive) co_return;
  // Reached after success and failure alike, so inviting becomes possible again in both cases.
  s.inviting = false;
  rebuild();
}
