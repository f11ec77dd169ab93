#pragma once
// Each person's Kesu token allowance, kept by the backend alone in aiTokenAccounts/{uid}: a free
// allowance of input and output tokens that starts again every calendar month (the server's UTC clock),
// and bought tokens that never expire and are spent once the free ones of a kind run out.

#include <QString>

#include "cloud/local/store/server_transaction.h"
#include "kit/value.h"

namespace cloud::local::assistant {

struct TokenTerms {
  qint64 freeInputTotal = 50'000;
  qint64 freeOutputTotal = 50'000;
  qint64 tokenRateKobo = 1;
  qint64 minTokenPurchase = 10'000;
  qint64 maxTokenPurchase = 5'000'000;
  qint64 maxReplyOutputTokens = 32'768;
  qint64 maxSlidesOutputTokens = 4'096;
};
inline constexpr TokenTerms tokenTerms{};

// What `tokens` cost: the rate's product rounded up to whole hundreds of naira (10,000 kobo).
qint64 tokenCostKobo(qint64 tokens, const TokenTerms &terms = tokenTerms);

// "2026-12": the month the free allowance belongs to.
QString allowancePeriod();

class TokenLedger {
 public:
  TokenLedger(ServerTransaction &tx, const QString &uid);

  // Whether the allowance pays for an answer that read `input` and wrote `output` tokens.
  bool covers(qint64 input, qint64 output) const;
  // Takes them: free tokens of each kind first, bought ones for the rest. Only after covers().
  void debit(qint64 input, qint64 output);
  void credit(qint64 purchased);
  // The allowance as the app reads it ("usage" of the replies).
  kit::Map usage() const;
  qint64 purchasedRemaining() const { return purchased; }

 private:
  void write();
  ServerTransaction &tx;
  QString path;
  qint64 freeInput = 0;
  qint64 freeOutput = 0;
  qint64 purchased = 0;
  bool hasPurchased = false;
};

// The allowance read outside a movement (no write: a new month shows full without being stored).
kit::Map usageOf(Store &store, const QString &uid);

}  // namespace cloud::local::assistant
