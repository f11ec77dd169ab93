#pragma once
// Business chats: one conversation between a customer and a business as a whole. The server makes
// each one at an id of its own (clients cannot make a chat there), holds the customer, the owner and
// the active team as its participants, and keeps that list in step with the team.

#include <QString>
#include <QStringList>

#include <optional>

#include "cloud/local/store/store.h"
#include "kit/value.h"

namespace cloud::local::business_chats {

// Chat ids the server keeps for business chats start with this; client-made chats never do.
inline const QString idPrefix = QStringLiteral("biz-");

// The one chat of this customer with this business.
QString chatIdFor(const QString &businessId, const QString &customerId);

// The customer, the owner, then the active members of the team summary (businessMembers/{id}), each once.
QStringList participantsFor(const QString &businessId, const QString &customerId, const std::optional<kit::Map> &teamSummary);

// A chat document the server made for `businessId`.
bool isBusinessChatOf(const kit::Map &chat, const QString &businessId);

// Brings the participants of every chat of the business in line with its team; returns how many changed.
int syncParticipants(Store &store, const QString &businessId);

}  // namespace cloud::local::business_chats
