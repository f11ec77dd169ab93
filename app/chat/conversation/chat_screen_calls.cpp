// Calls from the conversation: the call buttons of the top bar, the ongoing group call banner, and
// starting or joining a call.

#include <QHBoxLayout>
#include <QToolButton>

#include "app/chat/conversation/chat_call_banner.h"
#include "app/chat/conversation/chat_screen.h"
#include "app/calls/call_service.h"
#include "app/shell/navigation/destinations.h"
#include "app/common/errors/error_handler.h"
#include "app/shell/navigation/navigation_service.h"
#include "kit/errors.h"
#include "kit/ui/icons.h"
#include "kit/ui/navigator.h"
#include "kit/ui/theme.h"

using namespace Qt::StringLiterals;

namespace chat_calls {

// Starts and joins calls from a conversation. The two top bar buttons lead to one start routine,
// which picks whom to ring by the kind of chat, and the group banner leads to a join routine; both
// then push the call page. They share the callStarting flag, so one start or join runs at a time,
// and the refresh routine shows that flag as disabled buttons.
QToolButton *callButton(const QString &icon, const QString &name, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setObjectName(name);
  b->setAutoRaise(true);
  kit::Icons::showThemed(b, {icon, [](const kit::ThemeData &t) { return t.appBarForeground; }, 22});
  return b;
}

}  // namespace chat_calls

void ChatScreen::buildCallControls(QHBoxLayout *bar) {
  voiceCallButton = chat_calls::callButton(u"call"_s, u"voiceCall"_s, this);
  videoCallButton = chat_calls::callButton(u"videocam"_s, u"videoCall"_s, this);
  connect(voiceCallButton, &QToolButton::clicked, this, [this] { kit::detach(startCall(false), u"ChatScreen._startCall"_s); });
  connect(videoCallButton, &QToolButton::clicked, this, [this] { kit::detach(startCall(true), u"ChatScreen._startCall"_s); });
  bar->addWidget(voiceCallButton);
  bar->addWidget(videoCallButton);
  // Gives the new buttons their tooltips, visibility and enabled state at once, instead of at the
  // next change of the chat.
  refreshCallButtons();
}

QWidget *ChatScreen::buildGroupCallBanner() {
  callBanner = new ActiveGroupCallBanner(CallService().activeGroupCallForChat(chat), [this](const CallSession &call) {
    kit::detach(joinOngoingGroupCall(call), u"ChatScreen._joinOngoingGroupCall"_s);
  }, this);
  return callBanner;
}

void ChatScreen::refreshCallButtons() {
  // Does nothing before buildCallControls has run; the video button is made right after the voice
  // one, so one test covers both.
  if (!voiceCallButton) return;
  // A group that carries a business id is not a plain group: it keeps the single-call tooltips and
  // skips the permission test below.
  const bool plainGroup = group && chatBusinessId.isEmpty();
  bool offered = true;
  if (plainGroup) {
    // Group calls are for admins and the members they allowed.
    const kit::Map data = chatDoc.value_or(kit::Map{});
    // With admins [a] and callAllowed [b], a and b see the buttons and c does not. An empty viewer
    // id is refused before either list is read.
    offered = !viewerUid.isEmpty() && (data.value(u"admins"_s).asStringList().contains(viewerUid) ||
                                      data.value(u"callAllowed"_s).asStringList().contains(viewerUid));
  }
  voiceCallButton->setToolTip(plainGroup ? u"Group voice call"_s : u"Voice Call"_s);
  videoCallButton->setToolTip(plainGroup ? u"Group video call"_s : u"Video Call"_s);
  voiceCallButton->setVisible(offered);
  videoCallButton->setVisible(offered);
  voiceCallButton->setEnabled(!callStarting);
  videoCallButton->setEnabled(!callStarting);
  // The banner follows plainGroup, not offered, so a member who may not start a group call can
  // still be shown one in progress.
  if (callBanner) callBanner->setOffered(plainGroup);
}

kit::Task<void> ChatScreen::startCall(bool video) {
  if (callStarting) co_return;
  // Set before the first co_await, so a second click while this one is suspended returns at the
  // check above.
  callStarting = true;
  refreshCallButtons();
  QPointer<ChatScreen> alive(this);
  QString crossed;
  try {
    if (!group) {
      // Groups skip this check. If it throws, control goes to the handlers below and no call is
      // started.
      auto check = chatService.ensureCanSendToChat(chat);
      co_await check;
    }
    CallService calls;
    CallSession call;
    QString title;
    if (chatBusinessId.isEmpty()) {
      if (group) {
        auto start = calls.startGroupCall(chat, other.displayName, video);
        call = co_await start;
        title = call.groupName;
      } else {
        auto start = calls.startDirectCall(chat, video, other.uid);
        call = co_await start;
        title = safeDisplayNameOrFallback(other.displayName);
      }
    } else if (viewerUid == chatCustomerId) {
      // A business is reached through its owner's account.
      auto start = calls.startDirectCall(chat, video, chatBusinessId);
      call = co_await start;
      title = safeDisplayNameOrFallback(other.displayName);
    } else {
      // The viewer is on the business's side here, so the customer is rung. The call carries the
      // business and staff names, which is why a missing identity or customer id ends it before
      // startDirectCall.
      auto identify = chatService.businessCallIdentity(chat);
      const std::optional<BusinessCallIdentity> identity = co_await identify;
      if (!identity || chatCustomerId.isEmpty())
        throw kit::UserError(u"This business is not verified yet, so it cannot place calls."_s);
      BusinessCaller caller{identity->businessId, identity->businessName, identity->staffName, identity->logoUrl};
      auto start = calls.startDirectCall(chat, video, chatCustomerId, caller);
      call = co_await start;
      auto read = chatService.getUsers({chatCustomerId});
      const QHash<QString, UserModel> users = co_await read;
      title = users.contains(chatCustomerId) ? safeDisplayNameOrFallback(users.value(chatCustomerId).displayName)
                                             : u"Customer"_s;
    }
    if (!alive) co_return;
    auto *nav = kit::Navigator::of(this);
    if (nav) {
      auto shown = nav->push(Destinations::route(
          destination::call,
          destination::CallPage{call.callId, call.chatId, title, call.isVideo, call.isGroup, call.pendingKeySetup, true},
          u"CallScreen"_s));
      // The flag stays set until this await ends, which keeps both buttons disabled meanwhile.
      co_await shown;
    }
  } catch (const CallCrossedException &e) {
    // Keeps only the id of the crossing call. This handler must stand before the general one,
    // which would otherwise show the crossing as an error.
    crossed = e.callId();
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception());
  }
  // Runs before the alive check because it uses no member of the screen: the crossing call is
  // opened even if the conversation has been closed.
  if (!crossed.isEmpty()) kit::detach(NavigationService::openCallInvite(crossed), u"ChatScreen._startCall"_s);
  if (!alive) co_return;
  callStarting = false;
  refreshCallButtons();
}

// Takes the session by value, so the coroutine keeps its own copy after the banner's callback,
// which only had a reference, has returned.
kit::Task<void> ChatScreen::joinOngoingGroupCall(CallSession call) {
  if (callStarting) co_return;
  callStarting = true;
  refreshCallButtons();
  QPointer<ChatScreen> alive(this);
  try {
    auto answer = CallService().answerCall(call.callId);
    co_await answer;
    if (!alive) co_return;
    // A session without a group name is titled with the name the conversation itself uses.
    const QString title = call.groupName.isEmpty() ? other.displayName : call.groupName;
    if (auto *nav = kit::Navigator::of(this)) {
      auto shown = nav->push(Destinations::route(
          destination::call, destination::CallPage{call.callId, call.chatId, title, call.isVideo, true, std::nullopt, false},
          u"CallScreen"_s));
      co_await shown;
    }
  } catch (...) {
    if (alive) ErrorHandler::show(this, std::current_exception(), {.message = u"Could not join group call."_s});
  }
  if (!alive) co_return;
  callStarting = false;
  refreshCallButtons();
}
