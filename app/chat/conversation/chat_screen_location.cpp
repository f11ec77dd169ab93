// Locations in the conversation: sending one from the picker (a live one then starts its share), and
// the location cards' taps: the location view, and the sender's own "Stop sharing".

#include "app/chat/conversation/chat_screen.h"
#include "app/chat/conversation/composer_text_entry.h"
#include "app/common/app_cloud.h"
#include "app/common/errors/error_handler.h"
#include "app/rides/location_share_service.h"
#include "app/rides/shared_location.h"
#include "app/shell/navigation/destinations.h"
#include "kit/ui/navigator.h"
#include "kit/completer.h"

using namespace Qt::StringLiterals;

kit::Task<void> ChatScreen::sendLocation() {
  kit::Alive alive(this);
  auto picking = Destinations::push(this, u"ChatScreen._sendLocation"_s, destination::locationPicker,
                                    destination::LocationPickerPage{}, u"LocationPickerScreen"_s);
  const kit::Value answer = co_await picking;
  const std::optional<LocationPickResult> picked = LocationPickResult::fromValue(answer);
  if (!picked || !alive) co_return;
  const std::optional<MessageModel> reply = entry->replyTo();
  setPreparingMedia(true);
  std::exception_ptr error;
  try {
    const ChatService service;  // its own: the send finishes after the screen has closed
    auto sending = service.sendLocationMessage(chat, picked->location, reply, sendAsBusiness);
    const QString messageId = co_await sending;
    if (picked->duration && picked->location.liveUntil()) {
      auto starting = LocationShareService::instance().start(chat, messageId, *picked->location.liveUntil());
      co_await starting;
    }
  } catch (...) {
    error = std::current_exception();
    ErrorHandler::recordError(error, QString(), u"ChatScreen._sendLocation"_s);
  }
  if (!alive) co_return;
  if (error) ErrorHandler::show(this, error, {.message = u"Could not send your location. "_s + ErrorHandler::getMessage(error)});
  else if (entry->replyTo() && !entry->editing()) entry->cancelComposerMode();
  setPreparingMedia(false);
}

void ChatScreen::openLocation(const MessageModel &m) {
  const std::optional<SharedLocation> location = SharedLocation::fromMap(m.location);
  if (!location) return;
  kit::detach(Destinations::push(this, u"LocationViewScreen.open"_s, destination::locationView,
                                 destination::LocationViewPage{chat, m.id, *location, m.senderId == viewerUid,
                                                               m.senderDisplayName},
                                 u"LocationViewScreen"_s),
              u"LocationViewScreen.open"_s);
}

kit::Task<void> ChatScreen::stopLiveLocation(MessageModel m) {
  try {
    auto stopping = LocationShareService::instance().stop(chat, m.id);
    co_await stopping;
  } catch (...) {
    // The share has ended here; the message keeps its end time for the others.
  }
}
