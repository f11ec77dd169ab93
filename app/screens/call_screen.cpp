/*
 * Shows the status of one call with a button to end it, and holds the call's process-wide
 * registrations while the widget lives. The constructor sets the open-call marker, begins media
 * focus, registers a hang-up and watches the call's document; the destructor undoes the first
 * three. Snapshots reach the label through showStatus(). The button and the registered hang-up
 * both run hangUp(), which closes the route when it is done.
 */
#include "app/screens/call_screen.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/services/destinations.h"
#include "app/screens/call_screen_hang_ups.h"
#include "app/services/call_service.h"
#include "app/services/error_handler.h"
#include "app/services/media_focus_service.h"
#include "app/utils/route_actions.h"
#include "app/widgets/page_header.h"

namespace {
// A single marker for the process, so the screen opened last owns it.
std::optional<QString> &openCallMarker() {
  static std::optional<QString> marker;
  return marker;
}
}  // namespace

CallScreen::CallScreen(QString callId, QString chatId, QString title, bool isVideo, bool isGroup,
                       std::optional<kit::Map> pendingKeySetup, bool outgoing, QWidget *parent)
    : QWidget(parent),
      call(std::move(callId)),
      chat(std::move(chatId)),
      heading(std::move(title)),
      video(isVideo),
      group(isGroup),
      outgoing(outgoing),
      keySetup(std::move(pendingKeySetup)) {
  setObjectName(QStringLiteral("CallScreen"));
  openCallMarker() = call;
  MediaFocusService::beginCall(call);
  auto *header = new PageHeader(heading, this);
  header->setBackVisible(false);
  header->setSubtitle(video ? QStringLiteral("Video call") : QStringLiteral("Voice call"));
  status = new QLabel(this);
  status->setObjectName(QStringLiteral("callStatus"));
  status->setAlignment(Qt::AlignHCenter);
  auto *end = new QPushButton(group ? QStringLiteral("Leave") : QStringLiteral("Hang up"), this);
  end->setObjectName(QStringLiteral("callHangUp"));
  connect(end, &QPushButton::clicked, this, [this] { kit::detach(hangUp(), QStringLiteral("CallScreen.hangUp")); });

  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(header);
  layout->addStretch(1);
  layout->addWidget(status);
  layout->addStretch(1);
  layout->addWidget(end, 0, Qt::AlignHCenter);

  // Stands until the first snapshot arrives: "Calling…" for an outgoing call, "Connecting…" for an
  // incoming one.
  showStatus(QStringLiteral("started"));
  // The guard lets a hang-up that runs after the widget is gone end without touching it.
  CallScreenHangUps::instance().registerHangUp(call, this, [guard = QPointer<CallScreen>(this)]() -> kit::Task<void> {
    if (!guard) co_return;
    auto run = guard->hangUp();
    co_await run;
  });
  try {
    watch = CallService().watchCall(call).listen(
        this, [this](const cloud::DocumentSnapshot &snap) {
          // A call document that no longer exists reads as an ended call.
          showStatus(snap.exists() ? snap.data()[QStringLiteral("status")].asString() : QStringLiteral("ended"));
        },
        [](std::exception_ptr error) { ErrorHandler::recordError(error, {}, QStringLiteral("CallScreen.watchCall")); });
  } catch (...) {
    // Catches a failure to open the watch; the page stays up with its first status and can still
    // hang up.
    ErrorHandler::recordError(std::current_exception(), {}, QStringLiteral("CallScreen.watchCall"));
  }
}

CallScreen::~CallScreen() {
  CallScreenHangUps::instance().unregisterHangUp(call, this);
  // Cleared only if it is still this call's: when screen B opened after A, destroying A leaves B's
  // marker.
  if (openCallMarker() == call) openCallMarker().reset();
  MediaFocusService::endCall(call);
}

std::optional<QString> CallScreen::openCallId() { return openCallMarker(); }

QString CallScreen::statusText() const { return status->text(); }

void CallScreen::showStatus(const QString &value) {
  QString text;
  if (value == QLatin1String("started")) {
    text = outgoing ? QStringLiteral("Calling…") : QStringLiteral("Connecting…");
  } else if (value == QLatin1String("answered")) {
    text = QStringLiteral("Answered");
  } else if (value == QLatin1String("declined")) {
    text = QStringLiteral("Declined");
  } else if (value == QLatin1String("missed")) {
    text = QStringLiteral("No answer");
  } else {
    // Takes in every other value, also an empty one.
    text = QStringLiteral("Call ended");
  }
  status->setText(text);
}

kit::Task<void> CallScreen::hangUp() {
  // A second press, or the registered hang-up during a press, does nothing while the first runs.
  if (hangingUp) co_return;
  hangingUp = true;
  // The screen can be destroyed during the waits below, so the pointer is tested afterwards and
  // the id is a copy.
  QPointer<CallScreen> alive(this);
  const QString id = call;
  try {
    CallService service;
    if (group) {
      auto leave = service.leaveGroupCall(id);
      co_await leave;
    } else {
      auto end = service.endCall(id);
      co_await end;
    }
  } catch (...) {
    // A failed request is recorded and the page still closes, so the user is not held on it.
    ErrorHandler::recordError(std::current_exception(), {}, QStringLiteral("CallScreen.hangUp"));
  }
  // Must come before the member is written and the route closed.
  if (!alive) co_return;
  hangingUp = false;
  closeRouteOf(this);
}

namespace {
[[maybe_unused]] const bool callScreenDestination = Destinations::add<destination::CallPage>(
    destination::call, [](const destination::CallPage &p) {
      return new CallScreen(p.callId, p.chatId, p.title, p.isVideo, p.isGroup, p.pendingKeySetup, p.outgoing);
    },
    [] { return CallScreen::openCallId(); });
}  // namespace
