// Under which identity a message is sent: the person, or a verified business on whose behalf its owner
// or an active member of its team writes.

#include <QHash>

#include <utility>

#include "app/chat/chat_service.h"
#include "app/chat/chat_service_internal.h"
#include "kit/clock.h"

using namespace Qt::StringLiterals;
namespace ci = chat_internal;

namespace {

// Decides who a message or call speaks for by combining the chat document, the business's roster
// and its profile. The route is businessSideOf first, then a check that the profile is verified
// and named, then businessSignatureFrom for the details shown with the message. identityForChat
// keeps its business results in a process-wide cache for a limited time, and
// forgetBusinessIdentity drops one of them early. When the business route gives nothing, the
// outcome is the user's own business on request, or else the person.
constexpr qint64 businessIdentityLifetimeMs = 5 * 60 * 1000;

// A business identity and when it was made, by "<uid>|<businessId>". Never cleared: the key holds the
// user, so another account never reuses an entry.
template <class Identity>
QHash<QString, std::pair<qint64, Identity>> &businessIdentityCache() {
  // One static map exists per Identity type, so both users of the cache must name SenderIdentity
  // to reach the same entries.
  static QHash<QString, std::pair<qint64, Identity>> cache;
  return cache;
}

// The writer's roster entry in the business's team; none when missing or unreadable.
kit::Task<std::optional<kit::Map>> rosterEntryOf(QString businessId, QString uid) {
  // A failed read ends as "no entry" instead of an error, so the writer then counts as not being
  // on the team. The parameters are taken by value because a coroutine may resume after the
  // caller's strings are gone.
  try {
    auto read = ci::chatDatabase().doc(u"businessMembers/%1/roster/%2"_s.arg(businessId, uid)).get();
    const cloud::DocumentSnapshot entry = co_await read;
    if (!entry.exists()) co_return std::nullopt;
    co_return entry.data();
  } catch (...) {
    co_return std::nullopt;
  }
}

// The profile with the registration number that its private part keeps for the team; as it was when
// that part is missing or unreadable.
kit::Task<kit::Map> withRegistrationNumber(QString businessId, kit::Map profile) {
  try {
    auto read = ci::chatDatabase().doc(u"businessProfiles/%1/private/verification"_s.arg(businessId)).get();
    const cloud::DocumentSnapshot hidden = co_await read;
    const QString rc = hidden.data().value(u"rcNumber"_s).asString();
    // Inserted under the same key that businessSignatureFrom reads from the profile, so the number
    // reaches the signature without a special case there.
    if (!rc.trimmed().isEmpty()) profile.insert(u"rcNumber"_s, rc);
  } catch (...) {
  }
  co_return profile;
}

// Capitalises the first letter, so "manager" gives "Manager". The emptiness check must come before
// role[0], which needs at least one character.
QString roleLabelOf(const std::optional<kit::Map> &entry) {
  if (!entry) return {};
  QString role = entry->value(u"role"_s).asString().trimmed();
  if (!role.isEmpty()) role[0] = role[0].toUpper();
  return role;
}

bool activeTeamMember(const std::optional<kit::Map> &entry) {
  return entry && entry->value(u"status"_s).asString().compare(u"active"_s, Qt::CaseInsensitive) == 0;
}

// The signed-in user writes from the business side of this chat: it is a business chat, the user is not
// its customer, and the user owns the business or is an active member of its team. The role label of
// the signature comes with the answer.
struct BusinessSide {
  QString businessId;
  QString role;
};
// The owner is recognised by uid == businessId, because a business's id is its owner's uid, and
// needs no roster read. The customer test comes first, so a user who is this chat's customer
// writes as a person even when owning the business.
kit::Task<std::optional<BusinessSide>> businessSideOf(kit::Map chat, QString uid) {
  const QString businessId = chat.value(u"businessId"_s).asString();
  if (chat.value(u"kind"_s).asString() != u"business"_s || businessId.isEmpty() ||
      chat.value(u"customerId"_s).asString() == uid)
    co_return std::nullopt;
  if (uid == businessId) co_return BusinessSide{businessId, u"Owner"_s};
  auto read = rosterEntryOf(businessId, uid);
  const std::optional<kit::Map> entry = co_await read;
  if (!activeTeamMember(entry)) co_return std::nullopt;
  co_return BusinessSide{businessId, roleLabelOf(entry)};
}

}  // namespace

// Blank values leave their key out, so a reader of the signature can take a present key as worth
// showing; businessName is set without that test. Callers pass a name they have already found not
// to be blank.
kit::Map ChatService::businessSignatureFrom(const kit::Map &profile, const QString &businessName, const QString &role,
                                            const QString &staffName) {
  kit::Map signature{{u"businessName"_s, businessName}};
  if (!staffName.isEmpty()) signature.insert(u"staffName"_s, staffName);
  if (!role.isEmpty()) signature.insert(u"role"_s, role);
  // Pairs of signature key and profile field. They differ for the phone: the profile's
  // "phoneNumber" becomes "phone".
  static const std::pair<const char16_t *, const char16_t *> fromProfile[] = {
      {u"address", u"address"}, {u"phone", u"phoneNumber"}, {u"email", u"email"},       {u"website", u"website"},
      {u"logoUrl", u"logoUrl"}, {u"rcNumber", u"rcNumber"}, {u"industry", u"industry"}};
  for (const auto &[key, source] : fromProfile) {
    const QString value = profile.value(QString::fromUtf16(source)).asString().trimmed();
    if (!value.isEmpty()) signature.insert(QString::fromUtf16(key), value);
  }
  return signature;
}

// The key must be built exactly as in identityForChat. After the removal, the next message in a
// chat of that business reads roster and profile again.
void ChatService::forgetBusinessIdentity(const QString &uid, const QString &businessId) {
  businessIdentityCache<SenderIdentity>().remove(uid + u'|' + businessId);
}

ChatService::SenderIdentity ChatService::userSenderIdentity() {
  SenderIdentity identity;
  identity.businessName = ci::accountDisplayName();
  return identity;
}

// The label is returned whatever the entry's status says, so it is no proof of active membership;
// activeTeamMember tests that.
kit::Task<QString> ChatService::rosterRole(QString businessId, QString uid) {
  if (uid == businessId) co_return u"Owner"_s;
  auto read = rosterEntryOf(businessId, uid);
  const std::optional<kit::Map> entry = co_await read;
  co_return roleLabelOf(entry);
}

// Reads the profile stored under the user's own uid, so this covers the owner's business and not
// one the user works for. An unverified or unnamed profile throws a sentence meant for the user
// instead of falling back to the personal identity.
kit::Task<ChatService::SenderIdentity> ChatService::loadVerifiedBusinessIdentity(QString uid) {
  auto read = ci::chatDatabase().collection(u"businessProfiles"_s).doc(uid).get();
  const cloud::DocumentSnapshot profile = co_await read;
  const kit::Map data = profile.data();
  if (!profile.exists() || data.value(u"status"_s).asString() != u"verified"_s)
    throw kit::UserError(u"Your business profile must be verified first."_s);
  const QString name = data.value(u"businessName"_s).asString().trimmed();
  if (name.isEmpty()) throw kit::UserError(u"Your verified business profile needs a business name."_s);
  auto completing = withRegistrationNumber(profile.id(), data);
  const kit::Map signed_ = co_await completing;
  SenderIdentity identity;
  identity.identityType = u"business"_s;
  identity.businessId = profile.id();
  identity.businessName = name;
  identity.verified = true;
  identity.signature = businessSignatureFrom(signed_, name, u"Owner"_s, ci::accountDisplayName());
  co_return identity;
}

// Throws when nobody is signed in. Errors from reading the chat or the profile also reach the
// caller, unlike roster errors, which count as no membership.
kit::Task<ChatService::SenderIdentity> ChatService::identityForChat(QString chatId, bool sendAsBusiness) {
  const QString uid = ci::requireUid();
  auto readChat = getFast(ci::chatRef(chatId));
  const cloud::DocumentSnapshot chat = co_await readChat;
  const kit::Map chatData = chat.data();
  const QString businessId = chatData.value(u"businessId"_s).asString();
  const QString cacheKey = uid + u'|' + businessId;
  auto &cache = businessIdentityCache<SenderIdentity>();
  const bool businessChat = chatData.value(u"kind"_s).asString() == u"business"_s && !businessId.isEmpty() &&
                            chatData.value(u"customerId"_s).asString() != uid;
  if (businessChat) {
    const auto cached = cache.constFind(cacheKey);
    // With a lifetime of 300000 ms, an entry made at 1000000 is served up to 1299999 and rebuilt
    // from 1300000 on. Until then a changed role, profile or display name does not show. The
    // iterator is used before the next co_await, since another call may change the map during a
    // suspension.
    if (cached != cache.constEnd() && kit::Clock::nowMs() - cached->first < businessIdentityLifetimeMs)
      co_return cached->second;
  }
  auto side = businessSideOf(chatData, uid);
  const std::optional<BusinessSide> business = co_await side;
  if (business) {
    auto readProfile = ci::chatDatabase().collection(u"businessProfiles"_s).doc(business->businessId).get();
    const cloud::DocumentSnapshot profile = co_await readProfile;
    const kit::Map data = profile.data();
    const QString name = data.value(u"businessName"_s).asString();
    if (data.value(u"status"_s).asString() == u"verified"_s && !name.trimmed().isEmpty()) {
      auto completing = withRegistrationNumber(business->businessId, data);
      const kit::Map signed_ = co_await completing;
      SenderIdentity identity;
      identity.identityType = u"business"_s;
      identity.businessId = business->businessId;
      identity.businessName = name;
      identity.verified = true;
      identity.staffName = ci::accountDisplayName();
      identity.signature = businessSignatureFrom(signed_, name.trimmed(), business->role, identity.staffName);
      // Stored only once the profile has passed its checks. A refusal is not remembered, so a
      // business that becomes verified is picked up by the next message.
      cache.insert(cacheKey, {kit::Clock::nowMs(), identity});
      co_return identity;
    }
  }
  // Reached for chats without a business side and for a business whose profile did not pass. The
  // request then concerns the user's own business, and its failure is thrown, not replaced by the
  // personal identity.
  if (sendAsBusiness) {
    auto own = loadVerifiedBusinessIdentity(uid);
    SenderIdentity identity = co_await own;
    co_return identity;
  }
  co_return userSenderIdentity();
}

// Applies the same conditions as identityForChat but reads afresh, without the cache, and answers
// none where there is no signed-in user or no verified business.
kit::Task<std::optional<BusinessCallIdentity>> ChatService::businessCallIdentity(QString chatId) const {
  const QString uid = ci::signedInUid();
  if (uid.isEmpty()) co_return std::nullopt;
  auto readChat = getFast(ci::chatRef(chatId));
  const cloud::DocumentSnapshot chat = co_await readChat;
  auto side = businessSideOf(chat.data(), uid);
  const std::optional<BusinessSide> business = co_await side;
  if (!business) co_return std::nullopt;
  auto readProfile = ci::chatDatabase().collection(u"businessProfiles"_s).doc(business->businessId).get();
  const cloud::DocumentSnapshot profile = co_await readProfile;
  const kit::Map data = profile.data();
  const QString name = data.value(u"businessName"_s).asString();
  if (data.value(u"status"_s).asString() != u"verified"_s || name.trimmed().isEmpty()) co_return std::nullopt;
  QString logo;
  // The first key holding a value decides, even if that value is blank: an empty "logoUrl" beside
  // a filled "photoURL" gives no logo.
  for (const QString &key : {u"logoUrl"_s, u"logoURL"_s, u"photoURL"_s}) {
    if (!data.value(key).isNull()) {
      logo = data.value(key).asString().trimmed();
      break;
    }
  }
  co_return BusinessCallIdentity{business->businessId, name, logo, ci::accountDisplayName()};
}
