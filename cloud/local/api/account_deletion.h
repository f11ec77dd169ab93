#pragma once
// What deleting an account removes, whether the holder asks for it or staff close the account.

#include <QString>

#include <vector>

#include "cloud/local/store/store.h"

namespace cloud::local {

// The profile with all its subcollections, status posts, the assistant's history, the business pages,
// the verification request, the referral binding, the payment PIN, outstanding codes, the holder's
// user name and their place in every chat. Wallet, payment and bill records stay, and so do messages
// already sent. Read with server rights; commit the writes before deleting the sign-in.
std::vector<Write> accountDeletionWrites(Store &store, const QString &uid);

}  // namespace cloud::local
