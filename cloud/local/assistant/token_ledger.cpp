/*
 * Works out what a person may still spend on tokens and records what they spend or buy.
 * Constructing a TokenLedger loads the balances through the caller's transaction; debit() and
 * credit() change them in memory and write them back through that same transaction, which
 * therefore has to outlive the ledger. covers() comes before debit(), on the same counts.
 */
#include "cloud/local/assistant/token_ledger.h"

#include <algorithm>

#include "kit/clock.h"

namespace cloud::local::assistant {

// At the rate of 1, 12,345 tokens come to 12,345 kobo and cost 20,000, while exactly 10,000 cost
// 10,000. A product of zero or less costs nothing.
qint64 tokenCostKobo(qint64 tokens, const TokenTerms &terms) {
  const qint64 product = tokens * terms.tokenRateKobo;
  if (product <= 0) return 0;
  return (product + 9'999) / 10'000 * 10'000;
}

QString allowancePeriod() { return kit::Clock::nowUtc().toString(QStringLiteral("yyyy-MM")); }

TokenLedger::TokenLedger(ServerTransaction &tx, const QString &uid)
    : tx(tx), path(QStringLiteral("aiTokenAccounts/") + uid) {
  const std::optional<kit::Map> stored = tx.get(path);
  const kit::Map m = stored.value_or(kit::Map{});
  purchased = std::max<qint64>(0, m.value(QStringLiteral("purchasedTokensRemaining")).asInt());
  hasPurchased = m.value(QStringLiteral("hasPurchasedTokens")).asBool();
  // A missing account or one from another month starts with full free balances, while bought
  // tokens carry over. Clamping keeps a stored balance within the present totals.
  if (stored && m.value(QStringLiteral("period")).asString() == allowancePeriod()) {
    freeInput = std::clamp<qint64>(m.value(QStringLiteral("freeInputRemaining")).asInt(), 0, tokenTerms.freeInputTotal);
    freeOutput = std::clamp<qint64>(m.value(QStringLiteral("freeOutputRemaining")).asInt(), 0, tokenTerms.freeOutputTotal);
  } else {
    freeInput = tokenTerms.freeInputTotal;
    freeOutput = tokenTerms.freeOutputTotal;
  }
}

// The free balances do not stand in for each other: 50,001 input tokens need a bought one even if
// no free output was used.
bool TokenLedger::covers(qint64 input, qint64 output) const {
  const qint64 beyondFree = std::max<qint64>(0, input - freeInput) + std::max<qint64>(0, output - freeOutput);
  return beyondFree <= purchased;
}

void TokenLedger::debit(qint64 input, qint64 output) {
  const qint64 fromFreeInput = std::min(input, freeInput);
  const qint64 fromFreeOutput = std::min(output, freeOutput);
  freeInput -= fromFreeInput;
  freeOutput -= fromFreeOutput;
  // covers() having agreed to these counts is what keeps this at zero or above. With 300 free
  // input tokens left, an input of 500 takes 200 from here.
  purchased -= (input - fromFreeInput) + (output - fromFreeOutput);
  write();
}

void TokenLedger::credit(qint64 tokens) {
  purchased += tokens;
  // Stays true after the bought tokens are spent, as debit() leaves it alone.
  hasPurchased = true;
  write();
}

void TokenLedger::write() {
  tx.set(path, kit::Map{{"period", allowancePeriod()},
                        {"freeInputRemaining", freeInput},
                        {"freeOutputRemaining", freeOutput},
                        {"purchasedTokensRemaining", purchased},
                        {"hasPurchasedTokens", hasPurchased},
                        {"updatedAt", kit::isoUtc(kit::Clock::nowUtc())}});
}

kit::Map TokenLedger::usage() const {
  const TokenTerms &t = tokenTerms;
  return kit::Map{{"freeInputRemaining", freeInput},
                  {"freeOutputRemaining", freeOutput},
                  {"freeInputTotal", t.freeInputTotal},
                  {"freeOutputTotal", t.freeOutputTotal},
                  {"purchasedTokensRemaining", purchased},
                  {"tokenRateKobo", t.tokenRateKobo},
                  {"minTokenPurchase", t.minTokenPurchase},
                  {"maxTokenPurchase", t.maxTokenPurchase},
                  {"hasPurchasedTokens", hasPurchased},
                  {"maxReplyOutputTokens", t.maxReplyOutputTokens},
                  {"maxSlidesOutputTokens", t.maxSlidesOutputTokens}};
}

kit::Map usageOf(Store &store, const QString &uid) {
  ServerTransaction tx(store);
  return TokenLedger(tx, uid).usage();
}

}  // namespace cloud::local::assistant
