/*
 * Works out what deleting an account changes in the store and puts it into a transaction.
 * accountDeletionWrites only reads and returns a list of writes; nothing changes until a caller
 * commits them, for instance through applyDeletion. holdsMoney is a separate question the caller
 * has to ask, since building the list does not look at wallets.
 */
#include "cloud/local/api/common/account_deletion.h"

#include "cloud/firestore/field_value.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/store/server_transaction.h"

namespace cloud::local {

std::vector<Write> accountDeletionWrites(Store &store, const QString &uid) {
  std::vector<Write> writes;
  // Deleting a document leaves its subcollections in place, so each path below it gets a delete of
  // its own before the document does.
  auto removeTree = [&](const QString &path) {
    for (const QString &below : store.pathsBelow(path)) writes.push_back(Write::remove(below));
    writes.push_back(Write::remove(path));
  };
  auto query = [&](const QString &collection, const QString &field, FilterOp op, const kit::Value &value) {
    QuerySpec spec;
    spec.collectionPath = collection;
    spec.filters.push_back(Filter::where(field, op, value));
    return store.query(spec, Caller::serverRights());
  };
  // The profile gives the name, so it is read here from the store; the delete queued for it below
  // has not happened yet. A missing profile gives an empty name and no claim to release.
  const QString name = readDocument(store, QStringLiteral("users/") + uid).value_or(kit::Map{})["usernameLower"].asString();
  if (!name.isEmpty()) {
    const auto claim = readDocument(store, QStringLiteral("usernames/") + name);
    // The claim goes only if it still points at this account; a name now held by someone else
    // stays theirs.
    if (claim && (*claim)["uid"].asString() == uid) writes.push_back(Write::remove(QStringLiteral("usernames/") + name));
  }
  removeTree(QStringLiteral("users/") + uid);
  // Stories are not keyed by the holder's uid, so they are found through ownerId.
  for (const Document &story : query(QStringLiteral("userStories"), QStringLiteral("ownerId"), FilterOp::Equal, uid))
    removeTree(story.path);
  for (const char *tree : {"aiConversations", "businessProfiles", "aiBusinessProfiles", "aiBusinessOperations",
                           "aiBusinessInvoices", "aiBusinessBooks"})
    removeTree(QString::fromLatin1(tree) + QLatin1Char('/') + uid);
  // The assistant's reading and video jobs hold what was read from the holder's files.
  for (const char *jobs : {"aiFileJobs", "aiVideoJobs"})
    for (const Document &job : query(QString::fromLatin1(jobs), QStringLiteral("ownerId"), FilterOp::Equal, uid))
      writes.push_back(Write::remove(job.path));
  // These are single documents keyed by uid, so deletes are queued without reading them first.
  for (const char *record : {"verificationRequests", "partnerReferrals", "paymentPins", "onboardingCodes",
                             "passwordResetCodes", "aiProfiles"})
    writes.push_back(Write::remove(QString::fromLatin1(record) + QLatin1Char('/') + uid));
  for (const Document &chat : query(QStringLiteral("chats"), QStringLiteral("participants"), FilterOp::ArrayContains, uid)) {
    kit::Map fields{{"participants", FieldValue::arrayRemove({uid})}};
    // An arrayRemove on an absent field would create it as an empty array, so admins is touched
    // only where the chat has it.
    if (chat.data.contains(QStringLiteral("admins"))) fields.insert(QStringLiteral("admins"), FieldValue::arrayRemove({uid}));
    writes.push_back(Write::update(chat.path, fields));
  }
  return writes;
}

// A missing wallet counts as zero. Either amount is enough: a balance of 0 with 500 held still
// gives true.
bool holdsMoney(ServerTransaction &tx, const QString &uid) {
  for (const QString &path : {QStringLiteral("wallets/") + uid, QStringLiteral("businesses/") + uid}) {
    const kit::Map wallet = tx.get(path).value_or(kit::Map{});
    if (wallet.value(QStringLiteral("balanceKobo")).asInt() > 0 || wallet.value(QStringLiteral("heldKobo")).asInt() > 0) return true;
  }
  return false;
}

void applyDeletion(ServerTransaction &tx, const std::vector<Write> &writes) {
  for (const Write &w : writes) {
    // Three cases: deletes go straight in, updates first check that the document is there, since
    // updating a missing one is an error, and anything else is a set that keeps its merge flag.
    if (w.kind == Write::Kind::Delete) {
      tx.remove(w.path);
    } else if (w.kind == Write::Kind::Update) {
      // A chat left meanwhile, or gone, needs no update.
      if (tx.get(w.path)) tx.update(w.path, w.data);
    } else {
      tx.set(w.path, w.data, w.merge);
    }
  }
}

}  // namespace cloud::local
