/*
 * Finds a group invite code in pasted text and carries a code through to a join request. The
 * parser only matches text. The flow reads the invite record, asks the user, then files the
 * request through ChatService. A missing or inactive record ends it, while a failed read only
 * costs the question the group's name.
 */
#include "app/chat/groups/group_invite_link.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QWidget>

#include "app/common/app_cloud.h"
#include "app/chat/chat_service.h"
#include "app/common/errors/error_handler.h"
#include "kit/ui/dialogs.h"

QString groupInviteCodeFromUrl(const QString &text) {
  static const QRegularExpression link = [] {
    const QString host = QRegularExpression::escape(QUrl(QStringLiteral(TALVIK_WEB_SITE)).host());
    return QRegularExpression(QStringLiteral("(?:%1/join/|talvik://group-invite/)([a-z2-9]{8})\\b").arg(host),
                              QRegularExpression::CaseInsensitiveOption);
  }();
  const auto match = link.match(text);
  return match.hasMatch() ? match.captured(1).toUpper() : QString();
}

kit::Task<void> openGroupInvite(QWidget *context, QString code) {
  if (code.isEmpty()) co_return;
  QPointer<QWidget> shown(context);
  QString name = QStringLiteral("this group");
  try {
    cloud::Firestore *db = AppCloud::firestore();
    if (!db) throw kit::UserError(QStringLiteral("No authenticated user"));
    auto reading = db->collection(QStringLiteral("groupInvites")).doc(code).get();
    const cloud::DocumentSnapshot invite = co_await reading;
    // Only an explicit true passes; a record without the flag counts as inactive.
    if (!invite.exists() || invite.data().value(QStringLiteral("active")).optBool() != std::optional<bool>(true)) {
      if (shown)
        ErrorHandler::show(shown, std::make_exception_ptr(kit::UserError(QStringLiteral("This invite link is not active."))),
                           {.message = QStringLiteral("This invite link is not active any more. Ask the group for a new one.")});
      co_return;
    }
    const QString named = invite.data().value(QStringLiteral("groupName")).asString().trimmed();
    if (!named.isEmpty()) name = named;
  } catch (...) {
    // Unreadable (offline without a copy): ask anyway, without the name.
  }
  // The widget may have been destroyed while the read was waiting. The QPointer is null then, and
  // there is nothing to show the question over.
  if (!shown) co_return;
  auto asking = kit::showConfirm(shown, QStringLiteral("Join %1?").arg(name),
                                 QStringLiteral("Your request goes to the group admins. You are added as soon as one of "
                                                "them accepts."),
                                 QStringLiteral("Ask to join"), QStringLiteral("Not now"));
  const bool yes = co_await asking;
  if (!yes || !shown) co_return;
  try {
    ChatService service;
    auto requesting = service.requestToJoinGroup(code);
    const GroupJoinRequestResult result = co_await requesting;
    if (shown)
      ErrorHandler::success(shown, QStringLiteral("Request sent to %1. An admin will let you in.").arg(result.groupName));
  } catch (...) {
    if (shown) ErrorHandler::show(shown, std::current_exception(), {.message = QStringLiteral("Could not send the request.")});
  }
}
