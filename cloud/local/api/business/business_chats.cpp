// Opening a business chat, from either side, and keeping its participants the business's team.

#include "cloud/local/api/business/business_chats.h"

#include <QCryptographicHash>

#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/business_roster.h"
#include "cloud/local/api/routes.h"
#include "cloud/local/api/wallet_support.h"
#include "cloud/local/store/query.h"
#include "cloud/local/store/server_transaction.h"

using namespace Qt::StringLiterals;

namespace cloud::local {

namespace business_chats {

// The id is worked out from the pair, so both sides arrive at the same document without a lookup,
// and two opens at once cannot make two chats. The separators keep pairs such as "ab", "c" and
// "a", "bc" apart. 32 hex characters keep 128 bits of the hash. Changing the text or the order of
// the ids would lose touch with every chat already made.
QString chatIdFor(const QString &businessId, const QString &customerId) {
  const QByteArray key = (u"business-chat|"_s + businessId + u'|' + customerId).toUtf8();
  return idPrefix + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32));
}

// The order is fixed so that callers can compare the stored list with this one directly. For
// customer "c", business "b" and active members "z", "b" and "a" the result is c, b, a, z: the
// owner is not repeated, and the team is sorted. Without a team summary only the customer and the
// owner remain.
QStringList participantsFor(const QString &businessId, const QString &customerId, const std::optional<kit::Map> &teamSummary) {
  QStringList out{customerId};
  if (!out.contains(businessId)) out << businessId;
  QStringList team;
  if (teamSummary)
    for (const auto &e : teamSummary->value(u"active"_s).asMap())
      if (business::isWellFormedId(e.key) && !out.contains(e.key)) team << e.key;
  team.sort();
  return out + team;
}

bool isBusinessChatOf(const kit::Map &chat, const QString &businessId) {
  return chat.value(u"kind"_s).asString() == u"business"_s && chat.value(u"businessId"_s).asString() == businessId &&
         !chat.value(u"customerId"_s).asString().isEmpty();
}

// Running this twice in a row changes nothing the second time, since a chat whose list already
// matches is not written. Each chat has a transaction of its own, so the business's chats are not
// all changed in one step.
int syncParticipants(Store &store, const QString &businessId) {
  if (!business::isWellFormedId(businessId)) return 0;
  QuerySpec spec;
  spec.collectionPath = u"chats"_s;
  spec.filters.push_back(Filter::where(u"businessId"_s, FilterOp::Equal, kit::Value(businessId)));
  int changed = 0;
  for (const Document &d : store.query(spec, Caller::serverRights())) {
    // The query matches any chat carrying this businessId, so the prefix leaves out those not made
    // at a server id.
    if (!d.id().startsWith(idPrefix)) continue;
    const bool wrote = runServerTransaction(store, [&](ServerTransaction &tx) {
      // The chat is read again because it may have changed or gone since the query. The team
      // summary is read in the same transaction, so the list is built from the team as it stands
      // at the write.
      const auto chat = tx.get(d.path);
      if (!chat || !isBusinessChatOf(*chat, businessId)) return false;
      const QStringList wanted =
          participantsFor(businessId, chat->value(u"customerId"_s).asString(), tx.get(business::teamSummaryPath(businessId)));
      if (chat->value(u"participants"_s).asStringList() == wanted) return false;
      tx.update(d.path, kit::Map{{"participants", kit::Value(wanted)}});
      return true;
    });
    // Counted outside the transaction, so a body that has to run again cannot count one chat
    // twice.
    if (wrote) ++changed;
  }
  return changed;
}

}  // namespace business_chats

namespace business_chat_routes {

using wallet::refusal;

const QString cannotOpen = u"Could not open this chat."_s;
const QString noBusiness = u"We could not find that business."_s;
const QString noPerson = u"We could not find that person."_s;

QString textOf(const std::optional<kit::Map> &m, const char *key) {
  return m ? m->value(QString::fromLatin1(key)).asString() : QString();
}
// A missing user document counts as blocking nobody.
bool blocks(const std::optional<kit::Map> &user, const QString &other) {
  return user && user->value(u"blockedUserIds"_s).asStringList().contains(other);
}

// Only whether an entry exists matters, so one match is enough.
bool inCustomerBook(Store &store, const QString &businessId, const QString &customerId) {
  QuerySpec spec;
  spec.collectionPath = u"businessProfiles/%1/customerBook"_s.arg(businessId);
  spec.filters.push_back(Filter::where(u"customerUid"_s, FilterOp::Equal, kit::Value(customerId)));
  spec.limit = 1;
  return !store.query(spec, Caller::serverRights()).empty();
}

// The customer asks without `customerId`; a member of the team names the customer. Either way the
// server finds the one chat of that pair, or makes it, and gives its id.
Response open(Store &store, const Request &r) {
  const QString businessId = bodyText(r, "businessId").trimmed();
  if (!business::isWellFormedId(businessId)) return refusal(400, noBusiness);
  QString customerId = bodyText(r, "customerId").trimmed();
  // A caller who names themselves as the customer is treated like one who names nobody. The flag
  // picks the rules and the wording from here on; whether the caller really is on the team is
  // settled inside the transaction.
  const bool teamSide = !customerId.isEmpty() && customerId != r.uid;
  if (teamSide && !business::isWellFormedId(customerId)) return refusal(400, noPerson);
  if (!teamSide) customerId = r.uid;
  const auto profile = readDocument(store, u"businessProfiles/"_s + businessId);
  if (!profile) return refusal(404, noBusiness);
  const auto customer = readDocument(store, u"users/"_s + customerId);
  if (!customer) return refusal(404, noPerson);
  const auto owner = readDocument(store, u"users/"_s + businessId);
  // A block by either side closes the chat to both. The business's own block list is that of its
  // owner's user document, whichever team member is asking.
  if (blocks(customer, businessId) || blocks(owner, customerId))
    return refusal(403, teamSide ? u"This person cannot be messaged."_s : u"This business cannot be messaged."_s);
  // Customers reach only businesses the platform has verified, as the directory lists them.
  if (!teamSide && textOf(profile, "status") != u"verified"_s)
    return refusal(403, u"This business is not taking messages yet."_s);
  const QString businessName = textOf(profile, "businessName").trimmed();
  // Until the platform has verified it, a business's team writes only to people it already deals
  // with: a chat it has, or a customer in its credit book.
  const bool verified = textOf(profile, "status") == u"verified"_s;
  // The credit book is searched only where the answer can matter: a team writing for a business
  // not yet verified. It runs before the transaction, whose own reads are single documents.
  const bool knownCustomer = teamSide && !verified && inCustomerBook(store, businessId, customerId);

  return runServerTransaction(store, [&](ServerTransaction &tx) -> Response {
    // Roles are read inside the transaction, so someone who leaves or joins the team meanwhile is
    // judged by the current roster. A team member can be neither the asking customer nor the one
    // named, which keeps the customer distinct from the team when a chat is opened.
    const auto callerRole = business::roleIn(tx, businessId, r.uid);
    if (teamSide && !callerRole)
      return refusal(403, u"Only the business's team can message its customers."_s, u"NOT_MEMBER"_s);
    if (!teamSide && callerRole) return refusal(400, u"You cannot message your own business."_s);
    if (teamSide && business::roleIn(tx, businessId, customerId))
      return refusal(400, u"That person is on this business's team."_s);
    const QString chatId = business_chats::chatIdFor(businessId, customerId);
    const QString path = u"chats/"_s + chatId;
    const auto chat = tx.get(path);
    const QStringList participants =
        business_chats::participantsFor(businessId, customerId, tx.get(business::teamSummaryPath(businessId)));
    // An existing chat stays open to an unverified business's team, so this stops only the making
    // of a new one with a stranger.
    if (teamSide && !verified && !chat && !knownCustomer)
      return refusal(403, u"Your business can message new customers once Talvik has verified it."_s, u"NOT_VERIFIED"_s);
    if (chat) {
      // Something else already sits at this id, or its fields name another pair. It is left
      // untouched and the caller gets a conflict.
      if (!business_chats::isBusinessChatOf(*chat, businessId) || textOf(chat, "customerId") != customerId)
        return refusal(409, cannotOpen);
      // Opening also repairs the participants if the team has changed since the last sync, and
      // writes nothing when they already match.
      if (chat->value(u"participants"_s).asStringList() != participants)
        tx.update(path, kit::Map{{"participants", kit::Value(participants)}});
    } else {
      const QString now = utcIsoNow();
      // The creator may be the customer or a team member, so createdBy does not tell who the
      // customer is; customerId does. The empty chat takes its creation time as lastMessageTime.
      tx.set(path, kit::Map{{"participants", kit::Value(participants)},
                            {"kind", "business"},
                            {"businessId", businessId},
                            {"customerId", customerId},
                            {"isGroup", true},
                            {"groupName", businessName},
                            {"groupDescription", ""},
                            {"groupImage", textOf(profile, "logoUrl")},
                            {"admins", kit::List{}},
                            {"createdBy", r.uid},
                            {"createdAt", now},
                            {"lastMessage", ""},
                            {"lastMessageTime", now},
                            {"lastMessageSenderId", ""},
                            {"unreadCount", 0}});
    }
    return Response::ofJson(kit::Map{{"status", true}, {"chatId", chatId}});
  });
}

}  // namespace business_chat_routes

void registerBusinessChatRoutes(Router &router, ApiContext &context) {
  Store *store = context.store;
  router.add("POST", u"/api/business/chats/open"_s, Access::SignedIn,
             [store](const Request &r) { return business_chat_routes::open(*store, r); });
}

}  // namespace cloud::local
