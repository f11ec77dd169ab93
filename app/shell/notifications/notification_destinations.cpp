/*
 * Maps the loose key-value data of a notification to one destination by a chain of tests in which
 * the first match wins. The order of the tests is therefore part of the rules: `kind` goes before
 * `type`, exact types before the chat id, and the chat id before the business and staff groups.
 * The business id is worked out apart from the chain, so that the code that opens the screen uses
 * the same one as the choice did.
 */
#include "app/shell/notifications/notification_destinations.h"

#include <QSet>

namespace {

// Trimmed, so a value of blanks counts as missing in the tests below.
QString destinationText(const kit::Map &data, const char *key) { return data[key].asString().trimmed(); }

const QSet<QString> &moneyKinds() {
  static const QSet<QString> kinds{
      "ai_token_purchase", "bill_token",          "business_spend",        "funding",
      "invoice_payment",   "payment_received",    "payout_fee",            "wallet_group_transfer",
      "wallet_transfer",   "wallet_transfer_fee", "wallet_withdrawal",     "wallet_withdrawal_completed",
      "wallet_withdrawal_failed", "withdrawal",   "withdrawal_refund",
  };
  return kinds;
}

bool oneOf(const QString &value, std::initializer_list<const char *> options) {
  for (const char *o : options)
    if (value == QLatin1String(o)) return true;
  return false;
}

}  // namespace

QString toString(NotificationDestination destination) {
  static const char *const names[] = {
      "callInvite", "callHistory", "transactionHistory", "kesu",     "stories",        "flow",    "profile",
      "chat",       "feedPost",    "flowVideo",          "none",     "billReceipt",    "business", "chats",
      "adminPos",   "adminDashboard", "ride",            "driverMode", "adminDrive",   "notifications",
  };
  // The enum value is the index into the names, so both lists must keep the same order: chat is 7
  // and names[7] is "chat". A destination added to the enum needs its name at the same place here.
  return QStringLiteral("NotificationDestination.") + QLatin1String(names[int(destination)]);
}

QString notificationBusinessId(const kit::Map &data) {
  const kit::Value &business = data["businessId"];
  // Only a null value falls back: an empty `businessId` that is present gives an empty result even
  // when `merchantUid` is set.
  return (business.isNull() ? data["merchantUid"] : business).asString().trimmed();
}

bool isAdminDestination(NotificationDestination destination) {
  using D = NotificationDestination;
  // openFromData uses this to send a destination through the staff check, so a new staff screen
  // has to be added here too.
  return destination == D::adminPos || destination == D::adminDashboard || destination == D::adminDrive;
}

NotificationDestination notificationDestinationFor(const kit::Map &data) {
  using D = NotificationDestination;
  const QString type = destinationText(data, "type");
  const QString kind = destinationText(data, "kind");
  const QString action = destinationText(data, "action");
  const QString chatId = destinationText(data, "chatId");
  const QString billPaymentId = destinationText(data, "billPaymentId");
  const QString businessId = notificationBusinessId(data);

  if (kind == "broadcast_feed") return D::feedPost;
  if (kind == "broadcast_flow" || kind == "followed_flow") return D::flowVideo;
  if (kind == "broadcast_status") return D::stories;
  if (type == "call_invite") return D::callInvite;
  // Must stay above the money kinds, which also contain "bill_token". With a payment id it opens
  // the receipt; without one "bill_token" falls through to the transaction history, while
  // "bill_delayed" goes on down the chain.
  if ((type == "bill_token" || type == "bill_delayed") && !billPaymentId.isEmpty()) return D::billReceipt;
  if (type == "missed_call") return D::callHistory;
  if (moneyKinds().contains(type)) return D::transactionHistory;
  if (type == "kesu_video_ready") return D::kesu;
  if (type == "kesu_task" || type == "kesu_digest") return D::chat;
  if (type == "followed_status") return D::stories;
  if (type == "followed_flow") return D::flow;
  if (type == "new_follower") return D::profile;
  if (type == "kesu_feed") return D::feedPost;
  if (type == "kesu_tokens_needed") return D::kesu;
  if (oneOf(type, {"feed_like", "feed_reply", "feed_repost", "feed_mention"})) return D::feedPost;
  if (type == "flow_reaction" || type == "flow_comment") return D::flowVideo;
  if (type == "status_reaction") return D::stories;
  if (type == "broadcast_feed") return D::feedPost;
  if (type == "broadcast_flow") return D::flowVideo;
  if (type == "broadcast_status") return D::stories;
  if (type == "drive_operator") return D::adminDrive;
  if (type == "drive") {
    // "drive_operator" as an action leads to the business, but as a type it was already sent to
    // the staff screen above.
    if (action == "drive_operator" || action == "drive_driver_accepted") return D::business;
    if (oneOf(action, {"ride_offer", "drive_invite", "drive_driver_approved", "ride_cancelled"})) return D::driverMode;
    return D::ride;
  }
  // From here on a chat id decides: a "business_team_invite" with a chat id opens that chat, and
  // without one the list of chats.
  if (!chatId.isEmpty()) return D::chat;
  if (type == "business_team_invite") return D::chats;
  if (!businessId.isEmpty() &&
      (oneOf(type, {"business_alert", "low_stock", "daily_close", "business_document_response",
                    "business_document_cancelled"}) ||
       type.startsWith("pos_")))
    return D::business;
  // Reached by "pos_" types without a business id; those with one have gone to the business above.
  if (type.startsWith("pos_")) return D::adminPos;
  if (type.startsWith("admin_")) return D::adminDashboard;
  if (oneOf(type, {"bills_validation_outage", "kesu_provider", "cloud_budget", "kesu_budget", "suspicious_signup",
                   "clock_audit"}))
    return D::adminDashboard;
  if (type == "release_announcement") return D::none;
  return D::notifications;
}
