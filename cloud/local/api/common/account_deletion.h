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

class ServerTransaction;
// Whether a wallet `uid` owns holds money (balance or held), read in `tx`: their personal wallet and
// their business's wallet. Deleting the account would strand it.
bool holdsMoney(ServerTransaction &tx, const QString &uid);
// Adds `writes` to `tx`, reading in `tx` each document they change, so a change made to one meanwhile
// runs the transaction again.
void applyDeletion(ServerTransaction &tx, const std::vector<Write> &writes);

}  // namespace cloud::local
