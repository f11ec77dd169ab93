#pragma once
// What the backend holds true of money messages in chats: a request or split asks for whole kobo, a
// split's shares are named per person and add up to the bill exactly, and a message that says money
// moved carries a reference the ledger holds for that payer, payee and amount. Shared by the access
// rules (which refuse anything else) and the transfer route (which pays each part of a request once
// and alone records the outcome on the message).

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

#include "cloud/local/store/store.h"
#include "kit/value.h"

namespace cloud::local::chat_payments {

// The distinct, non-empty ids of `participants` in their stored order.
QStringList distinctMembers(const QStringList &participants);

// A bill of `totalKobo` split among `members` (distinct, the sender among them): everyone owes
// total / n; the kobo that do not divide go one each to the sender first, then to the others in the
// order of `members`. The shares always add up to the total.
QHash<QString, qint64> splitShares(qint64 totalKobo, const QString &sender, const QStringList &members);
kit::Map sharesMap(const QHash<QString, qint64> &shares);

// What `payer` owes on a request or split message (kobo), as the server confirms it: a request's
// `amount`, a split's named share; none when the message asks nothing of that person.
std::optional<qint64> owedBy(const kit::Map &message, const QString &payer);

// A ledger entry as a chat message may cite it.
struct LedgerTransfer {
  QString kind;  // "wallet_transfer", "wallet_transfer_many"
  QString from;
  QHash<QString, qint64> credited;  // wallet owner -> kobo received
  QString chatId;     // set when the transfer paid a request in a chat
  QString messageId;
};
std::optional<LedgerTransfer> ledgerTransfer(Store &store, const QString &reference);
// Whether `entry` is the plain transfer that a transfer message of `sender` for `amountKobo` in a chat
// of `members` says it is: from the sender, to other members only, for exactly that much in all.
bool transferMatches(const LedgerTransfer &entry, const QString &sender, const QStringList &members, qint64 amountKobo);

// Whether a new payment message of `sender` in `chat` tells the truth: see the file comment.
bool newPaymentMessageHolds(Store &store, const QString &chatId, const kit::Map &chat, const QString &sender,
                            const kit::Map &message);
// Keys of a payment message only the backend (or the rule that checks them) decides.
inline const QString sharesKey = QStringLiteral("paymentSharesKobo");
// Who has paid their part of a request or split: payer uid -> {`reference`, `name`}.
inline const QString paidByKey = QStringLiteral("paymentPaidBy");
// Why a payer's last attempt did not go through, in the server's words: payer uid -> text.
inline const QString failuresKey = QStringLiteral("paymentFailures");

// Whether `payer` has paid their part of the message already.
bool hasPaid(const kit::Map &message, const QString &payer);
// The fields (dotted paths, for an update) that record `payer`'s payment `reference` on a request or
// split. A request is then paid; a split once every share it asks for is.
kit::Map paidFields(const kit::Map &message, const QString &payer, const QString &name, const QString &reference);
// The fields that record why `payer`'s attempt failed. A request shows it as its outcome; a split keeps
// it with that payer, for the others' shares are not touched by it.
kit::Map failedFields(const kit::Map &message, const QString &payer, const QString &reason);

}  // namespace cloud::local::chat_payments
