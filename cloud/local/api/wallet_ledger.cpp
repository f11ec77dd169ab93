/*
 * Moves kobo between wallets, businesses and system accounts inside one ServerTransaction, and
 * audits the stored result. A Ledger loads a wallet or business document on first use and keeps a
 * copy; later checks and writes work from that copy, so several movements in one transaction build
 * on one another. It must therefore not outlive its transaction. post moves money and journals it,
 * the hold methods only reserve it, and record describes a movement for the wallet's owner.
 * auditLedger stands apart: it adds up the journal from the Store and compares it with the saved
 * balances.
 */
#include "cloud/local/api/wallet_ledger.h"

#include <sodium.h>

#include <QMap>

#include <stdexcept>

#include "cloud/firestore/field_value.h"
#include "cloud/local/api/account_support.h"
#include "cloud/local/api/common/deposit_totals.h"

namespace cloud::local::wallet {

// Takes the name without its "system:" prefix, which post cuts off first. The empty result tells
// post that there is no mirror to move.
QString platformAccountOf(const QString &systemName) {
  if (systemName == QLatin1String("kesu_pool")) return QStringLiteral("kesuPool");
  if (systemName == fees) return QStringLiteral("payoutFeeRevenue");
  return {};
}

QString walletAccount(const QString &uid) { return QStringLiteral("wallet:") + uid; }
QString systemAccount(const QString &name) { return QStringLiteral("system:") + name; }
QString businessAccount(const QString &businessId) { return QStringLiteral("business:") + businessId; }

QString randomId() {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  QString id;
  id.reserve(20);
  // The draw is even over 0 to 61, the 62 letters and digits, so the array's closing null at index
  // 62 is never picked.
  for (int i = 0; i < 20; ++i) id += QLatin1Char(alphabet[randombytes_uniform(62)]);
  return id;
}

QString newReference(const QString &prefix) {
  QByteArray raw(8, '\0');
  randombytes_buf(raw.data(), size_t(raw.size()));
  return prefix + QLatin1Char('-') + QString::fromLatin1(raw.toHex().toUpper());
}

// The reference points into the hash, so don't keep it across a call that may load another wallet:
// an insert can move the entries. A missing document is cached as zero balance and zero held;
// nothing is stored for it until write runs.
Ledger::WalletState &Ledger::wallet(const QString &uid) {
  auto found = wallets.find(uid);
  if (found != wallets.end()) return *found;
  WalletState state;
  if (const auto doc = tx.get(QStringLiteral("wallets/") + uid)) {
    state.balance = doc->value(QStringLiteral("balanceKobo")).asInt();
    state.held = doc->value(QStringLiteral("heldKobo")).asInt();
  }
  return *wallets.insert(uid, state);
}

Ledger::BusinessState &Ledger::business(const QString &businessId) {
  auto found = businesses.find(businessId);
  if (found != businesses.end()) return *found;
  BusinessState state;
  if (const auto doc = tx.get(QStringLiteral("businesses/") + businessId)) {
    state.balance = doc->value(QStringLiteral("balanceKobo")).asInt();
    state.held = std::max<qint64>(0, doc->value(QStringLiteral("heldKobo")).asInt());
    // The running totals are loaded because post writes them back as absolute figures, not as
    // increments.
    state.inflows = doc->value(QStringLiteral("totalInflowsKobo")).asInt();
    state.outflows = doc->value(QStringLiteral("totalOutflowsKobo")).asInt();
  }
  return *businesses.insert(businessId, state);
}

qint64 Ledger::businessBalance(const QString &businessId) { return business(businessId).balance; }
qint64 Ledger::businessHeld(const QString &businessId) { return business(businessId).held; }

qint64 Ledger::balance(const QString &uid) { return wallet(uid).balance; }
qint64 Ledger::held(const QString &uid) { return wallet(uid).held; }
qint64 Ledger::available(const QString &uid) {
  const WalletState &w = wallet(uid);
  // Where more is held than the balance, this reports 0. hold does its own subtraction without the
  // clamp.
  return std::max<qint64>(0, w.balance - w.held);
}

// Works in a fixed order: validate the postings, net them per account, check funds, and only then
// change cached states and queue writes. A throw from the checks thus leaves neither half applied.
// A card funding of 1,000 naira could be "system:card_clearing" -100000 and "wallet:{uid}"
// +100000. Account names need one of the three known prefixes; another name would be journalled
// but move no balance, which auditLedger counts as a difference.
QString Ledger::post(const QString &kind, const QString &reference, const QList<Posting> &postings,
                     const kit::Map &details) {
  qint64 sum = 0;
  for (const Posting &p : postings) {
    if (p.amountKobo == 0) throw std::logic_error("a posting of nothing");
    sum += p.amountKobo;
  }
  // One non-zero posting can't sum to zero, so the size test is what catches an empty list.
  if (sum != 0 || postings.size() < 2) throw std::logic_error("a journal entry that does not balance");

  // Every wallet is read (and so checked at commit) before anything is written.
  QMap<QString, qint64> walletDeltas;
  // Postings to the same account are netted first, so funds are checked against the end result:
  // -500 and +300 on one wallet count as -200.
  QMap<QString, qint64> businessDeltas;
  for (const Posting &p : postings) {
    if (p.account.startsWith(QLatin1String("wallet:"))) walletDeltas[p.account.mid(7)] += p.amountKobo;
    else if (p.account.startsWith(QLatin1String("business:"))) businessDeltas[p.account.mid(9)] += p.amountKobo;
  }
  for (auto it = walletDeltas.cbegin(); it != walletDeltas.cend(); ++it) {
    const WalletState &w = wallet(it.key());
    // With a balance of 10000 and 3000 held, a debit of 7000 passes and 7001 throws. Credits skip
    // the test, so money can still come in when the balance is already below the held part.
    if (it.value() < 0 && w.balance + it.value() < w.held) throw InsufficientFunds();
  }
  for (auto it = businessDeltas.cbegin(); it != businessDeltas.cend(); ++it)
    if (it.value() < 0 && business(it.key()).balance + it.value() < business(it.key()).held) throw InsufficientFunds();

  const QString now = utcIsoNow();
  for (auto it = walletDeltas.cbegin(); it != walletDeltas.cend(); ++it) {
    wallet(it.key()).balance += it.value();
    write(it.key());
  }
  // A business document is merged: the owner's consent keys stay as they are.
  for (auto it = businessDeltas.cbegin(); it != businessDeltas.cend(); ++it) {
    BusinessState &b = business(it.key());
    // The totals grow by the net change of this entry, so one that both debits and credits a
    // business adds only the difference, to one side.
    b.balance += it.value();
    (it.value() > 0 ? b.inflows : b.outflows) += it.value() > 0 ? it.value() : -it.value();
    tx.set(QStringLiteral("businesses/") + it.key(),
           kit::Map{{"balanceKobo", b.balance}, {"totalInflowsKobo", b.inflows}, {"totalOutflowsKobo", b.outflows}},
           true);
  }
  kit::List lines;
  for (const Posting &p : postings) {
    lines.push_back(kit::Map{{"account", p.account}, {"amountKobo", p.amountKobo}});
    if (p.account.startsWith(QLatin1String("system:"))) {
      tx.set(QStringLiteral("ledgerAccounts/") + p.account.mid(7),
             kit::Map{{"balanceKobo", FieldValue::increment(p.amountKobo)}}, true);
      // The platform's two pools as staff read them, moving with their ledger accounts.
      const QString pool = platformAccountOf(p.account.mid(7));
      if (!pool.isEmpty())
        tx.set(QStringLiteral("platformAccounts/") + pool, kit::Map{{"balanceKobo", FieldValue::increment(p.amountKobo)}}, true);
    }
  }
  const QString id = randomId();
  kit::Map entry{{"kind", kind}, {"reference", reference}, {"postings", lines}, {"createdAt", now}};
  // Details land at the top level of the entry, beside "kind", "reference", "postings" and
  // "createdAt", so their keys should avoid those names.
  for (const auto &d : details) entry.insert(d.key, d.value);
  tx.set(QStringLiteral("ledgerEntries/") + id, entry);
  return id;
}

// Stores the cached figures as absolute values, so change the cached state before calling this.
void Ledger::write(const QString &uid) {
  const WalletState &w = wallet(uid);
  tx.set(QStringLiteral("wallets/") + uid,
         kit::Map{{"balanceKobo", w.balance}, {"heldKobo", w.held}, {"updatedAt", utcIsoNow()}}, true);
}

void Ledger::hold(const QString &uid, qint64 deltaKobo) {
  WalletState &w = wallet(uid);
  if (w.held + deltaKobo < 0) throw std::logic_error("releasing more than is held");
  // A new hold may only use what is not yet held: with a balance of 10000 and 4000 held, 6000
  // passes and 6001 throws. A release skips this test and is bounded only by the held amount.
  if (deltaKobo > 0 && w.balance - w.held < deltaKobo) throw InsufficientFunds();
  w.held += deltaKobo;
  write(uid);
}

void Ledger::holdBusiness(const QString &businessId, qint64 deltaKobo) {
  BusinessState &b = business(businessId);
  if (b.held + deltaKobo < 0) throw std::logic_error("releasing more than is held");
  if (deltaKobo > 0 && b.balance - b.held < deltaKobo) throw InsufficientFunds();
  b.held += deltaKobo;
  // Only the held figure is merged here and post leaves it out, so the two writers of this
  // document don't overwrite each other's fields.
  tx.set(QStringLiteral("businesses/") + businessId, kit::Map{{"heldKobo", b.held}}, true);
}

// Call it after the post or hold it describes, since the balance is taken from the cached wallet
// at this moment and replaces one given in the fields. A "createdAt" from the caller is kept;
// otherwise it is set before countFunding sees the row.
QString Ledger::record(const QString &uid, kit::Map fields) {
  fields.insert(QStringLiteral("uid"), uid);
  fields.insert(QStringLiteral("balanceAfterKobo"), balance(uid));
  if (!fields.contains(QStringLiteral("createdAt"))) fields.insert(QStringLiteral("createdAt"), utcIsoNow());
  admin_deposits::countFunding(tx, fields, depositDays);
  const QString id = randomId();
  tx.set(QStringLiteral("walletTransactions/") + id, fields);
  return id;
}

LedgerAudit auditLedger(Store &store) {
  LedgerAudit audit;
  QHash<QString, qint64> byAccount;
  QuerySpec entries;
  entries.collectionPath = QStringLiteral("ledgerEntries");
  for (const Document &doc : store.query(entries, Caller::serverRights())) {
    ++audit.entries;
    for (const kit::Value &line : doc.data.value(QStringLiteral("postings")).asList()) {
      const qint64 amount = line["amountKobo"].asInt();
      audit.postingSumKobo += amount;
      byAccount[line["account"].asString()] += amount;
    }
  }
  // Starts from the size of the overall posting sum, so entries that don't balance show up even if
  // the accounts agree with their own postings.
  qint64 imbalance = audit.postingSumKobo < 0 ? -audit.postingSumKobo : audit.postingSumKobo;
  QHash<QString, qint64> seen;
  QuerySpec wallets;
  wallets.collectionPath = QStringLiteral("wallets");
  for (const Document &doc : store.query(wallets, Caller::serverRights())) {
    const qint64 balance = doc.data.value(QStringLiteral("balanceKobo")).asInt();
    seen.insert(walletAccount(doc.id()), balance);
    audit.walletTotalKobo += balance;
    if (balance < 0) ++audit.negativeWallets;
  }
  QuerySpec businesses;
  businesses.collectionPath = QStringLiteral("businesses");
  for (const Document &doc : store.query(businesses, Caller::serverRights())) {
    const qint64 balance = doc.data.value(QStringLiteral("balanceKobo")).asInt();
    seen.insert(businessAccount(doc.id()), balance);
    audit.businessTotalKobo += balance;
    // Businesses share this counter with wallets. System accounts are not counted, as they may go
    // below zero.
    if (balance < 0) ++audit.negativeWallets;
  }
  QuerySpec system;
  system.collectionPath = QStringLiteral("ledgerAccounts");
  for (const Document &doc : store.query(system, Caller::serverRights()))
    seen.insert(systemAccount(doc.id()), doc.data.value(QStringLiteral("balanceKobo")).asInt());
  // Takes accounts from both sides: one with postings but no document, or a document but no
  // postings, is compared with 0.
  QSet<QString> accounts(byAccount.keyBegin(), byAccount.keyEnd());
  for (auto it = seen.cbegin(); it != seen.cend(); ++it) accounts.insert(it.key());
  for (const QString &account : accounts) {
    // Absolute differences are added so that errors can't cancel out: one account 500 too high and
    // another 500 too low give 1000, not 0.
    const qint64 difference = seen.value(account) - byAccount.value(account);
    imbalance += difference < 0 ? -difference : difference;
  }
  audit.imbalanceKobo = imbalance;
  return audit;
}

}  // namespace cloud::local::wallet
